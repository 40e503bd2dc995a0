// Shader library ("LHSZ"): a family of compiled vertex and pixel programs with the
// key tables that describe its variants, the technique table that maps every
// combination of variants and pass to programs and a pass record, and the records of
// the accessories a decorated shader gets.
//
// The whole file is read into one block behind the resource head and read in place by
// every shader made from it. Every count, offset and index inside the file is checked
// once when it is loaded, so the lookups and accessors below never leave the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/system/resource.h"

namespace zeb2 {

class IInputStream;
class IMemoryAllocator;
class CDX9GraphicsDevice;

// h = h * 27 + b over the bytes of the name, each read as a signed byte, in 32-bit
// arithmetic; the empty name (and null) hashes to 0.
uint32_t HashShaderName(const char* pszName);

// Four characters as the 32-bit little-endian word that files store and compare.
constexpr uint32_t MakeShaderFourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// --- file records (little-endian, read by copying) -------------------------------------

struct S_SHADER_FILE_HEADER {
  uint32_t dwMagic;
  uint32_t dwVersion;
  uint32_t dwTotalSize;  // header included
  uint8_t abyUnused0[40];
  uint32_t dwVertexProfile;
  uint32_t dwPixelProfile;
  uint32_t dwPassCount;
  uint32_t dwGlobalSwitchMaskLow;  // bit i: the programs read global switch i
  uint32_t dwGlobalSwitchMaskHigh;
  uint32_t adwKeyCount[7];
  uint32_t dwKey6RecordSize;
  uint32_t dwVertexProgramCount;
  uint32_t dwPixelProgramCount;
  uint32_t dwAccessoryCount;
  uint32_t dwDefaultReservedSamplers;  // low 16 bits; only version "0010" reads it
  uint32_t adwKeyOffset[7];
  uint32_t dwTechniqueOffset;
  uint32_t dwVertexProgramOffset;
  uint32_t dwPixelProgramOffset;
  uint32_t dwAccessoryOffset;
  uint8_t abyUnused1[12];
};
static_assert(sizeof(S_SHADER_FILE_HEADER) == 176);
static_assert(offsetof(S_SHADER_FILE_HEADER, dwVertexProfile) == 52);
static_assert(offsetof(S_SHADER_FILE_HEADER, adwKeyCount) == 72);
static_assert(offsetof(S_SHADER_FILE_HEADER, dwDefaultReservedSamplers) == 116);
static_assert(offsetof(S_SHADER_FILE_HEADER, adwKeyOffset) == 120);
static_assert(offsetof(S_SHADER_FILE_HEADER, dwAccessoryOffset) == 160);

// Key 0, the lighting key.
struct S_SHADER_KEY0_RECORD {
  uint32_t dwFlags;  // bits 0-3: light counts may exceed the request; bit 8: relaxed shadow rule
  uint32_t adwLightCount[4];  // directional, point, spot, hemisphere
  uint32_t dwMainLightGroup;  // 0 none, 1 directional, 2 point, 3 spot, 4 hemisphere
  int32_t nFogMode;
  uint32_t dwFogType;
  int32_t nShadowMode;
  uint32_t dwShadowA;
  uint32_t dwShadowB;
  uint32_t dwUnused;
};
static_assert(sizeof(S_SHADER_KEY0_RECORD) == 48);

// Key 2, the skinning key.
struct S_SHADER_KEY2_RECORD {
  uint32_t dwFlags;
  uint32_t dwWeights;  // blend weights per vertex
  uint32_t dwMatrices;  // largest number of palette matrices
  uint32_t dwExtra;
};
static_assert(sizeof(S_SHADER_KEY2_RECORD) == 16);

// Key 3, the material-source key: four nibbles diffuse, ambient, specular, emissive.
struct S_SHADER_KEY3_RECORD {
  uint32_t dwFlags;
  uint32_t dwSource;
};
static_assert(sizeof(S_SHADER_KEY3_RECORD) == 8);

struct S_SHADER_CHANNEL_CODES {
  uint16_t wFirst;
  uint16_t wSecond;
};
static_assert(sizeof(S_SHADER_CHANNEL_CODES) == 4);

// Key 4, the vertex-input key.
struct S_SHADER_KEY4_RECORD {
  uint32_t dwFlags;
  uint32_t dwChannelCount;
  S_SHADER_CHANNEL_CODES aCodes[8];
};
static_assert(sizeof(S_SHADER_KEY4_RECORD) == 40);

// Key 5: three signed bytes compared as a vector; the fourth is not read.
struct S_SHADER_KEY5_RECORD {
  int8_t anValue[3];
  uint8_t byUnused;
};
static_assert(sizeof(S_SHADER_KEY5_RECORD) == 4);

// One entry per key combination and pass; negative program indices mean none.
struct S_SHADER_TECHNIQUE_ENTRY {
  int16_t nVertexProgram;
  int16_t nPixelProgram;
  uint32_t dwPassOffset;
};
static_assert(sizeof(S_SHADER_TECHNIQUE_ENTRY) == 8);

// Pass record head; n stage entries follow.
struct S_SHADER_PASS_HEAD {
  uint16_t wStageCount;
  uint16_t wReservedSamplers;
};
static_assert(sizeof(S_SHADER_PASS_HEAD) == 4);

struct S_SHADER_PASS_STAGE {
  int16_t nVertexStage;  // bank * 128 + index 0-7; 0: none
  int16_t nPixelStage;
  int16_t nSamplerOffset;
  int16_t nCoordOffset;
};
static_assert(sizeof(S_SHADER_PASS_STAGE) == 8);

struct S_SHADER_PROGRAM_ENTRY {
  uint32_t dwOffset;
  uint32_t dwUnused;
};
static_assert(sizeof(S_SHADER_PROGRAM_ENTRY) == 8);

// Accessory record head; N annotation pairs and the NUL-terminated kind name follow.
struct S_SHADER_ACCESSORY_HEAD {
  uint32_t dwKindHash;
  uint32_t dwFlags;  // bit 1: required
  uint32_t dwAnnotationCount;
};
static_assert(sizeof(S_SHADER_ACCESSORY_HEAD) == 12);

struct S_SHADER_ANNOTATION {
  uint32_t dwNameHash;
  uint32_t dwValue;
};
static_assert(sizeof(S_SHADER_ANNOTATION) == 8);

// --- lookup requests (filled by the caller) --------------------------------------------

struct S_SHADER_KEY0_REQUEST {
  uint16_t wFlags;  // only the bits of 0x37ff count
  uint16_t wPad;
  uint32_t adwLightCount[4];
  uint32_t dwMainLightGroup;
  int32_t nFogMode;
  uint32_t dwFogType;
  int32_t nShadowMode;
  uint32_t dwShadowA;
  uint32_t dwShadowB;
};
static_assert(sizeof(S_SHADER_KEY0_REQUEST) == 44);

struct S_SHADER_KEY2_REQUEST {
  uint32_t dwFlags;  // 0x20 when the caller can supply what record bit 5 demands
  uint32_t dwWeights;
  uint32_t dwMatrices;
  uint32_t dwExtra;
};

struct S_SHADER_KEY3_REQUEST {
  uint32_t dwFlags;
  uint32_t dwSource;
};

struct S_SHADER_KEY4_REQUEST {
  uint16_t wFlags;  // bits of 0x7ff
  uint16_t wPad;
  uint32_t dwChannelCount;
  S_SHADER_CHANNEL_CODES aCodes[8];
};
static_assert(sizeof(S_SHADER_KEY4_REQUEST) == 40);

struct S_SHADER_KEY5_REQUEST {
  int8_t anValue[3];
};

// What the profile check needs of a device. The extended 2.0 capability words are the
// device's extended vertex and pixel shader 2.0 capabilities (any non-zero value).
struct S_SHADER_PROFILE_CAPS {
  uint32_t dwVertexShaderVersion;  // 0xFFFE0000 + major * 256 + minor
  uint32_t dwPixelShaderVersion;   // 0xFFFF0000 + major * 256 + minor
  uint32_t dwVertexShader2xCaps;
  uint32_t dwPixelShader2xCaps;
};

class CShaderFile final : public CResource {
 public:
  static constexpr uint32_t kHeaderSize = 176;
  static constexpr uint32_t kMagic = MakeShaderFourCC("LHSZ");
  static constexpr uint32_t kOldestVersion = MakeShaderFourCC("0010");
  static constexpr uint32_t kNewestVersion = MakeShaderFourCC("0110");
  // The tag whose first four characters shader set-up compares with the magic.
  static constexpr const char* kTag = "LHSZ0110";
  static constexpr uint32_t kKeyTableCount = 7;
  static constexpr uint32_t kAccessoryRequired = 0x2;

