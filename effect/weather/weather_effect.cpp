/*
 * Runs one weather particle system at a time, from a parameter block to textured quads. A kind's
 * SetupKind picks the block and makes a texture context, and the shared Setup takes both and
 * allocates a fixed array of dead particles. After Start, each Step updates the living particles
 * and refills dead slots through InitParticle, around an m_vCentre that the owner must have set
 * beforehand. Stop makes the same Step fade the system out and finally clear its active flag.
 * BuildQuads turns the living particles into vertices, asking the kind's overrides for the
 * orientation.
 */
#include "effect/weather/weather_effect.h"

#include <cmath>
#include <new>

#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "effect/weather/weather_world.h"
#include "engine/render/camera_record.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"

namespace Effect {

namespace {

constexpr double kWeatherDegrees = 3.14159265358979323846 / 180.0;

// count, extent x y z, rate, width, height, size var., speed, speed var., lifetime,
// life var., atlas columns and rows, texture entry, colour, blend, streak.
constexpr S_WEATHER_PARAMS kRain[2] = {
    {200, {1600, 100, 1600}, 1.0f, 5, 250, 0.1f, 45, 0.5f, 2.5f, 0.5f, 1, 1, 47, 0x18FFFFFF, kWeatherBlendAdd, 1},
    {400, {1600, 100, 1600}, 2.0f, 7, 350, 0.1f, 75, 0.5f, 2.5f, 0.5f, 1, 1, 47, 0x20FFFFFF, kWeatherBlendAdd, 1},
};
constexpr S_WEATHER_PARAMS kSnow[2] = {
    {200, {1600, 100, 1600}, 1.0f, 6, 6, 0.2f, 10, 0.5f, 10, 0.5f, 2, 2, 73, 0xFFFFFFFF, kWeatherBlendAdd, 0},
    {300, {1600, 100, 1600}, 1.0f, 8, 8, 0.5f, 12, 0.5f, 10, 0.5f, 2, 2, 73, 0xFFFFFFFF, kWeatherBlendAdd, 0},
};
// Variants 2 and 3 repeat 0 and 1 with a higher speed (3 and 5 instead of 0.1) and a shorter mean
// life (2 seconds instead of 5), so the same banks drift past instead of hanging still.
constexpr S_WEATHER_PARAMS kMist[4] = {
    {10, {1600, 100, 1600}, 0.3f, 600, 200, 0.2f, 0.1f, 0.5f, 5, 0.5f, 2, 1, 63, 0x18FFFFFF, kWeatherBlendAdd, 0},
    {20, {1600, 200, 1600}, 1.0f, 800, 300, 0.2f, 0.1f, 0.5f, 5, 0.5f, 2, 1, 63, 0x20FFFFFF, kWeatherBlendAdd, 0},
    {10, {1600, 100, 1600}, 0.3f, 600, 200, 0.2f, 3, 0.5f, 2, 0.5f, 2, 1, 63, 0x18FFFFFF, kWeatherBlendAdd, 0},
    {20, {1600, 200, 1600}, 1.0f, 800, 300, 0.2f, 5, 0.5f, 2, 0.5f, 2, 1, 63, 0x20FFFFFF, kWeatherBlendAdd, 0},
};
// Uses the same texture entry and two-cell atlas as the mist, but blends by alpha: additive
// blending could only brighten the scene, while this tint can also darken it.
constexpr S_WEATHER_PARAMS kSandSmoke = {
    20, {1600, 100, 1600}, 0.5f, 600, 200, 0.2f, 5, 0.5f, 2, 0.5f, 2, 1, 63, 0x5D7192A6, kWeatherBlendAlpha, 0};
// A size variance of 0 makes the size factor 1 - 0 + 0 = 1, so each grain is exactly 1.5 by 4.
// Only the speed, lifetime, position, direction and atlas cell differ.
constexpr S_WEATHER_PARAMS kSandDust = {
    30, {1600, 100, 1600}, 1.0f, 1.5f, 4, 0, 20, 0.5f, 2, 0.5f, 4, 1, 74, 0xFFCBD7DE, kWeatherBlendAlpha, 0};
constexpr S_WEATHER_PARAMS kSpark = {
    50, {1600, 100, 1600}, 1.0f, 3, 5, 0, 2, 0.5f, 1.5f, 0.5f, 8, 8, 59, 0xFFFFFFFF, kWeatherBlendAdd, 0};

// u = (x >> 16) / 65536 of a fresh draw.
float DrawWeatherUnit() { return static_cast<float>(DrawRandom()) / 65536.0f; }

// 1 - v + 2v u of a fresh draw.
float DrawWeatherVariance(float v) { return 1.0f - v + 2.0f * v * DrawWeatherUnit(); }

// The texture context of one entry of the effect texture set (none without a device).
zeb2::CDX9TexContext* MakeWeatherTexture(IWeatherWorld* pWorld, uint32_t dwEntry) {
  zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance();
  // Without a device the effect still gets its particles and steps as usual; it only has no
  // texture entry to hand out.
  if (pDevice == nullptr) return nullptr;
  zeb2::CDX9TexContext* pContext = pDevice->CreateTexContext(1, 0, 0);
  // The context is created with one entry, and slot 0 is the one GetTextureEntry asks for later. A
  // missing world leaves that slot null.
  if (pContext != nullptr) pContext->GetEntryPointers()[0] = pWorld != nullptr ? pWorld->GetTextureEntry(dwEntry) : nullptr;
  return pContext;
}

// The camera's rotation: the inverse view without its translation.
void WeatherCameraRotation(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) {
  // For a rigid view matrix the inverse holds the camera's axes in its rows, so quads built on
  // rows 0 and 1 lie parallel to the screen. The translation must go, because BuildQuads adds
  // m[12] to m[14] to each particle's own position.
  Matrix44InverseRigid(pOut, &camera.m_mView);
  pOut->m[12] = pOut->m[13] = pOut->m[14] = 0.0f;
}

// Normalised x, y, z of v into *pOut (w given); false, and *pOut unchanged, for a zero
// or non-finite length.
bool NormaliseWeatherVector(S_VECTOR4* pOut, float x, float y, float z, float w) {
  const float fLength = std::sqrt(x * x + y * y + z * z);
  // The test is written as a negated comparison so that a NaN length fails it as well as zero; an
  // overflow to infinity is caught by the second half.
  if (!(fLength > 0.0f) || !std::isfinite(fLength)) return false;
  *pOut = S_VECTOR4{x / fLength, y / fLength, z / fLength, w};
  return true;
}

}  // namespace

// In all three getters a variant outside the table falls back to variant 0, so the index never
// leaves the array.
const S_WEATHER_PARAMS& GetRainParams(uint32_t v) { return kRain[v < 2 ? v : 0]; }
const S_WEATHER_PARAMS& GetSnowParams(uint32_t v) { return kSnow[v < 2 ? v : 0]; }
const S_WEATHER_PARAMS& GetMistParams(uint32_t v) { return kMist[v < 4 ? v : 0]; }
const S_WEATHER_PARAMS& GetSandSmokeParams() { return kSandSmoke; }
const S_WEATHER_PARAMS& GetSandDustParams() { return kSandDust; }
const S_WEATHER_PARAMS& GetSparkParams() { return kSpark; }

CWeatherBaseEffect::~CWeatherBaseEffect() { Release(); }

// Ownership of pTexture passes to the effect, which releases it in Release. Each call therefore
// needs a context of its own, not the one the effect already holds, since that one is dropped
// first.
void CWeatherBaseEffect::Setup(const S_WEATHER_PARAMS& block, IWeatherWorld* pWorld, zeb2::CDX9TexContext* pTexture) {
  // Must run before m_pAllocator is replaced below, so that an old array goes back to the
  // allocator it came from.
  Release();
  m_pWorld = pWorld;
  m_pTexture = pTexture;
  // With two players each view gets a smaller system: 200 drops become 200 / 3 = 66, and a 1600
  // wide box becomes 1120. The height stays as it is.
  const bool bSplit = pWorld != nullptr && (pWorld->GetGameModeFlags() & kGameModeFlagTwoPlayers) != 0;
  m_dwParticleCount = bSplit ? block.dwCount / 3 : block.dwCount;
  const float fSide = bSplit ? 0.7f : 1.0f;
  m_vExtent = S_VECTOR4{block.afExtent[0] * fSide, block.afExtent[1], block.afExtent[2] * fSide, 0.0f};
  m_fRate = block.fRate;
  m_fBudget = 0.0f;
  m_fWidth = block.fWidth, m_fHeight = block.fHeight;
  m_fSizeVariance = block.fSizeVariance;
  m_fSpeed = block.fSpeed, m_fSpeedVariance = block.fSpeedVariance;
  m_fLifetime = block.fLifetime, m_fLifetimeVariance = block.fLifetimeVariance;
  m_dwColour = pWorld != nullptr ? pWorld->ApplyStageTint(block.dwColour) : block.dwColour;
  m_dwBlendMode = block.dwBlendMode;
  // Zero columns or rows are raised to 1 because BuildQuads divides by both and takes the frame
  // number modulo the columns.
  m_dwColumns = block.dwColumns != 0 ? block.dwColumns : 1;
  m_dwRows = block.dwRows != 0 ? block.dwRows : 1;
  m_dwStreak = block.dwStreak;
  m_dwFlags = 0;
  m_fFadeTime = m_fFadeDuration = m_fFadeFrames = 0.0f;
  m_pAllocator = pWorld != nullptr ? pWorld->GetAllocator() : nullptr;
  void* pMemory = m_pAllocator != nullptr && m_dwParticleCount != 0
                      ? m_pAllocator->AllocAligned(sizeof(CWeatherBaseParticle) * m_dwParticleCount, 16)
                      : nullptr;
  // The count must drop to 0 together with the missing array, since the loops over the particles
  // are bounded by the count alone and don't test the pointer.
  if (pMemory == nullptr) {
    m_dwParticleCount = 0;
    return;
  }
  m_pParticles = static_cast<CWeatherBaseParticle*>(pMemory);
  // The allocator returns raw memory, so each particle is constructed in place. Release frees the
  // block without running destructors, so a particle must not own anything that needs one.
  for (uint32_t i = 0; i < m_dwParticleCount; ++i) new (&m_pParticles[i]) CWeatherBaseParticle();
}

void CWeatherBaseEffect::Release() {
  // Both pointers are cleared after use, so a repeated call, such as the destructor's after an
  // explicit Release, finds nothing left to free.
  if (m_pTexture != nullptr) zeb2::CDX9System::ReleaseResource(m_pTexture);
  m_pTexture = nullptr;
  if (m_pParticles != nullptr && m_pAllocator != nullptr) m_pAllocator->Free(m_pParticles);
  m_pParticles = nullptr;
  m_dwParticleCount = 0;
  m_dwFlags = 0;
}

void CWeatherBaseEffect::Start() {
  if (m_pParticles == nullptr) return;
  // Clearing the stopping bit cancels a fade in progress. All particles are killed, so the system
  // starts empty and fills up at its spawn rate rather than appearing at full density.
  m_dwFlags = (m_dwFlags | kWeatherActive) & ~kWeatherStopping;
  for (uint32_t i = 0; i < m_dwParticleCount; ++i) m_pParticles[i].Kill();
}

// Restarts the fade from its beginning on each call, so a caller that repeats it every frame would
// hold the particles at nearly full strength. The active flag stays set until Step has finished
// the fade.
void CWeatherBaseEffect::Stop(float fDuration) {
  m_dwFlags |= kWeatherStopping;
  m_fFadeTime = m_fFadeFrames = 0.0f;
  m_fFadeDuration = fDuration;
}

uint32_t CWeatherBaseEffect::CountAlive() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < m_dwParticleCount; ++i) n += m_pParticles[i].IsAlive() ? 1 : 0;
  return n;
}

