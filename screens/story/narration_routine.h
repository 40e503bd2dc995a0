// The narration before each campaign battle (routine kind 5): the map zooms out, a
// trail of light runs to the battle's place, the marker and its name plate appear, side
// panels slide in, then two pages of text are typed in, each with up to four portraits
// and a spoken voice. The argument is the narration id (campaign x 6 + step); the screen
// ends with 0 (1 when its data cannot be had).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/archive/link_data_archive.h"
#include "app/routine.h"
#include "screens/story/narration_layers.h"
#include "ui/draw/prim.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/resources/mes_table.h"
#include "ui/widgets/menu_frame.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kNarrationPackFileId = 47;      // "ui/narration/narration_r.lzp"
constexpr uint32_t kNarrationMessageFileId = 48;   // "ui/narration_r.mes"
constexpr uint32_t kNarrationPortraitFileId = 49;  // + character: "ui/narration/charaNN.lzp"
constexpr uint32_t kNarrationVoiceBase = 3812;     // + entry
constexpr uint32_t kNarrationMusicTrack = 28;
constexpr uint32_t kNarrationGlyphs = 512;

// The marker: its opening transform, ring, pointer, name plate and the closing transform.
struct alignas(kPrimAlign) CNarrationMarker {
  CPrimVSTrans2D m_Open;
  CPrimSprt m_Ring;
  CPrimSprt m_Pointer;
  CPrimSprt m_Plate;
  CPrimVSTrans2D m_Close;
};
// One portrait of a page: its opening transform, picture and closing transform.
struct alignas(kPrimAlign) CNarrationPortrait {
  CPrimVSTrans2D m_Open;
  CPrimSprt m_Picture;
  CPrimVSTrans2D m_Close;
};
static_assert(std::is_standard_layout_v<CNarrationMarker> &&
              sizeof(CNarrationMarker) == PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimSprt>() * 3);
static_assert(std::is_standard_layout_v<CNarrationPortrait> &&
              sizeof(CNarrationPortrait) == PrimRunBytes<CPrimVSTrans2D, CPrimVSTrans2D>() + PrimRunBytes<CPrimSprt>());

class CNarrationRoutine final : public IRoutine {
 public:
  enum : int32_t { kFadeIn = 0, kIntro = 1, kPages = 2, kLeaving = 3, kFinished = 4 };
  enum : int32_t { kPageSetUp = 0, kReading = 1, kPageLeave = 2 };
  // Layer states.
  enum : int32_t { kOpening = 0, kClosing = 1, kShown = 2, kRunning = 10, kHidden = 11 };
  enum : int32_t { kTextTyping = 0, kTextComplete = 2 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;

  const int32_t* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  CLoadedFile m_MessageFile;
  CMesTable m_Messages;
  zeb2::CDX9TexContext* m_apPortraitPack[kNarrationMaxPacks] = {};
  int32_t m_aiPortraitChara[kNarrationMaxPacks] = {};
  int32_t m_iPortraitPacks = 0;

  int32_t m_iNarration = 0;
  int32_t m_iPicture = kNarrationPictureCount;
  int32_t m_iEntryBase = 0;
  int32_t m_iState = kFinished;
  int32_t m_iSubState = 0;
  int32_t m_iPage = 0;
  uint8_t m_byStartOverOffered = 0;

  CMenuFrame m_Frame;
  S_NARRATION_MAP m_Map{1.0f, 1.0f, -608.0f, -128.0f};
  float m_fMarkerX = 0.0f, m_fMarkerY = 0.0f;
  float m_fLocationX = 0.0f, m_fLocationY = 0.0f;

  CPrimSprt m_MapSprite;
  int32_t m_iMapState = kNarrationMapBefore;
  int32_t m_iMapCounter = 0;
  CPrimSprt m_aVeil[3];  // veil, spotlight, black cover
  int32_t m_iVeilState = kShown;
  int32_t m_iVeilCounter = 0;
  CPrimSprt m_aTrail[kNarrationTrailDots];
  int32_t m_iTrailState = kHidden;
  int32_t m_iTrailCounter = 0;
  CNarrationMarker m_Marker;
  int32_t m_iMarkerState = kHidden;
  int32_t m_iMarkerOpenCounter = 0;
  int32_t m_iMarkerFrames = 0;
  CPrimSprt m_aPanel[3];
  int32_t m_iPanelState = kHidden;
  int32_t m_iPanelCounter = 0;
  CUiParticleEmitter m_Particles;

  CPrimSprt m_aGlyph[kNarrationGlyphs];
  int32_t m_iTextState = kHidden;
  int32_t m_iGlyphCount = 0;
  int32_t m_iTypingCounter = 0;

  CNarrationPortrait m_aPortrait[2][4];
  int32_t m_aiPageState[2] = {kHidden, kHidden};
  int32_t m_aiPageCounter[2] = {};
  int32_t m_aiPageCount[2] = {};
  int32_t m_aaiPageChara[2][4] = {};

 private:
  void StepIntro();
  void StepPages();
  void StepLayers();
  void LayoutLayers();
  void SetUpPage();
  void OpenPage(int32_t iPage);
  void ClosePage(int32_t iPage);
  void StepTyping();
  void StepPortraits();
  void LayoutPortraits();
  const zeb2::CDX9TexContext* PortraitPack(int32_t iChara) const;
};

void RegisterNarrationScreen();
