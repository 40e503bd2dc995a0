/*
 * Plays the staff roll: credit pages and then a logo scroll up over a changing sky with a sinking
 * sun, drifting particles and a lens flare. Update moves a main state and separate fade, scene,
 * scroll and logo states by frame counters, and LayOut then recomputes the sprites from those
 * counters alone. Draw queues whole blocks of sprites, so LayOut has to leave unneeded ones
 * hidden. The main state goes 0, 1, 2, 3, 5 for a roll watched to its end, with result 0, and
 * branches from 1 to 4 for a skipped one, with result 1.
 */
#include "screens/title/staff_routine.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_random.h"
#include "app/input/input_system.h"
#include "engine/render/dx9_device_resources.h"
#include "screens/front_end_pieces.h"
#include "screens/screen_music.h"
#include "screens/screen_pack.h"
#include "ui/draw/prim_queue.h"
#include "ui/atlases/screen_atlases.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

constexpr uint32_t kStaffSkipBits = (1u << 2) | (1u << 8);
constexpr int32_t kStaffEndWaitFrames = 180;
constexpr int32_t kStaffSunFadeFrames = kStaffSceneFrames - kStaffSceneFadeFrame;  // 1,643

// One ghost of the lens flare. fT places it on the line from the light (0) through the screen
// centre (0.5) to the light's mirror point (1); fSize scales a half side of 128, and byA is its
// alpha before dimming.
struct S_STAFF_FLARE {
  uint32_t dwEntry;
  float fT, fSize;
  uint8_t byA, byR, byG, byB;
};
constexpr S_STAFF_FLARE kStaffFlare[9] = {
    {19, 0.3f, 0.2f, 0x40, 0xFF, 0xFF, 0xFF},  {19, 0.4f, 0.15f, 0x50, 0xCC, 0xFF, 0x00},
    {19, 0.6f, 0.15f, 0x50, 0xCC, 0xFF, 0x00}, {20, 0.73f, 0.5f, 0x18, 0xFF, 0xFF, 0x80},
    {20, 0.8f, 0.25f, 0x28, 0x40, 0xCB, 0xFF}, {20, 0.84f, 1.6f, 0x18, 0xFF, 0xBC, 0x80},
    {20, 0.88f, 0.2f, 0x20, 0xFF, 0x80, 0x00}, {20, 0.89f, 0.2f, 0x20, 0xFF, 0xBC, 0x00},
    {20, 0.95f, 2.0f, 0x18, 0xFF, 0x80, 0xBF},
};

// A range is dropped without notice when there is no queue or it is full, so that part is missing
// for the frame.
void QueueStaffRange(CPrim* pFirst, size_t nBytes) {
  CPrimQueue* pQueue = GetPrimQueue();
  if (pQueue != nullptr && pQueue->GetRangeCount() < CPrimQueue::kMaxRanges) pQueue->AddRange(pFirst, nBytes);
}

void ShowStaffSprite(CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack, uint32_t dwEntry, float fX0, float fY0, float fX1,
          float fY1, uint32_t dwColour) {
  SetSpriteAtlasEntry(g_StaffAtlas[dwEntry], pSprite, pPack);
  ui_prim::SetRect(pSprite, fX0, fY0, fX1, fY1);
  pSprite->m_dwColor = dwColour;
  pSprite->m_Prim.SetHidden(false);
}

void ShowStaffSquare(CPrimSprt* pSprite, const zeb2::CDX9TexContext* pPack, uint32_t dwEntry, float fX, float fY,
                float fHalf, uint32_t dwColour) {
  ShowStaffSprite(pSprite, pPack, dwEntry, fX - fHalf, fY - fHalf, fX + fHalf, fY + fHalf, dwColour);
}

uint32_t StaffWhite(uint32_t dwAlpha) { return ui_prim::Rgba(255, 255, 255, dwAlpha); }

}  // namespace