const zeb2::S_DX9_GD_TEX_CTX* CWeatherBaseEffect::GetTextureEntry() const {
  return m_pTexture != nullptr ? m_pTexture->GetEntry(0) : nullptr;
}

S_VECTOR4 CWeatherBaseEffect::RandomVelocity() {
  const S_WEATHER_ANGLES angles = GetAngles();
  // Spread is a half angle around +z: with 30 degrees, a draw of 0 gives -30, 0.5 gives 0 and a
  // draw near 1 comes close to +30.
  const double fTheta = angles.fSpread * (2.0f * DrawWeatherUnit() - 1.0f) * kWeatherDegrees;
  const double fPhi = (angles.fFrom + (angles.fTo - angles.fFrom) * DrawWeatherUnit()) * kWeatherDegrees;
  const float fSpeed = m_fSpeed * DrawWeatherVariance(m_fSpeedVariance);
  // Straight down is a huge negative tangent, so the direction comes out (0, -1, 0).
  S_VECTOR4 vDirection{0.0f, -1.0f, 0.0f, 0.0f};
  // The horizontal part (sin, cos) has length 1, so a height of tan(phi) gives exactly the
  // elevation phi once normalised. At -45 degrees the vector is one across and one down.
  NormaliseWeatherVector(&vDirection, static_cast<float>(std::sin(fTheta)), static_cast<float>(std::tan(fPhi)),
                static_cast<float>(std::cos(fTheta)), 0.0f);
  return S_VECTOR4{vDirection.x * fSpeed, vDirection.y * fSpeed, vDirection.z * fSpeed, 0.0f};
}

