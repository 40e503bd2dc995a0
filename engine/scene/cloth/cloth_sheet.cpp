// The cloth sheet: construction from a sheet record, pinned skinning, the sub-stepped
// solver and the reset with its settling phase.
#include "engine/scene/cloth/cloth_sheet.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/cloth/cloth_collision.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model/model_data.h"

namespace zeb2 {

namespace {

// A thousandth of a sub-step, far below what a frame can tell.
constexpr float kTieBias = 1e-3f;
// Settling longer than this many steps is taken for a damaged record.
constexpr float kMaxSettleSteps = 100000.0f;

// Sizes are in bytes. The element counts travel with them so that the constructor places its
// arrays from the same numbers that sized the block.
struct S_SHEET_LAYOUT {
  size_t nObjectSize;  // the object and its arrays
  size_t nBlockSize;
  S_CLOTH_ELEMENT_COUNTS counts;
};

// Pushes on the work buffer and pops on scope exit, in reverse order of the pushes.
class CScratch {
 public:
  // The buffer is borrowed, not owned, and must outlive this object.
  explicit CScratch(S_CLOTH_WORK_BUFFER* pBuffer) : m_pBuffer(pBuffer) {}
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;
  ~CScratch() {
    while (m_dwPushes > 0) Pop();
  }
  // Returns null when the size is refused or the buffer gives nothing. A failed push is not
  // counted, so the destructor pops no more than was pushed.
  template <class T>
  T* Push(size_t nCount) {
    const size_t nBytes = nCount * sizeof(T);
    // A larger byte count could be cut by the 32-bit cast below and yield an area that is too
    // small.
    if (nBytes > 0xFFFFFFF0u) return nullptr;
    void* p = PushWorkBuffer(m_pBuffer, static_cast<uint32_t>(nBytes));
    if (p != nullptr) ++m_dwPushes;
    return static_cast<T*>(p);
  }
  // Needs at least one outstanding push, or the counter would wrap below zero; the destructor
  // tests this before it calls.
  void Pop() {
    PopWorkBuffer(m_pBuffer);
    --m_dwPushes;
  }

