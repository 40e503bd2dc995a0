// The battle HUD's minimap: once per battle it loads the stage's minimap pack; every
// frame it paints the stage's map (background, gimmick overlays, base icons tinted by
// their owners) into a render target of its own, keeps a ring of up to eight pings
// raised by the battle's event script, and drives one view per player that shows the
// picture with the unit markers. Nothing of it runs in the demo battle.
//
// Main thread only, but for the load, which runs on the background job with the rest
// of the battle's HUD.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/hud/minimap/hud_minimap_tables.h"

namespace zeb2 {
class CDX9TexContext;
class CDX9Texture;
}  // namespace zeb2

class CHudMinimapView;

struct S_MINIMAP_PING {
  int32_t m_nLife = 0;
  float m_fX = 0.0f;  // world x and z
  float m_fZ = 0.0f;
};

class alignas(16) CHudMinimap {
 public:
  static constexpr uint32_t kMaxOverlays = 5;
  static constexpr uint32_t kMaxBases = 20;
  static constexpr uint32_t kPingSlots = 8;
  static constexpr int32_t kPingLife = 255;
  static constexpr uint32_t kNoTeam = 4;  // a base no side holds: an invisible icon
  // Base-icon colours by team value.
  static constexpr uint32_t kBaseColours[5] = {0x40f46830u, 0x404e30f4u, 0x403ae6e9u, 0xe028b078u, 0x00000000u};

  // Makes and loads the minimap unless it exists; nothing when the heap is short.
  static void Create(bool bTwoPlayers);
  // Release, then the object back to the game heap.
  static void Destroy();

  explicit CHudMinimap(bool bTwoPlayers);
  ~CHudMinimap();
  CHudMinimap(const CHudMinimap&) = delete;
  CHudMinimap& operator=(const CHudMinimap&) = delete;

  // bFirst: the stage, its row and the ping setting are taken and the pack is loaded
  // (a stage outside 0 to 22, or a pack that cannot be had, ends the load there); the
  // views are made. Then the picture is laid out, the ring emptied and the views set up.
  void Load(bool bFirst);
  // The picture's render target, made once when the battle starts; none when the
  // device refuses 32-bit ARGB targets.
  void CreateRenderTarget();
  // The game data's ping setting again (0 to 2; more counts as 2).
  void TakeOptions();
  void Update();
  void Prepare();
  // Paints the picture into the render target, then queues the views.
  void Draw();
  void Restart();
  // Both views, the render target and the pack let go.
  void Release();
  // A ping at world (x, z); the ninth live one replaces the oldest.
  void AddPing(float fX, float fZ);

  // --- read by the views and tests ---
  const S_MINIMAP_STAGE_ROW* GetStageRow() const { return m_pStageRow; }
  int32_t GetPingSetting() const { return m_nPingSetting; }
  const zeb2::CDX9Texture* GetRenderTarget() const { return m_pRenderTarget; }
  const zeb2::CDX9TexContext* GetPack() const { return m_pPack; }
  CHudMinimapView* GetView(uint32_t dwIndex) const { return dwIndex < 2 ? m_apView[dwIndex] : nullptr; }
  uint32_t GetViewCount() const { return static_cast<uint32_t>(m_nViewCount); }
  int32_t GetPingCount() const { return m_nPingCount; }
  // Live ping k, oldest first (k below the count).
  const S_MINIMAP_PING& GetPing(int32_t k) const { return m_aPing[static_cast<uint32_t>(m_nPingHead + k) % kPingSlots]; }
  const CPrimSprt& GetBackground() const { return m_Background; }
  const CPrimSprt& GetOverlay(uint32_t i) const { return m_aOverlay[i % kMaxOverlays]; }
  const CPrimSprt& GetBaseIcon(uint32_t i) const { return m_aBaseIcon[i % kMaxBases]; }
  uint32_t GetBaseTeam(uint32_t i) const { return m_adwBaseTeam[i % kMaxBases]; }

 private:
  void LayOutPicture();
  void RenderPicture();
  uint32_t OverlayCount() const;
  uint32_t BaseCount() const;

  bool m_bTwoPlayers;
  int32_t m_nViewCount;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  zeb2::CDX9Texture* m_pRenderTarget = nullptr;
  CHudMinimapView* m_apView[2] = {};
  int32_t m_nStage = -1;
  const S_MINIMAP_STAGE_ROW* m_pStageRow = nullptr;
  int32_t m_nPingSetting = 0;
  // The three ranges of the picture pass: background, overlays, base icons.
  CPrimSprt m_Background;
  CPrimSprt m_aOverlay[kMaxOverlays];
  CPrimSprt m_aBaseIcon[kMaxBases];
  uint32_t m_dwGimmickMask = 0;
  uint32_t m_adwBaseTeam[kMaxBases] = {};
  int32_t m_nPingCount = 0;
  int32_t m_nPingHead = 0;
  S_MINIMAP_PING m_aPing[kPingSlots];
};

// The minimap, or null.
CHudMinimap* GetHudMinimap();
