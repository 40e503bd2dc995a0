// The common base of the cloth simulations (sheets and ponytail chains) and the work
// buffer their steps take scratch memory from.
//
// A simulation runs in the local space of its root node. The base follows the root's
// matrix from frame to frame and turns its motion into the fictitious accelerations of
// that moving frame; it carries the two input records through which the main thread
// hands node matrices to a cloth worker; it keeps the collision bindings (shapes of
// this model or of other models the simulation avoids) and the group mask (the node
// sets in which the simulation is not stepped).
//
// An object and everything it owns live in one block of the owning set's allocator:
// the derived object and its arrays first, then the collision table, the lock and the
// input records. A collision table that outgrows the block moves to a block of its own.
//
// Threads: an object made for the threaded worker has a lock. The main thread pushes
// input, requests resets and changes bindings under it; the worker takes it to prepare
// collision shapes and to re-read bindings. Every worker read of the collision table
// and of the per-binding matrix pointers happens under the lock, and the fixed part of
// the input records never moves, so a table that grows (and frees its old block) on
// the main thread is never freed under a worker.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/system/resource.h"
#include "platform/os.h"

namespace zeb2 {

class CModelData;
class IMemoryAllocator;
class IModelAttachment;
struct S_MODEL_LOCATOR;
struct S_MODEL_OBJECT;

// --- work buffer ------------------------------------------------------------------------
//
// A growable block used as a stack: a step pushes its temporary arrays and pops them
// before it returns, so no step allocates. A pushed block is the request rounded up to
// a multiple of 16 bytes with room for a 4-byte back link at its end (the previous top
// as an offset from the block's start). The program's shared buffer, the holder counts
// and re-pointing a handle at another buffer (GetSharedWorkBuffer,
// ReleaseWorkBufferHold, SetWorkBufferAllocator, AssignWorkBuffer) belong to the cloth
// set; reserving, pushing and popping are here because every step uses them.

struct S_CLOTH_WORK_BUFFER {
  IMemoryAllocator* pAllocator = nullptr;
  uint8_t* pBlock = nullptr;
  uint8_t* pTop = nullptr;
  uint32_t dwCapacity = 0;
  volatile int32_t nHolders = 0;  // interlocked
};

// What a set (and each of its objects) holds: the allocator of every block of the set,
// the buffer the steps use and the number of objects that reserved it.
struct S_CLOTH_WORK_BUFFER_HANDLE {
  IMemoryAllocator* pAllocator = nullptr;
  S_CLOTH_WORK_BUFFER* pBuffer = nullptr;
  uint32_t dwUsers = 0;
};

// Bytes a push of nSize takes from the stack.
constexpr uint32_t WorkBufferPushSize(uint32_t nSize) { return (nSize + 19u) & ~15u; }

// Makes the buffer hold at least nSize bytes: a smaller block is freed and exactly
// nSize allocated; without a block max(nSize, 65536) is allocated. The stack top goes
// to the new block's start. Returns whether a block exists. Never call it while a step
// uses the buffer.
bool ReserveWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer, uint32_t nSize);
// Reserves nSize on the handle's buffer and counts one more user on success.
bool AcquireWorkBuffer(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, uint32_t nSize);
// One user fewer.
void ReleaseWorkBufferUse(S_CLOTH_WORK_BUFFER_HANDLE* pHandle);
// A 16-byte aligned block of at least nSize bytes, or null when the rest of the buffer
// cannot hold it (nothing is pushed then).
void* PushWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer, uint32_t nSize);
// Drops the most recent push.
void PopWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer);

// --- input records ----------------------------------------------------------------------

