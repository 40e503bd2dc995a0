// The registered pieces: slots taken and refused, radii and sounds by type, the
// per-view activation against the frustum, and the view services the model-set pass
// reads them through.
#include "stage/world/register_pieces_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/game_heap.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "stage/view_stage_services_impl.h"
#include "tests/stage/stage_fixture.h"

namespace {

using stage_test::StageServicesTest;

// A view at the origin looking along +z, 1000 units to each side.
void LookAlongZ(S_PLANE4* pPlanes) {
  // The normals point inward, so normal times point plus w is the distance inside a plane,
  // negative outside it. A point at x = -1000 gives -1000 + 1000 = 0 and lies exactly on plane 0.
  pPlanes[0] = {1.0f, 0.0f, 0.0f, 1000.0f};
  pPlanes[1] = {-1.0f, 0.0f, 0.0f, 1000.0f};
  pPlanes[2] = {0.0f, -1.0f, 0.0f, 1000.0f};
  pPlanes[3] = {0.0f, 1.0f, 0.0f, 1000.0f};
  // The near plane runs through the eye at z = 0 and the far plane lies at z = 100000, so the
  // distances used in these tests never reach the far plane.
  pPlanes[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  pPlanes[5] = {0.0f, 0.0f, -1.0f, 100000.0f};
}

// Puts a piece manager on top of a placement file built in memory, with no archive involved.
// AddPiece is asked for a type and looks the part up in COpl, so the file is bound before a piece
// is requested. The sounds and effects a request sets off are recorded in m_Sound and m_Effects of
// the base fixture.
class RegisteredPiecesTest : public StageServicesTest {
 protected:
  // Parts 0 to 4 of types 12, 15, 19, 13 and 14; part 0 and 1 have debris. Type 12 has
  // role 7, type 13 start state 4.
  void SetUp() override {
    StageServicesTest::SetUp();
    tools::COplWriter writer;
    // A part's number is its place in this list: type 15 is found as part 1 and type 14 as part 4.
    for (uint32_t t : {12u, 15u, 19u, 13u, 14u}) writer.aParts.push_back(tools::MakeOplPart(t));
    writer.aDebris = {{0, {3, 4, 5}}, {1, {6}}};
    // Twenty records cover types 0 to 19, enough for the highest type among the parts.
    writer.aTypes.resize(20);
    writer.aTypes[12].role = 7;
    writer.aTypes[13].startState = 4;
    m_File = writer.Build();
    ASSERT_NE(COpl::Create(), nullptr);
    ASSERT_TRUE(COpl::Get()->BindSections(m_File.data(), m_File.size()));
    m_pPieces = CRegisterPiecesManager::Create();
    ASSERT_NE(m_pPieces, nullptr);
    LookAlongZ(m_aPlanes);
  }
  void TearDown() override {
    CRegisterPiecesManager::Destroy();
    COpl::Destroy();
    StageServicesTest::TearDown();
  }

  // A member and not a local of SetUp, so the bytes given to BindSections stay in place until COpl
  // is destroyed.
  std::vector<uint8_t> m_File;
  CRegisterPiecesManager* m_pPieces = nullptr;
  S_PLANE4 m_aPlanes[6];
};

TEST_F(RegisteredPiecesTest, SixteenSlotsThenRefusal) {
  const S_VECTOR4 p{0.0f, 0.0f, 100.0f, 1.0f};
  // No view looks at the pieces in between, so nothing frees a slot and the seventeenth request
  // finds all of them taken.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(m_pPieces->AddPiece(14, p, {})) << i;
  const size_t nSounds = m_Sound.aCalls.size();
  EXPECT_FALSE(m_pPieces->AddPiece(14, p, {}));
  EXPECT_FALSE(m_pPieces->AddObjectPiece(0, p, {}, {}, 1.0f, 1.0f));
  EXPECT_EQ(m_Sound.aCalls.size(), nSounds) << "a refused request plays nothing";
}

TEST_F(RegisteredPiecesTest, RadiiByTypeAndAlwaysFromRest) {
  // Leaves the values 5, 6 and 7 behind in slot 0, so the zero velocities checked below show that
  // a reused slot is reset.
  ASSERT_TRUE(m_pPieces->AddObjectPiece(2, {}, {}, {5.0f, 6.0f, 7.0f, 0.0f}, 1.0f, 2.0f));
  m_pPieces->ReleasePiece(0);
  // No view has looked at the piece yet, so its pending flag for view 0 is cleared by hand to
  // leave slot 0 open for the next request.
  m_pPieces->GetSlot(0)->abyPending[0] = 0;
  ASSERT_TRUE(m_pPieces->AddPiece(15, {}, {}));
  const S_REGISTERED_PIECE* pSlot = m_pPieces->GetSlot(0);
  EXPECT_EQ(pSlot->dwPart, 1u);
  EXPECT_EQ(pSlot->fHorizontalRadius, 200.0f);
  EXPECT_EQ(pSlot->fVerticalRadius, 200.0f);
  EXPECT_EQ(pSlot->vVelocity.x, 0.0f);
  EXPECT_EQ(pSlot->vVelocity.z, 0.0f);
  ASSERT_TRUE(m_pPieces->AddPiece(19, {}, {}));
  EXPECT_EQ(m_pPieces->GetSlot(1)->fHorizontalRadius, 100.0f);
  EXPECT_EQ(m_pPieces->GetSlot(1)->fVerticalRadius, 100.0f);
  // A type no part has: no part, nothing played.
  const size_t nSounds = m_Sound.aCalls.size();
  // The request still succeeds and takes slot 2, but the slot holds kNoPart. Code that reads
  // dwPart has to expect that value before using it as an index.
  ASSERT_TRUE(m_pPieces->AddPiece(16, {}, {}));
  EXPECT_EQ(m_pPieces->GetSlot(2)->dwPart, CRegisterPiecesManager::kNoPart);
  EXPECT_EQ(m_Sound.aCalls.size(), nSounds);
}

TEST_F(RegisteredPiecesTest, SoundAndEffectOfTheType) {
  ASSERT_TRUE(m_pPieces->AddPiece(12, {1.0f, 2.0f, 3.0f, 1.0f}, {}));
  ASSERT_EQ(m_Sound.aCalls.size(), 1u);
  EXPECT_EQ(m_Sound.aCalls[0].dwSound, 266u) << "role 7 wins over the type number";
  EXPECT_EQ(m_Sound.aCalls[0].afPosition[2], 3.0f);
  EXPECT_EQ(m_Effects.adwEffects, std::vector<uint32_t>{32});
  // Start state 4: nothing.
  ASSERT_TRUE(m_pPieces->AddPiece(13, {}, {}));
  // Both counts stay where the type 12 piece left them. The start state silences the piece but
  // does not refuse it.
  EXPECT_EQ(m_Sound.aCalls.size(), 1u);
  EXPECT_EQ(m_Effects.adwEffects.size(), 1u);

  struct S_CASE {
    uint32_t dwType;
    int32_t nKind, nSiegeRole, nRole;
    uint32_t dwSound;
    int32_t nEffect;
  };
  // Shows which input wins. Type 5 with nothing set gives 1342 and -1, no effect. Kind 11 turns
  // that into 283 and 30, siege role 5 on top changes the sound to 268, and in the row with type
  // 12, kind 11 and siege role 6 a role of 7 beats them all with 266 and 32. A kind can also
  // replace the sound alone: type 17 goes from 272 to 284 with kind 12 and keeps effect 33.
  const S_CASE kCases[] = {
      {12, 0, 0, 0, 269, 30},  {17, 0, 0, 0, 272, 33}, {20, 0, 0, 0, 276, 33}, {5, 0, 0, 0, 1342, -1},
      {5, 11, 0, 0, 283, 30},  {17, 12, 0, 0, 284, 33}, {5, 23, 0, 0, 269, 32}, {5, 0, 7, 0, 269, 32},
      {5, 11, 5, 0, 268, 30},  {5, 0, 0, 2, 269, 32},  {12, 11, 6, 7, 266, 32}, {5, 16, 0, 0, 284, -1},
  };
  for (const S_CASE& c : kCases) {
    const auto cue = CRegisterPiecesManager::ChoosePieceCue(c.dwType, c.nKind, c.nSiegeRole, c.nRole);
    EXPECT_EQ(cue.dwSound, c.dwSound) << c.dwType << "/" << c.nKind << "/" << c.nSiegeRole << "/" << c.nRole;
    EXPECT_EQ(cue.nEffect, c.nEffect) << c.dwType << "/" << c.nKind << "/" << c.nSiegeRole << "/" << c.nRole;
  }
}

TEST_F(RegisteredPiecesTest, ActivationPerViewAgainstTheFrustum) {
  // Slot 0 in view with debris; slot 1 6,000 beyond the near plane; slot 2 in view
  // without a debris entry.
  ASSERT_TRUE(m_pPieces->AddPiece(12, {0.0f, 0.0f, 1000.0f, 1.0f}, {}));
  // At z = 6000 the piece is well inside all six planes. It is dropped for its distance from the
  // near plane, not for being out of sight.
  ASSERT_TRUE(m_pPieces->AddPiece(15, {0.0f, 0.0f, 6000.0f, 1.0f}, {}));
  ASSERT_TRUE(m_pPieces->AddPiece(19, {0.0f, 0.0f, 500.0f, 1.0f}, {}));
  m_pPieces->ActivateForView(0, m_aPlanes);
  const S_REGISTERED_PIECE* pSlot = m_pPieces->GetSlot(0);
  EXPECT_EQ(pSlot->abyActive[0], 1);
  // Looking uses up the pending flag of that view alone. The other view's flag stays set until it
  // has made its own pass.
  EXPECT_EQ(pSlot->abyPending[0], 0);
  EXPECT_EQ(pSlot->abyPending[1], 1) << "view 1 has not looked yet";
  ASSERT_NE(pSlot->pDebrisList, nullptr);
  EXPECT_EQ(pSlot->pDebrisList[1], 3u);
  EXPECT_TRUE(m_pPieces->IsSlotFree(1)) << "dropped by view 0: free at once";
  EXPECT_EQ(m_pPieces->GetSlot(1)->abyActive[0], 0);
  EXPECT_TRUE(m_pPieces->IsSlotFree(2)) << "no debris: freed";
  // A piece without debris has nothing to show in either view, so view 0's pass also clears the
  // flag of view 1, which has not looked.
  EXPECT_EQ(m_pPieces->GetSlot(2)->abyPending[1], 0);

  // Slot 1 is taken by the next request.
  ASSERT_TRUE(m_pPieces->AddPiece(14, {0.0f, 0.0f, 100.0f, 1.0f}, {}));
  EXPECT_EQ(m_pPieces->GetSlot(1)->dwPart, 4u);

  // Slot 0 (type 12, radius 600) 601 outside the left plane, then 599 outside.
  S_PLANE4 shifted[6];
  LookAlongZ(shifted);
  // The piece sits at x = 0, so its distance to plane 0 equals w. At -601 it is further out than
  // its radius of 600 and is dropped; at -599 its edge still reaches in.
  shifted[0].w = -601.0f;
  m_pPieces->GetSlot(0)->abyPending[1] = 1;
  m_pPieces->ActivateForView(1, shifted);
  EXPECT_EQ(m_pPieces->GetSlot(0)->abyActive[1], 0);
  EXPECT_FALSE(m_pPieces->IsSlotFree(0)) << "view 0 keeps it";
  // The pass before used up this flag, so it is set again. Without it the second pass would have
  // no request to decide on.
  m_pPieces->GetSlot(0)->abyPending[1] = 1;
  shifted[0].w = -599.0f;
  m_pPieces->ActivateForView(1, shifted);
  EXPECT_EQ(m_pPieces->GetSlot(0)->abyActive[1], 1) << "within the horizontal radius of 600";
}

// Adds the stage scene, where the view services find the frustum and the models, to the pieces
// fixture. The scene is created last and destroyed first.
class StageViewServicesTest : public RegisteredPiecesTest {
 protected:
  void SetUp() override {
    RegisteredPiecesTest::SetUp();
    ASSERT_NE(CStageScene::Create(), nullptr);
  }
  void TearDown() override {
    CStageScene::Destroy();
    RegisteredPiecesTest::TearDown();
  }
};

TEST_F(StageViewServicesTest, ThePassReadsActivePiecesThroughTheServices) {
  IViewStageServices* pServices = GetStageViewServices();
  CStageScene* pScene = CStageScene::Get();
  // The services are given a view number and no planes, so view 0's frustum has to be in the scene
  // before the activation call.
  LookAlongZ(pScene->m_aFrustum[0]);
  // Debris models 3 and 5 of the first model set (stand-ins: only their addresses are
  // handed on); model 4 is missing.
  int aModel[2];
  pScene->m_adwModelSetCount[0] = 2;
  pScene->m_apModelSet[0] = static_cast<SIndexedRef*>(GameHeapAlloc(16, 2 * sizeof(SIndexedRef)));
  pScene->m_apModelSet[0][0] = SIndexedRef{reinterpret_cast<zeb2::CResource*>(&aModel[0]), 3};
  pScene->m_apModelSet[0][1] = SIndexedRef{reinterpret_cast<zeb2::CResource*>(&aModel[1]), 5};
  ASSERT_TRUE(m_pPieces->AddPiece(12, {0.0f, 0.0f, 1000.0f, 1.0f}, {}));
  S_VIEW_REGISTERED_PIECE piece{};
  EXPECT_FALSE(pServices->GetRegisteredPiece(0, 0, &piece)) << "pending, not active";
  pServices->ActivateRegisteredPieces(0);
  ASSERT_TRUE(pServices->GetRegisteredPiece(0, 0, &piece));
  EXPECT_FALSE(pServices->GetRegisteredPiece(0, 1, &piece)) << "view 1 has not looked";
  // Counts the ids in the debris list, 3, 4 and 5, including model 4 that the set does not have. A
  // caller must therefore expect single parts to fail within this count.
  EXPECT_EQ(piece.dwPartCount, 3u);
  EXPECT_EQ(piece.nState, 0);
  EXPECT_EQ(piece.bVisible, 1);
  S_VIEW_PIECE_PART part{};
  // The second argument is an index into the debris list and not a model number: index 0 is model
  // 3, index 1 the missing model 4, and index 2 is model 5.
  ASSERT_TRUE(pServices->GetRegisteredPiecePart(0, 0, 0, &part));
  EXPECT_EQ(part.pModel, reinterpret_cast<zeb2::CModelData*>(&aModel[0]));
  EXPECT_EQ(part.pWorld->m[14], 1000.0f) << "at the slot's position";
  EXPECT_FALSE(pServices->GetRegisteredPiecePart(0, 1, 0, &part)) << "model 4 is not in the set";
  ASSERT_TRUE(pServices->GetRegisteredPiecePart(0, 2, 0, &part));
  EXPECT_EQ(part.pModel, reinterpret_cast<zeb2::CModelData*>(&aModel[1]));
  // Index 3 is one past the three ids. It fails like the missing model does, so the result alone
  // does not tell the two apart.
  EXPECT_FALSE(pServices->GetRegisteredPiecePart(0, 3, 0, &part));
  pServices->CountRegisteredDraw(0, 0);
  pServices->CountRegisteredDraw(0, 0);
  EXPECT_EQ(m_pPieces->GetSlot(0)->adwSpawnCount[0], 2u);
  EXPECT_FALSE(pServices->FindActionEntry(0));
  pServices->UnregisterPiece(0);
  EXPECT_FALSE(pServices->GetRegisteredPiece(0, 0, &piece));
  EXPECT_TRUE(m_pPieces->IsSlotFree(0));
  // Slots run from 0 to 15, so 16 is the first number past the end and has to be refused before it
  // is used as an index.
  EXPECT_FALSE(pServices->GetRegisteredPiece(16, 0, &piece));

  pScene->m_adwModelSetCount[0] = 0;  // the stand-ins hold no references
  pScene->m_byStageShadow = 1;
  EXPECT_TRUE(pServices->IsStageShadowOn());
}

// Uses plain TEST, so no fixture creates a stage scene, pieces or a placement file. The services
// object is still handed out, and its calls have to cope with the absent managers: queries answer
// false, and the calls without a result merely have to return.
TEST(StageViewServicesNoStage, WithoutAStageThereIsNothing) {
  IViewStageServices* pServices = GetStageViewServices();
  S_VIEW_REGISTERED_PIECE piece{};
  pServices->ActivateRegisteredPieces(0);
  EXPECT_FALSE(pServices->GetRegisteredPiece(0, 0, &piece));
  pServices->CountRegisteredDraw(0, 0);
  pServices->UnregisterPiece(0);
  S_VIEW_PIECE_PART part{};
  EXPECT_FALSE(pServices->GetRegisteredPiecePart(0, 0, 0, &part));
  EXPECT_FALSE(pServices->IsStageShadowOn());
  S_CELL_MOVE move{};
  EXPECT_FALSE(pServices->TestCellWall(0, 0, &move, false));
}

}  // namespace