bool CWeatherBaseEffect::InitParticle(CWeatherBaseParticle* p) {
  // The draws come from the shared random sequence in the order z, y, x, then velocity, size,
  // lifetime and frame. Reordering them changes the particles that a given sequence produces.
  const float z = DrawWeatherUnit(), y = DrawWeatherUnit(), x = DrawWeatherUnit();
  // Positions spread over the plain extent box around the centre, not over GetBounds, which some
  // kinds enlarge. Rain thus begins in a slab 100 high and has the taller box to fall through.
  p->m_vPosition = S_VECTOR4{m_vCentre.x - m_vExtent.x / 2.0f + m_vExtent.x * x,
                             m_vCentre.y - m_vExtent.y / 2.0f + m_vExtent.y * y,
                             m_vCentre.z - m_vExtent.z / 2.0f + m_vExtent.z * z, 1.0f};
  p->m_vVelocity = RandomVelocity();
  // One factor scales both sides, so the quad keeps its proportions. A variance of 0.2 gives
  // factors from 0.8 up to just under 1.2.
  const float g = DrawWeatherVariance(m_fSizeVariance);
  p->m_fWidth = m_fWidth * g;
  p->m_fHeight = m_fHeight * g;
  p->m_fLifetime = m_fLifetime * DrawWeatherVariance(m_fLifetimeVariance);
  const uint32_t dwCells = m_dwColumns * m_dwRows;
  // A cell is drawn only when there is a choice; a 2 by 2 atlas gives frames 0 to 3, and a
  // single-cell kind uses one random draw fewer.
  p->m_dwFrame = dwCells > 1 ? DrawRandom() % dwCells : 0;
  p->m_fAlpha = 0.0f;
  p->m_fEdgeFade = 1.0f;
  p->m_fAge = 0.0f;
  return true;
}

