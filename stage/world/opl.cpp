/*
 * Loads a stage's placement and water placement files, checks them against their own counts and
 * then serves the records straight out of the raw images. COpl::Load fetches an image and
 * BindSections walks its sections in file order, setting the fields only after the last check, so
 * the lookups need to test no more than their index. COplw does the same for the water file and
 * hands the tail's address to CFervr, which has to exist by then to receive it. Record pointers
 * last only as long as the image: a new load, a release or a destroy ends them.
 */
#include "stage/world/opl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/byte_reader.h"
#include "engine/system/debug_print.h"

namespace {
COpl* g_pOpl = nullptr;
COplw* g_pOplw = nullptr;
CFervr* g_pFervr = nullptr;

// Keeps the archive number within the file's own run of entries: stage 22 gives 457 + 22 = 479,
// while 23 would give 480, the water file of stage 0.
bool IsStageNumber(int32_t nStage) { return nStage >= 0 && nStage < kOplStageCount; }

// Loads a whole archive entry into the game heap; null (size 0) when it is missing.
const uint8_t* LoadWholeFile(uint32_t dwId, uint64_t* pqwSize) {
  *pqwSize = GetLinkDataFileSize(dwId);
  if (*pqwSize == 0) return nullptr;
  // The size is already set when this load gives null, so callers have to test the pointer and not
  // the size.
  return LoadLinkDataFile(dwId, nullptr, 0, 0);
}

void FreeImage(const uint8_t* pImage) {
  // The holders keep their images const because readers only look at them; the cast is there for
  // Free alone.
  if (pImage != nullptr) GetGameHeap().Free(const_cast<uint8_t*>(pImage));
}

// Returns false so that a failed check can log its reason and leave in one return statement.
bool Refuse(const char* pWhat, uint64_t qwAt) {
  zeb2::DebugPrintf("stage placement file refused: %s (at byte %llu)\n", pWhat,
                    static_cast<unsigned long long>(qwAt));
  return false;
}

// Whether the x, y and z floats at p are finite and within ±fLimit.
bool FrameVectorFits(const uint8_t* p, float fLimit) {
  // The limit itself still passes: with 1024, an angle of -1024 fits and 1024.5 does not. Infinity
  // fails the same comparison.
  for (int i = 0; i < 3; ++i) {
    float f;
    std::memcpy(&f, p + 4 * i, sizeof(f));
    if (!(std::fabs(f) <= fLimit)) return false;  // NaN fails the comparison too
  }
  return true;
}

// One x, y, z vector to check: its name for the message, its byte offset in the record and the
// bound that holds for each of the three components.
struct S_FRAME_FIELD {
  const char* pszName;
  size_t nOffset;
  float fLimit;
};

// The frame fields of an instance and of a group member that the stage build composes
// into the placed objects' world matrices.
constexpr S_FRAME_FIELD kInstanceFrame[] = {
    {"position", offsetof(S_OPL_INSTANCE, vPosition), kOplPositionLimit},
    {"angles", offsetof(S_OPL_INSTANCE, vRotation), kOplAngleLimit},
};
constexpr S_FRAME_FIELD kMemberFrame[] = {
    {"scale", offsetof(S_OPL_MEMBER, vScale), kOplScaleLimit},
    {"angles", offsetof(S_OPL_MEMBER, vRotation), kOplAngleLimit},
    {"position", offsetof(S_OPL_MEMBER, vPosition), kOplPositionLimit},
};

// The first frame field of the record at pRecord that is not finite or exceeds its
// limit; null when all fit.
template <size_t N>
const S_FRAME_FIELD* FindBadFrameField(const uint8_t* pRecord, const S_FRAME_FIELD (&aFields)[N]) {
  for (const S_FRAME_FIELD& field : aFields) {
    // The result points into the constant table, so it stays valid after the return, and callers
    // add its nOffset to the record's position to report the exact byte.
    if (!FrameVectorFits(pRecord + field.nOffset, field.fLimit)) return &field;
  }
  return nullptr;
}

bool RefuseInstanceFrame(uint32_t dwInstance, const S_FRAME_FIELD& field, uint64_t qwAt) {
  zeb2::DebugPrintf("stage placement file refused: instance %u %s not finite or beyond %g (at byte %llu)\n",
                    dwInstance, field.pszName, static_cast<double>(field.fLimit),
                    static_cast<unsigned long long>(qwAt));
  return false;
}

bool RefuseMemberFrame(uint32_t dwGroup, uint32_t dwMember, const S_FRAME_FIELD& field, uint64_t qwAt) {
  zeb2::DebugPrintf("stage placement file refused: group %u member %u %s not finite or beyond %g (at byte %llu)\n",
                    dwGroup, dwMember, field.pszName, static_cast<double>(field.fLimit),
                    static_cast<unsigned long long>(qwAt));
  return false;
}
}  // namespace


