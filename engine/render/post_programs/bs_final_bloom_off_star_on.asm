// Final bloom and star pass (bloom off, star on):
// min(1, scene * scene scale + the enabled terms); the scene's alpha is not scaled.
ps_2_0
//@ float g_fSceneScale 0
//@ float g_fStarScale 1
//@ sampler g_sampScene 0
//@ sampler g_sampStar 1
def c2, 1, 0, 0, 0
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
mov r3.xyz, c0.x
mov r3.w, c2.x
mul r0, r0, r3
texld r2, t0, s1
mad r0, r2, c1.x, r0
min r0, r0, c2.x
mov oC0, r0
