// One pass of a star streak: eight coloured samples along the line, summed and
// scaled by the line's weight.
ps_2_0
//@ float4 g_vOffsets 0 8
//@ float4 g_vWeights 8 8
//@ float g_fStarWeight 16
//@ sampler g_sampSource 0
dcl t0.xy
dcl_2d s0
add r1.xy, t0, c0
texld r1, r1, s0
mul r0, r1, c8
add r1.xy, t0, c1
texld r1, r1, s0
mad r0, r1, c9, r0
add r1.xy, t0, c2
texld r1, r1, s0
mad r0, r1, c10, r0
add r1.xy, t0, c3
texld r1, r1, s0
mad r0, r1, c11, r0
add r1.xy, t0, c4
texld r1, r1, s0
mad r0, r1, c12, r0
add r1.xy, t0, c5
texld r1, r1, s0
mad r0, r1, c13, r0
add r1.xy, t0, c6
texld r1, r1, s0
mad r0, r1, c14, r0
add r1.xy, t0, c7
texld r1, r1, s0
mad r0, r1, c15, r0
mul r0, r0, c16.x
mov oC0, r0