// Written by the main thread for one step of the worker: where the node matrices of the
// model object and its parent are, how the current node sets map nodes to matrix slots,
// the root node's matrix and the matrix of every binding's node. The binding pointers
// live with the collision table; read them only under the object's lock.
struct S_CLOTH_INPUT {
  const S_MATRIX44* pNodeMatrices = nullptr;
  const S_MATRIX44* pParentNodeMatrices = nullptr;
  const int16_t* pnRemap = nullptr;  // node to matrix slot; negative: none
  uint32_t dwRemapLength = 0;
  uint32_t dwOtherCount = 0;
  const int16_t* pnParentRemap = nullptr;
  uint32_t dwParentRemapLength = 0;
  uint32_t dwParentOtherCount = 0;
  const S_MATRIX44* pRootMatrix = nullptr;
  const S_MATRIX44** ppBindingMatrices = nullptr;  // one per binding
};

// One collision binding: a shape of a collision set and the attachment that carries its
// node. The shape matrix is the shape in root-local space at the last frame.
struct S_CLOTH_COLLISION_BINDING {
  const S_MODEL_LOCATOR* pShape;
  const IModelAttachment* pSource;
  uint32_t dwActive;
  S_MATRIX44 shapeMatrix;
};

// The root frame's motion over one frame, all root-local: what the integrators need.
struct S_CLOTH_FRAME_MOTION {
  S_VECTOR4 vVelocity;             // root velocity at the frame's start
  S_VECTOR4 vAcceleration;         // linear acceleration
  S_VECTOR4 vAngularVelocity;      // at the frame's start
  S_VECTOR4 vAngularAcceleration;
  S_VECTOR4 vGravity;              // gravity - acceleration
  S_VECTOR4 vAir;                  // wind - root velocity: the air's velocity seen by the frame
};

// About the rotation angle times the axis of a rotation matrix (exact for small turns,
// π along the axis for a half turn; an exact half turn takes its axis from the largest
// diagonal element).
S_VECTOR4 RotationVector(const S_MATRIX44& m);
// m made orthonormal keeping its third row's direction: z := normalize(row 2),
// x := normalize(row 1 × z), y := z × x; the translation kept, last column (0, 0, 0, 1).
void OrthonormalizePlane(S_MATRIX44* pM);

// Kind of a collision set whose shapes an object binds to its own model.
constexpr uint32_t kClothOwnCollisionKind = 1;

class CClothBaseObject : public CResource {
 public:
  enum : uint32_t {
    kFlagResetRequested = 0x1,
    kFlagLimitCheck = 0x4,
    kFlagRootJustReset = 0x8,
  };
  // Squares of 180000 per second squared and of 900π radians per second squared.
  static constexpr float kDefaultLinearLimitSq = 3.24e10f;
  static constexpr float kDefaultAngularLimitSq = 7994379.5f;

  CClothBaseObject(const CClothBaseObject&) = delete;
  CClothBaseObject& operator=(const CClothBaseObject&) = delete;

  // Releases the use of the work buffer, runs the destructor and returns the block to
  // the handle's allocator.
  void Destroy() override;
  // Sets bit g for every node set g of the model that lacks the root node or a node of
  // a shape of the object's own collision sets (kind 1). Bits are only ever set.
  virtual void BuildGroupMask();

  // --- main thread ------------------------------------------------------------------------
  // A new parent model: references swapped, a reset requested and the mask rebuilt.
  void SetParentModelData(CModelData* pData);
  void RequestReset();
  void SetLimitCheck(bool bOn);
  // World-space air velocity (w ignored).
  void SetWind(const S_VECTOR4& v);
  // Fills the writer's input record from the model object and flips the writer bit.
  void PushInput(const S_MODEL_OBJECT& object);

  // --- collision bindings (main thread) -----------------------------------------------------
  // The object's collision-set list (indices into the model data's collision sets): the
  // table grows to the shapes of all listed sets, and the shapes of the listed sets of
  // kind 1 are bound to the object's own node source.
  void SetCollisionSets(uint32_t dwCount, const uint32_t* pdwList);
  // Binds the shapes of the listed sets of this kind to another attachment.
  void AddCollisionSets(const IModelAttachment* pSource, uint32_t dwKind);
  // Removes every binding of a shape of a listed set of this kind.
  void RemoveCollisionSets(uint32_t dwKind);
  void ClearCollisionBindings();

