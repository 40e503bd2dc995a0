// The model world's draw pass: which coordinator each entry reaches (opacity, the
// weapons drawn with bodies, the crowd limit's near lists, the shadow-map casters),
// the order of the draw lists, what the draws send to the device, and the states and
// layers of the actor draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "actor/scene/act_model_world.h"
#include "actor/core/act_kinds.h"
#include "actor/bullets/bullet_world.h"
#include "actor/scene/model_entry.h"
#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "engine/scene/material_shader_table.h"
#include "platform/gfx.h"
#include "stage/stage_lifecycle.h"
#include "stage/world/stage_scene.h"
#include "tests/engine/scene/model/coordinator_fixture.h"

namespace {

using zeb2::coordinator_test::LayeredModelFile;
using ModelSet = std::set<const zeb2::CModelObject*>;

// Builds a world whose entries are filled by hand, submits a view and reads back the draw records,
// so that the choice of coordinator can be checked without drawing. Tests of the device side draw
// afterwards and read the call log. The entries share one model with an opaque and a translucent
// mesh, which is why a model submitted once gives two records and two draws. The game settings and
// the game heap are global, so SetUp saves or lays them and TearDown puts them back.
class ActDrawPassTest : public zeb2::coordinator_test::CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    m_Saved = GetGameData()->m_Settings;
    // Zero switches the crowd limit off, so a test meets every body it lists unless it sets a
    // limit itself.
    GetGameData()->m_Settings.m_iActorDetailLimit = 0;
    // The region must stay allocated until the heap has forgotten it, so it is freed last in
    // TearDown.
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, kHeapSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, kHeapSize));
    ASSERT_NE(CStageScene::Create(), nullptr);
    m_pWorld = std::make_unique<CActModelWorld>();
    ASSERT_TRUE(m_pWorld->Setup(&m_Allocator, false));
    // One mesh on layer 1 in the opaque part, one on layer 2 in the translucent part.
    m_pData = Model(LayeredModelFile({1}, {2}));
    ASSERT_NE(m_pData, nullptr);
    S_STAGE_RENDER render;
    render.pDevice = m_pDevice;
    render.pScene = m_pScene;
    SetStageRender(render);
  }
  void TearDown() override {
    SetStageRender(S_STAGE_RENDER{});
    // The world is taken down while the model data, the stage scene and the heap region still
    // exist, in reverse order of SetUp.
    m_pWorld->EndBattle();
    m_pWorld->Release();
    m_pWorld.reset();
    if (m_pData != nullptr) m_pData->Release();
    CStageScene::Destroy();
    if (m_pRegion != nullptr) {
      EXPECT_TRUE(GetGameHeap().ForgetRegion());
      std::free(m_pRegion);
    }
    GetGameData()->m_Settings = m_Saved;
    CoordinatorTest::TearDown();
  }

  // A listed entry showing the model in both views.
  CModelObj* Entry(uint32_t i, uint8_t byKind, uint8_t byDistance, float fFade = 16.0f, uint16_t wFlags = 0,
                   CModelObj* pParent = nullptr) {
    // The entry is picked by index, so a test must use each index once; the same number serves as
    // its model id.
    CModelObj* p = &m_pWorld->m_aEntries[i];
    p->m_wFlags = static_cast<uint16_t>(kEntryInUse | wFlags);
    p->m_Model.SetModelData(m_pData);
    p->m_bKind = byKind;
    p->m_wModelId = static_cast<uint16_t>(i);
    // Both views get the same distance and fade; a test that needs the views to differ changes one
    // element afterwards.
    p->m_abDistance[0] = p->m_abDistance[1] = byDistance;
    p->m_afFade[0] = p->m_afFade[1] = fFade;
    p->m_pParentEntry = pParent;
    m_pWorld->InsertEntry(p);
    return p;
  }

  // Collects the models behind the opaque and translucent records together. As a set it loses
  // order and repeats, so a model with two meshes counts once, and records without a state are
  // passed over.
  static ModelSet Models(const zeb2::S_SG_PRIMSET_BASE& set) {
    ModelSet out;
    for (uint32_t i = 0; i < set.dwOpaqueTotal + set.dwTranslucentTotal; ++i) {
      if (set.pRecords[i].pState != nullptr) out.insert(set.pRecords[i].pState->pModel);
    }
    return out;
  }
  static ModelSet Of(std::initializer_list<const CModelObj*> entries) {
    ModelSet out;
    for (const CModelObj* p : entries) out.insert(&p->m_Model);
    return out;
  }
  // Picks the set of one view from a coordinator pair; the index is the view number, 0 unless
  // given.
  template <class TCoordinator>
  static const zeb2::S_SG_PRIMSET_BASE& Set(TCoordinator (&a)[2], uint32_t v = 0) {
    return a[v].GetPrimSet();
  }

  S_ACT_VIEW_DRAW Draw() { return S_ACT_VIEW_DRAW{&m_Camera, nullptr, m_pContext}; }
  // Counts the draws logged since the last Log().Clear(), so a test clears the log just before the
  // pass it measures.
  uint32_t Draws() const { return static_cast<uint32_t>(Calls(plat::GfxCall::DrawIndexedPrimitive).size()); }

  static constexpr size_t kHeapSize = 8u << 20;
  uint8_t* m_pRegion = nullptr;
  S_GAME_SETTINGS m_Saved;
  std::unique_ptr<CActModelWorld> m_pWorld;
  zeb2::CModelData* m_pData = nullptr;
  zeb2::S_CAMERA m_Camera{};
};

