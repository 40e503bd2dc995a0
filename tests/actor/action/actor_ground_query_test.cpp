// The actors' ground and segment queries: the highest ground over stage doubles and a
// writer-built ground, the segment against stage and ground, the move segment's
// objects, walls and floors overhead, the push-out of the actor frame, the stage
// objects' damage rules, and the same queries over a small real stage.
#include "actor/action/actor_ground_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/unit_motion_data.h"
#include "stage/world/opl.h"
#include "stage/world/stage_object.h"
#include "tests/stage/coll_test_support.h"
#include "tests/stage/stage_fixture.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "view/terrain/landscape.h"

namespace {

// w defaults to 1, which suits points. Normals are written with an explicit w of 0, as
// GetGroundAt's normal is expected to carry it.
S_VECTOR4 V(float x, float y, float z, float w = 1.0f) { return S_VECTOR4{x, y, z, w}; }

// --- the stage double -------------------------------------------------------------------

// One answer of a line test (object or wall). Each call takes the next queued entry:
// nullopt, or none left, misses.
struct SLineAnswer {
  S_VECTOR4 vPoint;
  S_VECTOR4 vNormal;
  // Stays null in wall answers, since the wall test has no object to report.
  S_COLL_PIECE* pObject = nullptr;
};
struct SLineCall {
  S_VECTOR4 vFrom, vTo;
  float fRadius;
  uint32_t dwFlag;  // the player flag (objects) or the slope flag (walls)
};

// What the stage double answers; every query misses unless set.
struct SStageDouble {
  // Bit n answers for cell flag n at whatever position is asked: 2 sets flag 1 alone, 1u << 6 sets
  // flag 6 alone.
  uint32_t dwCellFlags = 0;  // flag bits set in every cell
  bool bSteep = false;
  bool bCollGround = false;
  float fCollGround = 0.0f;
  S_VECTOR4 vCollNormal{0.0f, 1.0f, 0.0f, 0.0f};
  S_COLL_PIECE* pCollPiece = nullptr;
  bool bOverhead = false;
  float fOverhead = 0.0f;
  bool bSegment = false;
  S_VECTOR4 vSegmentPoint{}, vSegmentNormal{};
  bool bDeck = false;
  float fDeck = 0.0f;
  uint32_t dwDeck = 0;
  bool bGimmick = false;
  float fGimmick = 0.0f;
  uint32_t dwGimmick = 0;
  // Consumed from the front, so {miss, hit} makes a first call miss and a second one hit. That is
  // how a test scripts the repeated line test of one move.
  std::deque<std::optional<SLineAnswer>> objectAnswers, wallAnswers;
  std::vector<SLineCall> objectCalls, wallCalls;
  // Callers get a pointer into this map. Map nodes do not move on insertion, so it holds until the
  // entry goes or the whole double is reset.
  std::map<const S_COLL_PIECE*, S_OPL_TYPE> types;  // a piece without an entry has no type
};
// The stage source below is made of lambdas without captures, so they reach the current test's
// answers through this pointer. StageDoubleHolder sets and clears it, and the source may be called
// only while a holder lives.
SStageDouble* g_pDouble = nullptr;

// Takes the next answer off the queue. The outputs are written on a hit alone, so a test can tell
// from its own preset values that a miss left them as they were.
bool PopLine(std::deque<std::optional<SLineAnswer>>& answers, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal,
             S_COLL_PIECE** ppObject) {
  if (answers.empty()) return false;
  // Copied before pop_front, which destroys the element that front() refers to.
  const std::optional<SLineAnswer> a = answers.front();
  answers.pop_front();
  if (!a) return false;
  *pvPoint = a->vPoint;
  *pvNormal = a->vNormal;
  // The wall test passes null here because its signature has no object output.
  if (ppObject != nullptr) *ppObject = a->pObject;
  return true;
}

// The entries are matched by position: cell flag, steep cell, collision ground, floor overhead,
// segment, object line, wall line, deck, gimmick floor, type of a piece. Reordering them would
// feed answers to the wrong query.
const S_ACTOR_STAGE_SOURCE kDoubleSource{
    [](uint32_t dwBit, const S_VECTOR4&) { return (g_pDouble->dwCellFlags & (1u << dwBit)) != 0; },
    [](const S_VECTOR4&) { return g_pDouble->bSteep; },
    [](const S_VECTOR4&, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
      if (!g_pDouble->bCollGround) return false;
      *pfHeight = g_pDouble->fCollGround;
      *pvNormal = g_pDouble->vCollNormal;
      *ppPiece = g_pDouble->pCollPiece;
      return true;
    },
    [](const S_VECTOR4&, float* pfHeight) {
      // Without a floor overhead the caller's height is left untouched.
      if (g_pDouble->bOverhead) *pfHeight = g_pDouble->fOverhead;
      return g_pDouble->bOverhead;
    },
    [](const S_VECTOR4&, const S_VECTOR4&, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal) {
      if (!g_pDouble->bSegment) return false;
      *pvPoint = g_pDouble->vSegmentPoint;
      *pvNormal = g_pDouble->vSegmentNormal;
      return true;
    },
    [](const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, uint32_t dwPlayer, S_VECTOR4* pvPoint,
       S_VECTOR4* pvNormal, S_COLL_PIECE** ppObject) {
      // Recorded before the answer is looked up, so tests that miss are counted too; the move
      // segment tests check the number of calls as well as their arguments.
      g_pDouble->objectCalls.push_back(SLineCall{vFrom, vTo, fRadius, dwPlayer});
      return PopLine(g_pDouble->objectAnswers, pvPoint, pvNormal, ppObject);
    },
    [](const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, bool bWithSlope, S_VECTOR4* pvPoint,
       S_VECTOR4* pvNormal) {
      // The slope flag is stored as 1 or 0 so that wall calls fit the same record as object calls.
      g_pDouble->wallCalls.push_back(SLineCall{vFrom, vTo, fRadius, bWithSlope ? 1u : 0u});
      return PopLine(g_pDouble->wallAnswers, pvPoint, pvNormal, nullptr);
    },
    [](const S_VECTOR4&, uint32_t* pdwBoat, float* pfHeight) {
      if (!g_pDouble->bDeck) return false;
      *pdwBoat = g_pDouble->dwDeck;
      *pfHeight = g_pDouble->fDeck;
      return true;
    },
    [](const S_VECTOR4&, float* pfHeight, uint32_t* pdwGimmick) {
      if (!g_pDouble->bGimmick) return false;
      *pfHeight = g_pDouble->fGimmick;
      *pdwGimmick = g_pDouble->dwGimmick;
      return true;
    },
    [](const S_COLL_PIECE* pObject) -> const S_OPL_TYPE* {
      // A piece without an entry yields null, which is a different case from a type whose fields
      // are zero: with null the move kind stays as it was.
      auto it = g_pDouble->types.find(pObject);
      return it != g_pDouble->types.end() ? &it->second : nullptr;
    },
};

// Fields not passed stay zero. The low three bits of the surface bits are the block value that the
// move segment reports as its kind.
S_OPL_TYPE TypeWith(int32_t nGroundKind, int32_t nSurfaceBits, int32_t nHitResponse = 0) {
  S_OPL_TYPE t{};
  t.groundKind = nGroundKind;
  t.surfaceBits = nSurfaceBits;
  t.hitResponse = nHitResponse;
  return t;
}

// The double registered for the test, and an officer actor on foot.
class StageDoubleHolder {
 public:
  // Points the global at this holder's stage and builds an actor that refers to the holder's unit
  // data by raw pointer. Two holders alive at once would share the one global, and the later one
  // would win.
  StageDoubleHolder() {
    g_pDouble = &m_Stage;
    m_pUnit = std::make_unique<CUnitMotionData>();
    m_pActor = std::make_unique<CActData>();
    m_pActor->SetOps(GetActKindOps(kActKindOfficer));
    m_pActor->Activate();
    m_pActor->m_nActKind = kActKindOfficer;
    m_pActor->m_pUnitData = m_pUnit.get();
    // Motion 1 selects motion row 1, the row whose flag bits the slope wall test changes.
    m_pActor->m_nMotion = 1;
  }
  ~StageDoubleHolder() { g_pDouble = nullptr; }
  // The actor as a wolf: a body with a radius and a height (the humans' body rules are
  // not part of the actor core).
  void MakeWolf() {
    // The ops table and the kind number are changed together so that they describe the same kind
    // of actor. Tests call this when they need GetBodyParamA as the radius or half of
    // GetBodyParamD as the reach from centre to top.
    m_pActor->SetOps(GetActKindOps(kActKindWolf));
    m_pActor->m_nActKind = kActKindWolf;
    // With a zero radius or height the expectations built on them would prove nothing. A failed
    // ASSERT leaves this helper alone; the calling test carries on.
    ASSERT_GT(m_pActor->GetBodyParamA(), 0.0f);
    ASSERT_GT(m_pActor->GetBodyParamD(), 0.0f);
  }

