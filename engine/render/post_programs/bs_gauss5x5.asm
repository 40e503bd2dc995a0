// 13-tap Gaussian (|x| + |y| <= 2), weights normalised by the caller.
ps_2_0
//@ float4 g_vGaussOffsets 0 13
//@ float g_fGaussWeights 13 13
//@ sampler g_sampSource 0
dcl t0.xy
dcl_2d s0
add r1.xy, t0, c0
texld r1, r1, s0
mul r0, r1, c13.x
add r1.xy, t0, c1
texld r1, r1, s0
mad r0, r1, c14.x, r0
add r1.xy, t0, c2
texld r1, r1, s0
mad r0, r1, c15.x, r0
add r1.xy, t0, c3
texld r1, r1, s0
mad r0, r1, c16.x, r0
add r1.xy, t0, c4
texld r1, r1, s0
mad r0, r1, c17.x, r0
add r1.xy, t0, c5
texld r1, r1, s0
mad r0, r1, c18.x, r0
add r1.xy, t0, c6
texld r1, r1, s0
mad r0, r1, c19.x, r0
add r1.xy, t0, c7
texld r1, r1, s0
mad r0, r1, c20.x, r0
add r1.xy, t0, c8
texld r1, r1, s0
mad r0, r1, c21.x, r0
add r1.xy, t0, c9
texld r1, r1, s0
mad r0, r1, c22.x, r0
add r1.xy, t0, c10
texld r1, r1, s0
mad r0, r1, c23.x, r0
add r1.xy, t0, c11
texld r1, r1, s0
mad r0, r1, c24.x, r0
add r1.xy, t0, c12
texld r1, r1, s0
mad r0, r1, c25.x, r0
mov oC0, r0