  // Reads a library from the stream into a block of pAllocator. Null on a short read,
  // a wrong magic, a version outside "0010"-"0110", a total size of 176 or less or
  // beyond what the stream holds, a failed allocation, tables that do not fit inside
  // the file, or a "0010" library whose pass records lie over its other parts;
  // nothing is left allocated then.
  static CShaderFile* Load(IInputStream* pStream, IMemoryAllocator* pAllocator);
  void Destroy() override;

  // The file image (header first) and its size.
  const uint8_t* GetImage() const { return reinterpret_cast<const uint8_t*>(this) + kImageOffset; }
  uint32_t GetSize() const { return m_dwSize; }
  const S_SHADER_FILE_HEADER& GetHeader() const { return *reinterpret_cast<const S_SHADER_FILE_HEADER*>(GetImage()); }

  uint32_t GetPassCount() const { return GetHeader().dwPassCount; }
  uint64_t GetGlobalSwitchMask() const;
  // Record count of key table 0-6; 0 for other tables.
  uint32_t GetKeyCount(uint32_t uKey) const { return uKey < kKeyTableCount ? GetHeader().adwKeyCount[uKey] : 0; }
  uint32_t GetKeyRecordSize(uint32_t uKey) const;
  // Address of record uIndex of key table uKey; null when there is no such record.
  const uint8_t* GetKeyRecord(uint32_t uKey, uint32_t uIndex) const;
  // Typed copies of key records; false (and *pOut untouched) when there is no such record.
  bool ReadKey0Record(uint32_t uIndex, S_SHADER_KEY0_RECORD* pOut) const { return ReadRecord(0, uIndex, pOut); }
  bool ReadKey1Record(uint32_t uIndex, uint32_t* pOut) const { return ReadRecord(1, uIndex, pOut); }
  bool ReadKey2Record(uint32_t uIndex, S_SHADER_KEY2_RECORD* pOut) const { return ReadRecord(2, uIndex, pOut); }
  bool ReadKey3Record(uint32_t uIndex, S_SHADER_KEY3_RECORD* pOut) const { return ReadRecord(3, uIndex, pOut); }
  bool ReadKey4Record(uint32_t uIndex, S_SHADER_KEY4_RECORD* pOut) const { return ReadRecord(4, uIndex, pOut); }
  bool ReadKey5Record(uint32_t uIndex, S_SHADER_KEY5_RECORD* pOut) const { return ReadRecord(5, uIndex, pOut); }