  // Tests reset it by assigning a fresh SStageDouble. The object itself stays in place, so
  // g_pDouble remains valid.
  SStageDouble m_Stage;
  // Used for their addresses: they are keys into the type map and the objects that answers report.
  // Their contents stay zero.
  S_COLL_PIECE m_aPieces[3]{};
  // Declared before the actor, so it is destroyed after it and the actor's raw pointer holds for
  // the actor's whole life.
  std::unique_ptr<CUnitMotionData> m_pUnit;
  std::unique_ptr<CActData> m_pActor;
};

// --- the highest ground over a writer-built ground --------------------------------------

// A flat ground 100 high over 8 x 8 cells, published as the near ground.
class GroundAtTest : public landscape_test::LandscapeTest, public StageDoubleHolder {
 protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    m_pGround = Ground(landscape_test::MakeGround(8, 8, 5, 2));
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on a
    // missing ground.
    ASSERT_NE(m_pGround, nullptr);
    g_pLandscape = m_pGround;
  }
  void TearDown() override {
    // Withdrawn first, so the global names no ground while the base fixture tears down.
    g_pLandscape = nullptr;
    LandscapeTest::TearDown();
  }

  Terrain::Landscape* m_pGround = nullptr;
};

// Pins down the fixture: the tables below count on 100 as the landscape height when they place
// collision, decks and gimmick floors above or below it.
TEST_F(GroundAtTest, TheWriterBuiltGroundIsFlatAt100) {
  float fHeight = 0.0f;
  S_VECTOR4 vNormal{};
  ASSERT_TRUE(m_pGround->GetGroundPlane(V(700, 0, 900), &fHeight, &vNormal));
  EXPECT_FLOAT_EQ(fHeight, 100.0f);
}

struct SGroundRow {
  std::string name;
  uint32_t dwCellFlags;
  bool bSteep;
  bool bColl;
  float fColl;
  bool bCollTyped;  // the piece's type has ground kind 7
  bool bDeck;
  float fDeck;
  uint32_t dwDeck;
  bool bGimmick;
  float fGimmick;
  uint32_t dwGimmick;
  // Expected.
  float fHeight;
  // Landscape and collision fill the low six bits and keep the caller's top two: 0x80 | 0x3f =
  // 0xbf. A deck or gimmick floor replaces the whole byte: deck 70 gives 0x40 | (70 & 0x3f) =
  // 0x46, gimmick 67 gives 67 & 0x3f = 0x03.
  uint8_t bKind;      // the caller's kind is 0x80
  uint8_t bMaterial;  // the caller's material is 9
  bool bCollNormal;   // the collision's tilted normal, else straight up
};

