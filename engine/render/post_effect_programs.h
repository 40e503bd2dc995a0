// Compiled programs of the post effects, assembled at build time from
// engine/render/post_programs/*.asm (vs_2_0, ps_2_0 and one ps_2_x) with their
// constant tables. Each record is named after its source file.
#pragma once

#include <cstddef>

namespace zeb2 {

struct S_POST_PROGRAM {
  const unsigned char* pCode;
  size_t cbCode;
};

// Shared quad programs.
extern const S_POST_PROGRAM g_PostProgram_post_vs;
extern const S_POST_PROGRAM g_PostProgram_post_vs_16point;
// Bloom and star.
extern const S_POST_PROGRAM g_PostProgram_bs_downscale4x4;
extern const S_POST_PROGRAM g_PostProgram_bs_downscale4x4_linear;
extern const S_POST_PROGRAM g_PostProgram_bs_downscale2x2_linear;
extern const S_POST_PROGRAM g_PostProgram_bs_bright_pass;
extern const S_POST_PROGRAM g_PostProgram_bs_gauss5x5;
extern const S_POST_PROGRAM g_PostProgram_bs_gauss_blur;
extern const S_POST_PROGRAM g_PostProgram_bs_star;
extern const S_POST_PROGRAM g_PostProgram_bs_final_bloom_on_star_on;
extern const S_POST_PROGRAM g_PostProgram_bs_final_bloom_on_star_off;
extern const S_POST_PROGRAM g_PostProgram_bs_final_bloom_off_star_on;
extern const S_POST_PROGRAM g_PostProgram_bs_final_bloom_off_star_off;
// Depth of field.
extern const S_POST_PROGRAM g_PostProgram_dof_merge_color_depth;
extern const S_POST_PROGRAM g_PostProgram_dof_merge_color_depth_z24;
extern const S_POST_PROGRAM g_PostProgram_dof_downscale4x4;
extern const S_POST_PROGRAM g_PostProgram_dof_make_blur;
extern const S_POST_PROGRAM g_PostProgram_dof_final_1;
extern const S_POST_PROGRAM g_PostProgram_dof_final_2;
// Motion blur, monotone and sepia.
extern const S_POST_PROGRAM g_PostProgram_motion_blur_zoom;
extern const S_POST_PROGRAM g_PostProgram_monotone;
extern const S_POST_PROGRAM g_PostProgram_sepia;

}  // namespace zeb2