 private:
  S_CLOTH_WORK_BUFFER* m_pBuffer;
  uint32_t m_dwPushes = 0;
};

}  // namespace

namespace {

S_SHEET_LAYOUT ComputeLayout(const S_CLOTH_SHEET& sheet, const CModelData* pModelData, uint32_t dwExtraCollision,
                             bool bThreaded) {
  S_SHEET_LAYOUT l;
  const size_t A = sheet.rec.dwParticleCount;
  // With null outputs the builder just counts, so the space reserved here follows the same
  // conditions as the later filling pass.
  l.counts = ClothBuildElements(sheet, nullptr, nullptr, nullptr);
  // The terms stand in the order in which the constructor lays out its arrays, and both must
  // change together. With 100 particles the vectors take 3200 bytes, or 4800 when threaded,
  // because a threaded sheet owns a separate previous array.
  l.nObjectSize = Align16(sizeof(CClothObject)) + (bThreaded ? 3 : 2) * A * sizeof(S_VECTOR4) +
                  Align16(l.counts.dwBend * sizeof(S_CLOTH_BEND_SPRING)) +
                  Align16(l.counts.dwCell * sizeof(S_CLOTH_CELL_SPRING)) +
                  Align16(l.counts.dwHinge * sizeof(S_CLOTH_BOUNDARY_HINGE));
  const uint32_t dwShapes = CClothBaseObject::CountCollisionShapes(pModelData, sheet.rec.dwCollisionSetCount,
                                                                   sheet.pdwCollisionSets);
  // Extra bindings are capped at 65535 before the addition, so a huge request cannot wrap the
  // 32-bit capacity to a small one.
  const uint32_t dwCapacity = dwShapes + (dwExtraCollision > 0xFFFFu ? 0xFFFFu : dwExtraCollision);
  l.nBlockSize = l.nObjectSize + CClothBaseObject::ComputeTailSize(dwCapacity, bThreaded);
  return l;
}

}  // namespace

// --- creation -------------------------------------------------------------------------------------

size_t CClothObject::ComputeBlockSize(const S_CLOTH_SHEET& sheet, const CModelData* pModelData,
                                      uint32_t dwExtraCollision, bool bThreaded) {
  return ComputeLayout(sheet, pModelData, dwExtraCollision, bThreaded).nBlockSize;
}

// Validation comes first because the layout pass already walks the neighbour table. The sheet is
// kept by pointer and its rest positions, skins and neighbours are read on later frames, so it
// must outlive the object.
CClothObject* CClothObject::Create(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, const S_CLOTH_SHEET* pSheet,
                                   CModelData* pModelData, const IModelAttachment* pNodeSource,
                                   CModelData* pParentModelData, uint32_t dwExtraCollision, bool bThreaded) {
  if (pHandle == nullptr || pHandle->pAllocator == nullptr || pSheet == nullptr) return nullptr;
  const S_CLOTH_SHEET_RECORD& rec = pSheet->rec;
  // Pinned particles are the first entries of the particle arrays, so more pinned than total would
  // run the pinned loops past the end. The springs store particle indices in 16 bits, which the
  // particle cap has to respect.
  if (rec.dwParticleCount > kClothMaxParticles || rec.dwPinnedCount > rec.dwParticleCount) return nullptr;
  if (rec.dwParticleCount > 0 && (pSheet->pRestPositions == nullptr || pSheet->pNeighbours == nullptr)) return nullptr;
  if (rec.dwPinnedCount > 0 && pSheet->pSkins == nullptr) return nullptr;
  // A rate of 0 would make the sub-step infinite, and settling with a step that is not
  // positive would never end: such records are refused.
  const float fRate = static_cast<float>(rec.wSubStepMultiplier) * rec.fRateBase;
  // The negated comparison refuses a NaN rate as well as zero and negative ones.
  if (!(fRate > 0.0f) || !std::isfinite(fRate)) return nullptr;
  if (!std::isfinite(rec.fSettleTime)) return nullptr;
  // A settle time of zero or less means no settling, so the step is not examined then. A time of 2
  // s with a step of 0.02 s asks for about 100 steps and passes.
  if (rec.fSettleTime > 0.0f && (!(rec.fSettleStep > 0.0f) || rec.fSettleTime / rec.fSettleStep > kMaxSettleSteps)) {
    return nullptr;
  }

  const S_SHEET_LAYOUT l = ComputeLayout(*pSheet, pModelData, dwExtraCollision, bThreaded);
  // The constructor takes both sizes as 32-bit values, so the limit has to be applied before the
  // casts below.
  if (l.nBlockSize > 0x7FFFFFFFu) return nullptr;
  void* pBlock = pHandle->pAllocator->AllocAligned(l.nBlockSize, 16);
  if (pBlock == nullptr) return nullptr;
  auto* pObject = new (pBlock)
      CClothObject(static_cast<uint32_t>(l.nBlockSize), static_cast<uint32_t>(l.nObjectSize), pHandle, pSheet,
                   pModelData, pNodeSource, pParentModelData, bThreaded, l.counts);
  // Done once the object is complete, because the override reads the model data and the sheet's
  // bone map through its members.
  pObject->BuildGroupMask();
  return pObject;
}

// The normal drag keeps just the surplus over the tangential drag, since the tangential part is
// later applied to the whole relative velocity, normal direction included. The stretch limit is a
// fraction of the rest length: a factor of 1.1 allows a tenth more. A multiplier of 2 with a base
// of 60 gives 120 sub-steps per second.
CClothObject::CClothObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
                           const S_CLOTH_SHEET* pSheet, CModelData* pModelData, const IModelAttachment* pNodeSource,
                           CModelData* pParentModelData, bool bThreaded, const S_CLOTH_ELEMENT_COUNTS& counts)
    : CClothBaseObject(dwBlockSize, dwObjectSize, pHandle, pModelData, pNodeSource, pSheet->rec.dwRootNode,
                       pParentModelData, bThreaded),
      m_fRate(static_cast<float>(pSheet->rec.wSubStepMultiplier) * pSheet->rec.fRateBase),
      m_fNormalDrag(30.0f * (pSheet->rec.fNormalDrag - pSheet->rec.fTangentialDrag)),
      m_fTangentialDrag(30.0f * pSheet->rec.fTangentialDrag),
      m_fGlide(pSheet->rec.fCollisionGlide),
      m_Counts(counts),
      m_pSheet(pSheet),
      m_fSettleTime(pSheet->rec.fSettleTime),
      m_fSettleStep(pSheet->rec.fSettleStep),
      m_fStretchLimit(pSheet->rec.fStretchFactor - 1.0f) {
  const S_CLOTH_SHEET_RECORD& rec = pSheet->rec;
  const uint32_t A = rec.dwParticleCount;
  // From here the pointer walks the block in the order ComputeLayout summed it. Each array size is
  // a multiple of 16 bytes, so each array starts aligned.
  uint8_t* p = reinterpret_cast<uint8_t*>(this) + Align16(sizeof(CClothObject));
  m_pPositions = reinterpret_cast<S_VECTOR4*>(p);
  p += size_t{A} * sizeof(S_VECTOR4);
  m_pVelocities = reinterpret_cast<S_VECTOR4*>(p);
  p += size_t{A} * sizeof(S_VECTOR4);
  // A threaded sheet keeps the last frame in its own array, so that frame can be read while the
  // step writes the other one.
  if (bThreaded) {
    m_pPrevious = reinterpret_cast<S_VECTOR4*>(p);
    p += size_t{A} * sizeof(S_VECTOR4);
  } else {
    // Both names now mean one array. Step compares the pointers before it copies, and reads an old
    // position before overwriting it.
    m_pPrevious = m_pPositions;
  }
  m_pBend = reinterpret_cast<S_CLOTH_BEND_SPRING*>(p);
  p += Align16(counts.dwBend * sizeof(S_CLOTH_BEND_SPRING));
  m_pCell = reinterpret_cast<S_CLOTH_CELL_SPRING*>(p);
  p += Align16(counts.dwCell * sizeof(S_CLOTH_CELL_SPRING));
  m_pHinge = reinterpret_cast<S_CLOTH_BOUNDARY_HINGE*>(p);

  // Positions carry w = 1 and velocities w = 0, so both arrays can go through the same vector
  // arithmetic. Starting the previous array from the same pose gives the first frame a valid last
  // frame.
  for (uint32_t i = 0; i < A; ++i) {
    m_pPositions[i] = pSheet->pRestPositions[i];
    m_pPositions[i].w = 1.0f;
    m_pVelocities[i] = {};
    m_pPrevious[i] = m_pPositions[i];
  }
  m_apOutput[0] = m_pPositions;
  m_apOutput[1] = m_pPrevious;

  SetCollisionSets(rec.dwCollisionSetCount, pSheet->pdwCollisionSets);
  // Gravity is 980 cm/s² downwards along y for a scale of 1.
  m_vGravity = {0.0f, -980.0f * rec.fGravityScale, 0.0f, 0.0f};
  ClothBuildElements(*pSheet, m_pBend, m_pCell, m_pHinge);

  // Both calls raise the same running maximum, so it is cleared once, and one row buffer then fits
  // the longest strip of either direction.
  uint32_t dwLongest = 0;
  const size_t nStrips = ClothStripBytes(*pSheet, true, &dwLongest) + ClothStripBytes(*pSheet, false, &dwLongest);
  m_dwStripBytes = static_cast<uint32_t>(nStrips);
  m_dwLongestStrip = dwLongest;
  // Comes last because ComputeScratchSize reads the strip byte count and longest strip set just
  // above.
  AcquireScratch(ComputeScratchSize());
}

