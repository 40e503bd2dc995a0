// Quarter-size downscale for the depth of field: four filtered corner taps, each
// weighted by its blurriness (1 - sharpness); alpha becomes the weighted sharpness.
ps_2_0
//@ float g_fCutoff 0
//@ sampler g_sampScene 0
//@ sampler g_sampLookup 2
def c1, 1, 0.00001, 0.5, 0
dcl t1.xy
dcl t2.xy
dcl t3.xy
dcl t4.xy
dcl_2d s0
dcl_2d s2
texld r0, t1, s0
mov r1.x, r0.w
mov r1.y, c1.z
texld r1, r1, s2
max r1.x, r1.x, c0.x
add r2.x, c1.x, -r1.x
max r2.x, r2.x, c1.y
min r2.x, r2.x, c1.x
mov r0.w, r1.x
mul r4, r0, r2.x
mov r5.x, r2.x
texld r0, t2, s0
mov r1.x, r0.w
mov r1.y, c1.z
texld r1, r1, s2
max r1.x, r1.x, c0.x
add r2.x, c1.x, -r1.x
max r2.x, r2.x, c1.y
min r2.x, r2.x, c1.x
mov r0.w, r1.x
mad r4, r0, r2.x, r4
add r5.x, r5.x, r2.x
texld r0, t3, s0
mov r1.x, r0.w
mov r1.y, c1.z
texld r1, r1, s2
max r1.x, r1.x, c0.x
add r2.x, c1.x, -r1.x
max r2.x, r2.x, c1.y
min r2.x, r2.x, c1.x
mov r0.w, r1.x
mad r4, r0, r2.x, r4
add r5.x, r5.x, r2.x
texld r0, t4, s0
mov r1.x, r0.w
mov r1.y, c1.z
texld r1, r1, s2
max r1.x, r1.x, c0.x
add r2.x, c1.x, -r1.x
max r2.x, r2.x, c1.y
min r2.x, r2.x, c1.x
mov r0.w, r1.x
mad r4, r0, r2.x, r4
add r5.x, r5.x, r2.x
rcp r5.x, r5.x
mul r4, r4, r5.x
mov oC0, r4