TEST_F(ActDrawPassTest, EachEntryReachesTheCoordinatorOfItsKindAndOpacity) {
  CModelObj* pBody = Entry(0, kEntryKindBody, 10);
  CModelObj* pHalf = Entry(1, kEntryKindBody, 20, 8.0f);  // opacity 0.5
  // Both weapons hang on the same body; the flag alone sends this one to the bodies' coordinator
  // and leaves the next to the weapons' one.
  CModelObj* pWithBodies = Entry(2, kEntryKindWeapon, 30, 16.0f, kEntryWithBodies, pBody);
  CModelObj* pWeapon = Entry(3, kEntryKindWeapon, 40, 16.0f, 0, pBody);
  CModelObj* pHorse = Entry(4, kEntryKindHorse, 50);
  // Three separate reasons to be left out follow: hidden, faint and a fade of zero. None of them
  // may appear in the sets below.
  Entry(5, kEntryKindBody, 60, 16.0f, kEntryHidden);
  Entry(6, kEntryKindBody, 60, 16.0f, kEntryFaint);
  Entry(7, kEntryKindBody, 60, 0.0f);
  CModelObj* pOtherView = Entry(8, kEntryKindBody, 70);
  // Only view 0 loses this entry; its fade for view 1 stays at 16.
  pOtherView->m_afFade[0] = 0.0f;
  m_pWorld->SubmitView(0);

  EXPECT_EQ(Models(Set(m_pWorld->m_aOpaqueCloth)), Of({pBody, pWithBodies, pHorse}));
  EXPECT_EQ(Models(Set(m_pWorld->m_aWeaponCloth)), Of({pWeapon}));
  EXPECT_EQ(Models(Set(m_pWorld->m_aTranslucentCloth)), Of({pHalf}));
  // Opacity is the fade over 16, so 8 / 16 gives 0.5 in the alpha of view 0's colour.
  EXPECT_FLOAT_EQ(pHalf->m_avColour[0][3], 0.5f);
  EXPECT_TRUE(Models(Set(m_pWorld->m_aShadowCloth)).empty());
  // View 1 sees the entry view 0 does not.
  m_pWorld->SubmitView(1);
  EXPECT_EQ(Models(Set(m_pWorld->m_aOpaqueCloth, 1)).count(&pOtherView->m_Model), 1u);

  // Drawn: fade 8 only by the translucent pass.
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  MakeShader({1, 2});
  // View 0 is submitted again inside the scene, and the log is then cleared so that only the draw
  // pass is counted.
  m_pWorld->SubmitView(0);
  Log().Clear();
  m_pWorld->DrawOpaque(0, Draw());
  // Bodies, the weapon with them and the horse: two meshes each; the weapon: two.
  EXPECT_EQ(Draws(), 8u);
  Log().Clear();
  m_pWorld->DrawTranslucent(0, Draw());
  // Only the half-faded body is left for this pass: one model with two meshes.
  EXPECT_EQ(Draws(), 2u);
  // The pass must close the scene drawing it opened, or the next pass would start inside it.
  EXPECT_FALSE(m_pScene->IsDrawing());
  m_pDevice->EndScene();
}