S_OPL_TAG SplitOplTag(int32_t nTag) {
  // Negative tags are caught first because division truncates toward zero: -250 would otherwise
  // give (-2, -50). Tag 1234 gives group 12, index 34, and tag 7 gives group 0, index 7.
  if (nTag < 0) return {-1, -1};
  return {nTag / 100, nTag % 100};
}

// --- COpl ---------------------------------------------------------------------

COpl* COpl::Create() { return CreateStageSingleton(g_pOpl); }
COpl* COpl::Get() { return g_pOpl; }

void COpl::Destroy() {
  if (g_pOpl == nullptr) return;
  // Release comes before delete, since the holder has no destructor of its own to give the image
  // back.
  g_pOpl->Release();
  delete g_pOpl;
  g_pOpl = nullptr;
}

// Resets the fields by assigning a fresh object, then puts back the image pointer and the
// ownership flag that the assignment wiped. A caller that wants the image forgotten as well has to
// null m_pFile itself, as Release and BindSections do.
void COpl::Clear() {
  const bool bOwned = m_bOwned;
  const uint8_t* pFile = m_pFile;
  *this = COpl();
  m_bOwned = bOwned;
  m_pFile = pFile;
}

void COpl::Release() {
  if (m_bOwned) FreeImage(m_pFile);
  m_bOwned = false;
  m_pFile = nullptr;
  Clear();
}

bool COpl::Load(int32_t nStage) {
  // The old stage goes first, so a failed load leaves the holder empty and not with the previous
  // stage's records.
  Release();
  if (!IsStageNumber(nStage)) return Refuse("stage number out of range", 0);
  uint64_t qwSize = 0;
  const uint8_t* pImage = LoadWholeFile(kOplFileIdBase + static_cast<uint32_t>(nStage), &qwSize);
  if (pImage == nullptr) return false;
  if (!BindSections(pImage, qwSize)) {
    // The holder does not own the image yet, so a refused one is freed here; Release would leave
    // it alone.
    FreeImage(pImage);
    return false;
  }
  m_bOwned = true;
  return true;
}

