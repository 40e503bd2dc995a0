// Particle attributes: the colour scales, the spawn modes against hand-built frames,
// sizes, parents, partners and the order of the write-backs.
#include "engine/effect/unit/effect_attribute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/unit/effect_unit.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/effect_heap_fixture.h"

namespace zeb2 {
namespace {

// Runs the attribute ops of an effect unit on a unit and a particle built by hand, and compares
// the bytes they leave with values worked out beforehand. The fixture lays a template and an op
// list inside one heap block. A test places the attributes it needs, writes a list, then calls
// Init and WriteBack, which both walk that list. Spawn inputs come from the context: the matrix M,
// the point P, an optional parent frame and a link with fixed values. An attribute must be placed
// before Get, Set or SetTemplate touches it, because they add its stored offset as it is.
constexpr size_t kAttrTemplateAt = 320;
constexpr size_t kAttrListAt = 640;
constexpr uint32_t kAttrParticleSize = 512;

// A quarter turn about z ((x, y, z) to (-y, x, z)) with a translation.
S_MATRIX44 TurnZ(float tx, float ty, float tz) {
  // Vectors are rows multiplied on the left, so the translation sits in elements 12 to 14. With
  // (10, 0, 0), the parent's matrix in these tests, P = (4, 5, 6) goes to (-5 + 10, 4, 6) = (5, 4,
  // 6).
  return S_MATRIX44{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1}};
}
// A quarter turn about x ((x, y, z) to (x, -z, y)).
S_MATRIX44 TurnX() { return S_MATRIX44{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}}; }

void ExpectVector(const S_VECTOR4& v, const S_VECTOR4& expected, const char* pWhat) {
  EXPECT_NEAR(v.x, expected.x, 1e-5f) << pWhat;
  EXPECT_NEAR(v.y, expected.y, 1e-5f) << pWhat;
  EXPECT_NEAR(v.z, expected.z, 1e-5f) << pWhat;
  EXPECT_NEAR(v.w, expected.w, 1e-5f) << pWhat;
}
void ExpectMatrix(const S_MATRIX44& m, const S_MATRIX44& expected, const char* pWhat) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected.m[i], 1e-5f) << pWhat << ", element " << i;
}

