// The tile's normal map, turned to follow the tile's orientation on screen
// and tilted onto the base map's normal. Out: the normal's x and z in red
// and blue, the base map's green (the shading factor) passed through.
uniform sampler2D tex;
uniform sampler2D base;
varying vec2 tc;

void main()
{
    float s = gl_TexCoord[0].s;
    vec2 a = normalize(vec2(dFdx(s), -dFdy(s)));
    mat2 turn = mat2(a, vec2(-a.y, a.x));

    vec4 c = texture2D(tex, gl_TexCoord[0].st);
    vec3 n = vec3(c.r, c.b, c.g) * 2.0 - 1.0;
    n.x = -n.x;
    vec2 xz = vec2(n.x, n.z) * turn;
    n.x = xz.x;
    n.z = xz.y;

    vec3 b = texture2D(base, tc).rgb;
    float g0 = b.g;
    b = b * 2.0 - 1.0;
    b.y = sqrt(max(1.0 - b.z * b.z - b.x * b.x, 0.0));
    vec3 X = vec3(1.0, 0.0, 0.0);
    vec3 Y = b;
    vec3 Z = normalize(cross(X, Y));
    X = normalize(cross(Y, Z));
    n = normalize(mat3(X, Y, Z) * n);

    const float edge = 126.0 / 128.0;
    if (n.x * n.x + n.z * n.z > edge * edge) {
        n.y = 0.0;
        n = normalize(n) * edge;
    }
    gl_FragColor = vec4((n.x + 1.0) * 0.5, g0, (n.z + 1.0) * 0.5, c.a);
}
