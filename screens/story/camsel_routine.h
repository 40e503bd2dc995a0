// The campaign select (routine kind 2): the open commander campaigns on a turning
// carousel, army by army on a ring, then a difficulty panel. A second player may join
// here; the campaign sequence then sends them to the character select. Result 0 with
// the choice in the argument block, 1 when the player went back.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/archive/link_data_archive.h"
#include "app/routine.h"
#include "screens/story/camsel_lists.h"
#include "ui/draw/prim.h"
#include "ui/atlases/story_atlases.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_particle_emitter.h"
#include "ui/resources/mes_table.h"
#include "ui/widgets/menu_frame.h"
#include "ui/widgets/ring_selector.h"
#include "ui/widgets/select_info_panel.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kCamSelPackFileId = 29;     // "ui/stsel_r.lzp"
constexpr uint32_t kCamSelMessageFileId = 30;  // "ui/stsel_r.mes"

// The music of the story's select screens; kept when it already plays.
constexpr uint32_t kStorySelectMusicTrack = 26;
// Requests track 26 unless it already plays (a select screen before left it playing).
void RequestStorySelectMusic();
// Stops the music of the story's screens.
void StopStoryMusic(uint32_t dwFadeMs);

// One carousel entry: the portrait, the second image, the portrait again and the
// second image again.
struct alignas(kPrimAlign) S_CAMSEL_CAROUSEL_ENTRY {
  CPrimSprt m_aSprt[4];
};
struct alignas(kPrimAlign) S_CAMSEL_INFO {
  CQuadBlock9 m_aFrame[2];
  CPrimSprt m_Banner;
  CPrimSprt m_Cleared;
  CPrimSprt m_aGlyph[256];
};
static_assert(std::is_standard_layout_v<S_CAMSEL_INFO> &&
              sizeof(S_CAMSEL_INFO) == PrimRunBytes<CPrimQuad>() * 18 + PrimRunBytes<CPrimSprt>() * 258);

class CCamSelRoutine final : public IRoutine {
 public:
  enum : int32_t { kIntro = 0, kCommander = 1, kDifficulty = 2, kLeaving = 3, kFinished = 4 };
  static constexpr int32_t kInfoShown = 2;
  static constexpr int32_t kInfoHidden = 11;

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kFinished; }
  void Update() override;
  void Draw() override;

  S_CAMPAIGN_SELECT_ARGS* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  CLoadedFile m_MessageFile;
  CMesTable m_Messages;
  int32_t m_iState = kFinished;
  int32_t m_iCounter = 0;
  S_CAMSEL_LISTS m_Lists;
  uint8_t m_bySelectionActive = 0;
  uint8_t m_bySecondPlayer = 0;

  CMenuFrame m_Frame;
  CPrimSprt m_Background;
  CUiParticleEmitter m_Particles;

  S_CAMSEL_INFO m_Info;
  int32_t m_iInfoCampaign = kCamSelCampaignNone;
  int32_t m_iInfoState = kInfoHidden;

  S_CAMSEL_CAROUSEL_ENTRY m_aCarousel[kCamSelPerArmy];
  CPrimQuad m_Backdrop;
  S_CAROUSEL m_Carousel;

  CRingSelector m_Ring;
  CSelectInfoPanel m_Panel;

 private:
  void StepIntro();
  void StepCommander();
  void StepDifficulty();
  void LayoutCarouselSprites();
  void LayoutInfo();
  void Finish();
};
static_assert(offsetof(S_CAMSEL_CAROUSEL_ENTRY, m_aSprt) == 0);

void RegisterCamSelScreen();