// Identity leaves the quad in the world's x-y plane. Rain keeps this version, because its streak
// bit makes BuildQuads replace the matrix for each living particle.
void CWeatherBaseEffect::GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA&) const { *pOut = zeb2::kIdentity; }

void CWeatherBaseEffect::GetSecondMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA&, const CWeatherBaseParticle&) const {
  *pOut = zeb2::kIdentity;
}

bool CWeatherBaseEffect::GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const {
  *pvLower = S_VECTOR4{m_vCentre.x - m_vExtent.x / 2.0f, m_vCentre.y - m_vExtent.y / 2.0f,
                       m_vCentre.z - m_vExtent.z / 2.0f, m_vCentre.w - m_vExtent.w / 2.0f};
  *pvUpper = S_VECTOR4{m_vCentre.x + m_vExtent.x / 2.0f, m_vCentre.y + m_vExtent.y / 2.0f,
                       m_vCentre.z + m_vExtent.z / 2.0f, m_vCentre.w + m_vExtent.w / 2.0f};
  return true;
}

void CWeatherBaseEffect::Step() {
  if (!IsActive()) return;
  const float fFrameStep = m_pWorld != nullptr ? m_pWorld->GetFrameStep() : 1.0f;
  const float dt = fFrameStep / 60.0f;
  const bool bFlyThrough = m_pWorld != nullptr && (m_pWorld->GetGameModeFlags() & kGameModeFlagFlyThrough) != 0;
  const float fEdgeStep = bFlyThrough ? 0.5f : 0.1f;
  float f = 1.0f;
  if (IsStopping()) {
    // The fade advances by the frame step. With a step of 1 and a duration of 1 second, f is 0.5
    // after 30 calls and 0 after 60; a duration of 0 gives 0 at once.
    m_fFadeFrames += fFrameStep;
    m_fFadeTime = std::fmin(m_fFadeFrames / 60.0f, m_fFadeDuration);
    f = m_fFadeDuration > 0.0f ? (m_fFadeDuration - m_fFadeTime) / m_fFadeDuration : 0.0f;
  }
  // Fractions carry over between steps: at a rate of 0.3 the sum reaches 0.9 after three steps and
  // 1.2 on the fourth, which spawns one particle and keeps about 0.2. While stopping the sum is 0,
  // which also empties the budget for the next Start.
  const float B = IsStopping() ? 0.0f : m_fBudget + m_fRate;
  const float fWhole = std::trunc(B);
  int32_t n = static_cast<int32_t>(fWhole);
  S_VECTOR4 vLower, vUpper;
  GetBounds(&vLower, &vUpper);
  uint32_t dwAlive = 0;
  for (uint32_t i = 0; i < m_dwParticleCount; ++i) {
    CWeatherBaseParticle& p = m_pParticles[i];
    // A slot is either updated or refilled in one step, never both, so a new particle gets its
    // first Update in the next step.
    if (p.IsAlive()) {
      p.Update(vLower, vUpper, f, dt, fEdgeStep);
    } else if (n > 0 && InitParticle(&p)) {
      --n;
    }
    dwAlive += p.IsAlive() ? 1 : 0;
  }
  // Spawns that found no dead slot return to the budget. The cap keeps a full array from saving up
  // a large burst for the moment its particles die.
  m_fBudget = std::fmin(static_cast<float>(n) + (B - fWhole), 10.0f);
  // This is where a stopped effect becomes inactive: when nothing is alive any more, or when the
  // fade has reached 0 even though particles remain.
  if (IsStopping() && (dwAlive == 0 || !(f > 0.0f))) m_dwFlags &= ~(kWeatherActive | kWeatherStopping);
}

