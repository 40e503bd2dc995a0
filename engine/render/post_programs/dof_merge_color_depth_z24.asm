// Writes the depth packed in three 8-bit channels into alpha.
ps_2_0
//@ float4 g_vDepthDotVector 0
//@ sampler g_sampDepth 0
def c1, 0, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov r1, c1
dp4 r1.w, r0, c0
mov oC0, r1
