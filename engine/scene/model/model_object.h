// One instance of a model: which mesh group (and so which skeleton) of its model data
// it shows, its node matrices, the instance it hangs from, the counted resources it
// draws with and the bone-palette matrices computed for drawing.
//
// The per-instance work lives on the plain record S_MODEL_OBJECT and touches nothing
// but the record, its model data and the arrays it names, so a worker thread can build
// a record on its stack (and one for the parent) and run the same operations there.
// CModelObject adds the attachment interface and the ownership of the resources.
//
// Bones are mapped to nodes through the bone map of the shown group's skeleton; a bone
// beyond the map or mapped to no node is skipped by every operation. Node matrices are
// row-vector matrices (v · M), so "A · B" below means A acts first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/system/math_helpers.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model/model_data.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9TexContext;
class CDrawRecordCache;
class CSceneContext;
class CModelExtraStreams;
class CResource;
class CShader;
struct S_SG_PRIMSET;

// How a given matrix M is combined with a node matrix N.
enum : uint32_t {
  kNodeCombinePost = 0,         // N = N · M
  kNodeCombineRotation = 1,     // N = 3x3(N) · 3x3(M), translation cleared
  kNodeCombinePre = 2,          // N = M · N
  kNodeCombineReplace = 3,      // N = M
  kNodeCombineScaleOffset = 4,  // N's translation multiplied componentwise by M's
};

// One edit of ApplyNodeOverrides. Kept in memory only, so laid out for 64 bits.
struct S_NODE_OVERRIDE {
  uint16_t wBone;
  uint8_t byMode;  // kNodeCombine*
  uint8_t bySpare;
  const S_MATRIX44* pMatrix;
};

// Bytes of one palette matrix in a palette output: the first three columns of the
// matrix as three rows of four floats.
constexpr uint32_t kPaletteMatrixBytes = 48;

struct S_MODEL_OBJECT {
  uint32_t dwGroup = 0;        // kind-0 mesh group shown; names the skeleton
  uint32_t dwTextureBase = 0;  // added to every texture index of the texture sets
  CModelData* pModelData = nullptr;           // counted
  S_MATRIX44* pNodeMatrices = nullptr;        // one per skeleton node, the caller's
  S_MODEL_OBJECT* pParent = nullptr;          // the instance this one hangs from
  CResource* pResourceA = nullptr;            // counted, released with the others
  CDX9TexContext* pTextureList = nullptr;     // counted: the textures the sets index
  CModelExtraStreams* pExtraStreams = nullptr;  // counted: vertex streams added when drawing
  uint32_t dwWord = 0;
  void* pPaletteOutput = nullptr;  // kPaletteMatrixBytes per palette matrix, the caller's
  int32_t nAttachBone = -1;        // parent bone to attach to; -1: as the root says
  const S_MATRIX44* pBoundWorld = nullptr;  // when set, used instead of the given world

  // --- what the operations read -------------------------------------------------------
  // The shown group and its skeleton; null without model data or for a group the model
  // data does not have.
  const S_MODEL_MESH_GROUP* GetGroup() const;
  const S_MODEL_SKELETON* GetSkeleton() const;
  // The node a bone maps to, or -1 for a bone beyond the map or mapped to none. Bit 31
  // is not interpreted here.
  int32_t FindNode(uint32_t dwBone) const;
  // The node matrix of a bone (bit 31: the parent's bone), or null.
  S_MATRIX44* FindBoneMatrix(uint32_t dwBone) const;

  // The matrix of a rest pose or pose record: scale, rotation and position when the
  // skeleton carries scale, else rotation and position.
  static void PoseToMatrix(const S_MODEL_SKELETON* pSkeleton, const S_MODEL_REST_POSE& pose, S_MATRIX44* pOut);

