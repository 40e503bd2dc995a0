/*
 * Builds the two placement files as byte vectors by copying records in their memory layout. The
 * main file is a run of sections, and the start of each is noted in the layout just before it is
 * appended. Groups and debris are first collected in side buffers, because the headers in front of
 * them state their sizes. The water file needs no such buffer, since its tail offset follows from
 * the record count. The Make functions give zeroed records with usable defaults for the callers'
 * lists.
 */
#include "tools/stage/placement_writer.h"

#include <cstring>

#include "tools/byte_writer.h"

namespace tools {
namespace {

// Copies the object's bytes as they lie in memory, so T must be trivially copyable and laid out
// exactly as in the file.
template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const size_t nAt = out.size();
  out.resize(nAt + sizeof(T));
  std::memcpy(out.data() + nAt, &value, sizeof(T));
}

void AppendCount(std::vector<uint8_t>& out, uint32_t dwCount) {
  // Value initialisation zeroes whatever the header holds besides the count.
  S_OPL_COUNT_HEADER head{};
  head.dwCount = dwCount;
  Append(out, head);
}

}  // namespace

S_OPL_MEMBER MakeOplMember(uint32_t dwPart, const S_VECTOR4& vPosition) {
  S_OPL_MEMBER member{};
  member.dwPart = dwPart;
  // Set explicitly because the zero fill would otherwise leave a member of no size.
  member.vScale = {1.0f, 1.0f, 1.0f, 1.0f};
  member.vPosition = vPosition;
  return member;
}

S_OPL_INSTANCE MakeOplInstance(uint32_t dwGroup, const S_VECTOR4& vPosition, int32_t nTag) {
  S_OPL_INSTANCE instance{};
  instance.vPosition = vPosition;
  instance.nTag = nTag;
  instance.dwGroup = dwGroup;
  return instance;
}

S_OPL_PART MakeOplPart(uint32_t dwType) {
  S_OPL_PART part{};
  // Zero would name model 0, so the empty slots need -1; the same holds for the collision.
  part.anModel[0] = part.anModel[1] = part.anModel[2] = -1;
  part.nCollision = -1;
  part.dwType = dwType;
  // The points get w = 1, as positions do elsewhere here, instead of the zero fill.
  for (S_VECTOR4& v : part.avPoint) v = {0.0f, 0.0f, 0.0f, 1.0f};
  return part;
}

S_OPL_PART MakeOplPart(uint32_t dwType, int32_t nModel0, int32_t nModel1, int32_t nModel2, int32_t nCollision) {
  S_OPL_PART part = MakeOplPart(dwType);
  part.anModel[0] = nModel0;
  part.anModel[1] = nModel1;
  part.anModel[2] = nModel2;
  part.nCollision = nCollision;
  return part;
}

// The section order is the file format, and most sections can only be found by walking over the
// ones before them, so neither the order nor a count may change on its own.
std::vector<uint8_t> COplWriter::Build(S_OPL_LAYOUT* pLayout) const {
  S_OPL_LAYOUT layout{};
  std::vector<uint8_t> out(kOplFileHeadSize, 0);

  layout.qwLeadCount = out.size();
  AppendCount(out, dwLeadCount);
  // The byte value wraps after 255, so lead record 256 is filled with 0 again.
  for (uint32_t i = 0; i < dwLeadCount; ++i) out.insert(out.end(), kOplLeadRecordSize, static_cast<uint8_t>(i));

  layout.qwInstanceCount = out.size();
  AppendCount(out, static_cast<uint32_t>(aInstances.size()));
  for (const S_OPL_INSTANCE& instance : aInstances) Append(out, instance);

  std::vector<uint8_t> offsets;
  std::vector<uint8_t> data;
  for (const S_OPL_GROUP_DESC& group : aGroups) {
    // Taken before the group is appended, so it is the group's start, counted from the beginning
    // of the group data and not of the file. The first group's offset is 0.
    ByteWriter(&offsets).WriteU32(static_cast<uint32_t>(data.size()));
    S_OPL_GROUP head{};
    head.vPosition = group.vPosition;
    head.vRotation = group.vRotation;
    head.dwMemberCount = static_cast<uint32_t>(group.aMembers.size());
    Append(data, head);
    for (const S_OPL_MEMBER& member : group.aMembers) Append(data, member);
  }
  layout.qwGroupCount = out.size();
  S_OPL_GROUP_SECTION_HEADER groupHead{};
  groupHead.dwGroupCount = static_cast<uint32_t>(aGroups.size());
  // Sizes are in bytes here: three groups give an offset table of 12.
  groupHead.dwOffsetTableSize = static_cast<uint32_t>(offsets.size());
  groupHead.dwGroupDataSize = static_cast<uint32_t>(data.size());
  Append(out, groupHead);
  layout.qwGroupOffsets = out.size();
  out.insert(out.end(), offsets.begin(), offsets.end());
  layout.qwGroupData = out.size();
  out.insert(out.end(), data.begin(), data.end());

  layout.qwPartCount = out.size();
  AppendCount(out, static_cast<uint32_t>(aParts.size()));
  for (const S_OPL_PART& part : aParts) Append(out, part);

  std::vector<uint8_t> list;
  ByteWriter listWriter(&list);
  for (const S_OPL_DEBRIS_DESC& entry : aDebris) {
    // Entries vary in length: one with 2 models takes 4 words, the part, the count and the two
    // models. The next entry is found only through that count.
    listWriter.WriteU32(entry.dwPart);
    listWriter.WriteU32(static_cast<uint32_t>(entry.adwModels.size()));
    for (uint32_t dwModel : entry.adwModels) listWriter.WriteU32(dwModel);
  }
  layout.qwDebrisCount = out.size();
  // The second word is the list's length in 32-bit words, not bytes, and includes the part and
  // count words.
  S_OPL_DEBRIS_HEADER debrisHead{static_cast<uint32_t>(aDebris.size()), static_cast<uint32_t>(list.size() / 4)};
  Append(out, debrisHead);
  layout.qwDebrisList = out.size();
  out.insert(out.end(), list.begin(), list.end());

  layout.qwTypeLimit = out.size();
  // This is the highest type number, not a count: 5 types write 4. An empty list writes 0, which
  // still promises type 0, so one zeroed type is appended below.
  ByteWriter(&out).WriteU32(aTypes.empty() ? 0u : static_cast<uint32_t>(aTypes.size() - 1));
  layout.qwTypes = out.size();
  if (aTypes.empty()) {
    Append(out, S_OPL_TYPE{});
  } else {
    for (const S_OPL_TYPE& type : aTypes) Append(out, type);
  }
  if (pLayout != nullptr) *pLayout = layout;
  return out;
}

std::vector<uint8_t> COplwWriter::Build() const {
  std::vector<uint8_t> out;
  S_OPLW_HEADER head{};
  // The tail starts after the head, the water records and the gap, which must match the order of
  // the appends below.
  const uint64_t qwTail = sizeof(S_OPLW_HEADER) + sizeof(S_OPL_WATER) * aWaters.size() + dwGap;
  // Only the stated offset changes; the tail itself stays at qwTail.
  head.dwTailOffset = static_cast<uint32_t>(qwTail) + dwTailOffsetLowBits;
  head.dwWaterCount = static_cast<uint32_t>(aWaters.size());
  Append(out, head);
  for (const S_OPL_WATER& water : aWaters) Append(out, water);
  out.insert(out.end(), dwGap, 0);
  out.insert(out.end(), abyTail.begin(), abyTail.end());
  return out;
}

}  // namespace tools
