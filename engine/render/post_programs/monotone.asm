// Fades towards grey: rgb = lerp(c.rgb, 0.114 * (r + g + b), weight); alpha kept.
ps_2_0
//@ float fLerpWeight 0
//@ sampler g_sampSource 0
def c1, 0.114, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1.x, r0, c1.x
lrp r2.xyz, c0.x, r1.x, r0
mov r2.w, r0.w
mov oC0, r2
