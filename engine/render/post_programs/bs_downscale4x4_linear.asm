// Quarter-size copy, filtered: four taps that each average 2x2 texels.
ps_2_0
//@ float4 g_vOffsets 0 4
//@ sampler g_sampSource 0
def c4, 0.25, 0, 0, 0
dcl t0.xy
dcl_2d s0
add r1.xy, t0, c0
texld r1, r1, s0
mul r0, r1, c4.x
add r1.xy, t0, c1
texld r1, r1, s0
mad r0, r1, c4.x, r0
add r1.xy, t0, c2
texld r1, r1, s0
mad r0, r1, c4.x, r0
add r1.xy, t0, c3
texld r1, r1, s0
mad r0, r1, c4.x, r0
mov oC0, r0
