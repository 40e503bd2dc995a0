// The menus' actor manager: its creation with the menu scene, the officer's load on the
// background job, and the single actor's frame and draw.
#include "actor/interface_act_mgr.h"

#include <atomic>
#include <type_traits>

#include "actor/combat/actor_contacts.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/bullets/bullet_world.h"
#include "actor/core/model_obj.h"
#include "actor/kinds/act_spawn.h"
#include "actor/action/act_update_action.h"
#include "actor/motion/act_weapon_nodes.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/act_resource_set.h"
#include "actor/resources/act_scene_loading.h"
#include "actor/resources/motion_data_mgr.h"
#include "app/application.h"
#include "app/core/background_job.h"
#include "app/core/game_heap.h"
#include "app/display_mode.h"
#include "engine/render/dx9_graphics_device.h"
#include "engine/scene/material_shader_table.h"
#include "engine/scene/scene.h"
#include "engine/system/debug_print.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "stage/stage_lifecycle.h"
#include "view/core/view_set.h"

namespace {

CInterfaceActMgr* g_pInterfaceMgr = nullptr;
zeb2::CMaterialShaderTable* g_pInterfaceShaders = nullptr;
// Holds the stage render binding found before the menu scene was made. InterfaceReleaseScene puts
// it back after a failed creation as well as on destruction, so it must be captured before the
// first step that can fail.
S_STAGE_RENDER g_InterfaceSavedRender;
// The record the running job loads: written before the job starts, read by the job;
// the manager's own m_nRecord may change meanwhile (a request during a load).
std::atomic<uint32_t> g_dwInterfaceJobRecord{0};
CInterfaceActMgr::PFN_LOAD g_pfnInterfaceLoad = nullptr;

void InterfaceLoadOfficer(uint32_t dwRecord) { LoadOfficerCharacter(CActResourceSet::Get(), dwRecord); }

void InterfaceLoadJob() {
  // The acquire pairs with the release store in StartLoadJob. The number is read once, so a new
  // request cannot change the record halfway through a load.
  const uint32_t dwRecord = g_dwInterfaceJobRecord.load(std::memory_order_acquire);
  (g_pfnInterfaceLoad != nullptr ? g_pfnInterfaceLoad : &InterfaceLoadOfficer)(dwRecord);
}

// The result goes to *pp on failure too, so a failed call leaves null there. Returning a bool lets
// the caller chain several of these with && and stop at the first that does not fit.
template <class T>
bool InterfaceMake(T** pp, const char* pName) {
  *pp = MakeInHeap<T>();
  if (*pp != nullptr) return true;
  zeb2::DebugPrintf("menu actors: no room in the game heap for the %s (%zu bytes)\n", pName, sizeof(T));
  return false;
}

// The model world with its entry pools, which it takes from the game heap as well.
bool InterfaceMakeModelWorld(CActModelWorld** pp) {
  if (!InterfaceMake(pp, "model world")) return false;
  if ((*pp)->HasEntryPools()) return true;
  zeb2::DebugPrintf("menu actors: no room in the game heap for the model entries (%zu bytes)\n",
                    CActModelWorld::GetEntryPoolHeapBytes());
  DestroyInHeap(pp);
  return false;
}

// Undoes creation from whatever stage it reached, which is why the shader table may still be null
// here. The table goes before the view set, because it was initialised with that set's scene.
void InterfaceReleaseScene() {
  if (g_pInterfaceShaders != nullptr) {
    g_pInterfaceShaders->Release();
    DestroyInHeap(&g_pInterfaceShaders);
  }
  DestroyBattleViewSet();
  SetStageRender(g_InterfaceSavedRender);
}

}  // namespace

// Covers a manager deleted without Term. Term nulls the pointer after its own release, so the
// context is not released twice.
CInterfaceActMgr::~CInterfaceActMgr() {
  if (m_pSceneContext != nullptr) {
    m_pSceneContext->Release();
    m_pSceneContext = nullptr;
  }
}

// The pointer is shared by all managers and read when the job runs, not when the load is
// requested. It should therefore be set before a load starts.
void CInterfaceActMgr::SetLoadFunction(PFN_LOAD pfnLoad) { g_pfnInterfaceLoad = pfnLoad; }

