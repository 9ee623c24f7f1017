// The ground: normal from "nmap" (x and z in red and blue, the shading
// factor g in green), specular strength in the red of "smap" and its
// exponent in the green.
uniform sampler2D tex;
uniform sampler2D nmap;
uniform sampler2D smap;

varying vec3 viewer;
varying vec4 ambient;
varying vec4 diffuse;
varying vec3 light_dir;

void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec3 n = texture2D(nmap, st).rgb;
    float g = n.g;
    n = n * 2.0 - 1.0;
    n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));
    vec3 N = normalize(gl_NormalMatrix * n);
    vec3 V = normalize(viewer);
    vec3 L = light_dir;
    float ndl = dot(N, L);
    float rdl = max(dot(reflect(V, N), L), 0.0);
    if (ndl < 0.0) {
        ndl = 0.0;
        rdl = 0.0;
    }
    vec4 c = ambient;
    c.rgb += diffuse.rgb * ndl * g;
    c *= texture2D(tex, st);
    vec4 s = texture2D(smap, st);
    float e = s.g * 128.0 + 0.125;
    c.rgb += s.r * gl_LightSource[0].specular.rgb * pow(rdl, e) * g;
    float z = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    c.rgb = mix(gl_Fog.color.rgb, c.rgb, f);
    gl_FragColor = c;
}
