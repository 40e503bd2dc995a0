// The motions of the actors. One unit motion file per motion set (0-64) holds the
// set's motion and attack rows and its own motions; motions that many characters share
// in variants (pattern motions) come from ten pattern motion files, chosen by the
// pattern table "PtnData.bin". The motion table builds one unit per loaded set and
// resolves every row's motion number to an animation once, at load time, into the
// unit's side tables; the rows stay as stored, but for the source set at 60.
//
// A motion's length, once its pack has created it, is its frame count (sixtieths of a
// second): an end time the file gives in seconds becomes whole frames, one given in
// frames keeps the count written. Curve times stay in seconds.
#pragma once

#include <cstdint>

#include "actor/core/unit_motion_data.h"
#include "actor/resources/act_file_ids.h"
#include "actor/resources/resource_mgr.h"
// The table holds motions whole: its users need the type complete.
#include "engine/scene/motion/motion_data.h"

// Archive files of the motions.
inline constexpr uint32_t kPatternDataFile = 1297;      // "action/unit/motion/PtnData.bin"
inline constexpr uint32_t kPatternMotionFileBase = 1298;  // + group 0-9
inline constexpr uint32_t kPatternGroupCount = 10;
inline constexpr uint32_t kNoPatternGroup = 10;
// Source set of the rows whose flag bits 22 and 23 are both set.
inline constexpr uint32_t kSharedSourceSet = 10;
// Entry sizes a unit motion file must give its rows.
inline constexpr uint32_t kMotionRowBytes = kMotionRowCount * sizeof(S_MOTION_ROW);
inline constexpr uint32_t kAttackRowBytes = kAttackRowCount * sizeof(S_ATTACK_ROW);

// Whole frames of an end time in seconds: (int)(seconds × 60 + 0.5).
int32_t MotionSecondsToFrames(double dSeconds);

// A pack of motions keyed by their index in the pack.
class CPackMotionData : public CResourceMgr<zeb2::CMotionData> {
 public:
  static constexpr int32_t kRecords = 512;

  // Reads an "_A1G" image into the battle view set's scene and makes its length a frame
  // count (above). Null without that scene or when the image does not load.
  zeb2::CMotionData* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nId) override;
  // Creates every non-empty entry j of a pack of motions under id j (j below 512);
  // false when the bytes are not a pack.
  bool CreateFromPack(const uint8_t* pPack, uint32_t dwSize);

  uint8_t m_byInUse = 0;
};

// One loaded motion set: the landed rows and side tables, the set's own motions and
// its two extra packs (null when the file has none).
class CUnitMotionSet final : public CUnitMotionData {
 public:
  CPackMotionData m_Own;
  CPackMotionData* m_apExtra[2] = {};
  uint8_t m_byInUse = 0;
};

// The shared variants of the pattern table, each a pack created on first use from its
// pattern motion file; at most one pattern motion file is in memory at a time.
class CPtnMotionMgr final : public CResourceMgr<CPackMotionData> {
 public:
  CPtnMotionMgr() = default;
  ~CPtnMotionMgr() override;

  // Reads and checks the pattern table (file 1297) and makes room for its variants. A
  // missing or cut table leaves none (every lookup then fails), with a diagnostic.
  void LoadPatternData();
  // Takes a pattern table image; false (and no table) when its tables do not fit their
  // entries. Values out of range are kept: a row number past the table, a variant past
  // its row's or a source set past 64 makes only the lookups that reach it answer none.
  bool ParsePatternData(const uint8_t* pData, uint64_t nSize);
  // Frees the variants and the table.
  void Shutdown();

  // The pattern animation of motion m for set s, or null; on success *pdwSource is the
  // variant's source set.
  zeb2::CMotionData* FindPatternMotion(uint32_t dwSet, uint32_t dwMotion, uint32_t* pdwSource);
  // Keeps pattern motion file g in memory (nothing when it is the loaded one).
  void LoadPatternFile(uint32_t dwGroup);
  void DropPatternFile();

