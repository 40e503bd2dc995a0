// Model entries: matrices, settling, alpha, tint, the hit-node cache and the node map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/model_obj.h"
#include "actor/scene/model_entry.h"

namespace {

S_MATRIX44 Identity() { return S_MATRIX44{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// Row-vector rotation matrices, written out.
S_MATRIX44 RotX(float a) {
  const float c = Cosf(a), s = Sinf(a);
  return S_MATRIX44{{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
}
// The minus sign sits in the first row here. At a quarter turn RotY takes x to -z, while RotX
// takes y to z and RotZ takes x to y.
S_MATRIX44 RotY(float a) {
  const float c = Cosf(a), s = Sinf(a);
  return S_MATRIX44{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
}
S_MATRIX44 RotZ(float a) {
  const float c = Cosf(a), s = Sinf(a);
  return S_MATRIX44{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}
// R · M: the rotation applied to a row vector before M.
S_MATRIX44 Mul(const S_MATRIX44& r, const S_MATRIX44& m) {
  // Starts at zero because the loops add into it. Elements are stored row by row, so row i, column
  // j is m[i * 4 + j].
  S_MATRIX44 out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) out.m[i * 4 + j] += r.m[i * 4 + k] * m.m[k * 4 + j];
  return out;
}
void ExpectNear(const S_MATRIX44& a, const S_MATRIX44& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

TEST(ModelEntryMatrix, PreRotationsMultiplyFromTheLeft) {
  // A mix of all three axes, so that multiplying from the left and from the right give different
  // results. With an identity base both orders would agree and the test could not tell them apart.
  const S_MATRIX44 base = Mul(RotZ(0.3f), Mul(RotX(-0.8f), RotY(1.1f)));
  struct S_CASE {
    S_MATRIX44* (*pfn)(S_MATRIX44*, float);
    S_MATRIX44 (*pfnRot)(float);
    const char* pszName;
  } aCases[] = {{&Matrix44PreRotateX, &RotX, "X"}, {&Matrix44PreRotateY, &RotY, "Y"}, {&Matrix44PreRotateZ, &RotZ, "Z"}};
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Each case takes a new copy, since the function changes the matrix in place.
    S_MATRIX44 m = base;
    c.pfn(&m, 0.7f);
    ExpectNear(m, Mul(c.pfnRot(0.7f), base));
  }
}

TEST(ModelEntryMatrix, BuildsYawThenRollThenPitchWithThePositionAsTranslation) {
  const float vPos[4] = {10.0f, 20.0f, 30.0f, 1.0f};
  const float vRot[4] = {0.5f, -0.25f, 0.75f, 0.0f};  // yaw, pitch, roll
  S_MATRIX44 m;
  BuildEntryMatrix(&m, vPos, vRot);
  // Y first onto identity, then Z, then X, each from the left.
  S_MATRIX44 expected = Mul(RotX(-0.25f), Mul(RotZ(0.75f), RotY(0.5f)));
  // Row vectors put the translation in the last row, elements 12 to 14; element 15 is already 1
  // from the rotations.
  expected.m[12] = 10.0f;
  expected.m[13] = 20.0f;
  expected.m[14] = 30.0f;
  ExpectNear(m, expected);
}

TEST(ModelEntryPlacement, SettlesWithin100OfTheGroundOr150BelowWater) {
  struct S_CASE {
    float fY, fGround;
    bool bWater;
    float fWater, fExpected;
    bool bSnapped;
  } aCases[] = {
      {100.0f, 0.0f, false, 0.0f, 0.0f, true},       // exactly 100 above snaps
      {100.1f, 0.0f, false, 0.0f, 100.1f, false},   // a body 100.1 off the ground stays
      {-100.1f, 0.0f, false, 0.0f, -100.1f, false},
      {10.0f, 0.0f, true, 120.0f, -30.0f, true},     // water above the ground: 150 below it
      {10.0f, 50.0f, true, 20.0f, 50.0f, true},      // water below the ground is ignored
  };
  for (const S_CASE& c : aCases) {
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails.
    bool bSnapped = !c.bSnapped;
    // In the water row the level is 120 - 150 = -30; the height 10 is 40 away from it and snaps.
    // In the last row the water at 20 is under the ground at 50, so the ground counts, and 10 is
    // again 40 away.
    EXPECT_FLOAT_EQ(SettleEntryHeight(c.fY, c.fGround, c.bWater, c.fWater, &bSnapped), c.fExpected) << c.fY;
    EXPECT_EQ(bSnapped, c.bSnapped) << c.fY;
  }
}

// The fade counts in sixteenths and is capped at 1: 8 gives 0.5, and 20 gives 1. The entry's own
// alpha multiplies it, and a highlight multiplies by 0.3, so 0.5 becomes 0.15. The function
// returns true when the result is below 1.
TEST(ModelEntryDrawing, AlphaFollowsTheFadeHighlightAndFaintFlags) {
  CModelObj e;
  struct S_CASE {
    float fFade, fEntryAlpha;
    uint16_t wFlags;
    float fExpected;
    bool bTranslucent;
  } aCases[] = {
      {8.0f, 1.0f, 0, 0.5f, true},
      {8.0f, 1.0f, kEntryHighlighted, 0.15f, true},
      {20.0f, 1.0f, 0, 1.0f, false},
      {20.0f, 0.25f, 0, 0.25f, true},
      {16.0f, 1.0f, kEntryFaint, 0.01f, true},
  };
  for (const S_CASE& c : aCases) {
    // The entry is shared by all rows, so each row sets all three inputs again. Index 1 is used
    // throughout: the fade read and the colour written belong to the same view.
    e.m_afFade[1] = c.fFade;
    e.m_fAlpha = c.fEntryAlpha;
    e.m_wFlags = c.wFlags;
    EXPECT_EQ(ComputeEntryAlpha(&e, 1), c.bTranslucent) << c.fFade;
    EXPECT_NEAR(e.m_avColour[1][3], c.fExpected, 1e-6f) << c.fFade;
  }
}

TEST(ModelEntryDrawing, TintsByOwnerState) {
  struct CHuman : CActHuman {};
  CHuman owner;
  CModelObj e;
  e.m_pOwner = &owner;
  // The clock drives a wave that peaks at 32, so 16 and 48 give the same tint. The second row has
  // low life, state 5 and a running timer together, and still expects white: defeat wins over
  // both.
  struct S_CASE {
    float fLife;
    uint32_t dwState;
    int nTimer;  // -1: none running
    uint16_t wFlags;
    float fClock;
    float afExpected[3];
  } aCases[] = {
      {100.0f, 0, -1, 0, 0.0f, {1.0f, 1.0f, 1.0f}},
      {0.5f, 5, 0, 0, 16.0f, {1.0f, 1.0f, 1.0f}},       // defeated: white
      {100.0f, 5, -1, 0, 0.0f, {1.4f, 1.4f, 0.5f}},
      {100.0f, 0, 0, 0, 16.0f, {1.25f, 0.875f, 0.875f}},  // attack-up half way up the wave
      {100.0f, 0, 0, 0, 48.0f, {1.25f, 0.875f, 0.875f}},  // half way down
      {100.0f, 0, 5, 0, 32.0f, {1.7f, 1.7f, 1.7f}},       // the sixth flash at its peak
      {100.0f, 0, -1, kEntryHighlighted, 0.0f, {2.0f, 2.0f, 2.0f}},
  };
  for (const S_CASE& c : aCases) {
    owner.m_Life.m_fLife = c.fLife;
    owner.m_dwStateClass = c.dwState;
    // The owner is reused, so all timers are stopped first; otherwise the one started for an
    // earlier row would still tint the later ones.
    for (S_ACT_EFFECT_TIMER& t : owner.m_aEffectTimer) t.fTime = 0.0f;
    if (c.nTimer >= 0) owner.m_aEffectTimer[c.nTimer].fTime = 10.0f;
    e.m_wFlags = c.wFlags;
    ComputeEntryTint(&e, 0, c.fClock);
    // Only red, green and blue are compared; the fourth component is the alpha, which
    // ComputeEntryAlpha writes.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.m_avColour[0][i], c.afExpected[i], 1e-5f) << c.fClock << " " << i;
  }
}

TEST(ModelEntryOverrides, ListFillsTo100AndPointsAtItsOwnValues) {
  S_POSE_OVERRIDES list;
  list.Clear();
  for (int i = 0; i < 94; ++i) ASSERT_TRUE(list.Add(static_cast<int16_t>(i), kOverrideTurn, S_VECTOR4{0, 0, 0, 1}));
  // 94 entries are in, so six more reach exactly 100 and a seventh would be one too many.
  EXPECT_TRUE(list.HasRoom(6));
  EXPECT_FALSE(list.HasRoom(7));
  // Node 5 is already in the list, and is added six times more: repeated nodes are not merged,
  // each takes an entry.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(list.Add(5, kOverrideReplace, S_VECTOR4{1, 2, 3, 4}));
  EXPECT_FALSE(list.Add(5, kOverrideTurn, S_VECTOR4{}));
  EXPECT_EQ(list.dwCount, 100u);
  // An entry points at the value stored under the same index in its own list, so a plain
  // member-wise copy of a list would still point into the source.
  EXPECT_EQ(list.aEntries[99].pVector, &list.avRotation[99]);
  EXPECT_EQ(list.aEntries[99].byMode, zeb2::kPoseSetRotation);
}

TEST(ModelEntryRecords, WeaponNodeRecordStartsFreeWithIdentities) {
  S_WEAPON_NODE_RECORD r;
  // Fills the record with a non-zero pattern, so that the zero, the kind and the identities
  // checked below must have been written by the call.
  std::memset(&r, 0x5a, sizeof(r));
  InitWeaponNodeRecord(&r);
  EXPECT_EQ(r.bInUse, 0);
  EXPECT_EQ(r.bKind, 2);
  EXPECT_EQ(r.bFirstFrame, 1);
  for (const S_MATRIX44& m : r.amNodes) ExpectNear(m, Identity());
}

}  // namespace