  // Best record of key table 0-5 for a request: its index, or -1 for an empty table.
  // *pbyExact (when given) receives whether the match was exact.
  int32_t FindKey0(const S_SHADER_KEY0_REQUEST& request, uint8_t* pbyExact = nullptr) const;
  int32_t FindKey1(uint32_t dwRequest, uint8_t* pbyExact = nullptr) const;
  int32_t FindKey2(const S_SHADER_KEY2_REQUEST& request, uint8_t* pbyExact = nullptr) const;
  int32_t FindKey3(const S_SHADER_KEY3_REQUEST& request, uint8_t* pbyExact = nullptr) const;
  int32_t FindKey4(const S_SHADER_KEY4_REQUEST& request, uint8_t* pbyExact = nullptr) const;
  int32_t FindKey5(const S_SHADER_KEY5_REQUEST& request, uint8_t* pbyExact = nullptr) const;

  // Index of the technique entry for keys k0-k6 and a pass; a key whose table is empty
  // counts as one variant.
  uint64_t GetTechniqueIndex(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4, uint32_t k5,
                             uint32_t k6, uint32_t uPass) const;
  uint64_t GetTechniqueEntryCount() const { return m_qwTechniqueCount; }
  // Address of the technique's pass-0 entry; null when the keys lie outside the table.
  const uint8_t* GetTechnique(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t k4, uint32_t k5,
                              uint32_t k6) const;
  bool ReadTechniqueEntry(uint64_t qwIndex, S_SHADER_TECHNIQUE_ENTRY* pOut) const;