TEST_F(ActDrawPassTest, TheCrowdLimitDrawsTheNearestBodiesWithTheirWeaponsAndEveryMountAndEngine) {
  GetGameData()->m_Settings.m_iActorDetailLimit = 2;
  std::vector<CModelObj*> bodies, weapons;
  for (uint32_t i = 0; i < 30; ++i) bodies.push_back(Entry(i, kEntryKindBody, static_cast<uint8_t>(i)));
  // Every weapon has the same distance, 5, so the weapons can only be chosen through their parent
  // bodies, not by their own nearness.
  for (uint32_t i = 0; i < 30; ++i) weapons.push_back(Entry(30 + i, kEntryKindWeapon, 5, 16.0f, 0, bodies[i]));
  // The mount and the engine stand farther away than any body, and are in no near list, yet must
  // still be submitted.
  CModelObj* pHorse = Entry(60, kEntryKindHorse, 100);
  CModelObj* pEngine = Entry(61, kEntryKindSiege, 100);
  // The visibility pass meets them in no particular order; the list keeps the nearest 24.
  std::vector<uint32_t> order(30);
  // As 7 and 30 share no factor, this visits each index once in mixed order: 0, 7, 14, 21, 28, 5
  // and so on.
  for (uint32_t i = 0; i < 30; ++i) order[i] = (i * 7) % 30;
  m_pWorld->m_aNearList[0].Clear();
  // The list is filled by hand in place of the visibility pass. Distances run from 0 to 290, so
  // with room for 24 the bodies 0 to 23 stay and the six from 240 upwards must drop out, whenever
  // they were inserted.
  for (uint32_t i : order) m_pWorld->m_aNearList[0].Insert(static_cast<float>(i) * 10.0f, bodies[i], GetNearListCapacity(2));
  ASSERT_EQ(m_pWorld->m_aNearList[0].dwCount, 24u);

  ModelSet nearBodies, nearWeapons;
  for (uint32_t i = 0; i < 24; ++i) {
    nearBodies.insert(&bodies[i]->m_Model);
    nearWeapons.insert(&weapons[i]->m_Model);
  }
  m_pWorld->SubmitView(0);
  ModelSet expected = nearBodies;
  expected.insert(&pHorse->m_Model);
  expected.insert(&pEngine->m_Model);
  EXPECT_EQ(Models(Set(m_pWorld->m_aOpaqueCloth)), expected);
  // The weapons of the six dropped bodies must be gone as well.
  EXPECT_EQ(Models(Set(m_pWorld->m_aWeaponCloth)), nearWeapons);

  // Translucent: the same rule.
  for (uint32_t i = 0; i < CActModelWorld::kEntryCount; ++i) m_pWorld->m_aEntries[i].m_afFade[0] = 8.0f;
  m_pWorld->SubmitView(0);
  // Translucent weapons share the coordinator of the translucent bodies, so one set now holds
  // both.
  expected.insert(nearWeapons.begin(), nearWeapons.end());
  EXPECT_EQ(Models(Set(m_pWorld->m_aTranslucentCloth)), expected);
  EXPECT_TRUE(Models(Set(m_pWorld->m_aOpaqueCloth)).empty());

  // The setting off: every body.
  GetGameData()->m_Settings.m_iActorDetailLimit = 0;
  m_pWorld->SubmitView(0);
  // 30 bodies, 30 weapons, the horse and the engine make 62, although the near list still holds
  // only 24 bodies.
  EXPECT_EQ(Models(Set(m_pWorld->m_aTranslucentCloth)).size(), 62u);
}

