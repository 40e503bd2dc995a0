// A library whose code holds an absolute address: the loader writes it into the code
// page when it loads the library (a text relocation).
#include <cstdint>

extern "C" {

extern uint32_t g_uPatchedTarget;
uint32_t g_uPatchedTarget = 0x5eed;

uintptr_t PatchedCodeTarget();

}

asm(R"(
  .text
  .globl PatchedCodeTarget
  .type PatchedCodeTarget, @function
PatchedCodeTarget:
  movabsq $g_uPatchedTarget, %rax
  ret
  .size PatchedCodeTarget, .-PatchedCodeTarget
)");
