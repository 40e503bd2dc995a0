// One axis of the full-size depth-of-field blur: the centre and taps at 3, 7, 11 and
// 15 steps on both sides, each weighted by its sharpness band; the stored depth
// (alpha) passes through for the second axis.
ps_2_x
//@ float g_fCutoff 0
//@ float4 g_vStep 1
//@ sampler g_sampSource 0
//@ sampler g_sampLookup 2
def c3, 3, 7, 11, 15
def c4, 0.5, 2.5, 4.5, 6.5
def c5, 2.5, 4.5, 6.5, 8.5
def c6, 0.5, 0, 1, 0
dcl t0.xy
dcl_2d s0
dcl_2d s2
texld r0, t0, s0
mov r1.x, r0.w
mov r1.y, c6.x
texld r1, r1, s2
max r1.x, r1.x, c0.x
mul r4.xyz, r0, r1.x
mov r5.x, r1.x
mad r2.xy, c1, c3.x, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.x, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.x, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, -c3.x, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.x, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.x, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, c3.y, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.y, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.y, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, -c3.y, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.y, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.y, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, c3.z, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.z, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.z, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, -c3.z, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.z, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.z, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, c3.w, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.w, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.w, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
mad r2.xy, c1, -c3.w, t0
texld r2, r2, s0
mov r3.x, r2.w
mov r3.y, c6.x
texld r3, r3, s2
max r3.x, r3.x, c0.x
mad r6.x, r3.x, -c4.w, c6.x
max r6.x, r6.x, c6.y
mad r7.x, r3.x, -c5.w, c6.x
max r7.x, r7.x, c6.y
add_sat r6.x, r6.x, -r7.x
mad r4.xyz, r2, r6.x, r4
add r5.x, r5.x, r6.x
rcp r5.x, r5.x
mul r4.xyz, r4, r5.x
mov r4.w, r0.w
mov oC0, r4