  // --- node matrices ------------------------------------------------------------------
  // node[i] = matrix of rest pose i, for the skeleton's animated nodes.
  void ResetToBindPose();
  // node[i] = matrix of pose record i, for the animated nodes.
  void SetPose(const S_MODEL_REST_POSE* pPoses);
  // Every animated node combined with matrices[i] (kNodeCombine*); other modes do
  // nothing.
  void ApplyNodeMatrices(uint32_t dwMode, const S_MATRIX44* pMatrices);
  // Each entry combines the one node of its bone; unmapped bones and unknown modes are
  // skipped.
  void ApplyNodeOverrides(const S_NODE_OVERRIDE* pEntries, uint32_t dwCount);
  // Local node matrices to world matrices: through the parent instance when there is
  // one, else from the world (or the bound world) down the animated nodes.
  void UpdateHierarchy(const S_MATRIX44* pWorld);
  // The same with one scale vector per node: a node's translation is scaled by its
  // parent's scale before it is chained, and rows 0 to 2 of every node are scaled by
  // its own scale afterwards.
  void UpdateHierarchyScaled(const S_MATRIX44* pWorld, const S_VECTOR4* pScales);
  // The bind-pose matrix of a bone in model space (bit 31: the parent's bone);
  // identity for a bone that maps to no node.
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const;
  // The bind-pose matrix of a node of this instance's skeleton.
  void GetNodeBindMatrix(uint32_t dwNode, S_MATRIX44* pOut) const;
  // The parent's node a part root hangs from: for the first part the attach bone when
  // it is set, else the root's rest-pose parent word (a parent node index, or when
  // negative a parent bone in its low 31 bits); -1 when there is none.
  int32_t FindAttachNodeFor(uint32_t dwRoot, bool bFirstPart) const;
  // Fills the palette output (pPaletteOutput) for every layer entry of the shown group.
  void ComputeNodeMatrices() { ComputeNodeMatrices(pPaletteOutput); }
  void ComputeNodeMatrices(void* pOutput) const;
  // The matrix of one palette item: the node's matrix when both node indices are
  // equal, else bind · node; bit 31 of an index selects the parent's matrices. An item
  // naming what does not exist (no parent, an index beyond the tables) gives identity.
  void ComputePaletteMatrix(const S_M1G_PALETTE_ITEM& item, const S_MATRIX44* pNodes, const S_MATRIX44* pParentNodes,
                            S_MATRIX44* pOut) const;

 private:
  // The matrix of the node FindAttachNodeFor names, or null.
  const S_MATRIX44* FindAttachMatrix(const S_MODEL_SKELETON* pSkeleton, uint32_t dwRoot, bool bFirstPart) const;
  int32_t FindAttachNode(const S_MODEL_SKELETON* pSkeleton, uint32_t dwRoot, bool bFirstPart) const;
  void ChainNodes(const S_MATRIX44* pWorld, const S_VECTOR4* pScales);
};
static_assert(std::is_standard_layout_v<S_MODEL_OBJECT>);

// Writes the first three columns of a matrix as three rows (kPaletteMatrixBytes).
void StorePaletteMatrix(void* pOut, const S_MATRIX44& m);

class CModelObject : public IModelAttachment, public S_MODEL_OBJECT {
 public:
  CModelObject() = default;
  CModelObject(const CModelObject&) = delete;
  CModelObject& operator=(const CModelObject&) = delete;
  // Drops the references the object still holds.
  ~CModelObject() override;

  // --- attachment ---------------------------------------------------------------------
  // A bone that maps to no node gives identity (null for the pointer).
  void GetNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  // Affine inverse of the node matrix.
  void GetNodeInverseMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  // out = in · node matrix.
  void MultiplyNodeMatrix(uint32_t dwBone, S_MATRIX44* pOut, const S_MATRIX44* pIn) const override;
  void GetBoneMatrix(uint32_t dwBone, S_MATRIX44* pOut) const override;
  const S_MATRIX44* GetNodeMatrixPointer(uint32_t dwBone) const override;

  // --- resources ----------------------------------------------------------------------
  // Releases model data, texture list, resource A and extra streams and clears them,
  // the bound world and the parent.
  virtual void ReleaseResources();
  // Replace one counted reference.
  void SetModelData(CModelData* pData);
  void SetSecondResource(CDX9TexContext* pTextureList);
  // ReleaseResources, then references to the four.
  void SetResources(CModelData* pData, CDX9TexContext* pTextureList, CResource* pResourceA,
                    CModelExtraStreams* pExtraStreams);

  S_MODEL_OBJECT* GetRecord() { return this; }
  const S_MODEL_OBJECT* GetRecord() const { return this; }

  // --- what the scene coordinators read -----------------------------------------------
  // Flag bits of the owner: kObjectFlagPosed while the node matrices hold a pose.
  static constexpr uint32_t kObjectFlagPosed = 0x2;
  uint32_t m_dwObjectFlags = 0;
  // The light environment the object is drawn with (null: the scene's).
  CSceneContext* m_pLightContext = nullptr;
  // The object's per-coordinator draw records and its draw hook (null: none); the
  // owner keeps it.
  CDrawRecordCache* m_pDrawRecordCache = nullptr;

  // --- drawing (mesh_draw.cpp) --------------------------------------------------------
  // Draws the primitive set's layer entry of this instance with the shader.
  void DrawMeshes(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader);
  // The same, handing the pass word of the entry's cloth sheet to the shader's
  // skinning requirement.
  void DrawMeshesWithPass(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader);

 private:
  void DrawEntry(S_SG_PRIMSET* pSet, CDX9GraphicsDevice* pDevice, CShader* pShader, uint32_t dwPassWord);
};

}  // namespace zeb2
