// A small off-screen target (320 x 180, a quarter of the layout screen each way) into
// which a group of effects is drawn at reduced resolution and then added onto the
// frame, with a pixel program that copies a depth texture into its depth surface so
// that what is drawn there stays hidden behind the scene. The weather of stage 1 is
// drawn through it.
//
// Use: CopyDepth; when it returns true, draw into the target; then Compose, which
// takes the target off the device's target stack again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {
class CDX9HLPixelShader;
class CDX9Surface;
class CDX9Texture;
struct S_DX9_GD_TEX_CTX;
}  // namespace zeb2

namespace Effect {

inline constexpr uint32_t kCopyDepthProgramFileId = 1570;  // "effect/copydepth.fpo"

class CEffectRenderTarget {
 public:
  static constexpr uint32_t kWidth = 320;
  static constexpr uint32_t kHeight = 180;
  // Blend of the composition: add, one, one.
  static constexpr uint32_t kComposeBlend = 0x04104100u;

  CEffectRenderTarget() = default;
  virtual ~CEffectRenderTarget();
  CEffectRenderTarget(const CEffectRenderTarget&) = delete;
  CEffectRenderTarget& operator=(const CEffectRenderTarget&) = delete;

  // Reads the copy program's file and creates the target from it; the device work
  // inside the background job's hand-over when bHandOver. False when the file cannot
  // be read or the program cannot be made.
  bool Load(bool bHandOver);
  // The copy program from the code, the colour target when the device has such
  // render-target textures, the depth surface when its format is usable; false only
  // without the program.
  bool Create(const void* pCode, size_t cbCode);
  // Drops the depth surface, the colour target and the program; a depth copy still
  // waiting for its composition is taken off the target stack first.
  bool Release();
  // Makes the small target current (cleared to transparent black, depth 1) and copies
  // the source depth into it; false, and the target stack unchanged, when the target is
  // not usable.
  bool CopyDepth(const zeb2::S_DX9_GD_TEX_CTX* pSourceDepth);
  // Returns to the previous targets and adds the small target's colour onto them.
  // Nothing unless a CopyDepth succeeded before it.
  void Compose();

  zeb2::CDX9HLPixelShader* GetCopyProgram() const { return m_pCopyProgram; }
  zeb2::CDX9Texture* GetColorTarget() const { return m_pColorTarget; }
  zeb2::CDX9Surface* GetDepthSurface() const { return m_pDepthSurface; }

 private:
  zeb2::CDX9HLPixelShader* m_pCopyProgram = nullptr;
  zeb2::CDX9Texture* m_pColorTarget = nullptr;
  zeb2::CDX9Surface* m_pDepthSurface = nullptr;
  // A CopyDepth left the small target on the stack.
  bool m_bPushed = false;
};

}  // namespace Effect