// Calling this again returns the existing manager and builds nothing. The view set comes first
// because the shader table is bound to its scene, and the manager is published only once all its
// members exist. Each failing path goes through InterfaceReleaseScene.
CInterfaceActMgr* CreateInterfaceActMgr() {
  if (g_pInterfaceMgr != nullptr) return g_pInterfaceMgr;
  g_InterfaceSavedRender = GetStageRender();
  CBattleViewSet* pSet = CreateBattleViewSet();
  if (pSet == nullptr || !pSet->Setup(kInterfaceSceneMemory, false)) {
    zeb2::DebugPrintf("menu actors: the view set of the menu scene cannot be made\n");
    InterfaceReleaseScene();
    return nullptr;
  }
  if (!InterfaceMake(&g_pInterfaceShaders, "material shader table")) {
    InterfaceReleaseScene();
    return nullptr;
  }
  g_pInterfaceShaders->Init(pSet->m_pBattleScene);

  CInterfaceActMgr* pMgr = nullptr;
  bool bMade = InterfaceMake(&pMgr, "manager");
  if (bMade) {
    // Set before any member is made, so the mark already stands if a later allocation fails and
    // the manager is destroyed half built.
    pMgr->m_bOwnsMembers = 1;
    pMgr->m_pResourceSet = &CActResourceSet::Get();
    bMade = InterfaceMake(&pMgr->m_pActWorld, "actor world") && InterfaceMakeModelWorld(&pMgr->m_pModelWorld) &&
            InterfaceMake(&pMgr->m_pBulletWorld, "bullet world") &&
            InterfaceMake(&pMgr->m_pContacts, "contact record") &&
            InterfaceMake(&pMgr->m_pClothSway, "cloth sway") && InterfaceMake(&pMgr->m_pReserve, "reserve");
  }
  if (!bMade) {
    DestroyInHeap(&pMgr);
    InterfaceReleaseScene();
    return nullptr;
  }
  *pMgr->m_pContacts = S_ACTOR_CONTACTS{};

  // Starts from the saved binding and replaces only scene, table and device, so any other field
  // keeps the value it had before the menu.
  S_STAGE_RENDER render = g_InterfaceSavedRender;
  render.pScene = pSet->m_pBattleScene;
  render.pTable = g_pInterfaceShaders;
  render.pDevice = pSet->m_pBattleScene != nullptr ? pSet->m_pBattleScene->GetDevice() : nullptr;
  SetStageRender(render);

  g_pInterfaceMgr = pMgr;
  SetInterfaceActionMgr(pMgr);
  SetActBattleState(nullptr);
  SetActFrameStep(1.0f);
  return pMgr;
}

void DestroyInterfaceActMgr() {
  if (g_pInterfaceMgr == nullptr) return;
  CInterfaceActMgr* pMgr = g_pInterfaceMgr;
  // Unregisters the manager before it is deleted, so that no actor routine finds it as the active
  // one meanwhile. The second call below also clears the slot when some other manager was active
  // and this test did not hold.
  if (GetActiveActionMgr() == pMgr) SetInterfaceActionMgr(nullptr);
  DestroyInHeap(&pMgr);
  g_pInterfaceMgr = nullptr;
  SetInterfaceActionMgr(nullptr);
  InterfaceReleaseScene();
  // Nothing of the menu scene may stay bound on the device.
  if (zeb2::CDX9GraphicsDevice* pDevice = zeb2::CDX9GraphicsDevice::GetInstance()) {
    for (uint32_t uStage = 0; uStage < zeb2::CDX9GraphicsDevice::kMaxStages; ++uStage) {
      pDevice->SetTexture(uStage, nullptr, false);
    }
    pDevice->SetVertexDeclaration(nullptr);
    pDevice->SetVertexShader(nullptr);
    pDevice->SetPixelShader(nullptr);
  }
}

CInterfaceActMgr* GetInterfaceActMgr() { return g_pInterfaceMgr; }

// Leaves the load state and m_nRecord alone, so it can run right after a successful StartLoadJob
// without disturbing the new load.
void ResetInterfaceView(CInterfaceActMgr* pMgr) {
  pMgr->m_bShown = 1;
  pMgr->m_nVariant = 0;
  pMgr->m_fMotionStep = 0.0f;
  pMgr->m_nOffsetX = 0;
  pMgr->m_nOffsetY = 0;
  pMgr->m_bReloadPending = 0;
}

