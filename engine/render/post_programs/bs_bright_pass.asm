// Keeps what is brighter than the threshold: rgb scaled by
// max(|rgb| / sqrt(3) - threshold, 0) * scale; alpha kept.
ps_2_0
//@ float g_fBrightScale 0
//@ float g_fBrightThreshold 1
//@ sampler g_sampSource 0
def c2, 0.5773503, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1.x, r0, r0
rsq r1.x, r1.x
rcp r1.x, r1.x
mad r1.x, r1.x, c2.x, -c1.x
max r1.x, r1.x, c2.y
mul r1.x, r1.x, c0.x
mul r0.xyz, r0, r1.x
mov oC0, r0