TEST_F(ActDrawPassTest, ShadowCastersJoinTheShadowCoordinatorOnlyWithTheStageShadowMap) {
  // The four entries separate the two flags: this one casts and receives, the weapon only casts,
  // the third only receives, and the last is kept out by its opacity.
  CModelObj* pCaster = Entry(0, kEntryKindBody, 10, 16.0f, kEntryShadowCaster | kEntryReceivesShadow);
  CModelObj* pWeapon = Entry(1, kEntryKindWeapon, 10, 16.0f, kEntryShadowCaster, pCaster);
  Entry(2, kEntryKindBody, 10, 16.0f, kEntryReceivesShadow);
  Entry(3, kEntryKindBody, 10, 8.0f, kEntryShadowCaster);  // translucent: never a caster
  m_pWorld->SubmitView(0);
  EXPECT_TRUE(Models(Set(m_pWorld->m_aShadowCloth)).empty());
  // Receiving is off without the shadow map too.
  const zeb2::S_SG_PRIMSET_BASE& opaque = Set(m_pWorld->m_aOpaqueCloth);
  for (uint32_t i = 0; i < opaque.dwOpaqueTotal; ++i) EXPECT_EQ(opaque.pRecords[i].pState->wFlags, 0);

  // The same entries are submitted again with only this switch changed, so any difference comes
  // from the stage shadow map.
  CStageScene::Get()->m_byStageShadow = 1;
  m_pWorld->SubmitView(0);
  EXPECT_EQ(Models(Set(m_pWorld->m_aShadowCloth)), Of({pCaster, pWeapon}));
  uint32_t dwReceiving = 0;
  // Each receiving record adds 1. Entries 0 and 2 count; the weapon lacks the receiving flag and
  // the half-faded body is not in this set.
  for (uint32_t i = 0; i < opaque.dwOpaqueTotal; ++i) dwReceiving += opaque.pRecords[i].pState->wFlags;
  EXPECT_EQ(dwReceiving, 2u) << "the two receiving bodies, one opaque mesh each";
}

TEST_F(ActDrawPassTest, OpaqueDrawsFrontToBackAndTranslucentBackToFront) {
  // The fixed seed gives the same entries on every run, so a failure can be repeated.
  std::mt19937 random(56);
  std::map<const zeb2::CModelObject*, uint8_t> classOf;
  for (uint32_t i = 0; i < CActModelWorld::kEntryCount; ++i) {
    // Only 128 classes are shared by all the entries, so equal distances do occur; the checks
    // below therefore accept ties.
    const auto byClass = static_cast<uint8_t>(random() % 128);
    const float fFade = random() % 2 == 0 ? 16.0f : 8.0f;
    const auto byKind = static_cast<uint8_t>(random() % 3);
    classOf[&Entry(i, byKind, byClass, fFade)->m_Model] = byClass;
  }
  m_pWorld->SubmitView(0);
  // Compares each record with the one before it. Keys must rise in both lists, but distance is
  // ordered only within one key: opaque records with keys 1, 1, 2 and distances 5, 9, 3 pass,
  // because the fall from 9 to 3 crosses into another layer.
  auto check = [&](const zeb2::S_SG_PRIMSET_BASE& set, uint32_t dwFirst, uint32_t dwCount, bool bAscending) {
    for (uint32_t i = dwFirst + 1; i < dwFirst + dwCount; ++i) {
      const zeb2::S_SG_PRIMSET_ITEM& a = set.pRecords[i - 1];
      const zeb2::S_SG_PRIMSET_ITEM& b = set.pRecords[i];
      ASSERT_LE(a.dwKey, b.dwKey) << "grouped by layer";
      if (a.dwKey != b.dwKey) continue;
      const uint8_t x = classOf.at(a.pState->pModel);
      const uint8_t y = classOf.at(b.pState->pModel);
      if (bAscending) {
        ASSERT_LE(x, y) << i;
      } else {
        ASSERT_GE(x, y) << i;
      }
    }
  };
  const zeb2::S_SG_PRIMSET_BASE& opaque = Set(m_pWorld->m_aOpaqueCloth);
  const zeb2::S_SG_PRIMSET_BASE& translucent = Set(m_pWorld->m_aTranslucentCloth);
  // These lower bounds make sure the lists are long enough for the order checks to mean something;
  // an empty list would pass them.
  ASSERT_GT(opaque.dwOpaqueTotal, 200u);
  ASSERT_GT(translucent.dwTranslucentTotal, 400u);
  check(opaque, 0, opaque.dwOpaqueTotal, true);
  // The translucent records follow the opaque ones in the same array, so their range starts at the
  // opaque total.
  check(translucent, translucent.dwOpaqueTotal, translucent.dwTranslucentTotal, false);
  // The submission gave its scratch words back: view 1 starts from the same place.
  EXPECT_EQ(m_pWorld->m_Scratch.dwUsed, 1u);
  EXPECT_EQ(m_pWorld->m_Scratch.pBegun, nullptr);
}

