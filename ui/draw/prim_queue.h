// The primitive queue: screen elements queue byte ranges of their primitives (see
// ui/draw/prim.h) and flush; the flush draws every range inside one device 2D batch with
// the device states cached here, then empties the queue. The queue holds only
// pointers between queueing and the flush; the primitives stay with their owners.
//
// It also owns the 2D layer's programs from "ui/ctrl2d_sh.bin" (archive file 4): a
// transform vertex program with the matrix constant "mat" and three pixel programs
// used by combine modes 4 to 6.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shader/gfx_constant_table.h"
#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9GraphicsDevice;
class CDX9HLVertexShader;
class CDX9HLPixelShader;
}  // namespace zeb2

// Archive identifier of the 2D layer's program pack.
constexpr uint32_t kCtrl2DProgramFileId = 4;

class alignas(16) CPrimQueue {
 public:
  static constexpr int32_t kRangeSlots = 1024;
  static constexpr int32_t kMaxRanges = kRangeSlots - 1;
  // Cache values of an empty queue: out of range, so the first primitive of the next
  // flush sets all of its states.
  static constexpr uint32_t kNoCombine = 7;
  static constexpr uint32_t kNoBlend = 8;
  static constexpr uint32_t kNoDepth = 7;

  struct S_RANGE {
    CPrim* pFirst;
    CPrim* pEnd;
  };

  // Makes the queue in the game heap when there is none (no room: none is made) and
  // loads its programs. Release drops the programs; Destroy also frees the queue.
  static CPrimQueue* Create();
  static void Destroy();

  // Empties the queue, resets the caches and the transform flag, loads the programs.
  void Reset();
  // Reads the program pack (archive file 4) and makes the programs. A pack that is
  // missing or malformed (fewer than four programs, a header or a program past the
  // end of the file) leaves every program null: combine modes 4-6 then draw without a
  // pixel program and an enabled transform binds nothing.
  void LoadPrograms();
  // Makes the programs from a pack image; false (and no programs) when it is malformed.
  bool CreatePrograms(const uint8_t* pbyPack, size_t cbPack);
  // Drops the pixel programs, then the vertex program.
  void Release();

  // Queues the nBytes bytes of primitives starting at pFirst. Ignored for 0 bytes or
  // when 1,023 ranges are queued.
  void AddRange(CPrim* pFirst, size_t nBytes);
  // Draws every queued range on the engine device and empties the queue (also when
  // the device refuses the 2D batch).
  void Flush();

  // --- used by the primitives' draw routines ---
  void ApplyBaseStates(zeb2::CDX9GraphicsDevice* pDevice);
  void SetCombineMode(zeb2::CDX9GraphicsDevice* pDevice, uint32_t uMode);
  void SetBlendIndex(zeb2::CDX9GraphicsDevice* pDevice, uint32_t uIndex);
  void SetDepthFunc(zeb2::CDX9GraphicsDevice* pDevice, uint32_t uIndex);
  void SetTexture(zeb2::CDX9GraphicsDevice* pDevice, const zeb2::S_DX9_GD_TEX_CTX* pTexture);
  // Binds the transform program and sets "mat" to move pixels by the offset and zoom
  // by fScaleY / fScaleX about the picture centre.
  void SetTransform(zeb2::CDX9GraphicsDevice* pDevice, float fScaleX, float fScaleY, float fOffsetX, float fOffsetY);
  void ClearTransform(zeb2::CDX9GraphicsDevice* pDevice);
  void BindVertexProgram(zeb2::CDX9GraphicsDevice* pDevice);

  // --- read by tests and the draw routines ---
  int32_t GetRangeCount() const { return m_nRangeCount; }
  const S_RANGE* GetRanges() const { return m_aRanges; }
  zeb2::CDX9HLVertexShader* GetVertexProgram() const { return m_pVertexProgram; }
  zeb2::CDX9HLPixelShader* GetPixelProgram(uint32_t uIndex) const {
    return uIndex >= 1 && uIndex <= 3 ? m_apPixelProgram[uIndex - 1] : nullptr;
  }
  bool IsTransformBound() const { return m_bTransformBound; }
  uint32_t GetCombineCache() const { return m_dwCombine; }
  uint32_t GetBlendCache() const { return m_dwBlend; }
  uint32_t GetDepthCache() const { return m_dwDepth; }
  const zeb2::S_DX9_GD_TEX_CTX* GetTextureCache() const { return m_pTexture; }

 private:
  CPrimQueue() = default;
  ~CPrimQueue() = default;
  void Empty();

  zeb2::CDX9HLVertexShader* m_pVertexProgram = nullptr;
  zeb2::CDX9HLPixelShader* m_apPixelProgram[3] = {};
  S_RANGE m_aRanges[kRangeSlots] = {};
  S_RANGE* m_pWrite = m_aRanges;
  int32_t m_nRangeCount = 0;
  uint32_t m_dwCombine = kNoCombine;
  uint32_t m_dwBlend = kNoBlend;
  uint32_t m_dwDepth = kNoDepth;
  const zeb2::S_DX9_GD_TEX_CTX* m_pTexture = nullptr;
  plat::ConstantHandle m_hMat = nullptr;  // the "mat" constant of the vertex program
  bool m_bTransformBound = false;
};

// The one queue; null until created.
CPrimQueue* GetPrimQueue();
