// A display list: carries one view's effect primitives from the threads that register
// them to the main thread that draws them, through a ring of frame slots.
//
// Each frame the main thread begins a slot (camera, lights, fog); effects register
// primitives on any thread; each registration lands in a depth bucket on a logarithmic
// scale, with a fixed pool that gives up the farthest primitives when it runs out.
// When the frame's last registration pass ends, the buckets are chained far to near
// and built into the slot's vertex buffer and draw records by the list's own builder,
// on the thread that ended the pass. The main thread then draws the slot.
//
// Slot states: free or ready -> filling (BeginFrame) -> ready (last EndRegistration)
// -> drawing (Draw) -> free. The main thread never waits for ever: a slot still filling
// after kFillWaitMilliseconds (on the platform clock) makes BeginFrame refuse and Draw
// draw nothing, with a diagnostic once, so a worker that never ends its pass cannot
// hang the frame. Waits sleep on the list's event, which the ending pass signals.
//
// The list, its slots, the registration pool, the per-slot draw-record arrays and the
// bucket heads are one block from the allocator; nothing is allocated per frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_renderer.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/render/camera_record.h"
#include "engine/render/scene_light_set.h"
#include "engine/scene/scene_effect_services.h"
#include "engine/system/resource.h"
#include "platform/os.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9TexContext;
class IEffectShader;
class IMemoryAllocator;

class CDX9EffectDisplayList final : public CResource {
 public:
  // How long the main thread waits for a slot that is still filling.
  static constexpr uint32_t kFillWaitMilliseconds = 2000;

  // The list's registration interface: AddEffect with the list's current texture set.
  class CEffectRegister final : public IEffectEngine {
   public:
    explicit CEffectRegister(CDX9EffectDisplayList* pList) : m_pList(pList) {}
    void AddEffect(void* pItem, float fDepth, uint32_t dwExtra) override;
    void AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount) override;