bool COpl::BindSections(const uint8_t* pImage, uint64_t qwSize) {
  // An owned image is freed here and a borrowed one is just forgotten, so pImage must not be the
  // image this holder already owns.
  if (m_bOwned) Release();
  m_pFile = nullptr;
  Clear();
  if (pImage == nullptr) return false;
  // Records are read in place: the image must keep them aligned.
  if (reinterpret_cast<uintptr_t>(pImage) % 4 != 0) return Refuse("image not aligned", 0);

  // Every position below is reckoned in 64 bits, so no count can wrap it.
  uint64_t qwAt = kOplFileHeadSize;
  // Reads qwAt by reference and so follows it through the file. Each section is checked twice: its
  // head before the count is read, and the records that count announces before qwAt moves past
  // them.
  auto need = [&](uint64_t qwBytes) { return qwAt + qwBytes <= qwSize; };
  zeb2::ByteReader image(pImage, qwSize);

  if (!need(sizeof(S_OPL_COUNT_HEADER))) return Refuse("lead table head past the end", qwAt);
  const uint32_t nLead = image.ReadU32At(qwAt);
  qwAt += sizeof(S_OPL_COUNT_HEADER);
  const uint64_t qwLeadAt = qwAt;
  if (!need(uint64_t{kOplLeadRecordSize} * nLead)) return Refuse("lead table past the end", qwAt);
  qwAt += uint64_t{kOplLeadRecordSize} * nLead;

  if (!need(sizeof(S_OPL_COUNT_HEADER))) return Refuse("instance head past the end", qwAt);
  const uint32_t nInstances = image.ReadU32At(qwAt);
  qwAt += sizeof(S_OPL_COUNT_HEADER);
  const uint64_t qwInstancesAt = qwAt;
  if (!need(uint64_t{sizeof(S_OPL_INSTANCE)} * nInstances)) return Refuse("instances past the end", qwAt);
  qwAt += uint64_t{sizeof(S_OPL_INSTANCE)} * nInstances;
  for (uint32_t i = 0; i < nInstances; ++i) {
    const uint64_t qwRecord = qwInstancesAt + uint64_t{sizeof(S_OPL_INSTANCE)} * i;
    if (const S_FRAME_FIELD* pBad = FindBadFrameField(pImage + qwRecord, kInstanceFrame))
      return RefuseInstanceFrame(i, *pBad, qwRecord + pBad->nOffset);
  }

  if (!need(sizeof(S_OPL_GROUP_SECTION_HEADER))) return Refuse("group head past the end", qwAt);
  const uint32_t nGroups = image.ReadU32At(qwAt);
  const uint32_t dwOffsetTableSize = image.ReadU32At(qwAt + 4);
  const uint32_t dwGroupDataSize = image.ReadU32At(qwAt + 8);
  qwAt += sizeof(S_OPL_GROUP_SECTION_HEADER);
  // The records are read in place, so a size that is not a multiple of 4 would push all that
  // follows off its word boundary.
  if (dwOffsetTableSize % 4 != 0 || dwGroupDataSize % 4 != 0) return Refuse("group section sizes not whole words", qwAt);
  // The table may be longer than the groups need: 3 groups take 12 bytes, and a table of 16 is
  // accepted. The group data starts after the stated size, not after the last offset used.
  if (uint64_t{4} * nGroups > dwOffsetTableSize) return Refuse("group offset table shorter than the group count", qwAt);
  if (!need(uint64_t{dwOffsetTableSize} + dwGroupDataSize)) return Refuse("group section past the end", qwAt);
  const uint64_t qwOffsetsAt = qwAt;
  const uint64_t qwGroupDataAt = qwAt + dwOffsetTableSize;
  // Each group's member records: from the first's offset in the group data to past the last.
  struct S_MEMBER_RUN {
    uint64_t qwFirst;
    uint64_t qwEnd;
    uint32_t dwGroup;
  };
  std::vector<S_MEMBER_RUN> aMemberRuns;
  aMemberRuns.reserve(nGroups);
  for (uint32_t g = 0; g < nGroups; ++g) {
    const uint32_t dwOffset = image.ReadU32At(qwOffsetsAt + 4ull * g);
    // The group's head has to fit before its member count can be read. The sum is made in 64 bits:
    // an offset such as 0xFFFFFFFC would wrap in 32 and seem to fit.
    if (dwOffset % 4 != 0 || uint64_t{dwOffset} + sizeof(S_OPL_GROUP) > dwGroupDataSize)
      return Refuse("group offset outside the group data", qwOffsetsAt + 4ull * g);
    const uint32_t dwMembers = image.ReadU32At(qwGroupDataAt + dwOffset + offsetof(S_OPL_GROUP, dwMemberCount));
    if (uint64_t{dwOffset} + sizeof(S_OPL_GROUP) + uint64_t{sizeof(S_OPL_MEMBER)} * dwMembers > dwGroupDataSize)
      return Refuse("group members outside the group data", qwGroupDataAt + dwOffset);
    // A group without members is valid and has no frames to check, so it adds no run.
    if (dwMembers != 0) {
      const uint64_t qwFirst = uint64_t{dwOffset} + sizeof(S_OPL_GROUP);
      aMemberRuns.push_back({qwFirst, qwFirst + uint64_t{sizeof(S_OPL_MEMBER)} * dwMembers, g});
    }
  }
  // Groups may share member records: each record is checked once, so that the check
  // stays linear in the group data however the groups overlap.
  std::sort(aMemberRuns.begin(), aMemberRuns.end(),
            [](const S_MEMBER_RUN& a, const S_MEMBER_RUN& b) { return a.qwFirst < b.qwFirst; });
  // Runs can share records only if their starts leave the same remainder by the record size.
  // Offsets are whole words, so there is one mark per word of the record. With records of, say, 48
  // bytes, starts 16 and 64 share mark 4, while start 20 uses mark 5.
  uint64_t aqwCheckedTo[sizeof(S_OPL_MEMBER) / 4] = {};  // per record start modulo the record size
  for (const S_MEMBER_RUN& run : aMemberRuns) {
    uint64_t& qwCheckedTo = aqwCheckedTo[run.qwFirst % sizeof(S_OPL_MEMBER) / 4];
    // Because the runs are sorted by start, whatever lies between this run's start and the mark
    // was covered by an earlier run. With 48-byte records, a run from 16 to 160 leaves the mark at
    // 160, and a run from 64 to 256 then checks just the records at 160 and 208.
    for (uint64_t qwRecord = std::max(run.qwFirst, qwCheckedTo); qwRecord < run.qwEnd;
         qwRecord += sizeof(S_OPL_MEMBER)) {
      if (const S_FRAME_FIELD* pBad = FindBadFrameField(pImage + qwGroupDataAt + qwRecord, kMemberFrame)) {
        const uint32_t m = static_cast<uint32_t>((qwRecord - run.qwFirst) / sizeof(S_OPL_MEMBER));
        return RefuseMemberFrame(run.dwGroup, m, *pBad, qwGroupDataAt + qwRecord + pBad->nOffset);
      }
    }
    // The larger end is kept, since a run that starts later may end sooner and must not pull the
    // mark back.
    qwCheckedTo = std::max(qwCheckedTo, run.qwEnd);
  }
  // Moves on by the stated size of the group data, whether or not the groups fill it.
  qwAt = qwGroupDataAt + dwGroupDataSize;

  if (!need(sizeof(S_OPL_COUNT_HEADER))) return Refuse("part head past the end", qwAt);
  const uint32_t nParts = image.ReadU32At(qwAt);
  qwAt += sizeof(S_OPL_COUNT_HEADER);
  const uint64_t qwPartsAt = qwAt;
  if (!need(uint64_t{sizeof(S_OPL_PART)} * nParts)) return Refuse("parts past the end", qwAt);
  qwAt += uint64_t{sizeof(S_OPL_PART)} * nParts;

  if (!need(sizeof(S_OPL_DEBRIS_HEADER))) return Refuse("debris head past the end", qwAt);
  const uint32_t nDebrisEntries = image.ReadU32At(qwAt);
  const uint32_t dwDebrisWords = image.ReadU32At(qwAt + 4);
  qwAt += sizeof(S_OPL_DEBRIS_HEADER);
  const uint64_t qwDebrisAt = qwAt;
  if (!need(uint64_t{4} * dwDebrisWords)) return Refuse("debris list past the end", qwAt);
  // The entries must lie inside the list's words, one after the other.
  uint64_t qwWord = 0;
  // An entry takes two words plus its count, so one with 3 models fills words 0 to 4 and the next
  // starts at word 5. FindDebrisEntry later steps through the list with no bounds test and relies
  // on this walk. Words left over after the last entry are accepted.
  for (uint32_t e = 0; e < nDebrisEntries; ++e) {
    if (qwWord + 2 > dwDebrisWords) return Refuse("debris entry outside the list", qwDebrisAt + 4 * qwWord);
    const uint32_t dwCount = image.ReadU32At(qwDebrisAt + 4 * (qwWord + 1));
    if (qwWord + 2 + dwCount > dwDebrisWords) return Refuse("debris entry outside the list", qwDebrisAt + 4 * qwWord);
    qwWord += 2 + uint64_t{dwCount};
  }
  qwAt += uint64_t{4} * dwDebrisWords;

  if (!need(4)) return Refuse("type limit past the end", qwAt);
  // Widened to 64 bits before the 1 is added below: a limit of 0xFFFFFFFF would otherwise wrap to
  // zero records and pass. A limit of 9 means 10 records, 0 to 9.
  const uint32_t nTypeLimit = image.ReadU32At(qwAt);
  qwAt += 4;
  // The limit itself is a valid type number, so the file holds limit + 1 records.
  if (!need(uint64_t{sizeof(S_OPL_TYPE)} * (uint64_t{nTypeLimit} + 1))) return Refuse("types past the end", qwAt);

  // Nothing can fail from here on, so the fields are either all set or all clear. qwAt now stands
  // at the first type record.
  m_pFile = pImage;
  m_pLeadRecords = pImage + qwLeadAt;
  m_nLeadCount = nLead;
  m_pInstances = reinterpret_cast<const S_OPL_INSTANCE*>(pImage + qwInstancesAt);
  m_nInstanceCount = nInstances;
  m_pGroupOffsets = reinterpret_cast<const uint32_t*>(pImage + qwOffsetsAt);
  m_pGroupData = pImage + qwGroupDataAt;
  m_nGroupCount = nGroups;
  m_pParts = reinterpret_cast<const S_OPL_PART*>(pImage + qwPartsAt);
  m_nPartCount = nParts;
  m_nDebrisListCount = nDebrisEntries;
  m_pDebrisList = reinterpret_cast<const uint32_t*>(pImage + qwDebrisAt);
  m_nTypeLimit = nTypeLimit;
  m_pTypes = reinterpret_cast<const S_OPL_TYPE*>(pImage + qwAt);
  return true;
}