// The rows fix the order of choice. The higher of landscape and collision comes first, then a deck
// if it lies higher. A gimmick floor is considered when no deck was taken, so a deck at 200 beats
// a gimmick at 300, while with a deck at 50 the gimmick at 180 wins. Decks and gimmick floors set
// material 0, even over a collision of material 7.
TEST_F(GroundAtTest, HighestGroundTable) {
  const std::vector<SGroundRow> rows = {
      {"landscape above collision wins", 2, false, true, 60, true, false, 0, 0, false, 0, 0, 100, 0xbf, 0, false},
      {"collision above landscape, its type's material", 2, false, true, 150, true, false, 0, 0, false, 0, 0, 150,
       0xbf, 7, true},
      {"collision without a type: material 0", 2, false, true, 150, false, false, 0, 0, false, 0, 0, 150, 0xbf, 0,
       true},
      {"collision not asked without cell flag 1", 0, false, true, 150, true, false, 0, 0, false, 0, 0, 100, 0xbf, 0,
       false},
      {"steep landscape cell: material 1", 0, true, false, 0, false, false, 0, 0, false, 0, 0, 100, 0xbf, 1, false},
      {"a deck above both: 0x40 | index", 2, false, true, 150, true, true, 200, 5, false, 0, 0, 200, 0x45, 0, false},
      {"a deck index keeps its low six bits", 0, false, false, 0, false, true, 200, 70, false, 0, 0, 200, 0x46, 0,
       false},
      {"a deck beats a higher gimmick floor", 0, false, false, 0, false, true, 200, 1, true, 300, 2, 200, 0x41, 0,
       false},
      {"gimmick floor when no deck", 0, false, false, 0, false, false, 0, 0, true, 180, 3, 180, 0x03, 0, false},
      {"gimmick floor when the deck lies lower", 0, false, false, 0, false, true, 50, 4, true, 180, 67, 180, 0x03, 0,
       false},
      {"a lower gimmick floor is not the ground", 0, false, false, 0, false, false, 0, 0, true, 90, 3, 100, 0xbf, 0,
       false},
      {"a lower deck is not the ground", 2, false, true, 150, true, true, 120, 5, false, 0, 0, 150, 0xbf, 7, true},
  };
  CActorGroundQuery query(kDoubleSource);
  for (const SGroundRow& r : rows) {
    SCOPED_TRACE(r.name);
    // A full reset, so that no answer or type entry of the previous row leaks into this one.
    m_Stage = SStageDouble{};
    m_Stage.dwCellFlags = r.dwCellFlags;
    m_Stage.bSteep = r.bSteep;
    m_Stage.bCollGround = r.bColl;
    m_Stage.fCollGround = r.fColl;
    // Unit length, since 0.36 + 0.64 = 1, but tilted in x, so it cannot be mistaken for the
    // landscape's upright normal.
    m_Stage.vCollNormal = V(0.6f, 0.8f, 0.0f, 0.0f);
    m_Stage.pCollPiece = &m_aPieces[0];
    if (r.bCollTyped) m_Stage.types[&m_aPieces[0]] = TypeWith(7, 0);
    m_Stage.bDeck = r.bDeck;
    m_Stage.fDeck = r.fDeck;
    m_Stage.dwDeck = r.dwDeck;
    m_Stage.bGimmick = r.bGimmick;
    m_Stage.fGimmick = r.fGimmick;
    m_Stage.dwGimmick = r.dwGimmick;
    S_GROUND_HIT hit{};
    // Preset to nonzero values so the checks can tell bits that were kept from bits that were
    // written.
    hit.bKind = 0x80;
    hit.bMaterial = 9;
    // The point at height 500 lies above every surface in the table, the highest being the gimmick
    // floor at 300.
    const float vAt[4] = {700.0f, 500.0f, 900.0f, 1.0f};
    query.GetGroundAt(vAt, &hit);
    EXPECT_FLOAT_EQ(hit.fHeight, r.fHeight);
    EXPECT_EQ(hit.bKind, r.bKind);
    EXPECT_EQ(hit.bMaterial, r.bMaterial);
    if (r.bCollNormal) {
      // Compared exactly because the collision's normal is handed through unchanged; the other
      // branch allows for rounding.
      EXPECT_EQ(hit.vNormal[0], 0.6f);
    } else {
      EXPECT_NEAR(hit.vNormal[1], 1.0f, 1e-6f);
      EXPECT_NEAR(hit.vNormal[0], 0.0f, 1e-6f);
    }
    EXPECT_EQ(hit.vNormal[3], 0.0f);
  }
}

// Collision at 150 and a deck at 300 are on offer, yet the answer is height 0 with an upright
// normal: the near ground is a precondition for the stage's answers to count.
TEST_F(GroundAtTest, WithoutTheNearGroundNothingIsThere) {
  g_pLandscape = nullptr;
  m_Stage.dwCellFlags = 0xff;
  m_Stage.bCollGround = true;
  m_Stage.fCollGround = 150.0f;
  m_Stage.bDeck = true;
  m_Stage.fDeck = 300.0f;
  CActorGroundQuery query(kDoubleSource);
  S_GROUND_HIT hit{};
  hit.bKind = 0x40;
  hit.bMaterial = 9;
  hit.fHeight = 55.0f;
  const float vAt[4] = {700.0f, 500.0f, 900.0f, 1.0f};
  query.GetGroundAt(vAt, &hit);
  EXPECT_EQ(hit.fHeight, 0.0f);
  EXPECT_EQ(hit.vNormal[1], 1.0f);
  // 0x40 | 0x3f = 0x7f.
  EXPECT_EQ(hit.bKind, 0x7f) << "low bits 0x3f, the caller's top bits kept";
  EXPECT_EQ(hit.bMaterial, 9) << "left as the caller set it";
}