uint32_t CWeatherBaseEffect::BuildQuads(const zeb2::S_CAMERA& camera, S_WEATHER_VERTEX* pVertices,
                                        uint32_t dwRoom) const {
  // Room and result are counted in quads of four vertices, so pVertices needs space for 4 * dwRoom
  // entries.
  if (!IsActive() || pVertices == nullptr) return 0;
  S_MATRIX44 m;
  GetMatrix(&m, camera);
  const float du = 1.0f / static_cast<float>(m_dwColumns);
  const float dv = 1.0f / static_cast<float>(m_dwRows);
  const uint32_t dwRgb = m_dwColour & 0xFFFFFFu;
  const float fA = static_cast<float>(m_dwColour >> 24);
  uint32_t dwWritten = 0;
  for (uint32_t i = 0; i < m_dwParticleCount && dwWritten < dwRoom; ++i) {
    const CWeatherBaseParticle& p = m_pParticles[i];
    if (!p.IsAlive()) continue;
    if ((m_dwStreak & 1) != 0) GetSecondMatrix(&m, camera, p);
    // The frame number runs along the atlas rows: in a 2 by 2 atlas frame 3 is column 1, row 1, so
    // its cell starts at (0.5, 0.5).
    const float tu0 = static_cast<float>(p.m_dwFrame % m_dwColumns) * du;
    const float tv0 = static_cast<float>(p.m_dwFrame / m_dwColumns) * dv;
    // The particle's alpha scales the top byte of the colour: 0x18 is 24, and at 0.5 it becomes
    // 12. It has to stay within 0 to 1, or the product no longer fits the byte.
    const uint32_t dwColour = (static_cast<uint32_t>(fA * p.m_fAlpha) << 24) | dwRgb;
    const float w2 = p.m_fWidth / 2.0f, h2 = p.m_fHeight / 2.0f;
    static constexpr float kCorner[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    S_WEATHER_VERTEX* pQuad = pVertices + 4 * size_t{dwWritten};
    for (int c = 0; c < 4; ++c) {
      const float a = kCorner[c][0] * w2, b = kCorner[c][1] * h2;
      S_WEATHER_VERTEX& v = pQuad[c];
      // The corner is an offset from the particle: the position keeps its own w.
      v.afPosition[0] = p.m_vPosition.x + a * m.m[0] + b * m.m[4] + m.m[12];
      v.afPosition[1] = p.m_vPosition.y + a * m.m[1] + b * m.m[5] + m.m[13];
      v.afPosition[2] = p.m_vPosition.z + a * m.m[2] + b * m.m[6] + m.m[14];
      v.afPosition[3] = p.m_vPosition.w + a * m.m[3] + b * m.m[7];
      v.dwColour = dwColour;
      // Corners 0 and 2 are the left ones and 0 and 1 the upper ones, so these tests depend on the
      // order of kCorner.
      v.afUV[0] = c == 0 || c == 2 ? tu0 : tu0 + du;
      v.afUV[1] = c < 2 ? tv0 : tv0 + dv;
    }
    ++dwWritten;
  }
  return dwWritten;
}

// --- the kinds ---------------------------------------------------------------------

void CWeatherRainEffect::SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld) {
  const S_WEATHER_PARAMS& block = GetRainParams(dwVariant);
  Setup(block, pWorld, MakeWeatherTexture(pWorld, block.dwTexture));
}