   private:
    CDX9EffectDisplayList* m_pList;
  };

  // L(x): -128 for x <= 0 or NaN; else with x = m 2^e, m in [0.5, 1), 2m + e - 2. Exact
  // at powers of two, linear between them.
  static float FastLog(float x);

  // Null without a device or allocator, for 0 entries, slots or buckets, without room,
  // or when a slot's vertex stream (vertexCount x 32 bytes, dynamic) cannot be made.
  // Takes a use reference on the shader (null: the renderer's fixed-function shader).
  static CDX9EffectDisplayList* Create(uint32_t dwBucketCount, CDX9GraphicsDevice* pDevice, uint32_t dwEntries,
                                       uint32_t dwVertexCount, uint32_t dwSlots, IEffectShader* pShader,
                                       IMemoryAllocator* pAllocator);
  // Drops the shader, waits (bounded) for a slot still filling, releases the streams
  // (unbinding stream 0 first) and returns the block.
  void Destroy() override;

  // Main thread: begins the next slot for dwPasses registration passes. False while the
  // previous frame's passes are pending, when the slot is still filling after the
  // bound, or when its vertex buffer cannot be locked.
  bool BeginFrame(uint32_t dwPasses, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                  const S_SCENE_LIGHT_SET* pLights);
  // Any thread: files a primitive at a view depth.
  void AddEffect(void* pItem, float fDepth, CDX9TexContext* pTextureSet);
  // Any thread: files dwCount primitives in order under one hold of the lock.
  void AddEffects(void* const* ppItems, const float* pfDepths, uint32_t dwCount, CDX9TexContext* pTextureSet);
  // Any thread: ends one registration pass; the last one builds the slot here.
  void EndRegistration(const CDX9EffectRenderer* pRenderer);
  // Main thread: draws the current slot. False (nothing drawn) when it is still
  // filling after the bound; else the renderer's answer.
  bool Draw(CDX9EffectRenderer* pRenderer, const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra);

  IEffectEngine* GetRegister() { return &m_Register; }
  const CEffectCamera* GetCamera() const { return &m_Camera; }
  // The texture set the register files its primitives with; BeginFrame clears it.
  void SetCurrentTextureSet(CDX9TexContext* pTextureSet) { m_pCurrentTextureSet = pTextureSet; }
  CDX9TexContext* GetCurrentTextureSet() const { return m_pCurrentTextureSet; }
  // The two per-list words every begun slot copies (the first is 0 at creation, the
  // game sets 1; the second, the stencil mask, 255).
  void SetListWords(uint32_t dwWord, uint32_t dwStencilMask) {
    m_dwListWord = dwWord;
    m_dwStencilMask = dwStencilMask;
  }

  // --- what tests and the effect system read ---
  uint32_t GetBucketCount() const { return m_dwBucketCount; }
  uint32_t GetEntryCapacity() const { return m_dwEntryCapacity; }
  uint32_t GetSlotCount() const { return m_dwSlotCount; }
  uint32_t GetCurrentSlotIndex() const { return m_dwCurrentSlot; }
  const S_EFFECT_DISPLAY_SLOT& GetSlot(uint32_t i) const { return m_pSlots[i]; }
  uint32_t GetSlotState(uint32_t i) const;
  float GetDepthScale() const { return m_fDepthScale; }
  // Under the lock: entries in use, the farthest occupied bucket, pending passes.
  uint32_t GetEntriesInUse();
  uint32_t GetFarthestBucket();
  uint32_t GetPendingPasses();
  // The registrations of bucket b, latest first (for tests, while no pass is open).
  const S_EFFECT_REGISTRATION* GetBucketHead(uint32_t b) const { return b < m_dwBucketCount ? m_ppBuckets[b] : nullptr; }

 private:
  CDX9EffectDisplayList(CDX9GraphicsDevice* pDevice, IMemoryAllocator* pAllocator, IEffectShader* pShader,
                        uint32_t dwEntries, uint32_t dwSlots, uint32_t dwBuckets, S_EFFECT_DISPLAY_SLOT* pSlots,
                        S_EFFECT_REGISTRATION* pPool, S_EFFECT_REGISTRATION** ppBuckets);
  ~CDX9EffectDisplayList() override;
  // Waits, bounded, until the slot is not filling; false (with the diagnostic once)
  // when it still is.
  bool WaitWhileFilling(uint32_t dwSlot, const char* pszWho);
  void SetSlotState(uint32_t dwSlot, uint32_t dwState);
  // Files one primitive whose depth's FastLog is fLog; the caller holds the lock.
  void FileLocked(void* pItem, float fLog, CDX9TexContext* pTextureSet);

  CEffectRegister m_Register;
  CDX9GraphicsDevice* m_pDevice;
  IMemoryAllocator* m_pAllocator;
  IEffectShader* m_pShader;
  S_EFFECT_REGISTRATION* m_pPool;
  uint32_t m_dwEntryCapacity;
  uint32_t m_dwListWord = 0;
  uint32_t m_dwStencilMask = 255;
  uint32_t m_dwSlotCount;
  uint32_t m_dwCurrentSlot;
  S_EFFECT_DISPLAY_SLOT* m_pSlots;
  S_EFFECT_REGISTRATION** m_ppBuckets;
  uint32_t m_dwBucketCount;
  uint32_t m_dwFarthestBucket = 0;
  float m_fDepthScale = 0.0f;
  uint32_t m_dwEntriesInUse = 0;
  uint32_t m_dwPendingPasses = 0;
  CDX9TexContext* m_pCurrentTextureSet = nullptr;
  CEffectCamera m_Camera;
  CEffectVertexBuilder m_Builder;
  plat::CRITICAL_SECTION m_Lock;
  plat::HANDLE m_hSlotDone;  // manual reset; set while no slot is filling
  bool m_bWaitReported = false;
};

// Inline: every registration passes here.
inline float CDX9EffectDisplayList::FastLog(float x) {
  if (!(x > 0.0f)) return -128.0f;  // also NaN
  uint32_t dwBits = 0;
  std::memcpy(&dwBits, &x, sizeof dwBits);
  const uint32_t dwExponent = dwBits >> 23;
  if (dwExponent == 0xFFu) return 128.0f;
  int e = 0;
  float m = 0.0f;
  if (dwExponent != 0) {
    // A normal number read from its bits (as frexp would give it, without the call:
    // every registration passes here).
    e = static_cast<int>(dwExponent) - 126;
    const uint32_t dwMantissa = (dwBits & 0x807FFFFFu) | (126u << 23);
    std::memcpy(&m, &dwMantissa, sizeof m);
  } else {
    m = std::frexp(x, &e);
  }
  return 2.0f * m + static_cast<float>(e) - 2.0f;
}

}  // namespace zeb2
