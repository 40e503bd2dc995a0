// One weather particle system of one kind (rain, snow, mist, sand smoke, sand dust,
// sparks) for one player view: a fixed particle array in a box that its set moves with
// the view, spawning dead particles at a steady rate, fading itself out when stopped,
// and writing its live particles as camera-facing quads into the view's display list.
// The kinds differ in their parameter blocks, spawn angles, boxes and quad orientation.
#pragma once

#include <cstdint>

#include "effect/weather/weather_display_list.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CDX9TexContext;
class IMemoryAllocator;
struct S_CAMERA;
}  // namespace zeb2

namespace Effect {

class IWeatherWorld;

inline constexpr uint32_t kWeatherActive = 1u << 0;
inline constexpr uint32_t kWeatherStopping = 1u << 2;
inline constexpr float kWeatherStopSeconds = 1.0f;

// A kind's parameters.
struct S_WEATHER_PARAMS {
  uint32_t dwCount;
  float afExtent[3];
  float fRate;  // particles a frame
  float fWidth, fHeight;
  float fSizeVariance;
  float fSpeed;  // units a frame
  float fSpeedVariance;
  float fLifetime;  // seconds
  float fLifetimeVariance;
  uint32_t dwColumns, dwRows;
  uint32_t dwTexture;  // entry of the effect texture set
  uint32_t dwColour;
  uint32_t dwBlendMode;
  uint32_t dwStreak;  // bit 0: quads along the velocity
};

// Spawn angles in degrees: horizontal spread and the elevation range.
struct S_WEATHER_ANGLES {
  float fSpread, fFrom, fTo;
};

class CWeatherBaseEffect {
 public:
  CWeatherBaseEffect() = default;
  virtual ~CWeatherBaseEffect();
  CWeatherBaseEffect(const CWeatherBaseEffect&) = delete;
  CWeatherBaseEffect& operator=(const CWeatherBaseEffect&) = delete;

  // Spawns a dead particle in the box; true when it lives.
  virtual bool InitParticle(CWeatherBaseParticle* pParticle);
  // The quad orientation for the camera; the streak orientation of one particle.
  virtual void GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) const;
  virtual void GetSecondMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera,
                               const CWeatherBaseParticle& particle) const;
  // The box's corners.
  virtual bool GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const;
  virtual S_WEATHER_ANGLES GetAngles() const { return {0.0f, -90.0f, -90.0f}; }

  // Takes the block (the colour through the stage tint; a third of the particles and
  // 0.7 of the width and depth in split screen) and the texture context, allocates the
  // particle array dead and leaves the effect inactive. Without an array the effect
  // stays inactive for good.
  void Setup(const S_WEATHER_PARAMS& block, IWeatherWorld* pWorld, zeb2::CDX9TexContext* pTexture);
  // Drops the texture context and frees the particle array.
  void Release();
  // Active, not stopping, every particle dead; nothing without a particle array.
  void Start();
  // Stopping over the given seconds (spawns nothing, fades every particle out).
  void Stop(float fDuration);
  // The frame's step while active.
  void Step();
  // Writes at most dwRoom quads of the live particles facing the camera; the count
  // written.
  uint32_t BuildQuads(const zeb2::S_CAMERA& camera, S_WEATHER_VERTEX* pVertices, uint32_t dwRoom) const;
  // The velocity of a new particle (three draws).
  S_VECTOR4 RandomVelocity();

  bool IsActive() const { return (m_dwFlags & kWeatherActive) != 0; }
  bool IsStopping() const { return (m_dwFlags & kWeatherStopping) != 0; }
  uint32_t GetParticleCount() const { return m_dwParticleCount; }
  CWeatherBaseParticle* GetParticles() const { return m_pParticles; }
  uint32_t CountAlive() const;
  const zeb2::S_DX9_GD_TEX_CTX* GetTextureEntry() const;

  zeb2::CDX9TexContext* m_pTexture = nullptr;
  uint32_t m_dwParticleCount = 0;
  CWeatherBaseParticle* m_pParticles = nullptr;
  S_VECTOR4 m_vCentre{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 m_vExtent{};
  float m_fRate = 0.0f;
  float m_fBudget = 0.0f;  // carried-over spawns, at most 10
  float m_fWidth = 0.0f, m_fHeight = 0.0f;
  float m_fSizeVariance = 0.0f;
  float m_fSpeed = 0.0f;
  float m_fSpeedVariance = 0.0f;
  float m_fLifetime = 0.0f;
  float m_fLifetimeVariance = 0.0f;
  uint32_t m_dwColour = 0;
  uint32_t m_dwBlendMode = kWeatherBlendAdd;
  uint32_t m_dwColumns = 1, m_dwRows = 1;
  uint32_t m_dwStreak = 0;
  uint32_t m_dwFlags = 0;
  float m_fFadeTime = 0.0f;
  float m_fFadeDuration = 0.0f;
  // The fade counted in frames, so that a one-second fade ends on its sixtieth frame
  // however the seconds would round.
  float m_fFadeFrames = 0.0f;

 protected:
  IWeatherWorld* m_pWorld = nullptr;
  zeb2::IMemoryAllocator* m_pAllocator = nullptr;
};

