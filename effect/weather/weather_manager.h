// Each player view's weather: per view one instance of each of the nine weather sets,
// the set of the stage picked at a battle's start, the sets kept centred on what the
// player sees, sparks switched by the area the player stands in, the view's colour
// filter driven with them, rain splashes on the ground, and the view's display list
// filled each frame. All sets, particles and lists exist from set-up on: picking and
// switching only flip flags.
#pragma once

#include <cstdint>

#include "effect/weather/weather_display_list.h"
#include "effect/weather/weather_effect.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {
class CShader;
}  // namespace zeb2

namespace Effect {

class IWeatherWorld;

// Set indices.
enum : uint32_t {
  kWeatherSetRain = 0,
  kWeatherSetRainHeavy = 1,
  kWeatherSetSnow = 2,
  kWeatherSetSnowStorm = 3,
  kWeatherSetSpark = 4,
  kWeatherSetMistWeak = 5,
  kWeatherSetMistDense = 6,
  kWeatherSetSandStormWeak = 7,
  kWeatherSetSnowSmoke = 8,
  kWeatherSetCount = 9,
  kWeatherSetNone = 0xFFFFFFFFu,
};

// The set a stage starts with; kWeatherSetNone for none (and outside 0 to 22).
uint32_t GetStageWeatherSet(int32_t iStage);

// One or two effects moved together, each with its box centre's offset from the set.
class CWeatherEffectSet {
 public:
  struct S_ENTRY {
    CWeatherBaseEffect* pEffect;
    S_VECTOR4 vOffset;
  };

  virtual ~CWeatherEffectSet() = default;
  // Sets each effect up with its kind and variant.
  virtual void SetupEffects(IWeatherWorld* pWorld) = 0;

  void SetPosition(const S_VECTOR4& vPosition);
  void Start();
  bool IsActive() const;
  bool IsStopping() const;
  void Release();

  uint32_t GetEntryCount() const { return m_dwEntryCount; }
  CWeatherBaseEffect* GetEffect(uint32_t i) const { return i < m_dwEntryCount ? m_aEntry[i].pEffect : nullptr; }
  const S_VECTOR4& GetPosition() const { return m_vPosition; }

 protected:
  void AddEntry(CWeatherBaseEffect* pEffect, float fOffsetY);

  S_ENTRY m_aEntry[2] = {};
  uint32_t m_dwEntryCount = 0;
  S_VECTOR4 m_vPosition{0.0f, 0.0f, 0.0f, 1.0f};
};

class CWeatherEffectSet_Rain final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherRainEffect m_Rain;
};
class CWeatherEffectSet_RainHeavy final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherRainEffect m_Rain;
  CWeatherMistEffect m_Mist;
};
class CWeatherEffectSet_Snow final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherSnowEffect m_Snow;
};
class CWeatherEffectSet_SnowStorm final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherSnowEffect m_Snow;
  CWeatherMistEffect m_Mist;
};
class CWeatherEffectSet_Spark final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherSparkEffect m_Spark;
};
class CWeatherEffectSet_MistWeak final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherMistEffect m_Mist;
};
class CWeatherEffectSet_MistDense final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherMistEffect m_Mist;
};
class CWeatherEffectSet_SandStormWeak final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherSandSmokeEffect m_Smoke;
  CWeatherSandDustEffect m_Dust;
};
class CWeatherEffectSet_SnowSmoke final : public CWeatherEffectSet {
 public:
  void SetupEffects(IWeatherWorld* pWorld) override;
  CWeatherMistEffect m_Mist;
};

class CWeatherEffectManager {
 public:
  static constexpr uint32_t kListCapacity = 1000;
  // The colour filter's strength, counted in 1/18,000ths so that it rises by 1/6,000
  // and falls by 1/1,800 a frame exactly: 0 to 0.1 in 600 frames, back in 180.
  static constexpr int32_t kPostUnits = 18000;
  static constexpr int32_t kPostMax = 1800;
  static constexpr int32_t kPostRise = 3;
  static constexpr int32_t kPostFall = 10;

  CWeatherEffectManager();
  ~CWeatherEffectManager();
  CWeatherEffectManager(const CWeatherEffectManager&) = delete;
  CWeatherEffectManager& operator=(const CWeatherEffectManager&) = delete;

  // Creates the four display lists with the weather shader and sets every set up.
  void Setup(IWeatherWorld* pWorld, zeb2::CShader* pShader);
  // Releases the sets and the lists.
  void Release();
  // Per view: the view step, the splashes, the area effects; then the lists swap.
  void Update();
  void UpdateView(uint32_t dwView);
  void EmitSplashes(uint32_t dwView);
  void UpdateAreaEffects(uint32_t dwView);
  // Fills the view's current display list with its active effects.
  void Draw(uint32_t dwView);
  // Draws the view's current display list.
  void DrawList(uint32_t dwView);
  // Switches every set of the view off and the stage's set on.
  void PickWeather(uint32_t dwView);
  // The view steps a hundred times for both views: the particles spread through their
  // boxes round the new camera at once.
  void RespawnAllParticles();
  // Set dwIndex of view 0, 1 or both (2): started unless running, or stopped over one
  // second unless stopped or stopping.
  void SetWeatherSet(uint32_t dwIndex, uint32_t dwView, bool bOn);

  CWeatherEffectSet* GetSet(uint32_t dwView, uint32_t dwIndex) const {
    return dwView < 2 && dwIndex < kWeatherSetCount ? m_apSet[dwView][dwIndex] : nullptr;
  }
  float GetPostValue(uint32_t dwView) const {
    return static_cast<float>(m_anPost[dwView < 2 ? dwView : 0]) / static_cast<float>(kPostUnits);
  }
  uint32_t GetToggle() const { return m_dwToggle; }
  CWeatherDisplayList& GetDisplayList(uint32_t i) { return m_aList[i & 3]; }
  CWeatherDisplayList& GetCurrentList(uint32_t dwView) { return m_aList[(m_dwToggle + 2 * (dwView & 1)) & 3]; }

 private:
  // True while the view's player actor exists and is active (its position then in
  // *pvPlayer).
  bool GetPlayer(uint32_t dwView, S_VECTOR4* pvPlayer) const;
  void SwitchSet(uint32_t dwView, uint32_t dwIndex, bool bOn);

  CWeatherDisplayList m_aList[4];
  uint32_t m_dwToggle = 0;
  CWeatherEffectSet_Rain m_aRain[2];
  CWeatherEffectSet_RainHeavy m_aRainHeavy[2];
  CWeatherEffectSet_Snow m_aSnow[2];
  CWeatherEffectSet_SnowStorm m_aSnowStorm[2];
  CWeatherEffectSet_Spark m_aSpark[2];
  CWeatherEffectSet_MistWeak m_aMistWeak[2];
  CWeatherEffectSet_MistDense m_aMistDense[2];
  CWeatherEffectSet_SandStormWeak m_aSandStormWeak[2];
  CWeatherEffectSet_SnowSmoke m_aSnowSmoke[2];
  CWeatherEffectSet* m_apSet[2][kWeatherSetCount] = {};
  int32_t m_anPost[2] = {};
  IWeatherWorld* m_pWorld = nullptr;
  // The last horizontal directions of the view step's lead and of the splashes, kept
  // where a zero length gives none.
  S_VECTOR4 m_avLead[2] = {};
  S_VECTOR4 m_avLook[2] = {};
  S_VECTOR4 m_avSplash[2] = {};
};

}  // namespace Effect