void CStaffRoutine::Init(void* pArgs) {
  m_pArgs = static_cast<const uint8_t*>(pArgs);
  m_iState = m_iFrame = m_iStateCounter = 0;
  m_pPack = LoadScreenPack(kStaffRollPackFileId, "staff roll");
  if (m_pPack == nullptr) {
    m_iResult = 1;
    return;
  }
  // The credit pages are drawn clamped, so their edges never pick up the other side.
  for (uint32_t n = 0; n <= 10; ++n) {
    // Just the low byte of the address mode is replaced; the high byte is kept. Entries 0 to 10
    // are the credit pages, the same numbers LayOut uses for them.
    if (zeb2::S_DX9_GD_TEX_CTX* pEntry = m_pPack->GetEntry(g_StaffAtlas[n].wPage)) {
      pEntry->Sampler.wAddress = static_cast<uint16_t>((pEntry->Sampler.wAddress & 0xFF00u) | 0x11u);
    }
  }

  InitPrimSprt(&m_Fade);
  m_Fade.m_dwColor = ui_prim::Rgba(0, 0, 0, 0);
  ui_prim::SetRect(&m_Fade, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  m_iFadeState = kFadeBlack;
  m_iFadeCounter = 0;
  for (CPrimSprt& sprite : m_Scene.aSky) InitPrimSprt(&sprite);
  InitPrimSprtTriple(m_Scene.aSun);
  for (CPrimSprt& sprite : m_Scene.aParticle) InitPrimSprt(&sprite);
  for (CPrimSprt& sprite : m_Scene.aFlare) InitPrimSprt(&sprite);
  InitPrimSprt(&m_Scene.overlay);
  m_Scene.overlay.m_dwColor = ui_prim::Rgba(0, 0, 0, 0);
  ui_prim::SetRect(&m_Scene.overlay, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight);
  InitPrimSprtPair(m_Pages.aPage);
  InitPrimSprt(&m_Logo);
  m_iSceneState = m_iScrollState = m_iLogoState = kHidden;
  m_iSceneCounter = m_iScrollCounter = m_iLogoCounter = 0;
  // Slots have to be marked free before the first SpawnParticle, which looks for that mark.
  for (S_STAFF_PARTICLE& particle : m_aParticle) particle = S_STAFF_PARTICLE{kStaffParticleFree, 0, 0, 0, 0, 0, 0};

  // Fills the sky in advance at the running scene's pace of one particle every 60 frames. The
  // first one spawned ends up 600 frames old and the last 60, except that those past their life
  // are freed again.
  for (int32_t i = 0; i < 10; ++i) {
    SpawnParticle();
    AgeParticles(60);
  }
  m_iFadeState = kFadeIn;
  m_iFadeCounter = 0;
  m_iSceneState = kWaiting;
  m_iSceneCounter = 0;
  RequestScreenMusic(kStaffMusicTrack, true);
  // Lays out once here so that a Draw before the first Update has valid sprites.
  LayOut();
}

void CStaffRoutine::Release() { ReleaseScreenPack(&m_pPack); }

// Takes the first free slot; with none free, nothing is spawned and no random numbers are used up.
// The particle starts on the line y = 240 and travels 486 units directly away from the point (640,
// 132). With r2 + r3 = 65536 it starts at x = 640 and moves straight down to y = 726. The start
// lies 108 below that point, so fLength is never zero.
void CStaffRoutine::SpawnParticle() {
  for (S_STAFF_PARTICLE& particle : m_aParticle) {
    if (particle.dwKind != kStaffParticleFree) continue;
    const uint32_t r1 = DrawRandom(), r2 = DrawRandom(), r3 = DrawRandom(), r4 = DrawRandom();
    // Kinds 0 to 2 select atlas entries 16 to 18 in LayOut.
    particle.dwKind = r1 % 3;
    particle.fStartX = 128.0f + 512.0f * static_cast<float>(r2 + r3) / 65536.0f;
    particle.fStartY = 240.0f;
    const float fDX = particle.fStartX - 640.0f, fDY = particle.fStartY - 132.0f;
    const float fLength = std::hypot(fDX, fDY);
    particle.fEndX = particle.fStartX + 486.0f * fDX / fLength;
    particle.fEndY = particle.fStartY + 486.0f * fDY / fLength;
    particle.fScale = 0.7f + 0.6f * static_cast<float>(r4) / 65536.0f;
    particle.dwAge = 0;
    return;
  }
}

void CStaffRoutine::AgeParticles(uint32_t dwFrames) {
  for (S_STAFF_PARTICLE& particle : m_aParticle) {
    if (particle.dwKind == kStaffParticleFree) continue;
    particle.dwAge += dwFrames;
    // A particle exactly at its full life is kept for one more layout, where its alpha has reached
    // 0, so it vanishes without a jump.
    if (particle.dwAge > static_cast<uint32_t>(kStaffParticleLife)) particle.dwKind = kStaffParticleFree;
  }
}

void CStaffRoutine::Update() {
  if (m_pPack == nullptr) return;
  ++m_iFrame;
  // The switch sees the fade and scroll states left by the previous frame, because their counters
  // advance further down. A state started here therefore gets its first step in the same call.
  switch (m_iState) {
    case 0:
      if (m_iFadeState == kFadeClear) {
        m_iState = 1;
        m_iSceneState = kRunning;
        m_iSceneCounter = 0;
        m_iScrollState = kRunning;
        m_iScrollCounter = 0;
      }
      break;
    case 1:
      if (m_iScrollState == kHidden) {
        m_iState = 2;
        m_iStateCounter = 0;
      } else if (m_pArgs != nullptr && *m_pArgs != 0 && (GetInputRecord(0).pressed & kStaffSkipBits) != 0) {
        StopScreenMusic(200);
        m_iFadeState = kFadeQuickOut;
        m_iFadeCounter = 0;
        m_iState = 4;
      }
      break;
    case 2:
      if (++m_iStateCounter > kStaffEndWaitFrames) {
        m_iState = 3;
        m_iFadeState = kFadeOut;
        m_iFadeCounter = 0;
      }
      break;
    case 3:
      if (m_iFadeState == kFadeBlack) m_iState = 5;
      break;
    case 4:
      if (m_iFadeState == kFadeBlack) {
        // Returning at once leaves the last layout, with its opaque fade, in place.
        m_iResult = 1;
        return;
      }
      break;
    default:
      m_iResult = 0;
      return;
  }

  // The counter advances only in the matching state, since && stops at the first false test. None
  // of these fades ends in a state that a later line tests, so at most one step is made per frame.
  if (m_iFadeState == kFadeIn && ++m_iFadeCounter >= 30) m_iFadeState = kFadeClear;
  if (m_iFadeState == kFadeOut && ++m_iFadeCounter >= 60) m_iFadeState = kFadeBlack;
  if (m_iFadeState == kFadeQuickOut && ++m_iFadeCounter >= 8) m_iFadeState = kFadeBlack;

  if (m_iSceneState != kHidden) {
    // Particles also age before the scene starts and after it ends, but new ones appear only while
    // it runs. Spawning after ageing lets a new particle start at age 0.
    AgeParticles(1);
    if (m_iSceneState == kRunning) {
      ++m_iSceneCounter;
      if (m_iSceneCounter % 60 == 0) SpawnParticle();
      if (m_iSceneCounter >= kStaffSceneFrames) m_iSceneState = kEnded;
    }
  }
  if (m_iScrollState == kRunning) {
    ++m_iScrollCounter;
    // The equality test starts the logo exactly once. The start frame must not be greater than
    // kStaffScrollFrames, or the scroll would stop before reaching it.
    if (m_iScrollCounter == kStaffLogoStartFrame) {
      m_iLogoState = kRising;
      m_iLogoCounter = 0;
    }
    if (m_iScrollCounter >= kStaffScrollFrames) m_iScrollState = kHidden;
  }
  if (m_iLogoState == kRising && ++m_iLogoCounter > kStaffLogoRiseFrames) {
    m_iLogoState = kShown;
  }
  LayOut();
}

void CStaffRoutine::LayOut() {
  // The fade sprite.
  float fFade = 255.0f;
  // A fade state without a formula of its own, such as black, keeps the 255 set above. When clear,
  // the colour is left alone because Draw does not queue the sprite.
  if (m_iFadeState == kFadeIn) fFade = 255.0f * (1.0f - static_cast<float>(m_iFadeCounter) / 30.0f);
  if (m_iFadeState == kFadeOut) fFade = 255.0f * static_cast<float>(m_iFadeCounter) / 60.0f;
  if (m_iFadeState == kFadeQuickOut) fFade = 255.0f * static_cast<float>(m_iFadeCounter) / 8.0f;
  if (m_iFadeState != kFadeClear) m_Fade.m_dwColor = ui_prim::Rgba(0, 0, 0, static_cast<uint32_t>(std::clamp(fFade, 0.0f, 255.0f)));

  // Where the scene stands: before its start, running, after its end.
  const bool bBefore = m_iSceneState == kWaiting;
  const bool bAfter = m_iSceneState == kEnded;
  const float fCounter = static_cast<float>(m_iSceneCounter);
  // s is how far the sun has sunk, reaching 1 at kStaffSceneFadeFrame; a is the brightness, which
  // stays 1 until that frame and then falls to 0 by the end of the scene.
  float s = 0.0f, a = 1.0f;
  if (bAfter) {
    s = 1.0f;
    a = 0.0f;
  } else if (!bBefore) {
    s = std::min(fCounter / kStaffSceneFadeFrame, 1.0f);
    if (m_iSceneCounter > kStaffSceneFadeFrame) a = 1.0f - (fCounter - kStaffSceneFadeFrame) / kStaffSunFadeFrames;
  }
  a = std::clamp(a, 0.0f, 1.0f);

  // Sky.
  int32_t p = 0;
  float f = 0.0f;
  if (bAfter) {
    p = 4;
  } else if (!bBefore) {
    // The scene is cut into four equal parts: p is the part and f the progress within it. At u =
    // 0.375, 4u is 1.5, so p = 1 and f = 0.5. Sky entry 13 then lies opaque below entry 12, which
    // has alpha 127. The first three parts cross-fade entries 11 to 14 this way.
    const float u = fCounter / kStaffSceneFrames;
    p = static_cast<int32_t>(std::floor(4.0f * u));
    f = 4.0f * u - static_cast<float>(p);
  }
  CPrimSprt* pLower = &m_Scene.aSky[0];
  CPrimSprt* pUpper = &m_Scene.aSky[1];
  m_Scene.overlay.m_Prim.SetHidden(true);
  if (p < 3) {
    const uint32_t dwNext = static_cast<uint32_t>(11 + p + 1);
    if (dwNext < 15) ShowStaffSprite(pLower, m_pPack, dwNext, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight, StaffWhite(255));
    else pLower->m_Prim.SetHidden(true);
    ShowStaffSprite(pUpper, m_pPack, static_cast<uint32_t>(11 + p), 0.0f, 0.0f, kLayoutWidth, kLayoutHeight,
         StaffWhite(static_cast<uint32_t>(255.0f * (1.0f - f))));
  } else if (p == 3) {
    // In the last part, sky 14 stays opaque while the black overlay rises over it: at f = 0.5, c
    // is 127 and the overlay's alpha 128.
    ShowStaffSprite(pLower, m_pPack, 14, 0.0f, 0.0f, kLayoutWidth, kLayoutHeight, StaffWhite(255));
    pUpper->m_Prim.SetHidden(true);
    const uint32_t c = static_cast<uint32_t>(255.0f * (1.0f - f));
    m_Scene.overlay.m_dwColor = ui_prim::Rgba(0, 0, 0, 255 - std::min(c, 255u));
    m_Scene.overlay.m_Prim.SetHidden(false);
  } else {
    pLower->m_Prim.SetHidden(true);
    pUpper->m_Prim.SetHidden(true);
  }

  // Sun.
  const float fSunX = 380.0f - 45.0f * s, fSunY = 204.0f + 48.0f * s;
  ShowStaffSquare(&m_Scene.aSun[0], m_pPack, 21, fSunX, fSunY, 25.0f, StaffWhite(static_cast<uint32_t>(80.0f * a)));
  ShowStaffSquare(&m_Scene.aSun[1], m_pPack, 19, fSunX, fSunY, 160.0f, StaffWhite(static_cast<uint32_t>(48.0f * a)));
  ShowStaffSquare(&m_Scene.aSun[2], m_pPack, 22, fSunX, fSunY, 125.0f, StaffWhite(static_cast<uint32_t>(10.0f * a)));

  // Particles.
  float fPeak = 56.0f;
  if (bAfter) fPeak = 0.0f;
  else if (!bBefore && m_iSceneCounter > kStaffSceneFadeFrame) fPeak = std::round(56.0f * a);
  for (int32_t i = 0; i < kStaffParticleCount; ++i) {
    const S_STAFF_PARTICLE& particle = m_aParticle[i];
    CPrimSprt* pSprite = &m_Scene.aParticle[i];
    if (particle.dwKind == kStaffParticleFree) {
      pSprite->m_Prim.SetHidden(true);
      continue;
    }
    // t runs from 0 to 1 over the particle's life and drives position, size and alpha. The
    // particle starts as a flat line and grows: at t = 0.5 and scale 1 it is 153.6 by 64 in half
    // sizes. Alpha rises until t = 0.3, holds, and falls from t = 0.8.
    const float t = static_cast<float>(particle.dwAge) / kStaffParticleLife;
    const float fX = particle.fStartX + (particle.fEndX - particle.fStartX) * t;
    const float fY = particle.fStartY + (particle.fEndY - particle.fStartY) * t;
    const float fHalfW = (0.2f + 0.8f * t) * particle.fScale * 256.0f;
    const float fHalfH = t * particle.fScale * 128.0f;
    float fRamp = 1.0f;
    if (t < 0.3f) fRamp = t / 0.3f;
    else if (t > 0.8f) fRamp = std::max(0.0f, (1.0f - t) / 0.2f);
    ShowStaffSprite(pSprite, m_pPack, 16 + particle.dwKind, fX - fHalfW, fY - fHalfH, fX + fHalfW, fY + fHalfH,
         StaffWhite(static_cast<uint32_t>(fPeak * fRamp)));
  }

  // Lens flare.
  const float fLX = 302.0f - 59.0f * s, fLY = 157.0f + 62.0f * s;
  const float fMX = 1280.0f - fLX, fMY = 720.0f - fLY;
  // 539200 is 640² + 360², so the radius is the distance from the centre to a corner. k is 1 for a
  // light at the centre and 0 at a corner or beyond, and it scales both size and alpha. At the
  // start the light is about 394 from the centre, so k is about 0.46.
  const float fRadius = std::sqrt(539200.0f);
  const float k = std::max(0.0f, (fRadius - std::hypot(fLX - 640.0f, fLY - 360.0f)) / fRadius);
  for (int32_t i = 0; i < 9; ++i) {
    const S_STAFF_FLARE& e = kStaffFlare[i];
    ShowStaffSquare(&m_Scene.aFlare[i], m_pPack, e.dwEntry, fLX + e.fT * (fMX - fLX), fLY + e.fT * (fMY - fLY),
               128.0f * e.fSize * k,
               ui_prim::Rgba(e.byR, e.byG, e.byB, static_cast<uint32_t>(static_cast<float>(e.byA) * k * a)));
  }

  // Credit pages.
  if (m_iScrollState == kRunning) {
    // q is the distance scrolled, and page n is the last one whose top has reached the screen's
    // top edge. Before q = 720 the clamp keeps page 0, which is still rising from the bottom. At q
    // = 2100, n is 1 and fTop is -356, so the page ends at 668 and page 2 fills in below it. Pages
    // are 1024 high against a screen of 720, so two sprites are enough.
    const float q = 11776.0f * static_cast<float>(m_iScrollCounter) / kStaffScrollFrames;
    const int32_t n = std::clamp(static_cast<int32_t>((q - 720.0f) / 1024.0f), 0, 10);
    const float fTop = 1024.0f * static_cast<float>(n) + 720.0f - q;
    ShowStaffSprite(&m_Pages.aPage[0], m_pPack, static_cast<uint32_t>(n), 272.0f, fTop, 1008.0f, fTop + 1024.0f, StaffWhite(192));
    if (fTop + 1024.0f < 720.0f && n + 1 <= 10) {
      ShowStaffSprite(&m_Pages.aPage[1], m_pPack, static_cast<uint32_t>(n + 1), 272.0f, fTop + 1024.0f, 1008.0f, fTop + 2048.0f,
           StaffWhite(192));
    } else {
      m_Pages.aPage[1].m_Prim.SetHidden(true);
    }
  }

  // Logo.
  if (m_iLogoState != kHidden) {
    // The rise ends at 720 - 408 = 312, the same height as the shown state, so the change of state
    // causes no jump. With a height of 96 the logo is then centred on y = 360.
    const float fTop = m_iLogoState == kShown ? 312.0f
                                              : 720.0f - 408.0f * static_cast<float>(m_iLogoCounter) / kStaffLogoRiseFrames;
    ShowStaffSprite(&m_Logo, m_pPack, 15, 456.0f, fTop, 456.0f + 368.0f, fTop + 96.0f, StaffWhite(255));
  }
}

// The fade is queued last so that it covers everything else. The scene and page ranges start at
// the header of their first sprite and span the whole struct, so aSky and aPage must stay the
// first members.
void CStaffRoutine::Draw() {
  if (m_pPack == nullptr) return;
  if (m_iSceneState != kHidden) QueueStaffRange(PrimHeader(&m_Scene.aSky[0]), sizeof(S_STAFF_SCENE));
  if (m_iScrollState != kHidden) QueueStaffRange(PrimHeader(&m_Pages.aPage[0]), sizeof(S_STAFF_PAGES));
  if (m_iLogoState != kHidden) QueueStaffRange(PrimHeader(&m_Logo), sizeof(CPrimSprt));
  if (m_iFadeState != kFadeClear) QueueStaffRange(PrimHeader(&m_Fade), sizeof(CPrimSprt));
  if (CPrimQueue* pQueue = GetPrimQueue()) pQueue->Flush();
}

void RegisterStaffRoll() { RegisterRoutine<CStaffRoutine>(kRoutineStaff); }