  // A free pack of the pool holding the motions of the entry; null when none is free.
  CPackMotionData* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nId) override;
  // Empties the pack and gives it back to the pool.
  void Release(CPackMotionData* pPack) override;

  uint32_t GetRowCount() const { return m_dwRows; }
  uint32_t GetVariantCount() const { return m_dwVariants; }
  uint32_t GetLoadedGroup() const { return m_dwLoadedGroup; }
  // How many pattern motion files were read since the table was made.
  uint32_t GetFileLoads() const { return m_dwFileLoads; }

  // While set, a pattern motion file is read into the engine allocator when it fits.
  uint8_t m_byTemporaryBuffer = 0;

 private:
  enum : uint8_t { kNoBuffer = 0, kEngineBuffer = 1, kHeapBuffer = 2 };

  uint16_t MotionAt(uint32_t r, uint32_t c) const { return m_pMotions[r * m_dwColumns + c]; }
  uint8_t SourceAt(uint32_t r, uint32_t v) const { return m_pSources[r * m_dwVariantColumns + v]; }
  // Variants of row r: the columns before its first 0xFF.
  uint32_t RowVariants(uint32_t r) const;
  void FreeTable();

  uint32_t m_dwRows = 0;            // R
  uint32_t m_dwColumns = 0;         // C1
  uint32_t m_dwVariantColumns = 0;  // C2
  uint32_t m_dwVariants = 0;        // V
  uint8_t* m_pTable = nullptr;      // one game-heap block holding the three tables below
  uint16_t* m_pMotions = nullptr;   // R × C1 motion numbers, 0x1FF ends a row
  uint8_t* m_pSources = nullptr;    // R × C2 source sets, 0xFF ends a row
  uint8_t* m_pSetVariants = nullptr;  // 65 × R variants, 0xFF none
  uint16_t m_awGroups[kPatternGroupCount][8] = {};
  uint32_t m_dwGroups = 0;          // groups whose first value is not 0x1FF
  CPackMotionData* m_pPacks = nullptr;  // V packs
  uint8_t* m_pFile = nullptr;
  uint32_t m_dwFileSize = 0;
  uint8_t m_byFileAllocator = kNoBuffer;
  uint32_t m_dwLoadedGroup = kNoPatternGroup;
  uint32_t m_dwFileLoads = 0;
};

class CMotionDataMgr final : public CResourceMgr<CUnitMotionSet> {
 public:
  static constexpr int32_t kUnits = 34;
  static constexpr uint32_t kExtraPacks = 16;
  static constexpr uint8_t kNoPlayerSet = 65;

  CMotionDataMgr() = default;
  ~CMotionDataMgr() override;

  // Empty pools for a scene: 34 units, the pattern manager with its table, 16 extra
  // packs. A unit the game heap cannot hold stays out of the pool.
  void Init();
  // Frees every pool; all pointers become null.
  void Shutdown();

  // Builds the unit of set s from its unit motion file. Refused (null) for a set
  // outside 0-64, a damaged file, rows shorter than the full tables, or no free unit.
  CUnitMotionSet* Create(uint8_t* pBuffer, uint32_t dwSize, bool bOwnsBuffer, int32_t nSet) override;
  // Empties the unit and its extra packs and gives them back to their pools.
  void Release(CUnitMotionSet* pUnit) override;

  CPtnMotionMgr* GetPatternMgr() const { return m_pPattern; }
  CUnitMotionSet* GetUnit(int32_t i) const { return i >= 0 && i < kUnits ? m_apUnits[i] : nullptr; }

  // Motion sets of the two players (kNoPlayerSet: none).
  uint8_t m_abyPlayerSet[2] = {kNoPlayerSet, kNoPlayerSet};

 private:
  void ResolveRows(CUnitMotionSet* pUnit, uint32_t dwSet, bool bPlayerSet);

  CUnitMotionSet* m_apUnits[kUnits] = {};
  CPtnMotionMgr* m_pPattern = nullptr;
  CPackMotionData* m_apExtra[kExtraPacks] = {};
  uint8_t m_byExtraPool = 0;
};
