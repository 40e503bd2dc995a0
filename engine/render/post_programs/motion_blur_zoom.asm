// Zoom blur towards the centre: four samples from the pixel towards the centre,
// averaged and clamped to 0..1.
ps_2_0
//@ float g_fLerpWeight 0
//@ float4 g_vCenterTexCoord 1
//@ sampler g_sampSource 0
def c2, 0.25, 2, 3, 0
dcl t0.xy
dcl_2d s0
add r0.xy, c1, -t0
mul r0.xy, r0, c0.x
add r1.xy, t0, r0
mad r2.xy, r0, c2.y, t0
mad r3.xy, r0, c2.z, t0
texld r4, t0, s0
texld r1, r1, s0
texld r2, r2, s0
texld r3, r3, s0
add r4, r4, r1
add r4, r4, r2
add r4, r4, r3
mul_sat r4, r4, c2.x
mov oC0, r4
