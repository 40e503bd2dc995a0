// The texture inputs of a draw: the description a mesh brings, the key-2/3/4 variant
// choices it implies, the per-pass stage table that places extra textures, and the
// draw preparation that CommitChanges runs.
#include <algorithm>
#include <cstring>

#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_provider.h"

namespace zeb2 {

namespace {

// Key-4 flag bits read here.
constexpr uint32_t kK4CountMayExceed = 0x1;
// With this bit MatchInputLayout does not compare the channel codes with the record; it hands them
// to the state manager instead.
constexpr uint32_t kK4CodesAsBlend = 0x2;
constexpr uint32_t kK4CoordUpload = 0x8;
constexpr uint32_t kK4SpMap = 0x10;
// Claims a sampler slot right behind the channels for the special item. The coordinate slot of
// kK4SpecialCoord counts only together with this bit.
constexpr uint32_t kK4Special = 0x20;
constexpr uint32_t kK4SpecialItem0 = 0x40;
constexpr uint32_t kK4SpecialCoord = 0x80;
constexpr uint32_t kK4Kind4 = 0x100;
// UploadCoordIndices sends texIdx when this bit or kK4CoordUpload is set; without either, the
// coordinate indices stay on the CPU side.
constexpr uint32_t kK4CoordUpload2 = 0x200;

// Channel kinds of a channel item (its second stage code).
constexpr uint16_t kKind1 = 1;
constexpr uint16_t kKind2 = 2;
// A first item of this kind needs a key-4 record with kK4Kind4; both the standard and the
// alternate path reject other records for it.
constexpr uint16_t kKind4 = 4;

// Offset stored in a stage entry that has no sampler or no coordinate; ResetStageTable fills the
// whole table with it.
constexpr int16_t kStageNone = 8;

// Null comes back without a manager, without a light set, or when the extra object is not a shadow
// provider. SetShadowTextures accepts that null.
const CShadowProvider* FindShadowProvider(const CShaderStateManager* pManager) {
  const S_SCENE_LIGHT_SET* pSet = pManager != nullptr ? pManager->GetLightSet() : nullptr;
  return pSet != nullptr ? dynamic_cast<const CShadowProvider*>(pSet->pExtra) : nullptr;
}

// Entry of a stage code within its half of the stage table (bank * 8 + index), or -1
// when it lies outside the half.
int32_t StageEntry(uint16_t wCode) {
  // The low 7 bits are the index, the rest the bank: code 131 is bank 1, index 3, so entry 11.
  // Codes 9 and 129 both give entry 9, because an index above 7 runs into the next bank.
  const int32_t nEntry = (wCode & 127) + 8 * (wCode >> 7);
  return nEntry < static_cast<int32_t>(S_SHADER_STAGE_TABLE::kHalf) ? nEntry : -1;
}

// Writes one entry, with offsets relative to the sampler and coordinate bases that
// ApplyStageMapping adds later. An entry outside the table is ignored, so callers may pass the -1
// of StageEntry.
void SetStage(S_SHADER_STAGE_TABLE* pTable, int32_t nEntry, int32_t nSampler, int32_t nCoord) {
  if (nEntry < 0 || nEntry >= static_cast<int32_t>(S_SHADER_STAGE_TABLE::kEntryCount)) return;
  // The clamp lets the count grow but not shrink; a coordinate of -1 gives 0 and leaves it as it
  // is. This has to run before -1 is replaced by kStageNone, or a missing coordinate would raise
  // the count to 9.
  pTable->nCoordSlotCount = static_cast<int16_t>(std::clamp<int32_t>(nCoord + 1, pTable->nCoordSlotCount, INT16_MAX));
  // An offset with bit 0x40 counts downwards from the sampler base: 0x42 is 66 and becomes -2. The
  // negative test comes first because -1 also has that bit set.
  if (nSampler < 0) nSampler = kStageNone;
  else if ((nSampler & 0x40) != 0) nSampler = 64 - nSampler;
  if (nCoord < 0) nCoord = kStageNone;
  S_SHADER_STAGE_ENTRY& e = pTable->aEntries[nEntry];
  e.nSamplerOffset = static_cast<int16_t>(nSampler);
  e.nCoordOffset = static_cast<int16_t>(nCoord);
  // ApplyStageMapping returns at once while the table is marked empty, so one placed entry is
  // enough to turn it on.
  pTable->nEmpty = 0;
}

// vSAMap for the kind of item 0; halved for pixel shader 1.x libraries.
void SamplerMapFor(uint16_t wKind, bool bHalve, float* pf) {
  static constexpr float kKind4Map[4] = {-128.0f / 127.0f, 255.0f / 128.0f, 0.0f, 255.0f / 127.0f};
  static constexpr float kKind2Map[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  static constexpr float kKind0Map[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  static constexpr float kOtherMap[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  // Kinds 4, 2 and 0 have their own vectors, and the remaining kinds share kOtherMap. With bHalve,
  // kind 2 yields 0, 0, 0.5, 0.5.
  const float* pSource = wKind == kKind4 ? kKind4Map : wKind == kKind2 ? kKind2Map : wKind == 0 ? kKind0Map : kOtherMap;
  for (int i = 0; i < 4; ++i) pf[i] = bHalve ? pSource[i] * 0.5f : pSource[i];
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------------

uint32_t CShader::Key4Channels() const { return std::min<uint32_t>(m_Key4.dwChannelCount, S_SHADER_INPUT_DESC::kMaxItems); }

// Without a bound texture set the result is null, which the gather methods store as an empty slot.
const S_DX9_GD_TEX_CTX* CShader::BoundTexture(uint32_t uIndex) const {
  return m_pBoundTextures != nullptr ? m_pBoundTextures->GetEntry(uIndex) : nullptr;
}

// Slots outside the array are dropped here, so callers can add a base and a possibly negative
// offset without checking the sum.
void CShader::PutTexture(int32_t nSlot, const S_DX9_GD_TEX_CTX* pTexture) {
  if (nSlot >= 0 && nSlot < static_cast<int32_t>(kTextureSlots)) m_apTexture[nSlot] = pTexture;
}

void CShader::PutCoord(int32_t nSlot, float fValue) {
  if (nSlot >= 0 && nSlot < static_cast<int32_t>(kTextureSlots)) m_afCoordIndex[nSlot] = fValue;
}

// The switch vectors live in the state manager's parameter block, not in the shader; without a
// manager or block the call does nothing.
void CShader::SetGlobalSwitchVector(uint32_t uSwitch, const float* pf) {
  CShaderParamBlock* pSwitches = m_pStateManager != nullptr ? m_pStateManager->GetSwitchBlock() : nullptr;
  if (pSwitches != nullptr) pSwitches->SetVector(uSwitch, pf);
}

void CShader::SetGlobalSwitchFloat(uint32_t uSwitch, float f) {
  CShaderParamBlock* pSwitches = m_pStateManager != nullptr ? m_pStateManager->GetSwitchBlock() : nullptr;
  if (pSwitches != nullptr) pSwitches->SetFloat(uSwitch, f);
}

// --- counts and the stage table -----------------------------------------------------------

void CShader::UpdateInputCounts() {
  // Sampler slots are laid out as channels, special item, shadow texture, second shadow texture,
  // slots reserved by the pass, then the extra textures. The results depend on the current key-0
  // and key-4 records and the pass, so they are stale after a change of these until this runs
  // again.
  const uint32_t uChannels = Key4Channels();
  const uint32_t f = m_Key4.dwFlags;
  const int32_t nSpecial = (f & kK4Special) != 0 ? 1 : 0;
  // The special item adds a coordinate slot only if its record also reads a coordinate set for it;
  // its sampler slot is counted separately through nSpecial.
  m_nCoordBase = static_cast<int32_t>(uChannels) + ((f & kK4Special) != 0 && (f & kK4SpecialCoord) != 0 ? 1 : 0);
  if (m_Key0.nShadowMode == 0) {
    m_nShadowSlot = -1;
    m_nSamplerBase = static_cast<int32_t>(uChannels) + nSpecial;
  } else {
    m_nShadowSlot = static_cast<int32_t>(uChannels) + nSpecial;
    // Bit 4 of the shadow mode adds the slot that SetShadowTextures fills with the second texture.
    // Two channels, a special item and mode 4 give shadow slot 3 and sampler base 5.
    m_nSamplerBase = m_nShadowSlot + 1 + ((m_Key0.nShadowMode & 4) != 0 ? 1 : 0);
  }
  S_SHADER_PASS_HEAD head{};
  if (m_pPassRecord != nullptr && m_pLibrary != nullptr && m_pLibrary->ReadPassHead(m_dwPassOffset, &head))
    m_nSamplerBase += head.wReservedSamplers;
}

void CShader::ResetStageTable(S_SHADER_STAGE_TABLE* pTable) {
  if (pTable == nullptr) return;
  // Both offsets become kStageNone and the item number 0; ApplyPassStages then overwrites just the
  // entries a pass names.
  for (S_SHADER_STAGE_ENTRY& e : pTable->aEntries) e = {kStageNone, kStageNone, 0};
  pTable->nCoordSlotCount = 0;
  pTable->nEmpty = 1;
}

// Adds the stages of the current pass to the table without clearing it first, so entries from
// earlier calls remain unless the same entry is written again.
void CShader::ApplyPassStages(S_SHADER_STAGE_TABLE* pTable) {
  if (pTable == nullptr || m_pLibrary == nullptr || m_pPassRecord == nullptr) return;
  S_SHADER_PASS_HEAD head{};
  if (!m_pLibrary->ReadPassHead(m_dwPassOffset, &head)) return;
  for (uint32_t k = 0; k < head.wStageCount; ++k) {
    S_SHADER_PASS_STAGE stage{};
    // A stage that cannot be read ends the loop, but the entries placed before it stay in the
    // table.
    if (!m_pLibrary->ReadPassStage(m_dwPassOffset, k, &stage)) break;
    int32_t nSampler = stage.nSamplerOffset;
    // Bits 0x10 and 0x20 of the sampler offset mean no sampler. For the coordinate it is bit 0x10
    // or the exact value 0x80.
    if ((nSampler & 0x30) != 0) nSampler = -1;
    int32_t nCoord = stage.nCoordOffset;
    if ((nCoord & 0x10) != 0 || nCoord == 0x80) nCoord = -1;
    const auto wFirst = static_cast<uint16_t>(stage.nVertexStage);
    const auto wSecond = static_cast<uint16_t>(stage.nPixelStage);
    // The first code goes to the first half of the table, the second code to the second half. Zero
    // means unused, and a second code equal to the first is not placed again.
    if (wFirst != 0) SetStage(pTable, StageEntry(wFirst), nSampler, nCoord);
    if (wSecond != 0 && wSecond != wFirst) {
      const int32_t nEntry = StageEntry(wSecond);
      // The check is needed before adding kHalf: -1 would otherwise turn into the last entry of
      // the first half, which SetStage would accept.
      if (nEntry >= 0) SetStage(pTable, static_cast<int32_t>(S_SHADER_STAGE_TABLE::kHalf) + nEntry, nSampler, nCoord);
    }
  }
}

// --- the drawing code's inputs --------------------------------------------------------------

bool CShader::SetTextureStageBlock(const S_SHADER_INPUT_DESC* pDesc, CDX9TexContext* pTextures,
                                   uint32_t uIndexOffset) {
  // Marks the sampler stages as untouched, so that PrepareDraw leaves a device stage alone unless
  // a later step writes its slot.
  for (uint32_t i = 0; i < kSamplerStages; ++i) m_apTexture[i] = Unchanged();
  if (pDesc != nullptr) {
    std::memmove(&m_InputDesc, pDesc, sizeof(m_InputDesc));  // the caller may pass the shader's own copy
  } else {
    m_InputDesc = S_SHADER_INPUT_DESC{};
    // A negative index means that no item is special; MatchInputLayout and StandardGather both
    // read it that way.
    m_InputDesc.nSpecial = -1;
  }
  // A description holds eight items; larger counts from model data are cut to them.
  m_InputDesc.wItemCount = std::min<uint16_t>(m_InputDesc.wItemCount, S_SHADER_INPUT_DESC::kMaxItems);
  m_InputDesc.wChannelCount = std::min<uint16_t>(m_InputDesc.wChannelCount, S_SHADER_INPUT_DESC::kMaxItems);
  // The new set gains its reference before the old one is released, so passing the set that is
  // already bound cannot destroy it in between.
  if (pTextures != nullptr) CDX9System::AddRefResource(pTextures);
  if (m_pBoundTextures != nullptr) CDX9System::ReleaseResource(m_pBoundTextures);
  m_pBoundTextures = pTextures;
  // The offset goes into the shader's own copy and wraps at 16 bits. Passing that copy back in
  // with an offset therefore adds it a second time.
  if (uIndexOffset != 0) {
    for (uint32_t i = 0; i < m_InputDesc.wItemCount; ++i)
      m_InputDesc.aItems[i].wTexture = static_cast<uint16_t>(m_InputDesc.aItems[i].wTexture + uIndexOffset);
  }
  // Slots are not filled here; the flags defer that to the next PrepareDraw. With kFlagAltInput
  // the key-4 match is deferred as well, because AlternateGather does its own.
  m_dwFlags |= kFlagGatherInputs | kFlagApplyStages;
  if (HasKey(4) && (m_dwFlags & kFlagAltInput) == 0) return MatchInputLayout(&m_InputDesc, pTextures);
  return true;
}

// Tests whether the current key-4 record can draw this description, asks MatchKey4 for another one
// if not, then sets the switches from whichever record is current. A failed match makes the result
// false but does not skip the switches.
bool CShader::MatchInputLayout(const S_SHADER_INPUT_DESC* pDesc, CDX9TexContext* pTextures) {
  if (pDesc == nullptr || m_pLibrary == nullptr) return false;
  const uint32_t n = std::min<uint32_t>(pDesc->wChannelCount, S_SHADER_INPUT_DESC::kMaxItems);
  const int32_t s = pDesc->nSpecial;
  const S_SHADER_INPUT_ITEM& item0 = pDesc->aItems[0];
  // The special item; an index beyond the eight items names none.
  const S_SHADER_INPUT_ITEM* pSpecial =
      (s >= 0 && s < static_cast<int32_t>(S_SHADER_INPUT_DESC::kMaxItems)) ? &pDesc->aItems[s] : nullptr;
  const bool bSpecialCoord = pSpecial != nullptr && pSpecial->wCoordSet != 0;
  bool bResult = true;

  // With a single key-4 record there is nothing to choose, so the tests are skipped.
  if (m_pLibrary->GetKeyCount(4) != 1) {
    const uint32_t f = m_Key4.dwFlags;
    const uint32_t uChannels = m_Key4.dwChannelCount;
    // Two channels fit a record of three only when it carries kK4CountMayExceed; more channels
    // than the record has do not fit.
    bool bFits = (f & kK4CountMayExceed) != 0 ? n <= uChannels : n == uChannels;
    if (bFits && n != 0) {
      if (m_Key4.aCodes[0].wSecond == 0 && item0.wSecondStage != kKind2 && item0.wCodeD != 0) bFits = false;
      if ((f & kK4Kind4) == 0 && item0.wSecondStage == kKind4) bFits = false;
    }
    if (bFits && (f & kK4CodesAsBlend) == 0) {
      // Starts at 1 because item 0 has its own, looser test above.
      for (uint32_t k = 1; k < n; ++k) {
        if (pDesc->aItems[k].wCodeC != m_Key4.aCodes[k].wFirst || pDesc->aItems[k].wCodeD != m_Key4.aCodes[k].wSecond)
          bFits = false;
      }
    }
    if (bFits) {
      // Three cases: no special item, item 0 doubling as the special one, and a special item with
      // a slot of its own. The last one also needs kK4SpecialCoord when it reads a coordinate set
      // other than 0.
      if (s < 0) bFits = (f & kK4SpMap) != 0 || (f & (kK4Special | kK4SpecialItem0)) == 0;
      else if (s == 0 && n != 0) bFits = (f & (kK4Special | kK4SpecialItem0 | kK4Kind4)) != 0;
      else bFits = (f & kK4Special) != 0 && (!bSpecialCoord || (f & kK4SpecialCoord) != 0);
    }
    if (!bFits) {
      // The request flags follow the same three cases as the test above, so the record asked for
      // has the property whose lack caused the rejection.
      S_SHADER_KEY4_REQUEST request{};
      if (s < 0) request.wFlags = 0;
      else if (s == 0 && n != 0) request.wFlags = item0.wSecondStage == kKind4 ? kK4Kind4 : kK4SpecialItem0;
      else request.wFlags = bSpecialCoord ? (kK4Special | kK4SpecialCoord) : kK4Special;
      request.dwChannelCount = n;
      for (uint32_t k = 0; k < n; ++k) request.aCodes[k] = {pDesc->aItems[k].wCodeC, pDesc->aItems[k].wCodeD};
      bResult = MatchKey4(request);
    }
  }

  // From here on the (possibly new) current record decides.
  const uint32_t f = m_Key4.dwFlags;
  // Zero without textures, whatever channel count the description names.
  SetGlobalSwitchFloat(CShaderStateManager::kSwitchNStageNum, pTextures != nullptr ? static_cast<float>(n) : 0.0f);
  if ((f & kK4CodesAsBlend) != 0 && m_pStateManager != nullptr) m_pStateManager->SetChannelCodes(pDesc);
  if ((f & kK4SpMap) != 0) {
    static constexpr float kNone[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    static constexpr float kItem0[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static constexpr float kOther[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    // Item 0 is chosen only if the record can share it: special index 0 with two channels and
    // kK4SpecialItem0 gives 0, 1, 0, 1. Without that flag or kK4Kind4 the same input takes kOther.
    const float* pMap = s < 0 ? kNone : (s == 0 && n != 0 && (f & (kK4SpecialItem0 | kK4Kind4)) != 0) ? kItem0 : kOther;
    SetGlobalSwitchVector(CShaderStateManager::kSwitchVSpMap, pMap);
  }
  if ((f & (kK4CodesAsBlend | kK4Kind4)) != 0) {
    float af[4];
    SamplerMapFor(item0.wSecondStage, m_pLibrary->GetHeader().dwPixelProfile < 0x10010, af);
    SetGlobalSwitchVector(CShaderStateManager::kSwitchVSAMap, af);
  }
  return bResult;
}

// Checks the current key-2 record against the wanted weights, matrices and extra value, switches
// records if it does not fit, and passes the resulting palette setup to the state manager. A
// shader without key 2 accepts anything and sets nothing.
bool CShader::RequireKey2(uint32_t w, uint32_t m, bool bFlag, uint32_t x) {
  if (!HasKey(2)) return true;
  bool bResult = true;
  if (HasSeveralRecords(2)) {
    const S_SHADER_KEY2_RECORD& e = m_Key2;
    // A record fits if it agrees on using matrices at all (unless 0x4 is set), holds enough of
    // them, covers x, has the same weight count (unless 0x1 is set), and does not carry 0x20 when
    // bFlag is false.
    const bool bFits = ((e.dwFlags & 0x4) != 0 || (m == 0) == (e.dwMatrices == 0)) &&
                       (m <= e.dwMatrices || m < 2) && (x <= e.dwExtra && (e.dwExtra == 0 || x != 0)) &&
                       ((e.dwFlags & 0x1) != 0 || w == e.dwWeights) && (bFlag || (e.dwFlags & 0x20) == 0);
    if (!bFits) {
      const S_SHADER_KEY2_REQUEST request{bFlag ? 0x20u : 0u, w, m, x};
      if (!MatchKey2(request)) {
        bResult = false;
        // After a failed match the old limits still apply, so the matrix count is cut to what the
        // current record holds.
        m = std::min(m, m_Key2.dwMatrices);
      }
    }
  } else {
    m = std::min(m, m_Key2.dwMatrices);
  }
  bool bPalette = true;
  // Without a matrix palette the size is one more than the weight count: three weights give 4
  // matrices, with the palette switch off. The cut above can also bring m to 0 and lead here.
  if (m == 0) {
    m = w + 1;
    bPalette = false;
  }
  if (m_pStateManager != nullptr) {
    m_pStateManager->SetBlendWeights(w);
    m_pStateManager->SetBonePaletteSize(std::min(m, CShaderStateManager::kPaletteMatrices));
    m_pStateManager->SetPaletteSwitch(bPalette);
  }
  return bResult;
}

bool CShader::RequireKey3(uint32_t dwWord, const S_VECTOR4* pColours) {
  if (!HasKey(3)) return true;
  bool bResult = true;
  // An identical source word needs no test, and with a single record there is no alternative to
  // look for.
  if (dwWord != m_Key3.dwSource && HasSeveralRecords(3)) {
    const S_SHADER_KEY3_RECORD& e = m_Key3;
    // The record must cover all bits of the word. Bits 1, 5, 9 and 13 must match exactly unless
    // record flag k is set: word 0x1 against source 0x3 passes the first test but fails on bit 1
    // when flag 0 is clear.
    bool bFits = (e.dwSource & dwWord) == dwWord;
    for (uint32_t k = 0; k < 4 && bFits; ++k) {
      const uint32_t uBit = 4 * k + 1;
      if ((e.dwFlags >> k & 1u) == 0 && (e.dwSource >> uBit & 1u) != (dwWord >> uBit & 1u)) bFits = false;
    }
    if (!bFits) bResult = MatchKey3(S_SHADER_KEY3_REQUEST{0, dwWord});
  }
  // The material is set even if no record matched; only the return value tells the caller.
  if (m_pStateManager != nullptr && pColours != nullptr) m_pStateManager->SetMaterial(dwWord, pColours);
  return bResult;
}

void CShader::SetShadowTextures(const CShadowProvider* pProvider, int32_t nSlot) {
  if (pProvider == nullptr || nSlot < 0) return;
  PutTexture(nSlot, pProvider->GetShadowTexture());
  // The second texture takes the next slot, which UpdateInputCounts left free under the same mode
  // bit.
  if ((m_Key0.nShadowMode & 4) != 0) PutTexture(nSlot + 1, pProvider->GetSecondShadowTexture());
}

// --- draw preparation ---------------------------------------------------------------------------

uint32_t CShader::StandardGather() {
  const uint32_t uChannels = Key4Channels();
  const uint32_t n = m_InputDesc.wChannelCount;
  const uint32_t f = m_Key4.dwFlags;
  const int32_t s = m_InputDesc.nSpecial;
  const S_SHADER_INPUT_ITEM* pSpecial =
      (s >= 0 && s < static_cast<int32_t>(S_SHADER_INPUT_DESC::kMaxItems)) ? &m_InputDesc.aItems[s] : nullptr;
  // Gives slot 0 a defined coordinate even if the record has no channels.
  m_afCoordIndex[0] = 0.0f;
  uint32_t i = 0;
  if (m_pBoundTextures != nullptr) {
    for (; i < std::min(n, uChannels); ++i) {
      m_afCoordIndex[i] = static_cast<float>(m_InputDesc.aItems[i].wCoordSet);
      m_apTexture[i] = BoundTexture(m_InputDesc.aItems[i].wTexture);
    }
  }
  // Channels the mesh does not supply get their own number as coordinate index and a null texture.
  // With one supplied channel out of three, slots 1 and 2 read coordinates 1 and 2.
  for (; i < uChannels; ++i) {
    m_afCoordIndex[i] = static_cast<float>(i);
    m_apTexture[i] = nullptr;
  }
  if ((f & kK4Special) != 0 && uChannels < S_SHADER_INPUT_DESC::kMaxItems) {
    // If item 0 is also the special item, its texture is already in slot 0, so the separate
    // special slot stays empty.
    const bool bSpecialIsItem0 = s == 0 && n != 0 && (f & (kK4SpecialItem0 | kK4Kind4)) != 0;
    m_apTexture[uChannels] = (m_pBoundTextures != nullptr && pSpecial != nullptr && !bSpecialIsItem0)
                                 ? BoundTexture(pSpecial->wTexture)
                                 : nullptr;
    if ((f & kK4SpecialCoord) != 0)
      m_afCoordIndex[uChannels] = pSpecial != nullptr ? static_cast<float>(pSpecial->wCoordSet) : 0.0f;
  }
  if (m_nShadowSlot >= 0) SetShadowTextures(FindShadowProvider(m_pStateManager), m_nShadowSlot);
  return static_cast<uint32_t>(std::max(m_nCoordBase, 0));
}

uint32_t CShader::AlternateGather() {
  // Without items nothing is written, and the slots keep the values they had.
  if (m_InputDesc.wItemCount == 0) return 0;
  uint32_t uChannels = Key4Channels();
  if (m_pBoundTextures == nullptr) {
    for (uint32_t i = 0; i < uChannels; ++i) {
      m_afCoordIndex[i] = 0.0f;
      m_apTexture[i] = nullptr;
    }
    return uChannels;
  }
  const bool bHalve = m_pLibrary != nullptr && m_pLibrary->GetHeader().dwPixelProfile < 0x10010;
  const S_SHADER_INPUT_ITEM& item0 = m_InputDesc.aItems[0];
  uint32_t uCount = 0;
  // Item 0 takes slot 0 only for kinds 1 and 4. Otherwise the count stays 0 and the first match in
  // the loop below gets slot 0.
  if (item0.wSecondStage == kKind1 || item0.wSecondStage == kKind4) {
    float af[4];
    SamplerMapFor(item0.wSecondStage == kKind4 ? kKind4 : kKind1, bHalve, af);
    SetGlobalSwitchVector(CShaderStateManager::kSwitchVSAMap, af);
    m_afCoordIndex[0] = static_cast<float>(item0.wCoordSet);
    m_apTexture[0] = BoundTexture(item0.wTexture);
    uCount = 1;
  }
  for (uint32_t k = 1; k < m_InputDesc.wItemCount; ++k) {
    const S_SHADER_INPUT_ITEM& item = m_InputDesc.aItems[k];
    // Matching items are packed without gaps, so a slot number can be lower than its item number:
    // with items 0, 2 and 5 accepted, item 5 lands in slot 2.
    if (item.wSecondStage != kKind1 || item.wCodeD != 4) continue;
    m_afCoordIndex[uCount] = static_cast<float>(item.wCoordSet);
    m_apTexture[uCount] = BoundTexture(item.wTexture);
    ++uCount;
  }
  SetGlobalSwitchFloat(CShaderStateManager::kSwitchNStageNum, static_cast<float>(uCount));
  if (m_pLibrary != nullptr && HasSeveralRecords(4)) {
    const uint32_t f = m_Key4.dwFlags;
    const uint32_t uRecordChannels = m_Key4.dwChannelCount;
    const bool bFits = uRecordChannels >= uCount && (uRecordChannels == uCount || (f & kK4CountMayExceed) != 0) &&
                       !(item0.wSecondStage == kKind4 && (f & kK4Kind4) == 0);
    if (!bFits) {
      S_SHADER_KEY4_REQUEST request{};
      request.wFlags = item0.wSecondStage == kKind4 ? kK4Kind4 : 0;
      request.dwChannelCount = uCount;
      // Asks for code 4 in all channels, in line with the filter above, which accepts only items
      // whose wCodeD is 4.
      for (S_SHADER_CHANNEL_CODES& codes : request.aCodes) codes = {4, 4};
      MatchKey4(request);
      // The match may have changed the current record, so the channel count has to be read again
      // before the unused slots are cleared.
      uChannels = Key4Channels();
    }
  }
  for (uint32_t i = uCount; i < uChannels; ++i) {
    m_afCoordIndex[i] = 0.0f;
    m_apTexture[i] = nullptr;
  }
  return uCount;
}

void CShader::GatherTextureInputs() {
  m_dwGatheredCount = (m_dwFlags & kFlagAltInput) != 0 ? AlternateGather() : StandardGather();
  m_dwFlags &= ~kFlagGatherInputs;
  // Gathering rewrites the coordinate indices, so they have to be compared and sent again.
  m_dwFlags |= kFlagUploadCoords;
}

void CShader::ApplyStageMapping() {
  if (m_StageTable.nEmpty != 0) return;
  const uint32_t uItems = std::min<uint32_t>(m_InputDesc.wItemCount, S_SHADER_INPUT_DESC::kMaxItems);
  // Starts behind the channels, since those already have slots from gathering. The remaining items
  // are the extra textures that the stage table places.
  for (uint32_t k = m_InputDesc.wChannelCount; k < uItems; ++k) {
    const S_SHADER_INPUT_ITEM& item = m_InputDesc.aItems[k];
    const S_DX9_GD_TEX_CTX* pTexture = BoundTexture(item.wTexture);
    const auto fCoord = static_cast<float>(item.wCoordSet);
    const int32_t nA = StageEntry(item.wFirstStage);
    const int32_t nHalfB = StageEntry(item.wSecondStage);
    const int32_t nB = nHalfB >= 0 ? static_cast<int32_t>(S_SHADER_STAGE_TABLE::kHalf) + nHalfB : -1;
    // One item can feed an entry in both halves. A negative sampler offset reaches below the base:
    // base 5 and offset -2 write slot 3.
    for (const int32_t nEntry : {nA, nB}) {
      if (nEntry < 0) continue;
      S_SHADER_STAGE_ENTRY& e = m_StageTable.aEntries[nEntry];
      e.nItem = static_cast<int16_t>(k);
      PutTexture(m_nSamplerBase + e.nSamplerOffset, pTexture);
      PutCoord(m_nCoordBase + e.nCoordOffset, fCoord);
    }
  }
  // The mapping may have changed coordinate slots after gathering, so the upload is requested
  // again.
  if (m_StageTable.nCoordSlotCount != 0) m_dwFlags |= kFlagUploadCoords;
}

void CShader::UploadCoordIndices() {
  // Cleared before the early returns, so a record that does not use texIdx does not bring the draw
  // back here each time.
  m_dwFlags &= ~kFlagUploadCoords;
  if ((m_Key4.dwFlags & (kK4CoordUpload | kK4CoordUpload2)) == 0 || m_pStateManager == nullptr) return;
  CShaderParamBlock* pSwitches = m_pStateManager->GetSwitchBlock();
  if (pSwitches == nullptr) return;
  // texIdx holds eight values (two float4).
  int32_t nCompare = std::min<int32_t>(8, m_StageTable.nCoordSlotCount + m_nCoordBase);
  // Only slots in use are compared: a coordinate base of 3 plus 2 placed slots against 4 gathered
  // gives 5. Differences in higher slots do not cause an upload.
  nCompare = std::min<int32_t>(std::max<int32_t>(nCompare, static_cast<int32_t>(m_dwGatheredCount)), 8);
  // The attached memory of the parameter holds the values set last. If it is missing or shorter
  // than eight floats there is nothing to compare with, and the values count as changed.
  const S_SHADER_PARAM* pParam = pSwitches->GetParam(CShaderStateManager::kSwitchTexIdx);
  const float* pCurrent = nullptr;
  if (pParam != nullptr && (pParam->dwBinding == kShaderParamExternal2 || pParam->dwBinding == kShaderParamExternal4) &&
      pParam->value.ext.p != nullptr && pParam->value.ext.cb >= 8 * sizeof(float))
    pCurrent = static_cast<const float*>(pParam->value.ext.p);
  bool bChanged = pCurrent == nullptr;
  for (int32_t i = 0; i < nCompare && !bChanged; ++i) bChanged = pCurrent[i] != m_afCoordIndex[i];
  if (bChanged) pSwitches->SetVectorRange(CShaderStateManager::kSwitchTexIdx, 0, 2, m_afCoordIndex);
}

// Gathering comes first because AlternateGather can change the key-4 record. Stage mapping
// follows, so it overrides gathered slots it also names, and the coordinate upload comes last
// because both earlier steps can request it.
void CShader::PrepareDraw() {
  if ((m_dwFlags & kFlagGatherInputs) != 0) GatherTextureInputs();
  UpdateTechnique();
  if ((m_dwFlags & kFlagApplyStages) != 0) ApplyStageMapping();
  m_dwFlags &= ~kFlagApplyStages;
  if ((m_dwFlags & kFlagUploadCoords) != 0) UploadCoordIndices();
  if (m_pDevice == nullptr) return;
  // A null texture is passed on and differs from Unchanged(), which leaves the stage as the device
  // has it.
  for (uint32_t i = 0; i < kSamplerStages; ++i)
    if (m_apTexture[i] != Unchanged()) m_pDevice->SetTexture(i, m_apTexture[i], true);
}

}  // namespace zeb2