// --- segments against stage and ground --------------------------------------------------

TEST_F(GroundAtTest, ASegmentReachingHeightZeroHitsAtItsStart) {
  CActorGroundQuery query(kDoubleSource);
  m_Stage.bSegment = true;
  // A decoy: the results have x 300, not 1, so the rule for height zero takes precedence over a
  // stage hit.
  m_Stage.vSegmentPoint = V(1, 2, 3);
  // Run with and without the near ground, because this rule does not depend on it.
  for (Terrain::Landscape* pGround : {m_pGround, static_cast<Terrain::Landscape*>(nullptr)}) {
    g_pLandscape = pGround;
    S_VECTOR4 vPoint{}, vNormal{};
    ASSERT_TRUE(query.IntersectSegmentWithGround(V(300, -5, 400), V(900, 50, 400), &vPoint, &vNormal));
    // The hit takes x and z from the segment's start and puts y at 0, even where the start is at
    // -5 or 500. It is not the point where the segment crosses height 0.
    EXPECT_EQ(vPoint.x, 300.0f);
    EXPECT_EQ(vPoint.y, 0.0f);
    EXPECT_EQ(vPoint.z, 400.0f);
    EXPECT_EQ(vNormal.y, 1.0f);
    ASSERT_TRUE(query.IntersectSegmentWithGround(V(300, 500, 400), V(900, 0, 400), &vPoint, &vNormal))
        << "an end at height 0 counts too";
    EXPECT_EQ(vPoint.x, 300.0f);
    EXPECT_EQ(vPoint.y, 0.0f);
  }
  g_pLandscape = nullptr;
  // The sevens show that a miss leaves the caller's point alone, although the double still has a
  // segment hit ready.
  S_VECTOR4 vPoint = V(7, 7, 7), vNormal{};
  EXPECT_FALSE(query.IntersectSegmentWithGround(V(300, 500, 400), V(900, 50, 400), &vPoint, &vNormal))
      << "no near ground: no stage test either";
  EXPECT_EQ(vPoint.x, 7.0f);
}