// Adds up the pushes that are live together in one solve: normals, accelerations, contacts,
// prepared shapes, strips and solver rows. The literal byte sizes must follow the structures
// pushed in Step and Solve, and a new push there needs a term here.
uint32_t CClothObject::ComputeScratchSize() const {
  const uint64_t A = m_pSheet->rec.dwParticleCount;
  const uint64_t E = m_dwBindingCapacity;
  const auto push = [](uint64_t n) { return uint64_t{WorkBufferPushSize(static_cast<uint32_t>(n))}; };
  const uint64_t nStep = push(16 * A) + push(16 * A) + push(48 * A) + push(480 * E) + push(m_dwStripBytes) +
                         push(16 * uint64_t{m_dwLongestStrip});
  const S_MODEL_PALETTE* pMap = m_pModelData != nullptr ? m_pModelData->GetBoneMap(m_pSheet->rec.dwBoneMap) : nullptr;
  const uint64_t nSkin = push(16 * A) + push(64 * uint64_t{pMap != nullptr ? pMap->dwCount : 0} + 16);
  // The bone matrices are popped before the solver pushes its own arrays, so the peak is the
  // larger of the two sums, not their total. The normals are live in both and are counted in both.
  const uint64_t n = nStep > nSkin ? nStep : nSkin;
  return n > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(n);
}