// The actor goes first because it still refers to the model entries, textures and motions released
// after it. This also runs when nothing is shown, as on the first request, and must not run while
// a load job is still filling the same sets.
void ReleaseShownActor(CInterfaceActMgr* pMgr) {
  RemoveActorByNumber(0);
  if (pMgr->m_pModelWorld != nullptr) pMgr->m_pModelWorld->ReleaseEntries();
  if (CActResourceSet* pSet = pMgr->m_pResourceSet) {
    pSet->m_Motions.ReleaseAll();
    pSet->m_UnitTextures.ReleaseAll();
    pSet->m_UnitModels.ReleaseAll();
    if (CPtnMotionMgr* pPattern = pSet->m_Motions.GetPatternMgr()) pPattern->DropPatternFile();
    ReleaseNonResident(*pSet);
  }
}

// Only the model world's buffers decide the result. When they fail, the camera, light and idle
// state are set up all the same, so the caller has to look at the return value.
bool CInterfaceActMgr::Init(bool bWorkers) {
  SetActBattleRunning(false);
  if (m_pResourceSet != nullptr) PrepareScene(*m_pResourceSet, true);
  if (m_pActWorld != nullptr) m_pActWorld->ResetAll();
  const S_STAGE_RENDER& render = GetStageRender();
  if (m_pModelWorld != nullptr && render.pTable != nullptr && render.pDevice != nullptr) {
    m_pModelWorld->LoadActionShaders(render.pTable, render.pDevice);
  }
  InitWeaponNodeRecords(m_aWeaponNodes, kActWeaponNodeRecords);

  const S_VECTOR4 vEye{0.0f, 140.0f, 500.0f, 1.0f};
  const S_VECTOR4 vTarget{0.0f, 120.0f, 0.0f, 1.0f};
  const S_VECTOR4 vUp{0.0f, 1.0f, 0.0f, 0.0f};
  // The eye stands 500 units out along z and 20 above the target, so the camera looks down by
  // about 2.3 degrees (the arctangent of 20 / 500).
  m_Camera.Setup(&vEye, &vTarget, &vUp, 0.0f, 0.6108652f, 8.0f, 1000.0f, 1.7777778f, 0.0f);

  CBattleViewSet* pSet = GetBattleViewSet();
  // The null test keeps the context of an earlier Init; creating another over it would lose the
  // reference that has to be released.
  if (pSet != nullptr && pSet->m_pBattleScene != nullptr && m_pSceneContext == nullptr) {
    m_pSceneContext = pSet->m_pBattleScene->CreateSceneContext(0x8001);
  }
  if (m_pSceneContext != nullptr) {
    S_VECTOR4 aLight[2] = {};
    zeb2::CSceneContext::MakeDirectionalLight(aLight, 1.1f, 1.054f, 0.825f,
                                              S_VECTOR4{-0.4698460f, -0.3420200f, -0.8137980f, 0.0f});
    m_pSceneContext->SetDirectionalLights(1, aLight);
    // Clears bits 4 to 14 and keeps bits 0 to 3 and bit 15: 0xffff would become 0x800f.
    m_pSceneContext->SetSetWord(static_cast<uint16_t>(m_pSceneContext->GetSetWord() & ~0x7ff0u));
    m_pSceneContext->SetAmbientColor(S_VECTOR4{0.52f, 0.574f, 0.65f, 1.0f});
  }

  if (m_pClothSway != nullptr) InitClothSway(m_pClothSway, S_VECTOR4{10.2f, 4.4f, 7.1f, 0.0f});
  m_fFrameClock = 0.0f;
  m_bUpdating = 0;
  const bool bBuffers = CreateBattleBuffers(bWorkers);
  if (!bBuffers) zeb2::DebugPrintf("menu actors: the model world's buffers cannot be had\n");

  m_nLoadState = kInterfaceLoadIdle;
  ResetInterfaceView(this);
  return bBuffers;
}

bool CInterfaceActMgr::StartLoadJob() {
  // Only 0 to 40 pass. Any other number, including the 41 that stands for no officer, makes the
  // job load record 0, while m_nRecord itself keeps its value.
  const uint32_t dwRecord = m_nRecord >= 0 && m_nRecord < kInterfaceRecordNone ? static_cast<uint32_t>(m_nRecord) : 0;
  // Must come before the job starts, since the job reads the number as its first step.
  g_dwInterfaceJobRecord.store(dwRecord, std::memory_order_release);
  if (!StartBackgroundJob(&InterfaceLoadJob)) {
    zeb2::DebugPrintf("menu actors: the load of officer %d could not start (another job runs)\n", m_nRecord);
    m_bOwnJob = 0;
    return false;
  }
  m_bOwnJob = 1;
  return true;
}