TEST_F(GroundAtTest, TheNearerOfStageAndGroundWins) {
  CActorGroundQuery query(kDoubleSource);
  // The end stays at 20, above 0, so that the rule for height zero does not answer before the
  // ground at 100 is met.
  const S_VECTOR4 vStart = V(700, 400, 900), vEnd = V(700, 20, 900);
  S_VECTOR4 vPoint{}, vNormal{};

  // The ground alone: met at its height 100, the normal up.
  ASSERT_TRUE(query.IntersectSegmentWithGround(vStart, vEnd, &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.y, 100.0f, 0.01f);
  EXPECT_NEAR(vNormal.y, 1.0f, 1e-5f);

  // A stage roof at 250 is nearer: it stays.
  m_Stage.bSegment = true;
  // Measured from the start at 400, the roof is 150 away and the ground 300.
  m_Stage.vSegmentPoint = V(700, 250, 900);
  // A sideways normal tells the stage's answer apart from the ground's upright one.
  m_Stage.vSegmentNormal = V(0, 0, 1, 0);
  ASSERT_TRUE(query.IntersectSegmentWithGround(vStart, vEnd, &vPoint, &vNormal));
  EXPECT_EQ(vPoint.y, 250.0f);
  EXPECT_EQ(vNormal.z, 1.0f);

  // A stage hit at 60, beyond the ground: the ground's point and normal replace it.
  m_Stage.vSegmentPoint = V(700, 60, 900);
  // Now the stage hit is 340 away and the ground 300, so both the point and the normal must be the
  // ground's; a normal left over from the stage would show in z.
  ASSERT_TRUE(query.IntersectSegmentWithGround(vStart, vEnd, &vPoint, &vNormal));
  EXPECT_NEAR(vPoint.y, 100.0f, 0.01f);
  EXPECT_NEAR(vNormal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(vNormal.z, 0.0f, 1e-5f);

  // Above the ground entirely, only the stage's hit.
  ASSERT_TRUE(query.IntersectSegmentWithGround(V(700, 400, 900), V(700, 300, 900), &vPoint, &vNormal));
  // The segment ends at 300 and does not reach the ground. The double ignores the segment it is
  // given, so its fixed point at 60 comes back unchanged.
  EXPECT_EQ(vPoint.y, 60.0f);
  m_Stage.bSegment = false;
  EXPECT_FALSE(query.IntersectSegmentWithGround(V(700, 400, 900), V(700, 300, 900), &vPoint, &vNormal));
}

// --- the move segment -------------------------------------------------------------------

// The near ground exists (without heights); the stage answers through the double.
class MoveSegmentTest : public ::testing::Test, public StageDoubleHolder {
 protected:
  // The query needs a published near ground before it asks the stage, so an empty landscape is
  // enough to open that path.
  void SetUp() override { g_pLandscape = &m_Ground; }
  void TearDown() override { g_pLandscape = nullptr; }

  Terrain::Landscape m_Ground;
  CActorGroundQuery m_Query{kDoubleSource};
};

// The move runs 100 along x and rises from 10 to 30. The different heights show which end a stop
// takes its y from.
const S_VECTOR4 kStart = V(1000, 10, 1000);
const S_VECTOR4 kEnd = V(1100, 30, 1000);

// Objects are tested first over the whole move, then walls up to the object's point, or to the end
// after a miss. If only a wall stopped the move, the objects are tested again up to the wall. A
// hit in that second test puts the actor back at the start's x and z, with the normal and kind of
// the second obstacle.
TEST_F(MoveSegmentTest, ObjectsAndWallsInTheirOrderTable) {
  const S_VECTOR4 nObject = V(-1, 0, 0, 0), nWall = V(0, 0, -1, 0);
  // The x values differ, 1060 and 1080, so the end of the second test's segment shows which stop
  // it came from.
  const S_VECTOR4 pObject = V(1060, 30, 1000), pWall = V(1080, 30, 995);
  // An empty optional: a queue entry that is used up as a miss.
  const std::optional<SLineAnswer> kMiss;
  const std::optional<SLineAnswer> kObject = SLineAnswer{pObject, nObject, &m_aPieces[1]};
  const std::optional<SLineAnswer> kWall = SLineAnswer{pWall, nWall, nullptr};
  const S_VECTOR4 vBack = V(1000, 30, 1000);  // the start at the end's height
  struct SRow {
    std::string name;
    std::vector<std::optional<SLineAnswer>> objects, walls;
    bool bResult;
    S_VECTOR4 vStop, vNormal;
    uint8_t byKind;
    // The second test's segment ends at this point (none: no second test).
    std::optional<S_VECTOR4> vSecondTo;
  };
  const std::vector<SRow> rows = {
      {"nothing: the end, not stopped", {kMiss}, {kMiss}, false, kEnd, V(9, 9, 9, 9), 4, std::nullopt},
      {"an object: its point, normal and block value", {kObject}, {kMiss}, true, pObject, nObject, 3, pObject},
      {"an object, then a wall before it: back at the start, the wall's", {kObject}, {kWall}, true, vBack, nWall, 0,
       pObject},
      {"a wall: its point and normal, low bits cleared", {kMiss, kMiss}, {kWall}, true, pWall, nWall, 0, pWall},
      {"a wall, then an object before it: back at the start, the object's", {kMiss, kObject}, {kWall}, true, vBack,
       nObject, 3, pWall},
  };
  for (const SRow& r : rows) {
    SCOPED_TRACE(r.name);
    m_Stage = SStageDouble{};
    // 0x0b is binary 1011. The expected kind 3 shows that the bit above the low three is masked
    // off.
    m_Stage.types[&m_aPieces[1]] = TypeWith(0, 0x0b);  // block value 3 in the low three bits
    m_Stage.objectAnswers.assign(r.objects.begin(), r.objects.end());
    m_Stage.wallAnswers.assign(r.walls.begin(), r.walls.end());
    // The nines remain in the first row: without a stop the normal is not written.
    S_VECTOR4 vStop{}, vNormal = V(9, 9, 9, 9);
    // Starts at 0 and the flag below at true, so the 4 and the false of an unhindered move must
    // have been written by the query.
    uint8_t byKind = 0;
    bool bStopped = true;
    EXPECT_EQ(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind, &bStopped),
              r.bResult);
    EXPECT_EQ(bStopped, r.bResult);
    EXPECT_EQ(vStop.x, r.vStop.x);
    EXPECT_EQ(vStop.y, r.vStop.y);
    EXPECT_EQ(vStop.z, r.vStop.z);
    EXPECT_EQ(vNormal.x, r.vNormal.x);
    EXPECT_EQ(vNormal.z, r.vNormal.z);
    EXPECT_EQ(byKind, r.byKind);
    // Every test ran from the start; the first over the whole move, the second up to the
    // first stop.
    ASSERT_FALSE(m_Stage.objectCalls.empty());
    EXPECT_EQ(m_Stage.objectCalls[0].vTo.x, kEnd.x);
    // Object and wall calls are joined because the start and the radius must be the same for both.
    std::vector<SLineCall> all = m_Stage.objectCalls;
    all.insert(all.end(), m_Stage.wallCalls.begin(), m_Stage.wallCalls.end());
    for (const SLineCall& c : all) {
      EXPECT_EQ(c.vFrom.x, kStart.x);
      EXPECT_EQ(c.fRadius, 40.0f);
    }
    if (!r.vSecondTo) {
      // One object test and one wall test, both over the whole move.
      EXPECT_EQ(m_Stage.objectCalls.size() + m_Stage.wallCalls.size(), 2u);
      continue;
    }
    // The test that did not stop first runs again up to the first stop.
    const bool bObjectFirst = r.objects[0].has_value();
    // After an object hit the wall test is already the shortened one, so one call of each is
    // enough. After a wall hit the objects are asked a second time.
    EXPECT_EQ(m_Stage.objectCalls.size(), bObjectFirst ? 1u : 2u);
    EXPECT_EQ(m_Stage.wallCalls.size(), 1u);
    const SLineCall& second = bObjectFirst ? m_Stage.wallCalls.back() : m_Stage.objectCalls.back();
    EXPECT_EQ(second.vTo.x, r.vSecondTo->x);
  }
}

// The object still stops the move, but without a type there is no block value to replace the
// starting kind of 4.
TEST_F(MoveSegmentTest, AStageObjectWithoutATypeKeepsTheKind) {
  m_Stage.objectAnswers = {SLineAnswer{V(1050, 30, 1000), V(-1, 0, 0, 0), &m_aPieces[2]}};
  S_VECTOR4 vStop{}, vNormal{};
  uint8_t byKind = 0;
  ASSERT_TRUE(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind));
  EXPECT_EQ(byKind, 4);
}

