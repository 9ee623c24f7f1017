// Per-pixel lighting with fog (lit, norm_lit, norm_spec_lit).
// NORMAL_MAP: the normal comes from "nmap" in the tangent frame.
// SPEC_MAP: the specular colour and exponent come from "smap".
uniform sampler2D tex;
#ifdef NORMAL_MAP
uniform sampler2D nmap;
varying vec3 tangent;
#endif
#ifdef SPEC_MAP
uniform sampler2D smap;
#endif

varying vec3 normal;
varying vec3 viewer;
varying vec4 ambient;
varying vec4 diffuse;
varying vec3 light_dir;

void main()
{
    vec2 st = gl_TexCoord[0].st;
    vec3 N = normalize(normal);
#ifdef NORMAL_MAP
    vec3 T = normalize(tangent - N * dot(N, tangent));
    vec3 B = cross(N, T);
    N = normalize(mat3(T, B, N) * (texture2D(nmap, st).rgb * 2.0 - 1.0));
#endif
    vec3 V = normalize(viewer);
    vec3 L = light_dir;
    float ndl = dot(N, L);
    float rdl = max(dot(reflect(V, N), L), 0.0);
    if (ndl < 0.0) {
        ndl = 0.0;
        rdl = 0.0;
    }
    vec4 c = ambient;
    c.rgb += diffuse.rgb * ndl;
    c *= texture2D(tex, st);
#ifdef SPEC_MAP
    vec4 s = texture2D(smap, st);
    float e = s.a * 128.0 + 0.125;
    if (e >= 127.875)
        e = gl_FrontMaterial.shininess;
    c.rgb += s.rgb * gl_LightSource[0].specular.rgb * pow(rdl, e);
#else
    c.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb
           * pow(rdl, gl_FrontMaterial.shininess);
#endif
    float z = gl_FragCoord.z / gl_FragCoord.w;
    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);
    c.rgb = mix(gl_Fog.color.rgb, c.rgb, f);
    gl_FragColor = c;
}