const S_OPL_TYPE* COpl::GetType(uint32_t n) const {
  // The pointer test matters here: with nothing bound the limit is 0, and n = 0 would pass the
  // comparison. The tables with a count refuse every index when they are empty.
  return m_pTypes != nullptr && n <= m_nTypeLimit ? m_pTypes + n : nullptr;
}

const S_OPL_PART* COpl::GetPart(uint32_t n) const { return n < m_nPartCount ? m_pParts + n : nullptr; }

const S_OPL_GROUP* COpl::GetGroup(uint32_t g) const {
  if (g >= m_nGroupCount) return nullptr;
  // The offset was checked at binding and is used as it is. Several groups may point at the same
  // data.
  return reinterpret_cast<const S_OPL_GROUP*>(m_pGroupData + m_pGroupOffsets[g]);
}

const S_OPL_MEMBER* COpl::GetGroupMember(uint32_t g, uint32_t m) const {
  const S_OPL_GROUP* pGroup = GetGroup(g);
  if (pGroup == nullptr || m >= pGroup->dwMemberCount) return nullptr;
  // The members follow directly after the group's head, hence pGroup + 1.
  return reinterpret_cast<const S_OPL_MEMBER*>(pGroup + 1) + m;
}

const S_OPL_INSTANCE* COpl::GetInstance(uint32_t i) const {
  return i < m_nInstanceCount ? m_pInstances + i : nullptr;
}