// The kinds. SetupKind makes the texture context of the kind's entry and sets the
// effect up with the variant's block.
class CWeatherRainEffect final : public CWeatherBaseEffect {
 public:
  void SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld);  // 0, 1
  void GetSecondMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera,
                       const CWeatherBaseParticle& particle) const override;
  bool GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const override;
  S_WEATHER_ANGLES GetAngles() const override { return {30.0f, -90.0f, -80.0f}; }

 private:
  // The last streak rows, kept where a zero length gives no new direction.
  mutable S_VECTOR4 m_vLastDown{0.0f, 1.0f, 0.0f, 0.0f};
  mutable S_VECTOR4 m_vLastFacing{0.0f, 0.0f, 1.0f, 0.0f};
};

class CWeatherSnowEffect final : public CWeatherBaseEffect {
 public:
  void SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld);  // 0, 1
  void GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) const override;
  bool GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const override;
  S_WEATHER_ANGLES GetAngles() const override { return {30.0f, -90.0f, -70.0f}; }
};

// The kinds whose box reaches 200 further down and up.
class CWeatherFloatingEffect : public CWeatherBaseEffect {
 public:
  void GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) const override;
  bool GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const override;
};

class CWeatherMistEffect final : public CWeatherFloatingEffect {
 public:
  void SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld);  // 0 to 3
  S_WEATHER_ANGLES GetAngles() const override { return {360.0f, 5.0f, -5.0f}; }
};

class CWeatherSandSmokeEffect final : public CWeatherFloatingEffect {
 public:
  void SetupKind(IWeatherWorld* pWorld);
  S_WEATHER_ANGLES GetAngles() const override { return {30.0f, 5.0f, -5.0f}; }
};

class CWeatherSandDustEffect final : public CWeatherFloatingEffect {
 public:
  void SetupKind(IWeatherWorld* pWorld);
  S_WEATHER_ANGLES GetAngles() const override { return {360.0f, 10.0f, -10.0f}; }
};

class CWeatherSparkEffect final : public CWeatherFloatingEffect {
 public:
  void SetupKind(IWeatherWorld* pWorld);
  S_WEATHER_ANGLES GetAngles() const override { return {360.0f, 90.0f, 60.0f}; }
};

// The parameter blocks, for the kinds and their tests.
const S_WEATHER_PARAMS& GetRainParams(uint32_t dwVariant);
const S_WEATHER_PARAMS& GetSnowParams(uint32_t dwVariant);
const S_WEATHER_PARAMS& GetMistParams(uint32_t dwVariant);
const S_WEATHER_PARAMS& GetSandSmokeParams();
const S_WEATHER_PARAMS& GetSandDustParams();
const S_WEATHER_PARAMS& GetSparkParams();

}  // namespace Effect
