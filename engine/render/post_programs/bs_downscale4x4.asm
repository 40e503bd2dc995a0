// Quarter-size copy, point sampled: the average of 16 texels around the pixel.
ps_2_0
//@ float4 g_vOffsets 0 16
//@ sampler g_sampSource 0
def c16, 0.0625, 0, 0, 0
dcl t0.xy
dcl_2d s0
add r1.xy, t0, c0
texld r1, r1, s0
mul r0, r1, c16.x
add r1.xy, t0, c1
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c2
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c3
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c4
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c5
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c6
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c7
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c8
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c9
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c10
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c11
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c12
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c13
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c14
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c15
texld r1, r1, s0
mad r0, r1, c16.x, r0
mov oC0, r0
