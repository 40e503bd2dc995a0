// The battle's actor manager from its creation to its deletion: the members it makes in
// the game heap, the buffers of the battle's first main-thread set-up, and the start,
// restart and end of a battle's actors.
#include <new>

#include "actor/scene/act_blob_shadows.h"
#include "actor/act_tactics.h"
#include "actor/combat/attack_hits.h"
#include "actor/combat/bombard_area.h"
#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "actor/bullets/bullet_world.h"
#include "actor/kinds/act_player.h"
#include "actor/action/act_lookups.h"
#include "actor/motion/act_weapon_nodes.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "actor/resources/win_camera_points.h"
#include "app/game_flow.h"
#include "app/core/game_heap.h"
#include "engine/system/debug_print.h"
#include "engine/system/memory_allocator.h"

namespace {

// One alignment serves both the heap size sums and the contact tree's block from the engine
// allocator.
constexpr size_t kMgrBattleAlign = 16;

// What one object costs by the game heap's own reckoning, so that GetCreateHeapBytes adds up block
// sizes and not bare sizeof values.
size_t MgrBattleBlockBytes(size_t nSize) { return CGameHeap::GetAlignedBlockSize(nSize, kMgrBattleAlign); }

// One member in the game heap; the reason goes to the debug output when there is no
// room for it.
template <class T>
bool MgrBattleMake(T** pp, const char* pName) {
  *pp = MakeInHeap<T>();
  // On failure *pp has already been overwritten with null, so no earlier pointer survives in it.
  if (*pp != nullptr) return true;
  zeb2::DebugPrintf("actor manager: no room in the game heap for the %s (%zu bytes); the battle cannot load\n", pName,
                    sizeof(T));
  return false;
}

// The model world with its entry pools, which it takes from the game heap as well.
bool MgrBattleMakeModelWorld(CActModelWorld** pp) {
  if (!MgrBattleMake(pp, "model world")) return false;
  // A model world without its entry pools counts as a failure: it is destroyed again, and the
  // chain in Create stops here just as if the object itself had not fitted.
  if ((*pp)->HasEntryPools()) return true;
  zeb2::DebugPrintf(
      "actor manager: no room in the game heap for the model entries (%zu bytes); the battle cannot load\n",
      CActModelWorld::GetEntryPoolHeapBytes());
  DestroyInHeap(pp);
  return false;
}

// Shared by StartBattle and RestartBattle. Null is accepted, so neither has to test m_pReserve
// before the call.
void MgrBattleResetReserve(CActReserve* pReserve) {
  if (pReserve == nullptr) return;
  pReserve->ResetAll();
  for (CActBlinkTrail& trail : pReserve->m_aBlink) trail.Clear();
}

void MgrBattleResetBombard(S_BOMBARD_AREA* pArea) {
  if (pArea != nullptr) ClearBombardArea(pArea);
}

}  // namespace

// The sum has to mirror Create: a member added there needs its term here, or the figure falls
// short of what Create takes. The resource set has no term because Create only points at the
// shared one, and the contact tree has none because it comes from the engine allocator.
size_t CActionMgr::GetCreateHeapBytes() {
  return MgrBattleBlockBytes(sizeof(CActionMgr)) + MgrBattleBlockBytes(sizeof(CActWorld)) +
         MgrBattleBlockBytes(sizeof(CActModelWorld)) + CActModelWorld::GetEntryPoolHeapBytes() +
         MgrBattleBlockBytes(sizeof(CBulletWorld)) +
         MgrBattleBlockBytes(sizeof(S_ACTOR_CONTACTS)) + MgrBattleBlockBytes(sizeof(S_ATTACK_HIT_WORK)) +
         MgrBattleBlockBytes(sizeof(S_CLOTH_SWAY)) + MgrBattleBlockBytes(sizeof(CActTechPool)) +
         MgrBattleBlockBytes(sizeof(CActReserve)) + MgrBattleBlockBytes(sizeof(S_BOMBARD_AREA)) +
         MgrBattleBlockBytes(sizeof(CActBlobShadows));
}