// A poll that does not block. It also answers true when no job was started here, so a true result
// means there is nothing left to wait for, not that a load succeeded.
bool CInterfaceActMgr::ReapOwnJob() {
  if (m_bOwnJob == 0) return true;
  if (!CBackgroundJob::GetInstance().ReapIfFinished()) return false;
  m_bOwnJob = 0;
  return true;
}

void CInterfaceActMgr::WaitForOwnJob() {
  if (m_bOwnJob == 0) return;
  // Blocks (serving the job's device requests) until the job has ended and is reaped: a
  // loop that only yields would hold the virtual clock still while the job sleeps.
  CBackgroundJob::GetInstance().Wait();
  m_bOwnJob = 0;
}

// The new record is stored at once, even while an older load runs, because the job works from its
// own copy. Requests made during a load collapse into the last one: if 7 and then 9 are asked for
// while 5 loads, 5 is stopped, 7 is never started and Update loads 9 once the job has ended.
void CInterfaceActMgr::RequestModelLoad(int32_t nRecord) {
  m_nRecord = nRecord;
  if (m_nLoadState == kInterfaceLoadRunning) {
    RequestBackgroundJobStop();
    m_nLoadState = kInterfaceLoadCancelling;
    m_bReloadPending = 1;
  } else if (m_nLoadState == kInterfaceLoadCancelling) {
    m_bReloadPending = 1;
  } else {
    // Idle, done and shown all come here. No load is being followed in these states, so the
    // resources can be dropped at once.
    ReleaseShownActor(this);
    if (StartLoadJob()) {
      m_nLoadState = kInterfaceLoadRunning;
      ResetInterfaceView(this);
    } else {
      // The old actor is already gone at this point, so a failed start leaves nothing shown, and
      // Update does not retry from idle.
      m_nLoadState = kInterfaceLoadIdle;
    }
  }
}

// Update stops at the done state, so the screen has to make this call before the officer appears.
// In other states it does nothing, so it can be called every frame.
void CInterfaceActMgr::SpawnLoadedActor() {
  if (m_nLoadState != kInterfaceLoadDone) return;
  SpawnHumanActor(static_cast<uint32_t>(m_nRecord), m_nVariant);
  m_nLoadState = kInterfaceLoadShown;
}

