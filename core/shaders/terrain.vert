// Lighting the ground: the normal comes from the composed normal texture in
// the fragment stage, so only the viewer and the lighting terms go on (no
// light-model ambient: the ground's shading carries it).
varying vec3 viewer;
varying vec4 ambient;
varying vec4 diffuse;
varying vec3 light_dir;

void main()
{
    gl_Position = ftransform();
    vec4 e = gl_ModelViewMatrix * gl_Vertex;
    viewer = e.xyz / e.w;
    light_dir = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;
    ambient.a = min(ambient.a, 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