  // --- worker -------------------------------------------------------------------------
  // The reader's input record (flips the reader bit); null without threading records.
  S_CLOTH_INPUT* AcquireInput();
  // Tracks the root without simulating: the velocities from the change of the root
  // matrix over dt when dt > 0, and the new inverse.
  void UpdateRootFrame(float fDt, const S_CLOTH_INPUT* pInput);
  // The root's motion over a frame of fDt (fInvDt = 1 / fDt). False when the root jumped
  // beyond the limits while the limit check is on: the caller resets.
  bool ComputeFrameMotion(S_CLOTH_FRAME_MOTION* pOut, float fDt, float fInvDt, const S_CLOTH_INPUT* pInput);
  // Zero root velocities, the root re-read, the root marked as just reset.
  void ResetRootFrame(const S_CLOTH_INPUT* pInput);
  // ResetRootFrame, and when a reset was requested the bindings' shape matrices are
  // recomputed and the request cleared.
  void ResetRoot(const S_CLOTH_INPUT* pInput);
  // Requests a reset when the limit check is on and |v| exceeds the linear limit.
  void CheckAcceleration(const S_VECTOR4& v);

  // The current matrix of a node (top bit: the parent model's): from the input record
  // through the node set's remap table, or without input from the node source.
  // Identity for a node without a matrix.
  void GetCurrentNodeMatrix(uint32_t dwNode, const S_CLOTH_INPUT* pInput, S_MATRIX44* pOut) const;

  // The lock, when the object has one. Hold it around HasActiveCollision,
  // GetCollisionBindingCount and PrepareCollisionShapes.
  void Lock() const;
  void Unlock() const;
  bool HasActiveCollision() const;
  uint32_t GetCollisionBindingCount() const { return m_dwBindingCount; }
  S_CLOTH_COLLISION_BINDING* GetCollisionBindings() { return m_pBindings; }
  const S_CLOTH_COLLISION_BINDING* GetCollisionBindings() const { return m_pBindings; }
  uint32_t GetCollisionCapacity() const { return m_dwBindingCapacity; }

  // --- state --------------------------------------------------------------------------
  uint32_t GetGroupMask() const { return m_dwGroupMask.load(std::memory_order_relaxed); }
  uint32_t GetFlags() const { return m_dwFlags.load(std::memory_order_acquire); }
  bool IsResetRequested() const { return (GetFlags() & kFlagResetRequested) != 0; }
  bool IsThreaded() const { return m_pLock != nullptr; }
  uint32_t GetRootNode() const { return m_dwRootNode; }
  const S_MATRIX44& GetRootMatrix() const { return m_RootMatrix; }
  const S_MATRIX44& GetRootInverse() const { return m_RootInverse; }
  const S_VECTOR4& GetRootVelocity() const { return m_vRootVelocity; }
  const S_VECTOR4& GetRootAngularVelocity() const { return m_vRootAngularVelocity; }
  const S_VECTOR4& GetGravity() const { return m_vGravity; }
  CModelData* GetModelData() const { return m_pModelData; }
  CModelData* GetParentModelData() const { return m_pParentModelData; }
  const IModelAttachment* GetNodeSource() const { return m_pNodeSource; }
  S_CLOTH_WORK_BUFFER_HANDLE* GetWorkBufferHandle() const { return m_pWorkBuffer; }
  uint32_t GetBlockSize() const { return m_dwBlockSize; }

  // Bytes behind the derived object for the collision table, lock and input records of
  // dwCapacity bindings. A derived Create adds this for its record's shapes plus the
  // extra capacity.
  static size_t ComputeTailSize(uint32_t dwCapacity, bool bThreaded);
  // Shapes of all listed collision sets of the model data.
  static uint32_t CountCollisionShapes(const CModelData* pData, uint32_t dwCount, const uint32_t* pdwList);