void CClothObject::BuildGroupMask() {
  CClothBaseObject::BuildGroupMask();
  const S_MODEL_PALETTE* pMap = m_pModelData != nullptr ? m_pModelData->GetBoneMap(m_pSheet->rec.dwBoneMap) : nullptr;
  // Without a bone map the mask from the base rule stands unchanged.
  if (pMap == nullptr) return;
  for (uint32_t e = 0; e < pMap->dwCount; ++e) {
    ExcludeNodeFromSets(static_cast<uint32_t>(pMap->pItems[e].nNode));
    ExcludeNodeFromSets(static_cast<uint32_t>(pMap->pItems[e].nMatrix));
  }
}

// Exchanges just the output references and leaves the working arrays alone. Both references and
// the flag change under one lock, so a reader holding it sees a matching set. Step makes the same
// exchange when it runs and puts the flag back to 0.
void CClothObject::FlipFrame(uint32_t dwValue) {
  Lock();
  const S_VECTOR4* p = m_apOutput[0];
  m_apOutput[0] = m_apOutput[1];
  m_apOutput[1] = p;
  m_dwFrameFlag = dwValue;
  Unlock();
}

// --- skinning ---------------------------------------------------------------------------------------

void CClothObject::ComputePinnedTargets(S_VECTOR4* pTargets, S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput) {
  const uint32_t P = m_pSheet->rec.dwPinnedCount;
  const S_MODEL_PALETTE* pMap = m_pModelData != nullptr ? m_pModelData->GetBoneMap(m_pSheet->rec.dwBoneMap) : nullptr;
  // The matrices are released on return, which leaves the buffer free for the solver's larger
  // needs.
  CScratch scratch(GetWorkBuffer());
  S_MATRIX44* pBones = pMap != nullptr ? scratch.Push<S_MATRIX44>(pMap->dwCount) : nullptr;
  if (pBones == nullptr) {
    // Without a bone map (or room for its matrices) the pinned particles keep their
    // rest places and normals rather than taking whatever the target array held.
    for (uint32_t i = 0; i < P; ++i) {
      const S_CLOTH_SKIN& s = m_pSheet->pSkins[i];
      pTargets[i] = m_pSheet->pRestPositions[i];
      pNormals[i] = {s.afNormal[0], s.afNormal[1], s.afNormal[2], s.fNormalW};
    }
    return;
  }
  S_MATRIX44 root;
  ReadRootMatrix(pInput, &root);
  const S_MATRIX44 rootInverse = InverseOrIdentity(root);
  for (uint32_t e = 0; e < pMap->dwCount; ++e) {
    const S_M1G_PALETTE_ITEM& item = pMap->pItems[e];
    // One bit of the bind index selects the parent model's bind matrices and the remaining bits
    // are the index. A missing model or an index past the end falls back to the identity.
    const uint32_t dwBind = static_cast<uint32_t>(item.nBind);
    const CModelData* pBindData = (dwBind & kClothParentBit) != 0 ? m_pParentModelData : m_pModelData;
    const uint32_t dwBindIndex = dwBind & ~kClothParentBit;
    const S_MATRIX44& bind = pBindData != nullptr && dwBindIndex < pBindData->m_BindMatrices.dwCount
                                 ? pBindData->m_BindMatrices[dwBindIndex]
                                 : kIdentity;
    S_MATRIX44 node;
    GetCurrentNodeMatrix(static_cast<uint32_t>(item.nMatrix), pInput, &node);
    // Bind, node and inverse root matrix combine into one that takes a rest position straight to
    // the root's local space, where the solver works.
    pBones[e] = Then(Then(bind, node), rootInverse);
  }
  for (uint32_t i = 0; i < P; ++i) {
    const S_CLOTH_SKIN& s = m_pSheet->pSkins[i];
    S_MATRIX44 m;
    // With zero or one influence the first bone acts at full weight and the stored weight is
    // ignored. A bone index outside the map leaves the particle at its rest place.
    if (s.dwInfluenceCount < 2) {
      m = s.abyBones[0] < pMap->dwCount ? pBones[s.abyBones[0]] : kIdentity;
    } else {
      m = S_MATRIX44{};
      const uint32_t dwCount = s.dwInfluenceCount < 4 ? s.dwInfluenceCount : 4;
      for (uint32_t k = 0; k < dwCount; ++k) {
        if (s.abyBones[k] >= pMap->dwCount) continue;
        const S_MATRIX44& b = pBones[s.abyBones[k]];
        // Linear blending sums the matrices themselves: with weights 0.75 and 0.25, each element
        // is three quarters of the first bone's and one quarter of the second's.
        for (int j = 0; j < 16; ++j) m.m[j] += s.afWeights[k] * b.m[j];
      }
      // Weights that sum to 0.999 would otherwise leave 0.999 in the corner and give the target a
      // w other than 1.
      m.m[3] = m.m[7] = m.m[11] = 0.0f;
      m.m[15] = 1.0f;
    }
    Vec4Transform(&pTargets[i], &m, &m_pSheet->pRestPositions[i]);
    const S_VECTOR4 n0 = {s.afNormal[0], s.afNormal[1], s.afNormal[2], 0.0f};
    S_VECTOR4 n;
    Vec4TransformNormal(&n, &m, &n0);
    const float fLen = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A blend of rotations shortens the normal, so it is scaled back to unit length; one with
    // almost no length becomes zero instead of dividing by zero. Its w comes from the record, not
    // from the transform.
    const float k = fLen > 1e-12f ? 1.0f / fLen : 0.0f;
    pNormals[i] = {n.x * k, n.y * k, n.z * k, s.fNormalW};
  }
}

