// One axis of the separable Gaussian: seven filtered taps, per-channel weights.
ps_2_0
//@ float4 g_vOffsets 0 7
//@ float4 g_vWeights 7 7
//@ sampler g_sampSource 0
dcl t0.xy
dcl_2d s0
add r1.xy, t0, c0
texld r1, r1, s0
mul r0, r1, c7
add r1.xy, t0, c1
texld r1, r1, s0
mad r0, r1, c8, r0
add r1.xy, t0, c2
texld r1, r1, s0
mad r0, r1, c9, r0
add r1.xy, t0, c3
texld r1, r1, s0
mad r0, r1, c10, r0
add r1.xy, t0, c4
texld r1, r1, s0
mad r0, r1, c11, r0
add r1.xy, t0, c5
texld r1, r1, s0
mad r0, r1, c12, r0
add r1.xy, t0, c6
texld r1, r1, s0
mad r0, r1, c13, r0
mov oC0, r0