 protected:
  // dwObjectSize: bytes from the object's start to the end of the derived arrays; the
  // rest of the dwBlockSize-byte block holds the tail. Takes references to both models.
  CClothBaseObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
                   CModelData* pModelData, const IModelAttachment* pNodeSource, uint32_t dwRootNode,
                   CModelData* pParentModelData, bool bThreaded);
  // Frees a grown table, releases both models, deletes the lock. The memory stays.
  ~CClothBaseObject() override;

  // Reserves dwSize bytes of the handle's buffer for this object's steps; the first
  // success counts the object as a user until Destroy.
  bool AcquireScratch(uint32_t dwSize);
  // The buffer the steps push on (the handle's current one).
  S_CLOTH_WORK_BUFFER* GetWorkBuffer() const;

  // The base rule for one node: bit g for every node set g of the model (the parent's
  // for a node with the top bit) that does not map the node.
  void ExcludeNodeFromSets(uint32_t dwNode);
  // The bindings' shape matrices from the sources' bind matrices and the root inverse.
  void RecomputeBindingMatrices();
  // Flag changes under the lock.
  void SetFlags(uint32_t dwBits);
  void ClearFlags(uint32_t dwBits);
  // The root matrix from the input record (last column forced to (0, 0, 0, 1)) or from
  // the node source.
  void ReadRootMatrix(const S_CLOTH_INPUT* pInput, S_MATRIX44* pOut) const;

  uint32_t m_dwBlockSize;
  std::atomic<uint32_t> m_dwGroupMask{0};
  S_MATRIX44 m_RootMatrix;
  S_MATRIX44 m_RootInverse;
  S_VECTOR4 m_vRootVelocity{};
  S_VECTOR4 m_vRootAngularVelocity{};
  std::atomic<uint32_t> m_dwFlags{kFlagResetRequested | kFlagLimitCheck};
  uint32_t m_dwRootNode;
  plat::CRITICAL_SECTION* m_pLock = nullptr;
  uint32_t m_dwInputBits = 0;
  S_CLOTH_INPUT* m_apInput[2] = {};
  S_VECTOR4 m_vGravity{0.0f, -980.0f, 0.0f, 0.0f};
  S_VECTOR4 m_vWind{};  // under the lock
  float m_fLinearLimitSq = kDefaultLinearLimitSq;
  float m_fAngularLimitSq = kDefaultAngularLimitSq;
  uint32_t m_dwBindingCount = 0;
  const IModelAttachment* m_pNodeSource;
  CModelData* m_pModelData;
  CModelData* m_pParentModelData;
  S_CLOTH_COLLISION_BINDING* m_pBindings = nullptr;
  uint32_t m_dwBindingCapacity = 0;
  uint32_t m_dwCollisionSetCount = 0;
  S_CLOTH_WORK_BUFFER_HANDLE* m_pWorkBuffer;
  const uint32_t* m_pdwCollisionSets = nullptr;

 private:
  // Binds one shape to a source (nothing when already bound); false when the table
  // could not grow. Caller holds the lock.
  bool BindShape(const S_MODEL_LOCATOR* pShape, const IModelAttachment* pSource, const S_MATRIX44* pRootInverse);
  // Makes room for dwCapacity bindings; false when the allocator gives nothing.
  bool GrowTable(uint32_t dwCapacity);
  // The binding pointers (shared by both input records) from the bindings' sources.
  void RefreshBindingPointers();
  void ComputeBindingMatrix(S_CLOTH_COLLISION_BINDING* pBinding, const S_MATRIX44& rootInverse) const;

  void* m_pGrownBlock = nullptr;  // the table's own block once it outgrew the object's
  const S_MATRIX44** m_ppBindingMatrices = nullptr;  // one per binding, with the table
  S_CLOTH_COLLISION_BINDING* m_pInitialBindings = nullptr;  // the table inside the block
  const S_MATRIX44** m_ppInitialBindingMatrices = nullptr;
  uint32_t m_dwInitialCapacity = 0;
  bool m_bWorkBufferAcquired = false;
};

}  // namespace zeb2