  // Pass record at a file offset (as technique entries give them); null when the
  // record does not fit inside the file.
  const uint8_t* GetPassRecord(uint32_t dwOffset) const;
  bool ReadPassHead(uint32_t dwOffset, S_SHADER_PASS_HEAD* pOut) const;
  bool ReadPassStage(uint32_t dwOffset, uint32_t uStage, S_SHADER_PASS_STAGE* pOut) const;

  uint32_t GetVertexProgramCount() const { return GetHeader().dwVertexProgramCount; }
  uint32_t GetPixelProgramCount() const { return GetHeader().dwPixelProgramCount; }
  // Program bytecode by index with its size through the end token; null when there is
  // no such program.
  const void* GetVertexProgram(uint32_t uIndex, size_t* pcbSize) const;
  const void* GetPixelProgram(uint32_t uIndex, size_t* pcbSize) const;

  uint32_t GetAccessoryCount() const { return GetHeader().dwAccessoryCount; }
  // Accessory record by index; null when there is none.
  const uint8_t* GetAccessory(uint32_t uIndex) const;
  bool ReadAccessoryHead(const uint8_t* pRecord, S_SHADER_ACCESSORY_HEAD* pOut) const;
  // The kind name stored behind the annotations.
  const char* GetAccessoryName(const uint8_t* pRecord) const;
  // The annotation pair of a record whose hash equals HashShaderName(pszName); null
  // when there is none or the record is not one of this library's.
  const uint8_t* FindAnnotation(const uint8_t* pRecord, const char* pszName) const;

  // Whether the device can run the library's programs: its vertex profile (when it
  // has vertex programs) and its pixel profile (when it has pixel programs).
  bool CheckDeviceCaps(CDX9GraphicsDevice* pDevice) const;
  bool CheckProfiles(const S_SHADER_PROFILE_CAPS& caps) const;
  // One profile code against the capabilities: 0 needs nothing, unknown codes and
  // the profiles of other platforms fail.
  static bool IsProfileSupported(uint32_t dwCode, const S_SHADER_PROFILE_CAPS& caps);

 private:
  CShaderFile(IMemoryAllocator* pAllocator, uint32_t dwSize, uint64_t qwTechniqueCount)
      : m_pAllocator(pAllocator), m_dwSize(dwSize), m_qwTechniqueCount(qwTechniqueCount) {}
  ~CShaderFile() override = default;

  template <class T>
  bool ReadRecord(uint32_t uKey, uint32_t uIndex, T* pOut) const {
    const uint8_t* p = GetKeyRecord(uKey, uIndex);
    if (p == nullptr || pOut == nullptr) return false;
    std::memcpy(pOut, p, sizeof(T));
    return true;
  }
  template <class T>
  T ReadAt(uint64_t qwOffset) const {
    T value;
    std::memcpy(&value, GetImage() + qwOffset, sizeof(T));
    return value;
  }
  const void* GetProgram(uint32_t dwTableOffset, uint32_t dwCount, uint32_t uIndex, size_t* pcbSize) const;
  bool OwnsRecord(const uint8_t* pRecord, size_t cbNeeded) const;

  IMemoryAllocator* m_pAllocator;
  uint32_t m_dwSize;
  uint64_t m_qwTechniqueCount;

 public:
  // The image starts this far into the block, so the header is aligned.
  static constexpr size_t kImageOffset = 64;
};

}  // namespace zeb2