void CWeatherRainEffect::GetSecondMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera,
                                         const CWeatherBaseParticle& p) const {
  // Points against the fall, so the quad's long side follows the velocity. On a zero length the
  // row keeps the value left by an earlier particle, which is why these members are mutable in a
  // const method.
  NormaliseWeatherVector(&m_vLastDown, -p.m_vVelocity.x, -p.m_vVelocity.y, -p.m_vVelocity.z, -p.m_vVelocity.w);
  NormaliseWeatherVector(&m_vLastFacing, camera.m_vEye.x - p.m_vPosition.x, camera.m_vEye.y - p.m_vPosition.y,
                camera.m_vEye.z - p.m_vPosition.z, 0.0f);
  S_VECTOR4 vSide;
  // The cross product is not normalised: its length is the sine of the angle between the two rows,
  // so a streak gets narrower as it points towards the eye.
  Vec3Cross(&vSide, &m_vLastFacing, &m_vLastDown);
  vSide.w = 0.0f;
  const S_VECTOR4 rows[4] = {vSide, m_vLastDown, m_vLastFacing, {0.0f, 0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 4; ++r) {
    pOut->m[4 * r + 0] = rows[r].x;
    pOut->m[4 * r + 1] = rows[r].y;
    pOut->m[4 * r + 2] = rows[r].z;
    pOut->m[4 * r + 3] = rows[r].w;
  }
}

bool CWeatherRainEffect::GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const {
  CWeatherBaseEffect::GetBounds(pvLower, pvUpper);
  // Measured from the top: with the centre at height 1000 and an extent of 100 the box spans 1050
  // down to -450, giving drops room to fall from the spawn slab.
  pvLower->y = pvUpper->y - 1500.0f;
  return true;
}

void CWeatherSnowEffect::SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld) {
  const S_WEATHER_PARAMS& block = GetSnowParams(dwVariant);
  Setup(block, pWorld, MakeWeatherTexture(pWorld, block.dwTexture));
}

void CWeatherSnowEffect::GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) const {
  WeatherCameraRotation(pOut, camera);
}

bool CWeatherSnowEffect::GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const {
  CWeatherBaseEffect::GetBounds(pvLower, pvUpper);
  pvLower->y = pvUpper->y - 1500.0f;
  return true;
}

void CWeatherFloatingEffect::GetMatrix(S_MATRIX44* pOut, const zeb2::S_CAMERA& camera) const {
  WeatherCameraRotation(pOut, camera);
}

bool CWeatherFloatingEffect::GetBounds(S_VECTOR4* pvLower, S_VECTOR4* pvUpper) const {
  CWeatherBaseEffect::GetBounds(pvLower, pvUpper);
  // A box 100 high around height 80 spans 30 to 130 and is widened to -170 to 330, so particles
  // can drift out of the spawn box on either side.
  pvLower->y -= 200.0f;
  pvUpper->y += 200.0f;
  return true;
}

void CWeatherMistEffect::SetupKind(uint32_t dwVariant, IWeatherWorld* pWorld) {
  const S_WEATHER_PARAMS& block = GetMistParams(dwVariant);
  Setup(block, pWorld, MakeWeatherTexture(pWorld, block.dwTexture));
}

void CWeatherSandSmokeEffect::SetupKind(IWeatherWorld* pWorld) {
  // The new context is created before Setup runs, and Setup then releases the one from any earlier
  // call.
  Setup(kSandSmoke, pWorld, MakeWeatherTexture(pWorld, kSandSmoke.dwTexture));
}

void CWeatherSandDustEffect::SetupKind(IWeatherWorld* pWorld) {
  Setup(kSandDust, pWorld, MakeWeatherTexture(pWorld, kSandDust.dwTexture));
}

void CWeatherSparkEffect::SetupKind(IWeatherWorld* pWorld) {
  Setup(kSpark, pWorld, MakeWeatherTexture(pWorld, kSpark.dwTexture));
}

}  // namespace Effect
