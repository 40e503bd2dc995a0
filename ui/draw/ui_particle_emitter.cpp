/*
 * Runs a fixed pool of looping sprite particles. Setup draws the random properties of each
 * particle once and gives its sprite a picture. Update then steps two frame counters per particle
 * and calls Layout, which works out position, size and alpha from them. No random number is drawn
 * after Setup, so a particle repeats the same life. Rectangles and colours are written by Layout,
 * so it or Update has to run after Setup before the sprites are queued.
 */
#include "ui/draw/ui_particle_emitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/game_random.h"
#include "ui/draw/ui_atlas.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/draw/ui_prim_helpers.h"

namespace {

constexpr uint32_t kParticlePicturesAFirst = 168;
constexpr uint32_t kParticlePicturesBFirst = 173;
constexpr uint32_t kParticlePicturesPerSet = 5;

// A fraction in [0, 1) from one draw.
float DrawParticleFraction() { return static_cast<float>(DrawRandom()) / 65536.0f; }

// low + (high - low) x r, in floats so that no integer difference can overflow.
float ParticleLerp(float fLow, float fHigh, float fR) { return fLow + (fHigh - fLow) * fR; }

// Truncated toward zero and kept inside the 32-bit range, so wild lives or twinkle
// lengths give long ones rather than undefined conversions.
int32_t ParticleTruncate(float f) {
  // Written as a negated test so that NaN, which compares false with everything, ends here too.
  // The callers raise the result again with max or clamp.
  if (!(f > -2147483648.0f)) return std::numeric_limits<int32_t>::min();
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

}  // namespace

void CUiParticleEmitter::Reset() {
  S_UI_PARTICLE_PARAMS& p = m_Params;
  p = S_UI_PARTICLE_PARAMS{};
  p.m_fScaleX = p.m_fScaleY = 256.0f;
  p.m_dwFlags = kParticlePicturesA | kParticlePicturesB;
  p.m_nLifeLow = p.m_nLifeHigh = 1;
  p.m_nTwinkleLow = p.m_nTwinkleHigh = 1;
}

void CUiParticleEmitter::Setup(const S_UI_PARTICLE_PARAMS& params) {
  m_Params = params;
  // Both arrays hold kMaxParticles elements, so this clamp is what keeps the loop below inside
  // them.
  m_Params.m_nCount = std::clamp(m_Params.m_nCount, 0, kMaxParticles);
  m_fScale = 1.0f;

  // The chosen sets are packed into one list so that a single index draw covers them: both flags
  // give entries 168 to 177, the second alone 173 to 177.
  uint32_t adwPictures[2 * kParticlePicturesPerSet];
  uint32_t dwPictures = 0;
  for (uint32_t k = 0; k < kParticlePicturesPerSet && (m_Params.m_dwFlags & kParticlePicturesA) != 0; ++k)
    adwPictures[dwPictures++] = kParticlePicturesAFirst + k;
  for (uint32_t k = 0; k < kParticlePicturesPerSet && (m_Params.m_dwFlags & kParticlePicturesB) != 0; ++k)
    adwPictures[dwPictures++] = kParticlePicturesBFirst + k;
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(GetUiCommonResources());

  const S_UI_PARTICLE_PARAMS& p = m_Params;
  for (int32_t i = 0; i < p.m_nCount; ++i) {
    S_UI_PARTICLE& particle = m_aParticle[i];
    // One fraction serves all four coordinates. With A from (0, 0) to (100, 0), B from (0, 40) to
    // (100, 40) and a fraction of 0.5, the path runs from (0, 20) to (100, 20).
    const float fPath = DrawParticleFraction();
    for (int k = 0; k < 4; ++k) particle.m_afPath[k] = ParticleLerp(p.m_afPathA[k], p.m_afPathB[k], fPath);

    uint32_t dwColour = 0;
    for (uint32_t c = 0; c < 4; ++c) {
      const float fByte = ParticleLerp(p.m_abyColourLow[c], p.m_abyColourHigh[c], DrawParticleFraction());
      dwColour |= static_cast<uint32_t>(std::clamp(ParticleTruncate(fByte), 0, 255)) << (8 * c);
    }
    particle.m_dwColour = dwColour;

    // Halved here because Layout extends the rectangle by this amount on both sides of the centre.
    particle.m_fSize = ParticleLerp(p.m_fSizeLow, p.m_fSizeHigh, DrawParticleFraction()) * 0.5f;

    const float fLife = ParticleLerp(static_cast<float>(p.m_nLifeLow), static_cast<float>(p.m_nLifeHigh), DrawParticleFraction());
    particle.m_nLife = std::max(ParticleTruncate(fLife), 1);
    // A random starting frame spreads the particles over their lives, so they do not all restart
    // together.
    particle.m_nLifeFrame = static_cast<int32_t>(RandomInt(static_cast<uint32_t>(particle.m_nLife)));

    const float fTwinkle =
        ParticleLerp(static_cast<float>(p.m_nTwinkleLow), static_cast<float>(p.m_nTwinkleHigh), DrawParticleFraction());
    particle.m_nTwinkleHalf = std::max(ParticleTruncate(fTwinkle) / 2, 1);
    particle.m_nTwinklePhase = static_cast<int32_t>(RandomInt(2u * static_cast<uint32_t>(particle.m_nTwinkleHalf)));

    // Without a picture set there is nothing to show, so the particle stays hidden.
    CPrimSprt& sprite = m_aSprite[i];
    if (dwPictures == 0) {
      ui_prim::Hide(&sprite.m_Prim);
      continue;
    }
    const uint32_t dwEntry = adwPictures[RandomInt(dwPictures)];
    SetSpriteAtlasEntry(g_UiAtlas[dwEntry], &sprite, pSheet);
    ui_prim::Show(&sprite.m_Prim);
  }
}

void CUiParticleEmitter::Update() {
  const int32_t nCount = ActiveCount();
  if (nCount == 0) return;
  for (int32_t i = 0; i < nCount; ++i) {
    S_UI_PARTICLE& particle = m_aParticle[i];
    // Widened to 64 bits so that adding one cannot overflow. A life of 60 goes from frame 59 back
    // to 0.
    particle.m_nLifeFrame = static_cast<int32_t>((static_cast<int64_t>(particle.m_nLifeFrame) + 1) % particle.m_nLife);
    particle.m_nTwinklePhase = static_cast<int32_t>((static_cast<int64_t>(particle.m_nTwinklePhase) + 1) %
                                                    (2 * static_cast<int64_t>(particle.m_nTwinkleHalf)));
  }
  Layout();
}

void CUiParticleEmitter::Layout() {
  const S_UI_PARTICLE_PARAMS& p = m_Params;
  const int32_t nCount = ActiveCount();
  for (int32_t i = 0; i < nCount; ++i) {
    const S_UI_PARTICLE& particle = m_aParticle[i];
    CPrimSprt& sprite = m_aSprite[i];
    const float fT = static_cast<float>(particle.m_nLifeFrame) / static_cast<float>(particle.m_nLife);
    const float fX = ParticleLerp(particle.m_afPath[0], particle.m_afPath[2], fT);
    const float fY = ParticleLerp(particle.m_afPath[1], particle.m_afPath[3], fT);
    const float fHalf = ParticleLerp(p.m_fSizeFactorStart, p.m_fSizeFactorEnd, fT) * particle.m_fSize * m_fScale;
    ui_prim::SetRect(&sprite, fX - p.m_fScaleX * fHalf, fY - p.m_fScaleY * fHalf, fX + p.m_fScaleX * fHalf,
                     fY + p.m_fScaleY * fHalf);

    float fFade = 1.0f;
    if (particle.m_nLifeFrame < p.m_nFadeInFrames) {
      // The life frame is 0 or more, so this branch is entered only with a fade-in of at least one
      // frame and the divisor is not zero.
      fFade = static_cast<float>(particle.m_nLifeFrame) / static_cast<float>(p.m_nFadeInFrames);
    } else if (particle.m_nLifeFrame >= static_cast<int64_t>(particle.m_nLife) - p.m_nFadeOutFrames) {
      // With a life of 60 and a fade-out of 20, the factor is 20/20 at frame 40 and 1/20 at frame
      // 59. Where the two fades overlap, the fade-in wins.
      fFade = static_cast<float>(particle.m_nLife - particle.m_nLifeFrame) / static_cast<float>(p.m_nFadeOutFrames);
    }
    const float fHalfPeriod = static_cast<float>(particle.m_nTwinkleHalf);
    // A triangle wave: with a half of 4, phases 0 to 7 give 1, 0.75, 0.5, 0.25, 0, 0.25, 0.5 and
    // 0.75.
    const float fTwinkle = std::fabs(static_cast<float>(particle.m_nTwinklePhase) - fHalfPeriod) / fHalfPeriod;
    const float fAlpha = fTwinkle * fFade * static_cast<float>(particle.m_dwColour >> 24);
    sprite.m_dwColor = ui_prim::WithAlpha(particle.m_dwColour, static_cast<uint32_t>(std::clamp(ParticleTruncate(fAlpha), 0, 255)));
  }
}