// The spawn link of the tests: fixed values.
struct SLink {
  S_VECTOR4 velocity{1, 0, 0, 0};
  S_MATRIX44 orientation = TurnX();
  // The position in the array is the expression's number. Entry 1 is the 2 expected as mass, entry
  // 4 the 9 fetched by op {5, 4}, and entry 5 the 3 expected as size scale.
  float expressions[kSpawnExprCount] = {0.25f, 2.0f, 0.5f, 0.75f, 9.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
SLink* LinkOf(uint8_t* p) { return reinterpret_cast<SLink*>(p); }
// The callbacks get the context's link pointer as raw bytes, so it must address an SLink. Both
// velocity callbacks return the same vector, so these tests do not tell one from the other.
const S_EFFECT_SPAWN_SOURCE kSource{
    [](uint8_t* p) { return LinkOf(p)->velocity; },
    [](uint8_t* p) { return LinkOf(p)->velocity; },
    [](uint8_t* p) { return LinkOf(p)->orientation; },
    [](uint8_t* p, uint32_t dwWhich) { return LinkOf(p)->expressions[dwWhich]; },
    [](uint8_t*) { return 0u; },
    [](uint8_t*) { return 0u; },
};

class EffectAttributeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Heap.IsReady());
    m_pUnit = static_cast<uint8_t*>(m_Heap.Get()->Alloc(kAttrListAt + 64 + kAttrParticleSize));
    m_pParent = static_cast<uint8_t*>(m_Heap.Get()->Alloc(96));
    std::memset(m_pUnit, 0, kAttrListAt + 64 + kAttrParticleSize);
    std::memset(m_pParent, 0, 96);
    // These fields hold distances from their own position, so the field's offset is taken off here
    // and comes back when the address is resolved.
    EffectStoreU32(m_pUnit, kEffectUnitTemplateAt, kAttrTemplateAt - kEffectUnitTemplateAt);
    EffectStoreU32(m_pUnit, kEffectUnitOpListAt, kAttrListAt - kEffectUnitOpListAt);
    // A gap start this high lies beyond the offsets used here, so template reads are not shifted
    // unless a test lowers it.
    EffectStoreU32(m_pUnit, kEffectUnitGapStartAt, 0x7FFFFFFF);
    // Offset -1 marks an attribute as absent. Starting with none present means a test sees just
    // the effects on those it places.
    for (uint32_t i = 0; i < kEffectAttributeCount; ++i) Place(i, -1);
    m_Particle.assign(kAttrParticleSize, 0);
    const S_MATRIX44 wp = TurnZ(10, 0, 0);
    // The parent's matrix starts at byte 16 of its frame. The reference count at byte 8 stays zero
    // until a test sets it.
    std::memcpy(m_pParent + 16, &wp, sizeof wp);
    m_Context = {reinterpret_cast<uint8_t*>(&m_Link), &kSource, &m_M, &m_P, nullptr};
  }
  void TearDown() override {
    m_Heap.Get()->Free(m_pUnit);
    m_Heap.Get()->Free(m_pParent);
  }

  void Place(uint32_t dwId, int32_t nAt) { EffectStoreU32(m_pUnit, kEffectUnitAttributesAt + 4 * dwId, static_cast<uint32_t>(nAt)); }
  // The count word comes first and the ops follow at + 4. Another call replaces the list, so a
  // later Init or WriteBack runs the new one.
  void List(std::initializer_list<S_ATTRIBUTE_OP> ops) {
    EffectStoreU32(m_pUnit, kAttrListAt, static_cast<uint32_t>(ops.size()));
    std::memcpy(m_pUnit + kAttrListAt + 4, ops.begin(), ops.size() * sizeof(S_ATTRIBUTE_OP));
  }
  void Init() { RunAttributeInitOps(EffectUnitOpList(m_pUnit), m_pUnit, m_Particle.data(), m_Context); }
  void WriteBack() { RunAttributeWriteBackOps(EffectUnitOpList(m_pUnit), m_pUnit, m_Particle.data()); }
  // Goes through memcpy because the particle is a plain byte buffer, where an offset need not suit
  // the alignment of T.
  template <typename T>
  T Get(uint32_t dwId) {
    T v;
    std::memcpy(&v, m_Particle.data() + EffectUnitAttribute(m_pUnit, dwId), sizeof v);
    return v;
  }
  template <typename T>
  void Set(uint32_t dwId, const T& v) {
    std::memcpy(m_Particle.data() + EffectUnitAttribute(m_pUnit, dwId), &v, sizeof v);
  }
  // Writes at the unshifted offset, which is where the ops read only while the attribute lies
  // before the gap.
  template <typename T>
  void SetTemplate(uint32_t dwId, const T& v) {
    std::memcpy(m_pUnit + kAttrTemplateAt + EffectUnitAttribute(m_pUnit, dwId), &v, sizeof v);
  }
  // Sets the parent in two places: the context, which Init is given, and the particle's own
  // attribute, which is the one WriteBack can see. kAttrParent must be placed first.
  void Adopt() {
    m_Context.pParent = m_pParent;
    const plat::Ptr32<uint8_t> ref(m_pParent);
    std::memcpy(m_Particle.data() + EffectUnitAttribute(m_pUnit, kAttrParent), &ref, sizeof ref);
  }

  test::CReservationHeap m_Heap{1 << 16};
  uint8_t* m_pUnit = nullptr;
  uint8_t* m_pParent = nullptr;
  std::vector<uint8_t> m_Particle;
  SLink m_Link;
  S_MATRIX44 m_M = TurnZ(1, 2, 3);
  S_VECTOR4 m_P{4, 5, 6, 1};
  S_EFFECT_SPAWN_CONTEXT m_Context{};
};

