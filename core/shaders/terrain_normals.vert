// Composing the ground normal texture: the tile's own coordinates in set 0,
// the base map's from texture matrix 1 applied to the position.
varying vec2 tc;

void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    vec4 p = gl_TextureMatrix[1] * gl_Vertex;
    tc = p.xy / p.w;
}