TEST_F(MoveSegmentTest, TheActorGivesRadiusPlayerFlagAndSlopeWalls) {
  S_VECTOR4 vStop{}, vNormal{};
  uint8_t byKind = 0;
  m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 30.0f, &vStop, &vNormal, &byKind);
  ASSERT_EQ(m_Stage.objectCalls.size(), 1u);
  ASSERT_EQ(m_Stage.wallCalls.size(), 1u);
  EXPECT_EQ(m_Stage.objectCalls[0].fRadius, 30.0f);
  EXPECT_EQ(m_Stage.objectCalls[0].dwFlag, 0u);
  EXPECT_EQ(m_Stage.wallCalls[0].dwFlag, 1u) << "the slope walls join";

  m_pActor->m_dwActFlags |= kActFlagPlayer2;
  for (uint32_t dwBit : {14u, 15u}) {
    // Assigned, not or-ed, so bits 14 and 15 are tried singly and each must work without the
    // other.
    m_pUnit->m_aMotionRows[1].adwFlags[0] = 1u << dwBit;
    m_Stage.objectCalls.clear();
    m_Stage.wallCalls.clear();
    m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 30.0f, &vStop, &vNormal, &byKind);
    // Checked for nonzero alone, so the test does not depend on which value stands for a player.
    EXPECT_NE(m_Stage.objectCalls[0].dwFlag, 0u) << "player-controlled";
    EXPECT_EQ(m_Stage.wallCalls[0].dwFlag, 0u) << "row bit " << dwBit << " keeps the slope walls out";
  }

  MakeWolf();
  m_Stage.objectCalls.clear();
  m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, -1.0f, &vStop, &vNormal, &byKind);
  EXPECT_EQ(m_Stage.objectCalls[0].fRadius, m_pActor->GetBodyParamA()) << "a negative radius is the body radius";
}

// The body's top is the point plus half the height. If a floor cuts into it, the point goes down
// by the overlap. The call then returns true and sets kMoveKindPressed, but pressing does not
// count as being stopped.
TEST_F(MoveSegmentTest, AFloorOverheadPressesThePointDown) {
  // The actor has no motion: its centre is at its position.
  MakeWolf();
  const float fHalf = 0.5f * m_pActor->GetBodyParamD();
  m_Stage.dwCellFlags = 1u << 6;
  m_Stage.bOverhead = true;
  // The end is at 30, so the top is at 30 + half. The floor lies 10 below that, which moves the
  // point from 30 to 20.
  m_Stage.fOverhead = 30.0f + fHalf - 10.0f;
  S_VECTOR4 vStop{}, vNormal = V(9, 9, 9, 9);
  uint8_t byKind = 0;
  bool bStopped = true;
  ASSERT_TRUE(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind, &bStopped));
  EXPECT_FALSE(bStopped);
  EXPECT_EQ(vStop.x, kEnd.x);
  EXPECT_FLOAT_EQ(vStop.y, 20.0f);
  EXPECT_EQ(byKind, 4 | kMoveKindPressed);
  EXPECT_EQ(vNormal.y, -1.0f) << "the floor's underside when nothing else stopped the actor";

  // Behind a wall the wall's normal stays.
  m_Stage.wallAnswers = {SLineAnswer{V(1080, 30, 1000), V(0, 0, -1, 0), nullptr}};
  ASSERT_TRUE(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind, &bStopped));
  EXPECT_TRUE(bStopped);
  // A wall's kind of 0 combined with the pressed bit; without the wall it was 4 with the same bit.
  EXPECT_EQ(byKind, kMoveKindPressed);
  EXPECT_EQ(vNormal.z, -1.0f);
  EXPECT_FLOAT_EQ(vStop.y, 20.0f);

  // The body's top below the floor, a floor under the point, or no flag: nothing.
  const float afFloor[3] = {30.0f + fHalf + 5.0f, 20.0f, 30.0f + fHalf - 10.0f};
  // The wall answer above has been used up, so these calls miss. Case 0 puts the floor 5 above the
  // top, case 1 at 20 under the point at 30, and case 2 would press but lacks the cell flag.
  for (int nCase = 0; nCase < 3; ++nCase) {
    m_Stage.fOverhead = afFloor[nCase];
    // 0xbf has the low eight bits set except bit 6, so it is the one flag that asks for the floor
    // overhead.
    m_Stage.dwCellFlags = nCase == 2 ? 0xbf : 1u << 6;
    EXPECT_FALSE(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind))
        << nCase;
    EXPECT_EQ(vStop.y, 30.0f);
    EXPECT_EQ(byKind, 4);
  }
}

TEST_F(MoveSegmentTest, WithoutTheNearGroundNothingStopsTheActor) {
  g_pLandscape = nullptr;
  // An object, cell flags and a low floor are all on offer, so an unhindered move shows that the
  // stage was not consulted.
  m_Stage.objectAnswers = {SLineAnswer{V(1050, 30, 1000), V(-1, 0, 0, 0), &m_aPieces[1]}};
  m_Stage.dwCellFlags = 0xff;
  m_Stage.bOverhead = true;
  m_Stage.fOverhead = 40.0f;
  S_VECTOR4 vStop{}, vNormal{};
  uint8_t byKind = 0;
  EXPECT_FALSE(m_Query.TestActorMoveSegment(m_pActor.get(), kStart, kEnd, 40.0f, &vStop, &vNormal, &byKind));
  EXPECT_EQ(vStop.x, kEnd.x);
  EXPECT_EQ(byKind, 4);
  EXPECT_TRUE(m_Stage.objectCalls.empty());
}

// --- the actor frame's push-out ---------------------------------------------------------

// The provider over the double, recording the wall reactions it is handed.
class CRecordingGroundQuery : public CActorGroundQuery {
 public:
  CRecordingGroundQuery() : CActorGroundQuery(kDoubleSource) {}
  // Records instead of reacting, so the positions checked in these tests are the work of the
  // push-out alone.
  void ReactToWall(CActData*, const S_STAGE_PUSH_OUT& collision) override { m_Reactions.push_back(collision); }
  std::vector<S_STAGE_PUSH_OUT> m_Reactions;
};