TEST(EffectAttributeColour, BytesAndFloatsConvertOnTheirScales) {
  EXPECT_EQ(EffectColourByteToFloat(255), 1.0f);
  EXPECT_EQ(EffectColourByteToFloat(0), 0.0f);
  // 128 / 255 x 4096 is about 2056.03, yet 2057 is expected: the result is the next step of 1/4096
  // above, not the nearest.
  EXPECT_EQ(EffectColourByteToFloat(128), 2057.0f / 4096.0f);
  const struct {
    float f;
    // 0.5 x 255 is 127.5 and must give 128, so cutting off the fraction on that scale would fail.
    // Values outside 0 to 1 clamp to 0 or 255.
    uint8_t by;
  } cases[] = {{1.0f, 255}, {0.5f, 128}, {-0.3f, 0}, {1.2f, 255}, {0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(EffectColourFloatToByte(c.f), c.by) << c.f;
}

TEST(EffectAttributeColour, ThePartnerTablePairsTheAttributes) {
  // The pairing runs one way: 8 leads to 7, but 7 leads on to 18. -1 means the attribute has no
  // partner.
  for (const auto& pair : {std::pair{7, 18}, {8, 7}, {13, 12}, {27, 40}, {38, 50}, {51, 37}, {12, -1}, {26, -1}, {52, -1}})
    EXPECT_EQ(EffectAttributePartnerTable[pair.first], pair.second) << pair.first;
}

TEST_F(EffectAttributeTest, ColourChannelsGoToFloatsAndBack) {
  Place(kAttrColour, 32);
  Place(kAttrRed, 64);
  Place(kAttrRed + 3, 68);
  List({{10, 0}, {10, 3}});
  // The packed colour is in the order blue, green, red, alpha, so channel 0 (red) reads byte 2 and
  // channel 3 reads byte 3.
  const uint8_t bgra[4] = {1, 2, 128, 255};
  std::memcpy(m_Particle.data() + 32, bgra, 4);
  Init();
  EXPECT_EQ(Get<float>(kAttrRed), 2057.0f / 4096.0f);
  EXPECT_EQ(Get<float>(kAttrRed + 3), 1.0f);
  Set(kAttrRed, 0.2f);
  WriteBack();
  EXPECT_EQ(m_Particle[32 + 2], 51) << "red from 0.2";
  EXPECT_EQ(m_Particle[32 + 3], 255);
}

TEST_F(EffectAttributeTest, WriteBacksRunLastEntryFirst) {
  // Attribute 40 (id 27's partner) shares its bytes with the first float of attribute 7
  // (id 8's partner): whichever write-back runs last leaves its value there.
  Place(27, 0);
  Place(40, 100);
  Place(7, 100);
  Place(8, 200);
  // In list order the matrix would be written last and leave its first element, 0, at offset 100.
  // Last entry first, the mass 42 lands over it and survives.
  List({{15, 27}, {12, 8}});
  const float fMass = 42.0f;
  Set(27, fMass);
  Set(8, TurnZ(1, 2, 3));
  WriteBack();
  EXPECT_EQ(Get<float>(40), fMass) << "id 27's write-back runs after id 8's";
}

TEST_F(EffectAttributeTest, PointSpawnModesAgainstHandBuiltFrames) {
  Place(kAttrWorldPosition, 0);
  Place(kAttrPosition, 16);
  Place(kAttrSpawnFrame, 32);
  Place(kAttrParent, 96);
  struct Case {
    int16_t nMode;
    S_MATRIX44 frame;
    S_VECTOR4 position;
  };
  // In each case the position taken through the frame gives P again. Mode 5 puts P into the frame
  // and leaves the position at the origin. Mode 6 keeps M, so P - (1, 2, 3) = (3, 3, 3) turned
  // back is (3, -3, 3). Mode 7 keeps only M's turn, so (4, 5, 6) turned back is (5, -4, 6).
  const Case cases[] = {
      {5, TurnZ(4, 5, 6), {0, 0, 0, 1}},
      {6, TurnZ(1, 2, 3), {3, -3, 3, 1}},
      {7, TurnZ(0, 0, 0), {5, -4, 6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nMode);
    m_Particle.assign(kAttrParticleSize, 0);
    m_Context.pParent = nullptr;
    List({{1, c.nMode}});
    Init();
    ExpectVector(Get<S_VECTOR4>(kAttrWorldPosition), m_P, "attribute 6 is P without a parent");
    ExpectMatrix(Get<S_MATRIX44>(kAttrSpawnFrame), c.frame, "attribute 12");
    ExpectVector(Get<S_VECTOR4>(kAttrPosition), c.position, "attribute 9");
    // Overwrites what Init left, so that finding P afterwards proves the write-back rebuilt it
    // from the position and the frame.
    Set(kAttrWorldPosition, S_VECTOR4{});
    WriteBack();
    ExpectVector(Get<S_VECTOR4>(kAttrWorldPosition), m_P, "the write-back puts the particle back at P");
    // With a parent, the write-back moves it into the parent's frame.
    Adopt();
    WriteBack();
    ExpectVector(Get<S_VECTOR4>(kAttrWorldPosition), {5, 4, 6, 1}, "P in the parent's frame");
  }
}

TEST_F(EffectAttributeTest, ModeZeroWithoutAParentCopiesPAndModesTwoToFourCarryTheParentInTheFrame) {
  Place(kAttrWorldPosition, 0);
  Place(kAttrPosition, 16);
  Place(kAttrSpawnFrame, 32);
  Place(kAttrParent, 96);
  List({{1, 0}});
  Init();
  ExpectVector(Get<S_VECTOR4>(kAttrWorldPosition), m_P, "mode 0");
  Adopt();
  // Two quarter turns make a half turn, hence the -1, -1 diagonal below. The parent is already
  // inside the frame here, whereas modes 5 to 7 leave it to the write-back.
  List({{1, 2}});
  Init();
  ExpectVector(Get<S_VECTOR4>(kAttrWorldPosition), {5, 4, 6, 1}, "P in the parent's frame");
  ExpectMatrix(Get<S_MATRIX44>(kAttrSpawnFrame), S_MATRIX44{{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 5, 4, 6, 1}},
               "M with translation P, then the parent's frame");
}

TEST_F(EffectAttributeTest, MatrixSpawnModesAgainstHandBuiltFrames) {
  Place(kAttrWorldMatrix, 0);
  Place(kAttrLocalMatrix, 64);
  Place(kAttrSpawnFrame, 128);
  Place(kAttrPosition, 192);
  Place(kAttrParent, 208);
  // R then M: rows of the x turn through the z turn.
  const S_MATRIX44 rm{{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 4, 5, 6, 1}};
  struct Case {
    int16_t nMode;
    S_MATRIX44 frame;
    bool bPosition;
  };
  // The frames match those of modes 5 to 7. Modes 14 and 15 both expect (3, -3, 3) as position,
  // although the frame of mode 15 carries no translation.
  const Case cases[] = {{13, TurnZ(4, 5, 6), false}, {14, TurnZ(1, 2, 3), true}, {15, TurnZ(0, 0, 0), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nMode);
    m_Particle.assign(kAttrParticleSize, 0);
    m_Context.pParent = nullptr;
    List({{1, c.nMode}});
    Init();
    ExpectMatrix(Get<S_MATRIX44>(kAttrWorldMatrix), rm, "attribute 5: R then M, at P");
    ExpectMatrix(Get<S_MATRIX44>(kAttrLocalMatrix), TurnX(), "attribute 7: R");
    ExpectMatrix(Get<S_MATRIX44>(kAttrSpawnFrame), c.frame, "attribute 12");
    if (c.bPosition) ExpectVector(Get<S_VECTOR4>(kAttrPosition), {3, -3, 3, 1}, "P through the inverse of M");
    WriteBack();
    // The write-back: attribute 7 through the frame.
    S_MATRIX44 expected;
    const S_MATRIX44 r = TurnX();
    // The third argument is applied first: R, then the frame. R has no translation, so the result
    // takes the frame's: (4, 5, 6) for mode 13, but (1, 2, 3) and zero for modes 14 and 15, which
    // therefore do not return to P.
    Matrix44Multiply(&expected, &c.frame, &r);
    ExpectMatrix(Get<S_MATRIX44>(kAttrWorldMatrix), expected, "attribute 7 then attribute 12");
  }
}

TEST_F(EffectAttributeTest, SizesScaleTheTemplateAndMassFallsBackToTheLinksExpression) {
  Place(kAttrSize0, 0);
  Place(kAttrSize0 + 1, 4);
  Place(kAttrMassVector, 16);
  SetTemplate(kAttrSize0, 2.0f);
  SetTemplate(kAttrSize0 + 1, 5.0f);
  SetTemplate(kAttrMassVector, S_VECTOR4{1, 1, 1, 7});
  List({{8, 2}});
  Init();
  EXPECT_EQ(Get<float>(kAttrSize0), 6.0f) << "s = 3";
  EXPECT_EQ(Get<float>(kAttrSize0 + 1), 15.0f);
  // 3 x 3 x 2 = 18 for x, y and z. The template's w of 7 is copied without scaling.
  ExpectVector(Get<S_VECTOR4>(kAttrMassVector), {18, 18, 18, 7}, "s^2 x the link's mass 2, w from the template");

  // Once the particle has a mass attribute, its value replaces the link's: 9 x 0.5 = 4.5. The op
  // reads it during Init, so it must be set before.
  Place(kAttrMass, 32);
  Set(kAttrMass, 0.5f);
  Init();
  ExpectVector(Get<S_VECTOR4>(kAttrMassVector), {4.5f, 4.5f, 4.5f, 7}, "the particle's own mass");
}

TEST_F(EffectAttributeTest, ATemplateAttributePastTheGapIsReadFromBeforeIt) {
  Place(kAttrSize0, 40);
  EffectStoreU32(m_pUnit, kEffectUnitGapStartAt, 36);
  // The attribute's offset 40 is past the gap start 36, so the template is read at 40 - 8 = 32,
  // while the particle still receives the value at 40. The 4 there times the scale 3 gives 12.
  EffectStoreU32(m_pUnit, kEffectUnitGapSizeAt, 8);
  const float fAt32 = 4.0f;
  std::memcpy(m_pUnit + kAttrTemplateAt + 32, &fAt32, 4);
  List({{6, 1}});
  Init();
  EXPECT_EQ(Get<float>(kAttrSize0), 12.0f);
}

TEST_F(EffectAttributeTest, VelocityParentAndExpressionsFillTheirAttributes) {
  Place(kAttrVelocity, 0);
  Place(kAttrParent, 16);
  Place(kAttrMass, 20);
  Place(37, 24);
  struct Case {
    int16_t nMode;
    bool bParent;
    S_VECTOR4 velocity;
  };
  // Mode 0 turns (1, 0, 0) by M to (0, 1, 0), and a parent turns that on to (-1, 0, 0). Mode 1
  // stops after M even with a parent, and mode 2 keeps the link's vector. The translations of M
  // and the parent do not enter.
  const Case cases[] = {
      {0, false, {0, 1, 0, 0}}, {0, true, {-1, 0, 0, 0}}, {1, true, {0, 1, 0, 0}}, {2, true, {1, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.nMode << (c.bParent ? " with a parent" : ""));
    m_Context.pParent = c.bParent ? m_pParent : nullptr;
    List({{2, c.nMode}});
    Init();
    ExpectVector(Get<S_VECTOR4>(kAttrVelocity), c.velocity, "velocity");
  }
  m_Context.pParent = m_pParent;
  // The count starts at 1 for the owner, so the parent op must bring it to 2. For op 5 the second
  // number picks the expression: 1 gives 2.0 and 4 gives 9.0.
  EffectStoreU32(m_pParent, 8, 1);
  List({{4, 0}, {5, 1}, {5, 4}});
  Init();
  EXPECT_EQ(Get<plat::Ptr32<uint8_t>>(kAttrParent).get(), m_pParent);
  EXPECT_EQ(EffectLoadU32(m_pParent, 8), 2u) << "one more reference";
  EXPECT_EQ(Get<float>(kAttrMass), 2.0f);
  EXPECT_EQ(Get<float>(37), 9.0f);
}

}  // namespace
}  // namespace zeb2