// Adds to pAcc, which must already hold the external accelerations. The three calls leave
// positions and velocities untouched, so all of them see the same state.
void CClothObject::AddSpringAccelerations(S_VECTOR4* pAcc, const S_VECTOR4* pNormals) const {
  ClothBendSpringAccelerations(m_pBend, m_Counts.dwBend, pAcc, m_pPositions, m_pVelocities);
  ClothCellSpringAccelerations(m_pCell, m_Counts.dwCell, pAcc, m_pPositions, m_pVelocities);
  ClothBoundaryHingeAccelerations(m_pHinge, m_Counts.dwHinge, pAcc, m_pPositions, m_pVelocities, pNormals);
}

// Pinned velocities are derived anew from the skinned targets in each stepped frame, so none needs
// to survive the solve.
void CClothObject::ZeroPinnedVelocities() {
  for (uint32_t i = 0; i < m_pSheet->rec.dwPinnedCount; ++i) m_pVelocities[i] = {};
}

// --- step -----------------------------------------------------------------------------------------------

void CClothObject::Step(float fDt, const S_CLOTH_INPUT* pInput) {
  // Zero, negative and NaN times end here, before the division by the frame time and before the
  // arrays are swapped, so the last positions stay in place.
  if (!(fDt > 0.0f)) {
    UpdateRootFrame(fDt, pInput);
    return;
  }
  const uint32_t A = m_pSheet->rec.dwParticleCount;
  const uint32_t P = m_pSheet->rec.dwPinnedCount;
  // The last finished frame becomes the previous array, which the renderer may still
  // read; the step writes only the other one.
  Lock();
  S_VECTOR4* pSwap = m_pPositions;
  m_pPositions = m_pPrevious;
  m_pPrevious = pSwap;
  const S_VECTOR4* pOut = m_apOutput[0];
  m_apOutput[0] = m_apOutput[1];
  m_apOutput[1] = pOut;
  m_dwFrameFlag = 0;
  Unlock();

  CScratch scratch(GetWorkBuffer());
  S_VECTOR4* pNormals = scratch.Push<S_VECTOR4>(A);
  if (pNormals == nullptr && A > 0) {
    // No scratch: the frame is skipped with the last frame's positions.
    if (m_pPositions != m_pPrevious) std::memcpy(m_pPositions, m_pPrevious, size_t{A} * sizeof(S_VECTOR4));
    UpdateRootFrame(fDt, pInput);
    m_dwLastSubSteps = 0;
    return;
  }
  // A reset rebuilds the working array from the rest pose and runs its own solves, so nothing is
  // carried over from the previous array.
  if (IsResetRequested()) {
    Reset(pNormals, pInput);
    return;
  }
  // The velocity array serves as temporary room for the targets. Writing them straight to the
  // positions would destroy the old pinned positions in an unthreaded sheet, and the velocities
  // below need those.
  ComputePinnedTargets(m_pVelocities, pNormals, pInput);
  const float fInvDt = 1.0f / fDt;
  for (uint32_t i = 0; i < P; ++i) {
    const S_VECTOR4 target = {m_pVelocities[i].x, m_pVelocities[i].y, m_pVelocities[i].z, 1.0f};
    const S_VECTOR4& prev = m_pPrevious[i];
    // The pinned velocity is the move over the whole frame: 3 cm in 1/60 s gives 180 cm/s. It lets
    // the spring damping see how fast the skeleton pulls.
    m_pVelocities[i] = {(target.x - prev.x) * fInvDt, (target.y - prev.y) * fInvDt, (target.z - prev.z) * fInvDt,
                        (target.w - prev.w) * fInvDt};
    m_pPositions[i] = target;
  }
  if (m_pPositions != m_pPrevious) {
    for (uint32_t i = P; i < A; ++i) m_pPositions[i] = m_pPrevious[i];
  }
  Solve(pNormals, pInput, fDt, false, false);
}