TEST_F(ActDrawPassTest, PlainEntriesDrawWhereTheirOwnerShowsThem) {
  CActItem item;
  // The item is shown in view 0 only and the bullet in view 1 only, so each view must pick up
  // exactly one entry.
  item.m_abDisplayFlag[0] = 1;
  CBullet bullet{};
  bullet.m_abVisible[1] = 1;
  CModelObjUnunit* pItem = &m_pWorld->m_aPlain[0];
  CModelObjUnunit* pShot = &m_pWorld->m_aPlain[1];
  for (CModelObjUnunit* p : {pItem, pShot}) p->m_Model.SetResources(m_pData, nullptr, nullptr, nullptr);
  pItem->m_pOwner = &item;
  // Kind 0 goes with an item as owner and kind 1 with a bullet; each owner type keeps its
  // visibility in a different field.
  pItem->m_bKind = 0;
  pItem->m_fOpacity = 0.5f;
  // With both bits set the item receives and casts shadow, but neither shows until the stage
  // shadow map is on.
  pItem->m_bFlags = 1 | 2;
  pShot->m_pOwner = &bullet;
  pShot->m_bKind = 1;
  // The entries are linked by hand, so both directions and both ends of the list have to be set.
  pItem->m_pNext = pShot;
  pShot->m_pPrev = pItem;
  m_pWorld->m_pPlainHead = pItem;
  m_pWorld->m_pPlainTail = pShot;

  m_pWorld->SubmitView(0);
  const zeb2::S_SG_PRIMSET_BASE& plain0 = m_pWorld->m_aPlainCoordinator[0].GetPrimSet();
  EXPECT_EQ(Models(plain0), ModelSet{&pItem->m_Model});
  // Translucent, on the plain kinds' layers (offset 2), drawn with its opacity.
  EXPECT_EQ(plain0.dwOpaqueTotal, 0u);
  // At opacity 0.5 even the mesh from the opaque part is listed as translucent, which gives two
  // translucent records and no opaque one.
  ASSERT_EQ(plain0.dwTranslucentTotal, 2u);
  // Layer 1 plus the offset of 2 gives key 3.
  EXPECT_EQ(plain0.pRecords[0].dwKey, 3u);
  EXPECT_FLOAT_EQ(plain0.pRecords[0].pState->pColour[3], 0.5f);
  EXPECT_TRUE(Models(m_pWorld->m_aPlainShadow[0].GetPrimSet()).empty());
  m_pWorld->SubmitView(1);
  EXPECT_EQ(Models(m_pWorld->m_aPlainCoordinator[1].GetPrimSet()), ModelSet{&pShot->m_Model});

  // With the shadow map: the caster keeps its layers, receives shadow and casts.
  CStageScene::Get()->m_byStageShadow = 1;
  m_pWorld->SubmitView(0);
  // The offset is gone now, so the first key is the mesh's own layer, 1.
  EXPECT_EQ(plain0.pRecords[0].dwKey, 1u);
  EXPECT_EQ(plain0.pRecords[0].pState->wFlags, 1);
  EXPECT_EQ(Models(m_pWorld->m_aPlainShadow[0].GetPrimSet()), ModelSet{&pItem->m_Model});

  // The owners are locals of this test, so the list is emptied and the models let go before
  // TearDown works on the world.
  m_pWorld->m_pPlainHead = m_pWorld->m_pPlainTail = nullptr;
  for (CModelObjUnunit* p : {pItem, pShot}) p->m_Model.ReleaseResources();
}