const uint32_t* COpl::FindDebrisEntry(uint32_t dwPart) const {
  // Bound at binding: every entry lies inside the list.
  const uint32_t* pEntry = m_pDebrisList;
  // Steps from entry to entry by each one's own length. The first entry for a part wins, and an
  // empty holder has a count of 0, so its null list is never read.
  for (uint32_t e = 0; e < m_nDebrisListCount; ++e) {
    if (pEntry[0] == dwPart) return pEntry;
    pEntry += 2 + pEntry[1];
  }
  return nullptr;
}

// --- CFervr -------------------------------------------------------------------

CFervr* CFervr::Create() { return CreateStageSingleton(g_pFervr); }
CFervr* CFervr::Get() { return g_pFervr; }

void CFervr::Destroy() {
  // There is no image to free: m_pTail points into the water file, which COplw looks after.
  delete g_pFervr;
  g_pFervr = nullptr;
}

// --- COplw --------------------------------------------------------------------

COplw* COplw::Create() { return CreateStageSingleton(g_pOplw); }
COplw* COplw::Get() { return g_pOplw; }

void COplw::Destroy() {
  if (g_pOplw == nullptr) return;
  g_pOplw->Release();
  delete g_pOplw;
  g_pOplw = nullptr;
}

// Unlike COpl's, this one drops m_pFile as well, so an owned image has to be freed before the
// call.
void COplw::Clear() {
  m_pFile = nullptr;
  m_pWaters = nullptr;
  m_nWaterCount = 0;
  m_nTailOffset = 0;
}

