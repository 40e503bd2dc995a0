// Screen-aligned quad: the unit square shifted by a sub-pixel offset onto clip space,
// texture coordinates scaled and moved onto the source rectangle.
vs_2_0
//@ float4 g_vecPosOffset 0
//@ float4 g_vecTexParam 1
def c2, 2, -2, -1, 1
dcl_position v0
dcl_texcoord v1
add r0.xy, v0, c0
mad oPos.xy, r0, c2, c2.zwzw
mov oPos.zw, v0
mad oT0.xy, v1, c1, c1.zwzw