class PushOutTest : public MoveSegmentTest {
 protected:
  void SetUp() override {
    MoveSegmentTest::SetUp();
    // Makes the actor's own frame code ask the recorder. It is registered by address, so TearDown
    // must unregister it before the fixture is destroyed.
    SetActGroundQuery(&m_Recorder);
    // The anchor starts 10 behind and 10 below the position. A push-out that copied the position
    // to it, instead of shifting it by the correction, would be noticed.
    const float vPrev[4] = {1000, 10, 1000, 1}, vPos[4] = {1100, 10, 1000, 1}, vAnchor[4] = {1090, 0, 1000, 1};
    std::copy(std::begin(vPrev), std::end(vPrev), m_pActor->m_vPrevPos);
    std::copy(std::begin(vPos), std::end(vPos), m_pActor->m_vPos);
    std::copy(std::begin(vAnchor), std::end(vAnchor), m_pActor->m_vAnchorPos);
  }
  void TearDown() override {
    SetActGroundQuery(nullptr);
    MoveSegmentTest::TearDown();
  }
  CRecordingGroundQuery m_Recorder;
};

TEST_F(PushOutTest, AWallMovesTheAnchorAndHandsItsNormalToTheReaction) {
  MakeWolf();
  m_Stage.wallAnswers = {SLineAnswer{V(1040, 10, 990), V(0.6f, 0, -0.8f, 0), nullptr}};
  // This call runs the push-out itself: it returns true when something corrected the move and
  // false when the way was free.
  ASSERT_TRUE(m_pActor->NeedsFullUpdate());
  ASSERT_EQ(m_Stage.wallCalls.size(), 1u);
  EXPECT_EQ(m_Stage.wallCalls[0].vFrom.x, 1000.0f) << "from the previous position";
  EXPECT_EQ(m_Stage.wallCalls[0].vTo.x, 1100.0f) << "to the position";
  EXPECT_EQ(m_Stage.wallCalls[0].fRadius, m_pActor->GetBodyParamA()) << "with the body radius";
  EXPECT_EQ(m_pActor->m_vPos[0], 1040.0f);
  EXPECT_EQ(m_pActor->m_vPos[2], 990.0f);
  // The position went from 1100 to 1040, a correction of -60, so the anchor goes from 1090 to
  // 1030; in z both move by -10.
  EXPECT_EQ(m_pActor->m_vAnchorPos[0], 1030.0f) << "the anchor moves by the correction";
  EXPECT_EQ(m_pActor->m_vAnchorPos[2], 990.0f);
  ASSERT_EQ(m_Recorder.m_Reactions.size(), 1u);
  const S_STAGE_PUSH_OUT& hit = m_Recorder.m_Reactions[0];
  EXPECT_EQ(hit.vNormal[0], 0.6f);
  EXPECT_EQ(hit.vNormal[2], -0.8f);
  // Weight 0 marks a real stop; a press alone carries 1.0 and gets no reaction.
  EXPECT_EQ(hit.fWeight, 0.0f);
  EXPECT_EQ(hit.bCollKind, 0);
}

TEST_F(PushOutTest, APressAloneMovesTheActorWithoutAReaction) {
  MakeWolf();
  const float fHalf = 0.5f * m_pActor->GetBodyParamD();
  m_Stage.dwCellFlags = 1u << 6;
  m_Stage.bOverhead = true;
  // The floor lies 30 below the body's top, so the position drops from 10 to -20 and the anchor by
  // the same 30, from 0 to -30.
  m_Stage.fOverhead = 10.0f + fHalf - 30.0f;
  ASSERT_TRUE(m_pActor->NeedsFullUpdate());
  EXPECT_FLOAT_EQ(m_pActor->m_vPos[1], -20.0f);
  EXPECT_FLOAT_EQ(m_pActor->m_vAnchorPos[1], -30.0f);
  EXPECT_TRUE(m_Recorder.m_Reactions.empty()) << "weight 1.0";

  // A stage object with block value 5: stopped, but no wall reaction for kinds 4 and up.
  m_Stage = SStageDouble{};
  // The low three bits give block value 5, which becomes the collision kind and lies outside the
  // kinds that react.
  m_Stage.types[&m_aPieces[1]] = TypeWith(0, 5);
  m_Stage.objectAnswers = {SLineAnswer{V(1050, 10, 1000), V(-1, 0, 0, 0), &m_aPieces[1]}};
  ASSERT_TRUE(m_pActor->NeedsFullUpdate());
  EXPECT_TRUE(m_Recorder.m_Reactions.empty());
  // Nothing in the way: no push-out.
  m_Stage = SStageDouble{};
  EXPECT_FALSE(m_pActor->NeedsFullUpdate());
}

// --- over a small real stage ------------------------------------------------------------

// Placement types 0 to 5 with damage rules 0 to 5; type 1 a floor of ground kind 6, type
// 2 a wall of block value 2; collision as the types' S_COLL_TYPE records say.
class RealStageTest : public stage_test::StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    // Six types, each with its own index as damage rule, so a type number in the damage table can
    // be read as the rule number.
    writer.aTypes.resize(6);
    for (int32_t t = 0; t < 6; ++t) writer.aTypes[static_cast<size_t>(t)].hitResponse = t;
    writer.aTypes[1].groundKind = 6;
    // 0x0a is binary 1010: its low three bits give block value 2, and the bit above them must not
    // show in the kind.
    writer.aTypes[2].surfaceBits = 0x0a;
    // Kept in a member, so the bytes outlive the placement table, which TearDown destroys first.
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    g_pLandscape = &m_Ground;
  }
  void TearDown() override {
    g_pLandscape = nullptr;
    // The damage test has already destroyed the table by this point, so Destroy must accept being
    // called twice.
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  std::vector<uint8_t> m_File;
  Terrain::Landscape m_Ground;
  // Supplies the actor. Its double is not used, because the query below is built without
  // kDoubleSource.
  StageDoubleHolder m_Holder;
  CActorGroundQuery m_Query;
};