// Makes the manager first and then its members in an && chain, so the first failure skips the rest
// and the half-built manager goes through Delete. Both failure paths leave the registered battle
// manager null.
CActionMgr* CActionMgr::Create() {
  CActionMgr* pMgr = nullptr;
  if (!MgrBattleMake(&pMgr, "manager")) {
    SetBattleActionMgr(nullptr);
    return nullptr;
  }
  // Must be set before the first member is made: the destructor destroys members only when this is
  // nonzero, so a failure halfway along the chain still gives back those already made.
  pMgr->m_bOwnsMembers = 1;
  // Shared and not owned; DestroyMembers only drops the pointer.
  pMgr->m_pResourceSet = &CActResourceSet::Get();
  // In the field order; the first that cannot be had undoes all.
  bool bMade = MgrBattleMake(&pMgr->m_pActWorld, "actor world") &&
               MgrBattleMakeModelWorld(&pMgr->m_pModelWorld) &&
               MgrBattleMake(&pMgr->m_pBulletWorld, "bullet world") &&
               MgrBattleMake(&pMgr->m_pContacts, "contact record") &&
               MgrBattleMake(&pMgr->m_pHitWork, "attack-hit work") &&
               MgrBattleMake(&pMgr->m_pClothSway, "cloth sway") && MgrBattleMake(&pMgr->m_pTechList, "tactic list") &&
               MgrBattleMake(&pMgr->m_pReserve, "reserve") &&
               MgrBattleMake(&pMgr->m_pBombardArea, "bombardment area") &&
               MgrBattleMake(&pMgr->m_pBlobShadows, "blob shadows");
  if (!bMade) {
    Delete(pMgr);
    SetBattleActionMgr(nullptr);
    return nullptr;
  }
  *pMgr->m_pContacts = S_ACTOR_CONTACTS{};
  pMgr->m_pHitWork->m_pActionMgr = pMgr;
  // A borrowed link. The manager keeps ownership of the blob shadows, so DestroyMembers has to cut
  // it before it destroys them.
  pMgr->m_pModelWorld->m_pBlobShadows = pMgr->m_pBlobShadows;
  InitBoatSinkList(pMgr->m_aBoatSink);
  // Registered only once the members and their links are complete, so a lookup of the battle's
  // manager does not find a half-built one.
  SetBattleActionMgr(pMgr);
  SetActBattleState(nullptr);
  // UpdateWorldObjects adds this step to m_fFrameClock, so at 1.0 sixty unsuspended passes move
  // the clock on by 60.
  SetActFrameStep(1.0f);
  return pMgr;
}

// Clears the global pointers only where they still refer to this manager, so deleting an old one
// does not unregister its successor. The tactic list must be compared before the destruction,
// while pMgr can still be read.
void CActionMgr::Delete(CActionMgr* pMgr) {
  if (pMgr == nullptr) return;
  if (GetActiveActionMgr() == pMgr) SetBattleActionMgr(nullptr);
  if (pMgr->m_pTechList != nullptr && GetActiveTechPool() == pMgr->m_pTechList) SetActiveTechPool(nullptr);
  DestroyInHeap(&pMgr);
}

// Without m_bOwnsMembers the member pointers count as borrowed and are left alone.
CActionMgr::~CActionMgr() {
  if (m_bOwnsMembers != 0) DestroyMembers();
}

void CActionMgr::DestroyMembers() {
  // The reverse of the field order. The model world's buffers and the quadtree block
  // go back to the engine allocator first, as the camp screen gives them back.
  ReleaseBattleBuffers();
  // The blob shadows go before the model world, so its link is cut first and it is not left
  // pointing at a destroyed object.
  if (m_pModelWorld != nullptr) m_pModelWorld->m_pBlobShadows = nullptr;
  DestroyInHeap(&m_pBlobShadows);
  DestroyInHeap(&m_pBombardArea);
  DestroyInHeap(&m_pReserve);
  DestroyInHeap(&m_pTechList);
  DestroyInHeap(&m_pClothSway);
  DestroyInHeap(&m_pHitWork);
  DestroyInHeap(&m_pContacts);
  DestroyInHeap(&m_pBulletWorld);
  DestroyInHeap(&m_pModelWorld);
  DestroyInHeap(&m_pActWorld);
  m_pResourceSet = nullptr;
  // Keeps the destructor from running this a second time when the members were destroyed earlier.
  m_bOwnsMembers = 0;
}

// A null member is skipped and is no failure. If the model world's set-up fails the tree is still
// tried, so false means that at least one part is missing while others may exist; those stay until
// ReleaseBattleBuffers. An existing tree is kept, not made again.
bool CActionMgr::CreateBattleBuffers(bool bWorkers) {
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  if (pAllocator == nullptr) {
    zeb2::DebugPrintf("actor manager: no engine allocator for the battle buffers\n");
    return false;
  }
  bool bMade = true;
  if (m_pModelWorld != nullptr) bMade = m_pModelWorld->Setup(pAllocator, bWorkers);
  if (m_pContacts != nullptr && m_pContacts->m_pTree == nullptr) {
    void* pTree = pAllocator->AllocAligned(kContactTreeBytes, kMgrBattleAlign);
    if (pTree == nullptr) {
      zeb2::DebugPrintf("actor manager: no room for the contact tree (%zu bytes)\n", kContactTreeBytes);
      bMade = false;
    } else {
      // The allocator hands out raw bytes, so the tree is constructed in place before
      // InitContactTree works on it.
      m_pContacts->m_pTree = new (pTree) S_CONTACT_TREE;
      InitContactTree(m_pContacts->m_pTree);
    }
  }
  return bMade;
}

// The tree pointer is nulled after the free, so a later call, such as the one from DestroyMembers,
// does not free it twice.
void CActionMgr::ReleaseBattleBuffers() {
  if (m_pContacts != nullptr && m_pContacts->m_pTree != nullptr) {
    zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
    if (pAllocator != nullptr) pAllocator->Free(m_pContacts->m_pTree);
    m_pContacts->m_pTree = nullptr;
  }
  if (m_pModelWorld != nullptr) m_pModelWorld->Release();
}