void CInterfaceActMgr::Update() {
  switch (m_nLoadState) {
    case kInterfaceLoadRunning:
      if (ReapOwnJob()) m_nLoadState = kInterfaceLoadDone;
      ServeBackgroundJobDeviceAccess();
      return;
    case kInterfaceLoadCancelling:
      if (ReapOwnJob()) {
        m_nLoadState = kInterfaceLoadIdle;
        if (m_bReloadPending != 0) {
          // The release waits until the stopped job has been reaped, because until then the job
          // may still be writing into the sets that are emptied here.
          ReleaseShownActor(this);
          if (StartLoadJob()) {
            m_nLoadState = kInterfaceLoadRunning;
            ResetInterfaceView(this);
          }
          // Cleared whether or not the start succeeded, so a refused start is tried once and the
          // state stays idle.
          m_bReloadPending = 0;
        }
      }
      // Device requests are served while cancelling too: a job told to stop may be waiting for one
      // and could not end without it.
      ServeBackgroundJobDeviceAccess();
      return;
    case kInterfaceLoadShown:
      break;
    default:
      return;
  }
  if (m_bShown == 0 || m_pActWorld == nullptr || m_pModelWorld == nullptr) return;
  CActData* pActor = m_pActWorld->FindActorByNumber(0);
  if (pActor == nullptr || pActor->m_bActive == 0) return;
  const float fStep = GetActFrameStep();

  m_pModelWorld->RollCounters();
  m_fFrameClock += fStep;
  // The place is worked out afresh from the offsets each frame, so they do not add up. Offsets of
  // 64 and 64 put the actor at x = 27 and y = 32.
  const float vPlace[4] = {0.421875f * m_nOffsetX, 0.5f * m_nOffsetY, 0.0f, 1.0f};
  pActor->WarpTo(vPlace);
  {
    CUpdateHumanAction update(pActor);
    StepBlink(&update);
  }
  m_pModelWorld->RollFades(fStep);
  m_pModelWorld->UpdateActor(pActor, 0, 0.0f, false, true, false);

  // m_bTypeD remembers the variant whose textures are bound, so the lookup runs only after a
  // change and no new spawn is needed. It is updated even when the texture record is not found;
  // the model then gets null textures.
  if (m_nVariant != pActor->m_bTypeD && pActor->m_pModelObj != nullptr && m_pResourceSet != nullptr) {
    const uint32_t dwTexture = GetUnitTextureNumber(pActor->m_bUnitType, m_nVariant);
    pActor->m_bTypeD = static_cast<uint8_t>(m_nVariant);
    using S_TEX_RECORD = std::remove_pointer_t<decltype(m_pResourceSet->m_UnitTextures.FindById(0))>;
    const S_TEX_RECORD* pRecord = m_pResourceSet->m_UnitTextures.FindById(static_cast<int32_t>(dwTexture));
    zeb2::CDX9TexContext* pTextures =
        pRecord != nullptr ? static_cast<zeb2::CDX9TexContext*>(pRecord->pResource) : nullptr;
    pActor->m_pModelObj->m_Model.SetSecondResource(pTextures);
    ApplyTextureFilterQuality(GetApplication(), pTextures);
  }

  m_pModelWorld->PostMotionUpdates();
  m_pModelWorld->PostNodeUpdates();
  m_pModelWorld->PostRiderUpdates();
  m_pModelWorld->CompleteFrame();
  EvaluateSkeletons();
  // The motion advances by m_fMotionStep, not by the frame step. ResetInterfaceView puts it at
  // zero, so the screen has to set it for the motion to run.
  pActor->StepMotionFrame(m_fMotionStep);
  FlushSceneCoordinators();
  m_pModelWorld->SubmitView(0);
}

void CInterfaceActMgr::Draw() {
  if (m_nLoadState != kInterfaceLoadShown || m_bShown == 0 || m_pModelWorld == nullptr) return;
  const S_STAGE_RENDER& render = GetStageRender();
  // Only depth is cleared: the picture already drawn stays as the background, while its depth
  // values can no longer hide the officer.
  if (render.pDevice != nullptr) render.pDevice->Clear(zeb2::CDX9GraphicsDevice::kClearDepth, 0, 1.0f, 0);
  m_Camera.Update(false, false);
  m_pModelWorld->DrawInterface(S_ACT_VIEW_DRAW{&m_Camera, nullptr, m_pSceneContext});
}

// With bWait the state is idle on return. Without it the state stays cancelling, and later Update
// calls are needed to reap the job. Done and shown are left untouched.
void CInterfaceActMgr::WaitForLoad(bool bWait) {
  if (m_nLoadState == kInterfaceLoadRunning) {
    RequestBackgroundJobStop();
    if (!bWait) {
      m_nLoadState = kInterfaceLoadCancelling;
      return;
    }
    WaitForOwnJob();
    m_nLoadState = kInterfaceLoadIdle;
  } else if (m_nLoadState == kInterfaceLoadCancelling) {
    // Without this, the Update that reaps the job would start the pending load after the screen
    // had let go.
    m_bReloadPending = 0;
    if (!bWait) return;
    WaitForOwnJob();
    m_nLoadState = kInterfaceLoadIdle;
  }
}

// This neither stops nor waits for a load, so WaitForLoad(true) belongs before it; the job uses
// the same resource sets that are released here.
void CInterfaceActMgr::Term() {
  ReleaseShownActor(this);
  m_nLoadState = kInterfaceLoadIdle;
  m_nRecord = kInterfaceRecordNone;
  ResetInterfaceView(this);
  ReleaseBattleBuffers();
  if (m_pSceneContext != nullptr) {
    m_pSceneContext->Release();
    m_pSceneContext = nullptr;
  }
  for (S_WEAPON_NODE_RECORD& record : m_aWeaponNodes) record.bInUse = 0;
  if (m_pModelWorld != nullptr) m_pModelWorld->EndBattle();
  if (m_pActWorld != nullptr) m_pActWorld->DeactivateAll();
  if (m_pResourceSet != nullptr) EndScene(*m_pResourceSet);
}
