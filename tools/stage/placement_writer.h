// Writers of the stage placement file ("stage/obj/S00-Opl2.bin": lead table,
// instances, groups with their members, parts, debris list, object types) and of the
// water placement file ("stage/obj/S00-Opl2w.bin": water records and a tail section).
#pragma once

#include <cstdint>
#include <vector>

#include "stage/world/opl_format.h"

namespace tools {

// Byte offsets of the count words in a built placement file, for fixtures that damage
// them.
struct S_OPL_LAYOUT {
  uint64_t qwLeadCount;      // L
  uint64_t qwInstanceCount;  // I
  uint64_t qwGroupCount;     // G; Sg and Sd follow
  uint64_t qwGroupOffsets;   // the group offset table
  uint64_t qwGroupData;      // the group data
  uint64_t qwPartCount;      // P
  uint64_t qwDebrisCount;    // E; N follows
  uint64_t qwDebrisList;     // the debris list's first word
  uint64_t qwTypeLimit;      // T
  uint64_t qwTypes;          // type 0
};

struct S_OPL_GROUP_DESC {
  S_VECTOR4 vPosition{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 vRotation{};
  std::vector<S_OPL_MEMBER> aMembers;
};

struct S_OPL_DEBRIS_DESC {
  uint32_t dwPart;
  std::vector<uint32_t> adwModels;
};

// A member of part dwPart at a position within its group, unit scale, no rotation.
S_OPL_MEMBER MakeOplMember(uint32_t dwPart, const S_VECTOR4& vPosition = {0.0f, 0.0f, 0.0f, 1.0f});
// A placed group at a position with a tag (-1 none).
S_OPL_INSTANCE MakeOplInstance(uint32_t dwGroup, const S_VECTOR4& vPosition, int32_t nTag = -1);
// A part of a type with no models and no collision.
S_OPL_PART MakeOplPart(uint32_t dwType);
// A part of a type with the models of its three slots and its collision (-1 none).
S_OPL_PART MakeOplPart(uint32_t dwType, int32_t nModel0, int32_t nModel1, int32_t nModel2, int32_t nCollision);

struct COplWriter {
  uint32_t dwLeadCount = 0;  // lead records are written with their index in each byte
  std::vector<S_OPL_INSTANCE> aInstances;
  std::vector<S_OPL_GROUP_DESC> aGroups;
  std::vector<S_OPL_PART> aParts;
  std::vector<S_OPL_DEBRIS_DESC> aDebris;
  // Types 0 to size - 1; the type limit written is size - 1 (one zero type when empty).
  std::vector<S_OPL_TYPE> aTypes;

  std::vector<uint8_t> Build(S_OPL_LAYOUT* pLayout = nullptr) const;
};

struct COplwWriter {
  std::vector<S_OPL_WATER> aWaters;
  std::vector<uint8_t> abyTail;
  // Bytes of padding between the water records and the tail.
  uint32_t dwGap = 0;
  // Added to the tail offset the head gives (its low two bits are not part of it).
  uint32_t dwTailOffsetLowBits = 0;

  std::vector<uint8_t> Build() const;
};

}  // namespace tools