// Resets every member that exists and loads unit resources and motions last. The shader loads need
// the device, and the action shaders the table as well; when one is null that load is skipped and
// the rest of the start still runs.
void CActionMgr::StartBattle(zeb2::CDX9GraphicsDevice* pDevice, zeb2::CMaterialShaderTable* pTable) {
  SetActBattleRunning(true);
  if (m_pResourceSet != nullptr) PrepareScene(*m_pResourceSet, false);
  if (m_pActWorld != nullptr) m_pActWorld->ResetAll();
  if (m_pModelWorld != nullptr && pTable != nullptr && pDevice != nullptr) m_pModelWorld->LoadActionShaders(pTable, pDevice);
  if (m_pBulletWorld != nullptr) m_pBulletWorld->Reset();
  if (m_pTechList != nullptr) {
    // Reset before it becomes the active pool, so nothing reaches it through the active pointer
    // before that.
    ResetTactics(m_pTechList);
    SetActiveTechPool(m_pTechList);
  }
  ClearCarriedGroups();
  MgrBattleResetReserve(m_pReserve);
  InitWeaponNodeRecords(m_aWeaponNodes, kActWeaponNodeRecords);
  ClearAreaMarkers();
  if (m_pBlobShadows != nullptr && pDevice != nullptr) m_pBlobShadows->LoadShadowShaders(pDevice);
  MgrBattleResetBombard(m_pBombardArea);
  ResetCameraCutIn(this);
  if (m_pClothSway != nullptr) InitClothSway(m_pClothSway, kDefaultClothSwayDirection);
  m_fFrameClock = 0.0f;
  m_afPlayerCamDist[0] = 0.0f;
  m_afPlayerCamDist[1] = 0.0f;
  // UpdateWorldObjects raises this for the length of its pass and lowers it again at the end.
  m_bUpdating = 0;
  InitBoatSinkList(m_aBoatSink);
  const CGameFlow* pFlow = GetGameFlow();
  // Without a game flow there is no stage number, and -1 goes in its place.
  LoadWinCameraPoints(&GetBattleWinCameraPoints(), pFlow != nullptr ? pFlow->m_iStage : -1);
  if (m_pResourceSet != nullptr) {
    LoadBattleUnitResources(*m_pResourceSet);
    LoadBattleMotions(*m_pResourceSet);
  }
}

// Brings the actors back to a starting state but loads no shaders, resources or motions, which
// stay from StartBattle. Tactics and bullets go before the actors, and the actors before the model
// world; EndBattle keeps the same order.
void CActionMgr::RestartBattle() {
  MgrBattleResetBombard(m_pBombardArea);
  if (m_pBlobShadows != nullptr) {
    m_pBlobShadows->ClearShadows();
    m_pBlobShadows->m_fDarkness = 0.0f;
  }
  ClearAreaMarkers();
  InitWeaponNodeRecords(m_aWeaponNodes, kActWeaponNodeRecords);
  if (m_pReserve != nullptr) m_pReserve->ClearBlink();
  MgrBattleResetReserve(m_pReserve);
  if (m_pTechList != nullptr) {
    ClearTactics(m_pTechList);
    ResetTactics(m_pTechList);
  }
  if (m_pBulletWorld != nullptr) m_pBulletWorld->Reset();
  if (m_pActWorld != nullptr) {
    m_pActWorld->DeactivateAll();
    m_pActWorld->ResetAll();
  }
  if (m_pModelWorld != nullptr) m_pModelWorld->Restart();
  ClearCarriedGroups();
  InitBoatSinkList(m_aBoatSink);
}

// The manager and its heap members outlive this call; Delete is what destroys them. Weapon node
// records and crew groups only have their in-use mark lowered, so their other fields keep old
// values until they are set up again.
void CActionMgr::EndBattle() {
  ResetCameraCutIn(this);
  if (m_pBlobShadows != nullptr) m_pBlobShadows->ReleaseShadowShaders();
  ClearAreaMarkers();
  for (S_WEAPON_NODE_RECORD& record : m_aWeaponNodes) record.bInUse = 0;
  if (m_pReserve != nullptr) m_pReserve->ClearBlink();
  if (m_pTechList != nullptr) ClearTactics(m_pTechList);
  if (m_pBulletWorld != nullptr) m_pBulletWorld->Clear();
  if (m_pActWorld != nullptr) m_pActWorld->DeactivateAll();
  if (m_pModelWorld != nullptr) m_pModelWorld->EndBattle();
  for (S_CARRIED_GROUP& group : m_aCrewGroups) group.bInUse = 0;
  if (m_pResourceSet != nullptr) EndScene(*m_pResourceSet);
  // A count of 0 empties the list; the next StartBattle loads it for its own stage.
  GetBattleWinCameraPoints().nCount = 0;
}

void CActionMgr::ResetPlayers() { ResetPlayersForBattleEnd(this); }
