// Five-tap blur of the quarter-size picture; taps count by the centre's weight and by
// how blurry they are, so sharp pixels do not bleed into blurry ones.
ps_2_0
//@ float g_fCutoff 0
//@ float4 g_vStep 1
//@ sampler g_sampSource 0
def c2, 0.00001, 0.5, 2.3245533, 10.324553
def c3, 1, -1, 0, 0
def c4, -1, 1, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
max r6.x, r0.w, c2.x
mul r4, r0, r6.x
mov r5.x, r6.x
add r1.xy, t0, -c1
mad r2.xy, c1, c3, t0
mad r3.xy, c1, c4, t0
add r7.xy, t0, c1
texld r1, r1, s0
max r8.x, r1.w, c0.x
mad r9.x, r8.x, -c2.z, c2.y
max r9.x, r9.x, c3.z
mad r10.x, r8.x, -c2.w, c2.y
max r10.x, r10.x, c3.z
add_sat r9.x, r9.x, -r10.x
mul r9.x, r9.x, r6.x
mad r4, r1, r9.x, r4
add r5.x, r5.x, r9.x
texld r2, r2, s0
max r8.x, r2.w, c0.x
mad r9.x, r8.x, -c2.z, c2.y
max r9.x, r9.x, c3.z
mad r10.x, r8.x, -c2.w, c2.y
max r10.x, r10.x, c3.z
add_sat r9.x, r9.x, -r10.x
mul r9.x, r9.x, r6.x
mad r4, r2, r9.x, r4
add r5.x, r5.x, r9.x
texld r3, r3, s0
max r8.x, r3.w, c0.x
mad r9.x, r8.x, -c2.z, c2.y
max r9.x, r9.x, c3.z
mad r10.x, r8.x, -c2.w, c2.y
max r10.x, r10.x, c3.z
add_sat r9.x, r9.x, -r10.x
mul r9.x, r9.x, r6.x
mad r4, r3, r9.x, r4
add r5.x, r5.x, r9.x
texld r7, r7, s0
max r8.x, r7.w, c0.x
mad r9.x, r8.x, -c2.z, c2.y
max r9.x, r9.x, c3.z
mad r10.x, r8.x, -c2.w, c2.y
max r10.x, r10.x, c3.z
add_sat r9.x, r9.x, -r10.x
mul r9.x, r9.x, r6.x
mad r4, r7, r9.x, r4
add r5.x, r5.x, r9.x
rcp r5.x, r5.x
mul r4, r4, r5.x
mov oC0, r4
