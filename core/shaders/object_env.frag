// Sphere-style environment map (env, norm_env): the reflected view ray,
// turned by "envmat", picks a texel by its angle from straight up; no
// lighting, no fog. NORMAL_MAP: the normal comes from "nmap".
uniform sampler2D tex;
uniform mat3 envmat;
#ifdef NORMAL_MAP
uniform sampler2D nmap;
varying vec3 tangent;
#endif

varying vec3 normal;
varying vec3 viewer;

void main()
{
    vec3 N = normalize(normal);
#ifdef NORMAL_MAP
    vec3 T = normalize(tangent - N * dot(N, tangent));
    vec3 B = cross(N, T);
    N = normalize(mat3(T, B, N) * (texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0));
#endif
    vec3 r = normalize(envmat * reflect(viewer, N));
    vec2 t = normalize(r.xz) * acos(r.y) * 0.15915494309189535;
    gl_FragColor = texture2D(tex, t + 0.5) * gl_Color;
}