TEST_F(ActDrawPassTest, ActorStatesAreSentOnceAndOnlyRealSlotsAreBound) {
  std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {plat::D3DRS_ZFUNC, plat::D3DCMP_LESSEQUAL},
      {plat::D3DRS_STENCILFUNC, plat::D3DCMP_ALWAYS},
      {plat::D3DRS_ALPHABLENDENABLE, 1},
      {plat::D3DRS_ALPHATESTENABLE, 1},
      {plat::D3DRS_SCISSORTESTENABLE, 0},
      {plat::D3DRS_STENCILENABLE, 0},
      {plat::D3DRS_FILLMODE, plat::D3DFILL_SOLID},
      {plat::D3DRS_SRCBLEND, plat::D3DBLEND_SRCALPHA},
      {plat::D3DRS_DESTBLEND, plat::D3DBLEND_INVSRCALPHA},
      {plat::D3DRS_ALPHAFUNC, plat::D3DCMP_GREATER},
      {plat::D3DRS_ALPHAREF, 0},
      {plat::D3DRS_SHADEMODE, plat::D3DSHADE_GOURAUD},
      {plat::D3DRS_STENCILWRITEMASK, 0xffffffffu},
      {plat::D3DRS_CULLMODE, plat::D3DCULL_CW},
  };
  // Away from every value first, so that each is sent.
  m_pDevice->SetAlphaBlendEnable(false);
  m_pDevice->SetAlphaTestEnable(false);
  m_pDevice->SetScissorTestEnable(true);
  m_pDevice->SetStencilEnable(true);
  m_pDevice->SetAlphaFunc(1, 7);
  m_pDevice->SetCullMode(plat::D3DCULL_NONE);
  m_pDevice->SetRenderState(plat::D3DRS_STENCILWRITEMASK, 1);
  m_pDevice->SetZFunc(1);
  m_pDevice->SetStencilFunc(1, 1, 1);
  m_pDevice->SetFillMode(2);
  m_pDevice->SetBlendMode(0x01010000u);
  m_pDevice->SetShadeMode(1);
  // The values set above are dropped from the log, so what is found below was sent by
  // SetActorDrawStates.
  Log().Clear();
  zeb2::CMaterialShaderTable table;
  table.Init(m_pScene);
  m_pWorld->SetActorDrawStates(m_pDevice, &table);
  for (const auto& [dwState, dwValue] : expected) {
    uint32_t dwSent = 0;
    EXPECT_TRUE(LastRenderState(dwState, &dwSent)) << dwState;
    EXPECT_EQ(dwSent, dwValue) << dwState;
  }
  Log().Clear();
  // The second call asks for the values already in force, so the device must filter out every one.
  m_pWorld->SetActorDrawStates(m_pDevice, &table);
  EXPECT_TRUE(SentRenderStates().empty()) << "unchanged states are not sent again";
  CActModelWorld::SetActorShadowStates(m_pDevice, &table, nullptr);
  // The shadow states differ from the actor states just sent only in the culling side, so that is
  // the single change to reach the device.
  EXPECT_EQ(SentRenderStates(), (std::vector<std::pair<uint32_t, uint32_t>>{{plat::D3DRS_CULLMODE, plat::D3DCULL_CCW}}));

  // Slots: a real one binds its shader under its kind; -1 and 64 bind nothing.
  zeb2::CShader* pShader = MakeShader({});
  zeb2::CDX9System::AddRefResource(pShader);
  // The first shader added gets slot 0, which makes 0 the only real slot in the array below.
  ASSERT_EQ(table.AddShader(4, pShader), 0u);
  const int32_t anSlots[4] = {-1, 0, 64, -1};
  std::copy(std::begin(anSlots), std::end(anSlots), m_pWorld->m_anShaderSlot);
  m_pWorld->SetActorDrawStates(m_pDevice, &table);
  // The shader is bound under kind 4, the kind it was added with, although its slot stands at
  // index 1 of the array.
  for (uint32_t k = 0; k < zeb2::CMaterialShaderTable::kKindCount; ++k) {
    EXPECT_EQ(m_pScene->GetLayerShader(k), k == 4 ? pShader : nullptr) << k;
  }
  // The world outlives this local table, so its slots go back to -1 before the table is released.
  std::fill(std::begin(m_pWorld->m_anShaderSlot), std::end(m_pWorld->m_anShaderSlot), -1);
  table.Release();
}

