/*
 * Scrolls texture coordinates by turning an accessory's own input parameter and a global timer
 * into offsets held in shared global switches. A creator builds the accessory for its kind,
 * Initialize gives the accessory's input its parameter index, and UpdateParameters zeroes that
 * input. At commit, Animate computes the u and v offsets and writes them into one half of a
 * switch, the other half belonging to a neighbouring slot. Colour kinds have a fixed slot, while
 * the others look theirs up when the pass changes, so OnPassChanged has to run before Commit for
 * the slot to fit the pass.
 */
#include "engine/shader/texture_animation_accessory.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/shader/shader.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_state_manager.h"

namespace zeb2 {

namespace {

// The input of each kind: float4, no program slots.
constexpr S_SHADER_PARAM_ENTRY kEntries[CTextureAnimationAccessoryCreator::kKindCount] = {
    {"txC0", 0, kShaderParamFloat4, 0}, {"txC1", 0, kShaderParamFloat4, 0}, {"txC2", 0, kShaderParamFloat4, 0},
    {"txC3", 0, kShaderParamFloat4, 0}, {"txNm", 0, kShaderParamFloat4, 0}, {"txS0", 0, kShaderParamFloat4, 0},
    {"txS1", 0, kShaderParamFloat4, 0}, {"txS2", 0, kShaderParamFloat4, 0}, {"txS3", 0, kShaderParamFloat4, 0},
};

// The position in this table is the kind number and has to agree with kEntries and with the cases
// in Construct: kind 4 is the layer with stage code 3, and kinds 5 to 8 are codes 128 to 131.
constexpr const char* kCreatorNames[CTextureAnimationAccessoryCreator::kKindCount] = {
    "TexAnimationColor0",    "TexAnimationColor1",  "TexAnimationColor2",
    "TexAnimationColor3",    "TexAnimationNormalMap", "TexAnimationShader0",
    "TexAnimationShader1",   "TexAnimationShader2", "TexAnimationShader3",
};

// Entry index of a shader-texture kind by its stage code.
constexpr uint32_t EntryOfCode(int32_t code) { return code == 3 ? 4u : 5u + static_cast<uint32_t>(code - 128); }

// modf truncates toward zero, so 1.75 gives 0.75 and -1.25 gives -0.25, not 0.75.
float Frac(float f) {
  float fWhole;
  return std::modf(f, &fWhole);
}

}  // namespace

// --- the base --------------------------------------------------------------------------------

CTexAnimationAccessoryBase::CTexAnimationAccessoryBase(const S_SHADER_PARAM_ENTRY* pEntry)
    : m_Chunk{nullptr, 0, 1, pEntry} {}

// Places the input right after the previous chunk: a predecessor with dwFirst 2 and dwCount 3
// gives index 5, and no predecessor gives 0. The result points into this object, so the accessory
// must outlive the use of the chain.
const S_SHADER_PARAM_DESC* CTexAnimationAccessoryBase::Initialize(const S_SHADER_PARAM_DESC* pPrevious) {
  m_Chunk.pNext = pPrevious;
  m_Chunk.dwFirst = pPrevious != nullptr ? pPrevious->dwFirst + pPrevious->dwCount : 0;
  m_Chunk.dwCount = 1;
  return &m_Chunk;
}

bool CTexAnimationAccessoryBase::UpdateParameters(CShader* pShader) {
  if (CShaderParamBlock* pOwn = pShader->GetParamBlock()) {
    const float afZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    pOwn->SetVector(GetParamIndex(), afZero);
  }
  return true;
}

// With rate 0.5, offset 0.25 and time (1, 2, 3), the cycles are frac(1.5) = 0.5, scaled to 1.0 and
// shifted to 1.25; adding the moved 0.5 gives 1.75, so the result is 0.75.
float CTexAnimationAccessoryBase::ScrollOffset(float fRate, float fOffset, float fX, float fY, float fZ) {
  const float fCycles = Frac(fZ * fRate);
  const float fScaled = fCycles * fY;
  const float fShifted = fScaled + fOffset;
  const float fMoved = fX * fRate;
  return Frac(fShifted + fMoved);
}

void CTexAnimationAccessoryBase::Animate(CShader* pShader, int32_t nSlot) const {
  if (nSlot < 0 || nSlot >= kCoordSlotCount) return;
  CShaderStateManager* pManager = pShader->GetStateManager();
  CShaderParamBlock* pOwn = pShader->GetParamBlock();
  if (pManager == nullptr || pOwn == nullptr) return;
  CShaderParamBlock* pSwitches = pManager->GetSwitchBlock();
  // Two slots share a switch: slot 5 selects the third one (5 / 2 = 2), and being odd it uses that
  // switch's last two floats.
  const uint32_t uSwitch = CShaderStateManager::kSwitchTxTrs01 + static_cast<uint32_t>(nSlot) / 2;
  if ((pSwitches->GetEnabledMask() >> uSwitch & 1u) == 0) return;
  const uint32_t uParam = GetParamIndex();
  // The range test has to come before the shift, which is undefined for an index beyond the mask's
  // width.
  if (uParam >= kShaderParamMaxCount || (pOwn->GetDirtyMask() >> uParam & 1u) == 0) return;

  const float* pIn = pOwn->GetParam(uParam)->value.af;  // (rate u, rate v, offset u, offset v)
  const float* pTime = pSwitches->GetParam(CShaderStateManager::kSwitchVTimer)->value.af;
  const float u = ScrollOffset(pIn[0], pIn[2], pTime[0], pTime[1], pTime[2]);
  const float v = ScrollOffset(pIn[1], pIn[3], pTime[0], pTime[1], pTime[2]);

  // SetVector writes four floats, so the present value is copied first; otherwise the offsets of
  // the other slot in this switch would be lost.
  float afValue[4];
  std::memcpy(afValue, pSwitches->GetParam(uSwitch)->value.af, sizeof(afValue));
  const uint32_t uHalf = (nSlot & 1) != 0 ? 2u : 0u;
  afValue[uHalf] = u;
  afValue[uHalf + 1] = v;
  pSwitches->SetVector(uSwitch, afValue);
}

// --- kinds -----------------------------------------------------------------------------------

template <int32_t k>
CColorTexAnimationAccTemplate<k>::CColorTexAnimationAccTemplate() : CTexAnimationAccessoryBase(&kEntries[k]) {}

template <int32_t code>
CShaderTexAnimationAccTemplate<code>::CShaderTexAnimationAccTemplate()
    : CTexAnimationAccessoryBase(&kEntries[EntryOfCode(code)]) {}

template <int32_t code>
void CShaderTexAnimationAccTemplate<code>::OnPassChanged(CShader* pShader) {
  m_nCoordSlot = FindStageCoordSlot(pShader, code, m_nCoordSlot);
}

int32_t FindStageCoordSlot(const CShader* pShader, int32_t nCode, int32_t nCurrent) {
  // The shader hands out pass records only once their stage entries lie inside the library.
  const uint8_t* pRecord = pShader->GetPassRecord();
  if (pRecord == nullptr) return nCurrent;
  S_SHADER_PASS_HEAD head{};
  // The record is a plain byte pointer with no promise of alignment, so head and entries are
  // copied out instead of being read through a cast.
  std::memcpy(&head, pRecord, sizeof(head));
  const uint8_t* pStages = pRecord + sizeof(head);
  for (uint32_t i = 0; i < head.wStageCount; ++i) {
    S_SHADER_PASS_STAGE stage{};
    std::memcpy(&stage, pStages + size_t{i} * sizeof(stage), sizeof(stage));
    if (stage.nVertexStage == nCode) return stage.nCoordOffset + pShader->GetCoordBase();
  }
  return nCurrent;
}

// The template members are defined in this source file, so each instance that Construct creates
// has to be instantiated here; a new kind needs a line in both places.
template class CColorTexAnimationAccTemplate<0>;
template class CColorTexAnimationAccTemplate<1>;
template class CColorTexAnimationAccTemplate<2>;
template class CColorTexAnimationAccTemplate<3>;
template class CShaderTexAnimationAccTemplate<3>;
template class CShaderTexAnimationAccTemplate<128>;
template class CShaderTexAnimationAccTemplate<129>;
template class CShaderTexAnimationAccTemplate<130>;
template class CShaderTexAnimationAccTemplate<131>;

// --- creators --------------------------------------------------------------------------------

void CTextureAnimationAccessoryCreator::RegisterAll() {
  // A function-local static is built on the first call only, so calling again registers nothing
  // twice.
  static CTextureAnimationAccessoryCreator s_creators[kKindCount] = {
      {kCreatorNames[0], 0}, {kCreatorNames[1], 1}, {kCreatorNames[2], 2},
      {kCreatorNames[3], 3}, {kCreatorNames[4], 4}, {kCreatorNames[5], 5},
      {kCreatorNames[6], 6}, {kCreatorNames[7], 7}, {kCreatorNames[8], 8},
  };
  (void)s_creators;
}

uint32_t CTextureAnimationAccessoryCreator::GetParamCount(const uint8_t*, const CShaderFile*) const { return 1; }

// Has to cover the type Construct places in the memory for the same kind. The colour instances
// differ only in a constant, so one size serves kinds 0 to 3; the rest also store a slot.
uint32_t CTextureAnimationAccessoryCreator::GetObjectSize(const uint8_t*, const CShaderFile*) const {
  return m_dwKind < 4 ? sizeof(CColorTexAnimationAccTemplate<0>) : sizeof(CShaderTexAnimationAccTemplate<3>);
}

CShaderAccessory* CTextureAnimationAccessoryCreator::Construct(void* pMemory, const uint8_t*,
                                                               const CShaderFile*) const {
  if (pMemory == nullptr) return nullptr;
  switch (m_dwKind) {
    case 0: return new (pMemory) CColorTexAnimationAccTemplate<0>();
    case 1: return new (pMemory) CColorTexAnimationAccTemplate<1>();
    case 2: return new (pMemory) CColorTexAnimationAccTemplate<2>();
    case 3: return new (pMemory) CColorTexAnimationAccTemplate<3>();
    case 4: return new (pMemory) CShaderTexAnimationAccTemplate<3>();
    case 5: return new (pMemory) CShaderTexAnimationAccTemplate<128>();
    case 6: return new (pMemory) CShaderTexAnimationAccTemplate<129>();
    case 7: return new (pMemory) CShaderTexAnimationAccTemplate<130>();
    case 8: return new (pMemory) CShaderTexAnimationAccTemplate<131>();
    default: return nullptr;
  }
}

}  // namespace zeb2
