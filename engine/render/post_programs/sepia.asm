// Fades towards sepia: the luminance shifted per channel, mixed by the weight; alpha kept.
ps_2_0
//@ float fLerpWeight 0
//@ sampler g_sampSource 0
def c1, 0.299, 0.587, 0.114, 0
def c2, 0.1402, -0.002586, -0.3544, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1.x, r0, c1
add r1.xyz, r1.x, c2
lrp r2.xyz, c0.x, r1, r0
mov r2.w, r0.w
mov oC0, r2
