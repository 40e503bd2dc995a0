// Mixes the sharp scene and the blurred quarter picture by the pixel's sharpness.
ps_2_0
//@ float g_fCutoff 0
//@ sampler g_sampScene 0
//@ sampler g_sampLookup 2
//@ sampler g_sampBlur 3
def c1, 0.5, 2, 1, 0
dcl t0.xy
dcl_2d s0
dcl_2d s2
dcl_2d s3
texld r0, t0, s0
mov r1.x, r0.w
mov r1.y, c1.x
texld r1, r1, s2
max r1.x, r1.x, c0.x
mad_sat r2.x, r1.x, -c1.y, c1.x
mad r2.x, r1.x, -r2.x, c1.z
mul r2.x, r2.x, r1.x
texld r3, t0, s3
lrp r4.xyz, r2.x, r0, r3
mov r4.w, c1.z
mov oC0, r4
