// Writes the depth texel's red (16-bit depth) into alpha.
ps_2_0
//@ sampler g_sampDepth 0
def c0, 0, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov r1, c0
mov r1.w, r0.x
mov oC0, r1
