// Final bloom and star pass (bloom off, star off):
// min(1, scene * scene scale + the enabled terms); the scene's alpha is not scaled.
ps_2_0
//@ float g_fSceneScale 0
//@ sampler g_sampScene 0
def c1, 1, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov r3.xyz, c0.x
mov r3.w, c1.x
mul r0, r0, r3
min r0, r0, c1.x
mov oC0, r0
