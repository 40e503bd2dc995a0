// The parameter-table files ("common/unittype.bin", "skill.bin", "aform.bin",
// "job.bin", "tmparmy.bin", "basespace.bin") as their loaders parse them, then read
// the way the battle rules read them: rows looked up, the ranges the parse promises
// checked, and the values that name other rows used to look those up.
//
// Input: one byte choosing the table (its value modulo 6, in the order above), then
// the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "app/save/battle_rules_services.h"
#include "app/save/chara_record.h"
#include "battle/battle_rules_services_impl.h"
#include "battle/tables/param_tables.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

using PFN_PARSE = bool (*)(const uint8_t*, size_t);
constexpr PFN_PARSE kParsers[] = {ParseUnitTypeFile, ParseSkillFile,    ParseAFormFile,
                                  ParseJobFile,      ParseTmpArmyFile, ParseBaseSpaceFile};

void UseTables(bool bJobsParsed) {
  volatile int64_t nSink = 0;
  for (uint32_t dwChara = 0; dwChara < kCharaCount; ++dwChara) {
    const S_STAT_BLOCK base = GetCharaBaseStats(dwChara);
    S_CHARA_RECORD record{};
    record.m_dwCharaId = dwChara;
    record.m_dwLevel = 20;
    record.m_qwSkills = ~uint64_t{0};
    const S_STAT_BLOCK stats = ComputeCharaStats(record);
    nSink = nSink + base.dwStat[0] + stats.dwStat[6];
    if (const S_SKILL_DATA* pSkills = GetSkillData(dwChara)) {
      for (uint32_t dwEffect : pSkills->m_dwEffect) {
        S_STAT_BLOCK bonus{};
        GetSkillStatBonus(dwEffect, &bonus);
        nSink = nSink + bonus.dwStat[0] + GetSkillBitIndex(dwEffect);
      }
    }
  }
  for (uint32_t dwRow = 0; dwRow <= kAFormCount; ++dwRow) {
    if (const S_AFORM_DATA* pForm = GetAFormData(dwRow)) {
      for (int32_t nValue : pForm->m_nValue) fuzz::Require(nValue >= -30 && nValue <= 30, "an attack-form value out of range");
    }
  }
  for (uint32_t dwJob = 0; dwJob <= kJobCount; ++dwJob) {
    const S_JOB_DATA* pJob = GetJobData(dwJob);
    if (pJob == nullptr) continue;
    fuzz::Require(!bJobsParsed || (pJob->m_nFormCount >= 1 && pJob->m_nFormCount <= 30),
                  "a job's form count out of range");
    for (int32_t f = 0; f < pJob->m_nFormCount - 1; ++f) {
      const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(pJob->m_nForm[f]));
      fuzz::Require(pType != nullptr, "a job names a unit type that is missing");
      nSink = nSink + pType->m_nWord[S_UNIT_TYPE::kWordModel] + RemapFormId(pJob->m_nForm[f], 2);
    }
  }
  for (uint32_t dwRow = 0; dwRow <= kTmpArmyCount; ++dwRow) {
    const S_TMPARMY_DATA* pArmy = GetTmpArmyData(dwRow);
    if (pArmy == nullptr) continue;
    for (const S_TEMPLATE_MEMBER& member : pArmy->m_Member) {
      if (member.m_nUnitType < 0) break;
      if (const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(member.m_nUnitType))) {
        nSink = nSink + pType->m_nWord[S_UNIT_TYPE::kWordHorseRow];
      }
    }
  }
  for (const S_BASESPACE_DATA& space : g_BaseSpaceData) {
    for (const auto& choice : space.m_Choice) {
      if (const S_JOB_DATA* pJob = GetJobData(static_cast<uint32_t>(choice.m_nJob))) nSink = nSink + pJob->m_nValue1;
      if (const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(choice.m_nUnitType))) {
        nSink = nSink + pType->m_nWord[0];
      }
    }
  }
  for (uint32_t dwRow = 0; dwRow < kUnitTypeCount; ++dwRow) {
    const S_UNIT_TYPE* pType = GetUnitTypeData(dwRow);
    if (const S_HORSE_PARAM* pHorse = GetHorseParam(static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordHorseRow]))) {
      nSink = nSink + pHorse->m_wAbility[0];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterBattleStateServices();
  LoadHorseParamTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize == 0) return 0;
  // Every table starts zeroed, as before the start-up loads it.
  for (PFN_PARSE pfnReset : kParsers) pfnReset(nullptr, 0);
  const size_t nTable = pData[0] % std::size(kParsers);
  // The file in a buffer of its own size, as the loader hands it over.
  const size_t nFile = nSize - 1;
  auto pFile = std::make_unique<uint8_t[]>(nFile == 0 ? 1 : nFile);
  std::memcpy(pFile.get(), pData + 1, nFile);
  const bool bParsed = kParsers[nTable](nFile != 0 ? pFile.get() : nullptr, nFile);
  UseTables(bParsed && kParsers[nTable] == ParseJobFile);
  return 0;
}