// Runs in two modes: a settling step takes exactly fDt in one go without springs, while a normal
// frame is cut into fixed sub-steps of 1/m_fRate. A true result also covers frames in which no
// step ran.
bool CClothObject::Solve(S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput, float fDt, bool bSingle, bool bInReset) {
  const uint32_t A = m_pSheet->rec.dwParticleCount;
  const uint32_t P = m_pSheet->rec.dwPinnedCount;
  // Settling works outside the frame clock, so time left over from earlier frames is discarded.
  if (bSingle) m_fAccumulator = 0.0f;
  S_CLOTH_FRAME_MOTION motion;
  if (!ComputeFrameMotion(&motion, fDt, 1.0f / fDt, pInput)) {
    // The root jumped: start again from the rest pose around the new root.
    if (!bInReset) Reset(pNormals, pInput);
    return false;
  }
  uint32_t n = 1;
  float h = fDt;
  float fRate = 1.0f / fDt;
  if (!bSingle) {
    // Leftover time is added first and may be negative after rounding up. At 60 per second and
    // 1/40 s frames, T covers 1.5 steps and runs 2, leaving -1/120 s; the next frame then covers 1
    // step and runs 1, so the counts alternate 2, 1, 2, 1.
    const float T = m_fAccumulator + fDt;
    fRate = m_fRate;
    h = 1.0f / m_fRate;
    // Round to nearest. Frame times that fall exactly between two counts (1/40 s at 60
    // per second) would otherwise be decided by rounding noise; the tiny bias keeps the
    // halves going up, so such frames alternate steadily.
    const float fSteps = std::floor(m_fRate * T + 0.5f + kTieBias);
    // At 60 per second the cap is 6 sub-steps, so a stall of one second runs 6, not 60. The lower
    // bound of 1 keeps very low rates moving.
    const float fMax = std::fmax(1.0f, std::floor(m_fRate * kMaxFrameSimulation + 0.5f));
    if (fSteps > fMax) {
      // After a stall the surplus is dropped instead of carried into later frames.
      n = static_cast<uint32_t>(fMax);
      m_fAccumulator = 0.0f;
    } else {
      // A negative float must not be cast to an unsigned type, hence the test. A frame of 1/240 s
      // at 60 per second covers a quarter step, runs none and stays in the accumulator.
      n = fSteps > 0.0f ? static_cast<uint32_t>(fSteps) : 0u;
      m_fAccumulator = T - static_cast<float>(n) * h;
    }
    m_dwLastSubSteps = n;
    if (n == 0) return true;
  }

  CScratch scratch(GetWorkBuffer());
  S_VECTOR4* pAcc = scratch.Push<S_VECTOR4>(A);
  S_CLOTH_PREPARED_SHAPE* pPrepared = nullptr;
  S_CLOTH_CONTACT* pContacts = nullptr;
  uint32_t dwShapes = 0;
  // The lock spans reading the binding count and preparing the shapes, so the table cannot change
  // in between for threads that take it.
  Lock();
  if (HasActiveCollision()) {
    dwShapes = GetCollisionBindingCount();
    pPrepared = scratch.Push<S_CLOTH_PREPARED_SHAPE>(dwShapes);
    pContacts = pPrepared != nullptr ? scratch.Push<S_CLOTH_CONTACT>(A) : nullptr;
    if (pContacts != nullptr) {
      // The shapes get the simulated time n·h, not the frame time, so their motion is spread over
      // the sub-steps that really run.
      PrepareCollisionShapes(this, dwShapes, pPrepared, static_cast<float>(n) * h, n, pInput);
    } else {
      // The table outgrew the reserved scratch: this frame runs without collisions.
      dwShapes = 0;
    }
  }
  Unlock();
  auto* pStrips = reinterpret_cast<S_CLOTH_STRIP*>(scratch.Push<uint8_t>(m_dwStripBytes));
  auto* pRows = scratch.Push<S_CLOTH_TRIDIAGONAL_ROW>(m_dwLongestStrip);
  // A null pointer counts as failure just where something was asked for. The frame then leaves the
  // free particles where they are, and true tells the caller that the root motion was fine.
  if ((pAcc == nullptr && A > 0) || (pStrips == nullptr && m_dwStripBytes > 0) ||
      (pRows == nullptr && m_dwLongestStrip > 0)) {
    ZeroPinnedVelocities();
    return true;
  }
  // Strips along V come first and those along U follow directly behind, so one walk covers both.
  // They are solved one after another, and each sees the corrections of those before it.
  S_CLOTH_STRIP* pStripsEnd = ClothBuildStrips(pStrips, *m_pSheet, true);
  pStripsEnd = ClothBuildStrips(pStripsEnd, *m_pSheet, false);

  for (uint32_t dwStep = 0; dwStep < n; ++dwStep) {
    ClothNormals(P, A, pNormals, m_pPositions, m_pSheet->pNeighbours);
    // The external pass assigns values for free particles alone, while springs also add to pinned
    // ones, so those entries need a defined start.
    for (uint32_t i = 0; i < P; ++i) pAcc[i] = {};
    ClothExternalAccelerations(P, A, pAcc, m_pPositions, m_pVelocities, pNormals, motion, m_fNormalDrag,
                               m_fTangentialDrag);
    if (!bSingle) AddSpringAccelerations(pAcc, pNormals);
    // Semi-implicit Euler; the velocity array holds the predicted positions from here.
    for (uint32_t i = 0; i < P; ++i) m_pVelocities[i] = m_pPositions[i];
    for (uint32_t i = P; i < A; ++i) {
      S_VECTOR4 v = m_pVelocities[i];
      // The new velocity, not the old one, moves the particle. From rest under 980 cm/s² with h =
      // 1/60 s it reaches 16.3 cm/s and falls 0.27 cm.
      v = {v.x + pAcc[i].x * h, v.y + pAcc[i].y * h, v.z + pAcc[i].z * h, 0.0f};
      const S_VECTOR4& x = m_pPositions[i];
      m_pVelocities[i] = {x.x + v.x * h, x.y + v.y * h, x.z + v.z * h, 1.0f};
    }
    // Strips in the two directions share particles, so each one is measured right before its
    // projection, when earlier strips have already moved them.
    for (S_CLOTH_STRIP* s = pStrips; s != pStripsEnd; s = ClothNextStrip(s)) {
      ClothStripMeasure(s, m_pVelocities);
      ClothStripProjectPositions(s, m_pVelocities, pRows);
    }
    // Comes after the strips so that the length corrections cannot push a particle back into a
    // shape within the same sub-step.
    if (dwShapes > 0) CollideParticles(P, A, m_pPositions, m_pVelocities, dwShapes, pPrepared, m_fGlide, pContacts);
    for (uint32_t i = 0; i < A; ++i) {
      const S_VECTOR4 pred = m_pVelocities[i];
      const S_VECTOR4& x = m_pPositions[i];
      // Velocity is taken from the net displacement, so strip and collision corrections enter it
      // too: 1 cm in 1/60 s becomes 60 cm/s.
      m_pVelocities[i] = {(pred.x - x.x) * fRate, (pred.y - x.y) * fRate, (pred.z - x.z) * fRate, 0.0f};
      m_pPositions[i] = {pred.x, pred.y, pred.z, 1.0f};
    }
    for (S_CLOTH_STRIP* s = pStrips; s != pStripsEnd; s = ClothNextStrip(s)) {
      // The link directions changed with the collisions, so they are measured again. The clamp
      // then uses this same measurement, and because it follows the velocity update, its position
      // changes add no speed.
      ClothStripMeasure(s, m_pPositions);
      ClothStripProjectVelocities(s, m_pVelocities, pRows);
      ClothStripClampStretch(s, m_pPositions, m_fStretchLimit);
    }
    if (!bSingle) {
      // Carries the root's motion forward by one sub-step, so the next one sees the air and
      // angular velocity of its own moment.
      Vec4SubtractScaled(&motion.vAir, &motion.vAir, &motion.vAcceleration, h);
      Vec4ScaleAdd(&motion.vAngularVelocity, &motion.vAngularVelocity, &motion.vAngularAcceleration, h);
    }
  }
  ZeroPinnedVelocities();
  return true;
}

