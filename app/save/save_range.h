// The range test of a value read from a save, before the game uses it as an index, a
// count, an id or a mode, and the pass that a loaded save goes through: each value
// outside its range is given its default and noted, so that one bad value costs the
// player that value and nothing else.
#pragma once

#include <cstdint>
#include <type_traits>

// Whether iValue lies outside iLow to iHigh (both included).
constexpr bool IsOutsideRange(int32_t iValue, int32_t iLow, int32_t iHigh) { return iValue < iLow || iValue > iHigh; }

// The parts of the save that the load check names, in the order of the file.
enum class ESavePart : uint8_t {
  kOptions,
  kSaveSlot,
  kCharacter,
  kHorse,
  kRanking,
  kInterimSave,
  kLastSlot,
};
constexpr uint32_t kSavePartCount = 7;

// The part's name in diagnostics.
constexpr const char* GetSavePartName(ESavePart ePart) {
  constexpr const char* kNames[kSavePartCount] = {"options",      "save slot",    "character", "horse",
                                                  "record table", "interim save", "save slots"};
  const auto dwPart = static_cast<uint32_t>(ePart);
  return dwPart < kSavePartCount ? kNames[dwPart] : "save";
}

// One value of a loaded save that lay outside its range and was given its default, or a
// part that only makes sense whole and was dropped (the interim save).
struct S_SAVE_REPAIR {
  ESavePart ePart = ESavePart::kOptions;
  int32_t iRecord = -1;             // the record's number in its table; -1 for a part that is no table
  const char* pszValue = nullptr;   // the value's name (for a dropped part: what its owner found)
  bool bDropped = false;
};

// The repairs of one load: the first kKeptCount in the order they were made, how many
// there were in all, and the parts they touched.
class CSaveRepairLog {
 public:
  static constexpr uint32_t kKeptCount = 8;

  void Clear() { *this = CSaveRepairLog(); }
  void Add(const S_SAVE_REPAIR& repair) {
    if (m_dwCount < kKeptCount) m_aKept[m_dwCount] = repair;
    ++m_dwCount;
    const uint32_t dwBit = 1u << static_cast<uint32_t>(repair.ePart);
    m_dwPartMask |= dwBit;
    if (repair.bDropped) m_dwDroppedMask |= dwBit;
  }

  uint32_t GetCount() const { return m_dwCount; }
  uint32_t GetKeptCount() const { return m_dwCount < kKeptCount ? m_dwCount : kKeptCount; }
  // Repair i of the kept ones (i below GetKeptCount).
  const S_SAVE_REPAIR& GetRepair(uint32_t i) const { return m_aKept[i < kKeptCount ? i : 0]; }
  // Whether a value of the part was reset or the part dropped.
  bool HasPart(ESavePart ePart) const { return (m_dwPartMask >> static_cast<uint32_t>(ePart)) & 1u; }
  bool WasDropped(ESavePart ePart) const { return (m_dwDroppedMask >> static_cast<uint32_t>(ePart)) & 1u; }

 private:
  S_SAVE_REPAIR m_aKept[kKeptCount] = {};
  uint32_t m_dwCount = 0;
  uint32_t m_dwPartMask = 0;
  uint32_t m_dwDroppedMask = 0;
};

// Walks the values of a loaded save: each check names its range and its default, and a
// value outside the range is replaced by the default and noted in the log under the
// place set last.
class CSaveRangePass {
 public:
  explicit CSaveRangePass(CSaveRepairLog* pLog) : m_pLog(pLog) {}

  void SetPlace(ESavePart ePart, int32_t iRecord = -1) {
    m_ePart = ePart;
    m_iRecord = iRecord;
  }

  // True when the value lay in tLow to tHigh; otherwise it becomes tDefault.
  template <class T>
  bool Keep(T& value, std::type_identity_t<T> tLow, std::type_identity_t<T> tHigh,
            std::type_identity_t<T> tDefault, const char* pszValue) {
    if (!(value < tLow) && !(tHigh < value)) return true;
    value = tDefault;
    Note(pszValue, false);
    return false;
  }
  // Bits outside tMask name no table entry: they are cleared.
  template <class T>
  bool KeepBits(T& value, std::type_identity_t<T> tMask, const char* pszValue) {
    if ((value & ~tMask) == 0) return true;
    value &= tMask;
    Note(pszValue, false);
    return false;
  }
  // The current part was dropped as a whole; pszValue says why.
  void NoteDropped(const char* pszValue) { Note(pszValue, true); }

  uint32_t GetCount() const { return m_dwCount; }

 private:
  void Note(const char* pszValue, bool bDropped) {
    ++m_dwCount;
    if (m_pLog) m_pLog->Add({m_ePart, m_iRecord, pszValue, bDropped});
  }

  CSaveRepairLog* m_pLog;
  ESavePart m_ePart = ESavePart::kOptions;
  int32_t m_iRecord = -1;
  uint32_t m_dwCount = 0;
};

// The check that shares the repair's ranges: the name of the first value fnKeep(copy,
// pass) would reset in a copy of tRecord, or null when every value lies in its range.
template <class T, class F>
const char* FindFirstValueOutOfRange(T tRecord, F&& fnKeep) {
  CSaveRepairLog log;
  CSaveRangePass pass(&log);
  fnKeep(tRecord, pass);
  return log.GetCount() > 0 ? log.GetRepair(0).pszValue : nullptr;
}