void COplw::Release() {
  if (m_bOwned) FreeImage(m_pFile);
  m_bOwned = false;
  Clear();
  // The tail lies inside the image that has just gone, so CFervr must not keep pointing at it.
  if (CFervr* pFervr = CFervr::Get()) pFervr->Clear();
}

bool COplw::Load(bool bHasWater, int32_t nStage) {
  Release();
  // Tested before the stage number, so a stage without water succeeds whatever its number, and any
  // earlier water is already released.
  if (!bHasWater) return true;
  if (!IsStageNumber(nStage)) return Refuse("stage number out of range", 0);
  uint64_t qwSize = 0;
  const uint8_t* pImage = LoadWholeFile(kOplwFileIdBase + static_cast<uint32_t>(nStage), &qwSize);
  if (pImage == nullptr) return false;
  if (!BindImage(pImage, qwSize)) {
    FreeImage(pImage);
    return false;
  }
  // Set only after binding: BindImage starts with a Release, and a refused image is freed above by
  // hand.
  m_bOwned = true;
  return true;
}

bool COplw::BindImage(const uint8_t* pImage, uint64_t qwSize) {
  Release();
  if (pImage == nullptr) return false;
  if (reinterpret_cast<uintptr_t>(pImage) % 4 != 0) return Refuse("water image not aligned", 0);
  if (qwSize < sizeof(S_OPLW_HEADER)) return Refuse("water file head past the end", 0);
  zeb2::ByteReader image(pImage, qwSize);
  const uint32_t dwTail = image.ReadU32At(0);
  const uint32_t nWaters = image.ReadU32At(offsetof(S_OPLW_HEADER, dwWaterCount));
  if (sizeof(S_OPLW_HEADER) + uint64_t{sizeof(S_OPL_WATER)} * nWaters > qwSize)
    return Refuse("water records past the end", sizeof(S_OPLW_HEADER));
  // Rounds the offset down to a whole word, so 1027 becomes 1024; m_nTailOffset keeps the number
  // as the file has it.
  const uint64_t qwTail = dwTail & ~3u;
  // An offset equal to the file size passes and leaves an empty tail whose pointer stands at the
  // image's end.
  if (qwTail > qwSize) return Refuse("water tail offset past the end", 0);
  m_pFile = pImage;
  m_nTailOffset = dwTail;
  m_nWaterCount = nWaters;
  m_pWaters = reinterpret_cast<const S_OPL_WATER*>(pImage + sizeof(S_OPLW_HEADER));
  // CFervr gets the address alone, with no length. One created after this point stays empty until
  // the next binding.
  if (CFervr* pFervr = CFervr::Get()) pFervr->m_pTail = pImage + qwTail;
  return true;
}

const S_OPL_WATER* COplw::GetWater(uint32_t i) const {
  return m_pWaters != nullptr && i < m_nWaterCount ? m_pWaters + i : nullptr;
}