void CClothObject::Reset(S_VECTOR4* pNormals, const S_CLOTH_INPUT* pInput) {
  const uint32_t A = m_pSheet->rec.dwParticleCount;
  const uint32_t P = m_pSheet->rec.dwPinnedCount;
  ResetRoot(pInput);
  // The targets go straight into the position array here, because a reset needs no velocity from
  // the old pinned places.
  ComputePinnedTargets(m_pPositions, pNormals, pInput);
  for (uint32_t i = 0; i < P; ++i) m_pPositions[i].w = 1.0f;
  for (uint32_t i = 0; i < A; ++i) m_pVelocities[i] = {};
  for (uint32_t i = P; i < A; ++i) {
    m_pPositions[i] = m_pSheet->pRestPositions[i];
    m_pPositions[i].w = 1.0f;
  }
  // The push-out needs normals for the free particles too, and skinning supplied just the pinned
  // ones.
  ClothNormals(P, A, pNormals, m_pPositions, m_pSheet->pNeighbours);
  {
    // The inner scope returns this scratch before the solves below push their own arrays onto the
    // same reserved space.
    CScratch scratch(GetWorkBuffer());
    Lock();
    const uint32_t dwShapes = GetCollisionBindingCount();
    S_CLOTH_PREPARED_SHAPE* pPrepared = dwShapes > 0 ? scratch.Push<S_CLOTH_PREPARED_SHAPE>(dwShapes) : nullptr;
    if (pPrepared != nullptr) PrepareCollisionShapes(this, dwShapes, pPrepared, 1.0f, 1, pInput);
    Unlock();
    if (pPrepared != nullptr) PushOutParticles(P, A, m_pPositions, pNormals, dwShapes, pPrepared);
  }
  if (m_fSettleTime > 0.0f && m_fSettleStep > 0.0f) {
    // Rounds up so that the full time is covered: 1 s in steps of 0.03 s takes 34 steps.
    const uint32_t dwSteps = static_cast<uint32_t>(std::ceil(m_fSettleTime / m_fSettleStep));
    // The last argument stops a failed frame motion from calling Reset again, which could recurse
    // without end.
    for (uint32_t k = 0; k < dwSteps; ++k) Solve(pNormals, pInput, m_fSettleStep, true, true);
  }
  // One ordinary step with springs follows. After settling the accumulator is 0, so a frame of one
  // sub-step length runs exactly one.
  Solve(pNormals, pInput, 1.0f / m_fRate, false, true);
  // The solves above passed through the frame motion, so the root state is reset once more, and
  // the velocities gained while settling are dropped to start the cloth at rest.
  ResetRoot(pInput);
  for (uint32_t i = 0; i < A; ++i) m_pVelocities[i] = {};
}

}  // namespace zeb2