TEST_F(ActDrawPassTest, CoordinatorRendersSetTheirPassStates) {
  MakeShader({1, 2});
  ASSERT_TRUE(m_pDevice->BeginScene(kBlack, 1.0f));
  CModelObj* pEntry = Entry(0, kEntryKindBody, 10);
  // An alpha reference lies between 0 and 255, so 999 cannot be mistaken for one that was sent.
  constexpr uint32_t kUnsent = 999;
  // Exactly one of the two coordinator pointers is set in each case, since the cloth and plain
  // templates are separate types.
  struct SCase {
    const char* pszName;
    zeb2::CSceneCoordinatorTemplate<S_ACT_CLOTH_PRIMSET>* pCloth;
    zeb2::CSceneCoordinatorTemplate<S_ACT_PLAIN_PRIMSET>* pPlain;
    uint32_t dwOpaqueCull;       // culling in force at the opaque draw
    uint32_t dwTranslucentCull;  // and at the translucent one
    uint32_t dwAlphaRef;         // the reference sent (kUnsent: none)
  };
  // The opaque body coordinator keeps its culling for translucent meshes; the others
  // draw them without, the translucent and plain ones against alpha 0; the shadow
  // coordinators change nothing.
  const SCase cases[] = {
      {"opaque bodies", &m_pWorld->m_aOpaqueCloth[0], nullptr, plat::D3DCULL_CW, plat::D3DCULL_CW, 100},
      {"weapons", &m_pWorld->m_aWeaponCloth[0], nullptr, plat::D3DCULL_CW, plat::D3DCULL_NONE, 100},
      {"translucent", &m_pWorld->m_aTranslucentCloth[0], nullptr, plat::D3DCULL_CW, plat::D3DCULL_NONE, 0},
      {"cloth shadow", &m_pWorld->m_aShadowCloth[0], nullptr, plat::D3DCULL_CCW, plat::D3DCULL_CCW, kUnsent},
      {"plain", nullptr, &m_pWorld->m_aPlainCoordinator[0], plat::D3DCULL_CW, plat::D3DCULL_NONE, 0},
      {"plain shadow", nullptr, &m_pWorld->m_aPlainShadow[0], plat::D3DCULL_CCW, plat::D3DCULL_CCW, 100},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Filling the set needs only the common base, so both kinds of coordinator share the steps
    // below.
    zeb2::S_SG_PRIMSET_BASE* pSet = c.pCloth != nullptr ? static_cast<zeb2::S_SG_PRIMSET_BASE*>(&c.pCloth->GetPrimSet())
                                                        : &c.pPlain->GetPrimSet();
    // The order matters: the frame is begun on the scratch words, the record is added, and only
    // then is the draw list built from it.
    ASSERT_TRUE(zeb2::BeginPrimSetFrame(pSet, &m_pWorld->m_Scratch));
    ASSERT_TRUE(AddDrawRecord(pSet, &pEntry->m_Model, 10, false, false, false, 0, nullptr));
    zeb2::BuildPrimSetDrawList(pSet);
    ASSERT_TRUE(m_pScene->Begin(&m_Camera, nullptr, m_pContext));
    // Both values are set away from what the passes that change them send: culling from CW or
    // none, the reference from 100 or 0. A pass that sends nothing leaves CCW in force.
    m_pDevice->SetCullMode(plat::D3DCULL_CCW);
    m_pDevice->SetAlphaFunc(4, 55);
    Log().Clear();
    if (c.pCloth != nullptr) c.pCloth->Render(m_pScene);
    if (c.pPlain != nullptr) c.pPlain->Render(m_pScene);
    m_pScene->End();
    // This starts from the culling set before the log was cleared, as the log no longer holds that
    // call.
    uint32_t dwCull = plat::D3DCULL_CCW;
    uint32_t dwRef = kUnsent;
    std::vector<uint32_t> aCullAtDraw;
    // Replays the log in order, noting at each draw the culling in force at that moment; for the
    // reference only the last value sent is kept.
    for (const plat::GfxLogRecord& r : Log().Records()) {
      if (r.eCall == plat::GfxCall::SetRenderState && r.a[0] == plat::D3DRS_CULLMODE) dwCull = r.a[1];
      if (r.eCall == plat::GfxCall::SetRenderState && r.a[0] == plat::D3DRS_ALPHAREF) dwRef = r.a[1];
      if (r.eCall == plat::GfxCall::DrawIndexedPrimitive) aCullAtDraw.push_back(dwCull);
    }
    // One draw for the opaque mesh and then one for the translucent mesh, which is what the two
    // indices below rely on.
    ASSERT_EQ(aCullAtDraw.size(), 2u);
    EXPECT_EQ(aCullAtDraw[0], c.dwOpaqueCull);
    EXPECT_EQ(aCullAtDraw[1], c.dwTranslucentCull);
    EXPECT_EQ(dwRef, c.dwAlphaRef);
    // The scratch words go back here, so that the next case can begin its frame on the same
    // buffer.
    zeb2::TakeBackEntryBuffer(&m_pWorld->m_Scratch);
  }
  m_pDevice->EndScene();
}

}  // namespace
