// The quad of post_vs with four more coordinates at the corners of a square of
// half-size g_vecTexScale around the texture coordinate (four filtered taps read 4x4).
vs_2_0
//@ float4 g_vecPosOffset 0
//@ float4 g_vecTexParam 1
//@ float4 g_vecTexScale 2
def c3, 2, -2, -1, 1
def c4, 1, -1, -1, 1
dcl_position v0
dcl_texcoord v1
add r0.xy, v0, c0
mad oPos.xy, r0, c3, c3.zwzw
mov oPos.zw, v0
mad r1.xy, v1, c1, c1.zwzw
mov oT0.xy, r1
add oT1.xy, r1, -c2
mad oT2.xy, c2, c4, r1
mad oT3.xy, c2, c4.zwzw, r1
add oT4.xy, r1, c2
