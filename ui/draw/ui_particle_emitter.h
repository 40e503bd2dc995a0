// Drifting, twinkling sprite particles (sparks, petals, dust) that decorate the menu
// screens. Each particle travels a straight path over its life, grows or shrinks, fades
// in and out and twinkles; when its life ends it starts again on the same path, so the
// effect loops with nothing allocated. The particles' paths, colours, sizes, lives and
// pictures are drawn from the game random generator when the emitter is set up.
//
// The owner queues the first count sprites itself (GetSpriteRun).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/draw/prim.h"

// What a screen passes to set an emitter up: 24 words, copied whole.
struct S_UI_PARTICLE_PARAMS {
  int32_t m_nCount;                 // particles, 0..128 (0: the emitter is off)
  float m_fScaleX, m_fScaleY;       // horizontal and vertical size scale
  int32_t m_nFadeInFrames;
  int32_t m_nFadeOutFrames;
  uint32_t m_dwFlags;               // kParticlePicturesA / kParticlePicturesB
  float m_afPathA[4];               // start x, start y, end x, end y
  float m_afPathB[4];
  float m_fSizeFactorStart;         // size factor at the start and at the end of a life
  float m_fSizeFactorEnd;
  uint8_t m_abyColourLow[4];        // red, green, blue, alpha
  uint8_t m_abyColourHigh[4];
  float m_fSizeLow, m_fSizeHigh;
  int32_t m_nLifeLow, m_nLifeHigh;  // frames
  int32_t m_nTwinkleLow, m_nTwinkleHigh;
};
static_assert(sizeof(S_UI_PARTICLE_PARAMS) == 24 * 4);
static_assert(offsetof(S_UI_PARTICLE_PARAMS, m_afPathA) == 6 * 4 && offsetof(S_UI_PARTICLE_PARAMS, m_abyColourLow) == 16 * 4 &&
              offsetof(S_UI_PARTICLE_PARAMS, m_nTwinkleHigh) == 23 * 4);

// Picture sets of the common UI sheet, chosen by the flags.
constexpr uint32_t kParticlePicturesA = 0x1;  // atlas entries 168..172
constexpr uint32_t kParticlePicturesB = 0x2;  // atlas entries 173..177

// One particle: its path, looks and where it is in its life and twinkle.
struct S_UI_PARTICLE {
  float m_afPath[4] = {};  // start x, start y, end x, end y
  uint32_t m_dwColour = 0;
  float m_fSize = 0.0f;
  int32_t m_nLife = 1;          // frames of a life, at least 1
  int32_t m_nLifeFrame = 0;     // 0 .. life - 1
  int32_t m_nTwinkleHalf = 1;   // half a twinkle cycle in frames, at least 1
  int32_t m_nTwinklePhase = 0;  // 0 .. 2 x half - 1
};
static_assert(sizeof(S_UI_PARTICLE) == 10 * 4);

class alignas(16) CUiParticleEmitter {
 public:
  static constexpr int32_t kMaxParticles = 128;

  CUiParticleEmitter() { Reset(); }

  // Off: no particles, size scales 256, picture flags 3, lives and twinkles of one frame,
  // everything else 0.
  void Reset();
  // Copies the block (a count outside 0..128 is brought into it) and seeds every
  // particle from the game random generator; the overall scale becomes 1. Particles
  // whose flags choose no picture set stay hidden.
  void Setup(const S_UI_PARTICLE_PARAMS& params);
  // Once a frame: every particle one frame on in its life and twinkle, then the layout.
  // Nothing while the count is 0.
  void Update();
  // Places and colours the sprites of the particles.
  void Layout();

  // The run the owner queues: the first count sprites (0 bytes while off).
  CPrim* GetSpriteRun() { return PrimHeader(&m_aSprite[0]); }
  size_t GetSpriteRunBytes() const {
    return static_cast<size_t>(ActiveCount()) * PrimRunBytes<CPrimSprt>();
  }

  // The count in use; the block's own count may have been written directly.
  int32_t ActiveCount() const { return m_Params.m_nCount < 0 ? 0 : m_Params.m_nCount > kMaxParticles ? kMaxParticles : m_Params.m_nCount; }

  S_UI_PARTICLE_PARAMS m_Params{};
  float m_fScale = 1.0f;  // overall size scale
  CPrimSprt m_aSprite[kMaxParticles];
  S_UI_PARTICLE m_aParticle[kMaxParticles];
};

static_assert(sizeof(CUiParticleEmitter::m_aSprite) == PrimRunBytes<CPrimSprt>() * CUiParticleEmitter::kMaxParticles);
