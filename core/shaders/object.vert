// Vertex stage of the model programs (lit, env, norm_lit, norm_env,
// norm_spec_lit). Skinned meshes blend up to four of MAX_BONE bones per
// vertex: weights in texture set 2, bone indices (as floats) in set 3.
// TANGENT: the tangent comes in texture set 1. LIT: the lighting terms of
// light 0 and the front material are passed on. COLOUR: the vertex colour.
uniform int nbones;
uniform vec3 bone_c[MAX_BONE];
uniform vec3 bone_t[MAX_BONE];
uniform mat3 bone_r[MAX_BONE];

varying vec3 normal;
varying vec3 viewer;
#ifdef TANGENT
varying vec3 tangent;
#endif
#ifdef LIT
varying vec4 ambient;
varying vec4 diffuse;
varying vec3 light_dir;
#endif

vec3 skin_p;
vec3 skin_n;
vec3 skin_t;

void skin(float w, float fb)
{
    int b = int(fb);
    mat3 r = bone_r[b];
    skin_p += (r * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]) * w;
    skin_n += (r * gl_Normal) * w;
#ifdef TANGENT
    skin_t += (r * gl_MultiTexCoord1.xyz) * w;
#endif
}

void main()
{
    vec3 n;
    vec3 t = vec3(0.0);
    if (nbones == 0) {
        gl_Position = ftransform();
        vec4 e = gl_ModelViewMatrix * gl_Vertex;
        viewer = e.xyz / e.w;
        n = gl_NormalMatrix * gl_Normal;
#ifdef TANGENT
        t = gl_NormalMatrix * gl_MultiTexCoord1.xyz;
#endif
    } else {
        skin_p = vec3(0.0);
        skin_n = vec3(0.0);
        skin_t = vec3(0.0);
        vec4 w = gl_MultiTexCoord2;
        vec4 b = gl_MultiTexCoord3;
        skin(w.x, b.x);
        skin(w.y, b.y);
        skin(w.z, b.z);
        skin(w.w, b.w);
        vec4 p = vec4(skin_p, 1.0);
        vec4 e = gl_ModelViewMatrix * p;
        viewer = e.xyz / e.w;
        gl_Position = gl_ModelViewProjectionMatrix * p;
        n = gl_NormalMatrix * skin_n;
#ifdef TANGENT
        t = gl_NormalMatrix * skin_t;
#endif
    }
    normal = normalize(n);
#ifdef TANGENT
    tangent = normalize(t);
#endif
#ifdef LIT
    light_dir = normalize(gl_LightSource[0].position.xyz);
    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;
    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient
            + gl_LightModel.ambient * gl_FrontMaterial.ambient;
    ambient.a = min(ambient.a, 1.0);
#endif
#ifdef COLOUR
    gl_FrontColor = gl_Color;
#endif
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