TEST_F(RealStageTest, DamageRulesTable) {
  S_STAGE_GROUP_STATE group{};
  // Side 2 is bit 2 of the mask: 1u << 2 contains it, 0xfb (1111 1011) is every low bit but that
  // one.
  group.dwSide = 2;
  CActData& attacker = *m_Holder.m_pActor;
  struct SRow {
    uint32_t dwType;
    uint32_t dwMask;
    bool bPlayer;
    bool bAttacker;
    bool bExpected;
  };
  const SRow rows[] = {
      {0, 0xff, true, true, false},       // rule 0: never
      {1, 0, false, false, true},         // rule 1: any attacker, none too
      {2, 0, false, true, true},          // rule 2: any attacker
      {3, 1u << 2, false, true, true},    // rule 3: the mask holds the owner's side
      {3, 0xfb, true, true, false},       // rule 3: it does not
      {4, 0, true, true, true},           // rule 4: a player-controlled attacker
      {4, 0xff, false, true, false},      // rule 4: not player-controlled
      {4, 0xff, true, false, false},      // rule 4: no attacker
      {5, 0xff, true, true, false},       // any other rule: never
      {6, 0xff, true, true, false},       // a type above the table's bound
  };
  for (const SRow& r : rows) {
    S_COLL_PIECE object{};
    object.dwType = r.dwType;
    object.pGroup = &group;
    // Assigned afresh for each row, so the one attacker carries no player flag over from the row
    // before.
    attacker.m_dwActFlags = r.bPlayer ? kActFlagPlayer1 : 0u;
    EXPECT_EQ(m_Query.CanDamageStageObject(&object, r.bAttacker ? &attacker : nullptr, r.dwMask), r.bExpected)
        << "type " << r.dwType << " mask " << r.dwMask;
  }
  S_COLL_PIECE object{};
  // Rule 1 allows damage even without an attacker, so the refusal below can come only from the
  // destroyed table.
  object.dwType = 1;
  COpl::Destroy();
  EXPECT_FALSE(CanDamageStageObject(&object, &attacker, 0xff)) << "without the placement table";
}

TEST_F(RealStageTest, TheRunningStageGivesTheGroundMaterialAndTheBlockValue) {
  CCollTestStage stage;
  const S_COLL_TYPE kNone{0, 0, 0, 0, 0, 0, 0};
  const S_COLL_TYPE kBox{1, 0, 1, 0, 1, 0, 0};
  // The order of these calls gives the indices 0, 1 and 2. They have to line up with the placement
  // types from SetUp, since a piece's last argument selects both its collision and its placement
  // type.
  stage.AddType(kNone);
  stage.AddType(kBox);
  stage.AddType(kBox);
  stage.AddPiece(P4(0, 0, 0), P4(1000, 50, 1000), 1);        // a floor of ground kind 6
  stage.AddPiece(P4(2000, 0, 900), P4(2100, 200, 1600), 2);  // a wall of block value 2
  // Collision ground is asked for only where cell flag 1 is set; without it the floor at 50 would
  // not be found.
  stage.SetFlagEverywhere(1);
  stage.SetFlagEverywhere(2);
  stage.Build();
  stage.InstallCellMaps();

  S_GROUND_HIT hit{};
  const float vAt[4] = {500.0f, 300.0f, 500.0f, 1.0f};
  m_Query.GetGroundAt(vAt, &hit);
  EXPECT_FLOAT_EQ(hit.fHeight, 50.0f);
  EXPECT_EQ(hit.bMaterial, 6);
  // The hit started at zero, so there are no top bits to keep and 0x3f stands alone.
  EXPECT_EQ(hit.bKind, 0x3f);

  S_VECTOR4 vStop{}, vNormal{};
  uint8_t byKind = 0;
  // The move crosses the wall, which spans x 2000 to 2100, at a height and depth inside it. With
  // radius 50 the centre must stop near 2000 - 50 = 1950; the check allows half a unit more.
  ASSERT_TRUE(m_Query.TestActorMoveSegment(m_Holder.m_pActor.get(), P4(1800, 60, 1250), P4(2300, 60, 1250), 50.0f,
                                           &vStop, &vNormal, &byKind));
  EXPECT_LE(vStop.x, 1950.5f) << "kept out of the wall";
  EXPECT_EQ(byKind, 2);
}

// Standing on a raised platform: the anchor takes the platform's height, a fall stops,
// a jump already rising keeps its speed.
TEST(PlatformReactionTest, TheAnchorRestsOnThePlatformAndOnlyAFallStops) {
  CActData actor;
  // The anchor starts 40 below the platform at 120, so the check on its height shows that it was
  // lifted.
  actor.m_vAnchorPos[1] = 80.0f;
  actor.m_afActionValue[1] = -6.0f;
  GetActorGroundQuery()->ReactToPlatform(&actor, 120.0f);
  EXPECT_FLOAT_EQ(actor.m_vAnchorPos[1], 120.0f);
  EXPECT_FLOAT_EQ(actor.m_afActionValue[1], 0.0f);

  // A positive value is a rise. The anchor still goes up to 130, but the speed must not be cleared
  // as it was for the fall at -6.
  actor.m_afActionValue[1] = 4.0f;
  GetActorGroundQuery()->ReactToPlatform(&actor, 130.0f);
  EXPECT_FLOAT_EQ(actor.m_vAnchorPos[1], 130.0f);
  EXPECT_FLOAT_EQ(actor.m_afActionValue[1], 4.0f);
  GetActorGroundQuery()->ReactToPlatform(nullptr, 10.0f);  // no actor: nothing
}

}  // namespace
