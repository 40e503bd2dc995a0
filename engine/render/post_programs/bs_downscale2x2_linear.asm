// Half-size copy: one filtered tap per pixel.
ps_2_0
//@ sampler g_sampSource 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov oC0, r0
