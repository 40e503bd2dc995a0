/*
 * Checks how a shader library is loaded, verified and searched. Most tests build a library in
 * memory with the LHSZ builder, damage or adjust some of its bytes, and load it through a stream
 * into an allocator whose blocks can be counted. The loader must refuse tables, records or
 * programs that do not fit the image, because lookups read the loaded image in place. A second
 * group gives the key tables small hand-made records and checks which index wins and whether the
 * match counts as exact. The last group compares profile codes with shader versions, first as
 * plain numbers and then on a device.
 */
#include "engine/shader/shader_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/system/byte_array_stream.h"
#include "engine/system/memory_allocator.h"
#include "platform/gfx.h"
#include "platform/shader/gfx_shader_bytecode.h"
#include "tests/engine/render/test_device_fixture.h"
#include "tests/support/piecewise_stream.h"
#include "tools/engine/lhsz_builder.h"

namespace zeb2 {
namespace {

constexpr const char* kVertexSource = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
// Together with the vertex program above this is about the least that assembles; the loader walks
// the tokens of both, so they have to be genuine programs.
constexpr const char* kPixelSource = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";

// An engine heap over memory owned by the test.
class ShaderFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // aligned_alloc wants a size that is a multiple of the alignment, which 1 << 20 is for 64. If
    // the heap cannot be set up, the ASSERT keeps the test body from running.
    m_Region.reset(static_cast<uint8_t*>(std::aligned_alloc(64, kRegionSize)));
    ASSERT_TRUE(m_Heap.Initialize(m_Region.get(), kRegionSize, 4, 4, 16));
  }

  // The stream ends with this call and the bytes often do too, so a loaded file has to work from
  // its own copy.
  CShaderFile* Load(const std::vector<uint8_t>& bytes) {
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    return CShaderFile::Load(&stream, &m_Heap);
  }

  // Loads a file that must be refused and checks that nothing stays allocated.
  void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& what) {
    // The heap must hold no other library during this call, as the block count is compared with 0.
    // A file accepted by mistake is released before counting, so that one wrong result does not
    // spoil the cases after it.
    CShaderFile* pFile = Load(bytes);
    EXPECT_EQ(pFile, nullptr) << what;
    if (pFile != nullptr) pFile->Release();
    EXPECT_EQ(m_Heap.CountBlocks(), 0) << what;
  }

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  static constexpr size_t kRegionSize = 1 << 20;
  std::unique_ptr<uint8_t, FreeDeleter> m_Region;
  // Declared after the region, so it is destroyed before the memory it manages is freed.
  CMemoryAllocator m_Heap;
};

// Releases a loaded library at the end of a test.
struct FileRef {
  // Takes over the one reference that Load returns, or null for a refused file. A test that
  // releases the library early must set pFile to null, or the destructor would release it again.
  explicit FileRef(CShaderFile* p) : pFile(p) {}
  ~FileRef() {
    if (pFile != nullptr) pFile->Release();
  }
  CShaderFile* operator->() const { return pFile; }
  CShaderFile* pFile;
};

// Gives every block an allocation of exactly its size, so that a read past a loaded
// image is a heap overflow the address sanitizer reports.
class CExactBlockAllocator final : public IMemoryAllocator {
 public:
  static constexpr size_t kAlignment = 64;
  uint32_t GetLargestFreeSize() override { return 0x7FFFFFFF; }
  uint32_t GetUsedSize() override { return 0; }
  uint32_t GetCapacity() override { return 0x7FFFFFFF; }
  void* AllocAligned(size_t nSize, size_t nAlignment) override {
    // Counted before anything can fail, so a refused request shows up too. One test relies on this
    // to prove that the loader did not even ask for memory.
    ++m_nRequests;
    if (nAlignment > kAlignment) return nullptr;
    void* p = ::operator new(nSize, std::align_val_t{kAlignment}, std::nothrow);
    if (p != nullptr) ++m_nBlocks;
    return p;
  }
  void* Alloc(size_t nSize) override { return AllocAligned(nSize, 16); }
  // Growing a block is not supported, so a loader that relied on it would fail here instead of
  // passing unnoticed.
  void* ReallocAligned(void*, size_t, size_t) override { return nullptr; }
  void* Realloc(void*, size_t) override { return nullptr; }
  void Free(void* p) override {
    if (p == nullptr) return;
    --m_nBlocks;
    ::operator delete(p, std::align_val_t{kAlignment});
  }
  int32_t CountBlocks() override { return m_nBlocks; }
  int32_t CountRequests() const { return m_nRequests; }

 private:
  int32_t m_nBlocks = 0;
  int32_t m_nRequests = 0;
};

// The sum of all bytes read ends up here. Being volatile, it keeps the compiler from dropping the
// reads, which are the purpose of ReadEverything.
volatile uint32_t g_dwShaderFileSink = 0;

// Reads everything a loaded library offers, as shader set-up does.
void ReadEverything(const CShaderFile& file) {
  uint32_t dwSum = 0;
  // A null pointer reads nothing, so results of lookups that found nothing can be passed in
  // directly.
  auto touch = [&dwSum](const void* p, size_t cb) {
    for (size_t i = 0; p != nullptr && i < cb; ++i) dwSum += static_cast<const uint8_t*>(p)[i];
  };
  for (uint32_t k = 0; k < CShaderFile::kKeyTableCount; ++k) {
    for (uint32_t i = 0; i < file.GetKeyCount(k); ++i) touch(file.GetKeyRecord(k, i), file.GetKeyRecordSize(k));
  }
  // One index runs over both kinds of program, vertex first. With one of each, i = 1 is past the
  // vertex programs and becomes pixel program 1 - 1 = 0.
  for (uint32_t i = 0; i < file.GetVertexProgramCount() + file.GetPixelProgramCount(); ++i) {
    size_t cb = 0;
    const bool bVertex = i < file.GetVertexProgramCount();
    const void* p = bVertex ? file.GetVertexProgram(i, &cb) : file.GetPixelProgram(i - file.GetVertexProgramCount(), &cb);
    touch(p, cb);
  }
  for (uint64_t i = 0; i < file.GetTechniqueEntryCount(); ++i) {
    S_SHADER_TECHNIQUE_ENTRY e{};
    S_SHADER_PASS_HEAD head{};
    if (!file.ReadTechniqueEntry(i, &e) || !file.ReadPassHead(e.dwPassOffset, &head)) continue;
    // The stage count comes straight from the image, so a count that was overwritten would drive
    // this loop far beyond the real record; ReadPassStage decides for each stage whether it can be
    // read.
    for (uint32_t n = 0; n < head.wStageCount; ++n) {
      S_SHADER_PASS_STAGE stage{};
      if (file.ReadPassStage(e.dwPassOffset, n, &stage)) dwSum += static_cast<uint16_t>(stage.nSamplerOffset);
    }
  }
  for (uint32_t i = 0; i < file.GetAccessoryCount(); ++i) {
    const char* pszName = file.GetAccessoryName(file.GetAccessory(i));
    if (pszName != nullptr) touch(pszName, std::strlen(pszName));
    touch(file.FindAnnotation(file.GetAccessory(i), "Width"), sizeof(S_SHADER_ANNOTATION));
  }
  g_dwShaderFileSink = dwSum;
}

// Fields not given here stay zero, so a test record differs from an empty one only in what the
// call names.
S_SHADER_KEY0_RECORD Key0(uint32_t dwFlags, uint32_t dwDirectional, int32_t nFog = 0, int32_t nShadow = 0) {
  S_SHADER_KEY0_RECORD r{};
  r.dwFlags = dwFlags;
  r.adwLightCount[0] = dwDirectional;
  r.nFogMode = nFog;
  r.nShadowMode = nShadow;
  return r;
}

// Two key-0 variants, two key-1 variants, one key-5 variant, three key-6 records, two
// passes, one program of each kind and one accessory.
tools::SLhszLibrary SmallLibrary() {
  // The counts multiply to 2 * 2 * 3 variants, with the one key-5 record and the empty keys
  // counting as 1, and two passes make 24 technique entries. Tests that patch counts or compute
  // indices depend on these numbers.
  tools::SLhszLibrary lib;
  lib.aKey0 = {Key0(0, 1), Key0(0, 2)};
  lib.aKey1 = {0x1, 0x10};
  lib.aKey5 = {S_SHADER_KEY5_RECORD{{1, 2, 3}, 0}};
  lib.dwKey6RecordSize = 6;
  lib.aKey6 = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
  lib.dwPassCount = 2;
  lib.aPasses = {tools::SLhszPass{1, {S_SHADER_PASS_STAGE{0x81, 0x81, 0, 1}}}, tools::SLhszPass{0, {}}};
  lib.aVertexPrograms = {tools::AssembleShaderProgram(kVertexSource, {tools::ShaderMatrix4x4("mL2W", 0)})};
  lib.aPixelPrograms = {tools::AssembleShaderProgram(kPixelSource, {tools::ShaderSampler2D("texDiffuse", 0)})};
  lib.aAccessories = {tools::SLhszAccessory{"Billboard", 0x2, {{"Width", 7}, {"Height", 9}}}};
  return lib;
}

TEST(ShaderNameHash, MultipliesBy27AndAddsSignedBytes) {
  EXPECT_EQ(HashShaderName(""), 0u);
  EXPECT_EQ(HashShaderName(nullptr), 0u);
  EXPECT_EQ(HashShaderName("a"), 97u);
  // 97 * 27 + 98 = 2717.
  EXPECT_EQ(HashShaderName("ab"), 97u * 27u + 98u);
  // A byte above 0x7F counts as negative.
  EXPECT_EQ(HashShaderName("\xC0"), 0xFFFFFFC0u);
  // 0xFF adds -1, so the result is 2618; read as unsigned it would add 255 and the hash would
  // differ.
  EXPECT_EQ(HashShaderName("a\xFF"), 97u * 27u - 1u);
  // 32-bit wrap-around: 27^7 alone exceeds 2^32.
  uint64_t h = 0;
  // The value is cut to 32 bits before the next step, so h * 27 fits easily in 64 bits and the
  // loop gives what 32-bit wrap-around gives. The name is plain ASCII, so the sign rule above
  // plays no part here.
  for (char c : std::string("TexAnimationColor0")) h = (h * 27 + static_cast<uint64_t>(c)) & 0xFFFFFFFFu;
  EXPECT_EQ(HashShaderName("TexAnimationColor0"), static_cast<uint32_t>(h));
}

TEST_F(ShaderFileTest, VersionsBetween0010And0110AreAccepted) {
  // The accepted versions are not a numeric range: 0100 lies between 0010 and 0110 and is refused,
  // while 1010 lies above both and is accepted.
  const struct {
    const char* version;
    bool bAccepted;
  } cases[] = {{"0010", true}, {"0110", true}, {"1010", true}, {"0100", false}, {"0020", false},
               {"0111", false}, {"0000", false}};
  for (const auto& c : cases) {
    tools::SLhszLibrary lib = SmallLibrary();
    lib.version = c.version;
    CShaderFile* pFile = Load(tools::BuildLhszLibrary(lib));
    EXPECT_EQ(pFile != nullptr, c.bAccepted) << c.version;
    if (pFile != nullptr) {
      // Load hands over one reference. Release returns the number left, and at 0 the memory goes
      // back to the heap, which the block count confirms for refused versions as well.
      EXPECT_EQ(pFile->GetRefCount(), 1);
      EXPECT_EQ(pFile->Release(), 0);
    }
    EXPECT_EQ(m_Heap.CountBlocks(), 0) << c.version;
  }
}

TEST_F(ShaderFileTest, LoadKeepsAnExactCopyOfTheFile) {
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(SmallLibrary());
  FileRef file(Load(bytes));
  ASSERT_NE(file.pFile, nullptr);
  ASSERT_EQ(file->GetSize(), bytes.size());
  EXPECT_EQ(std::memcmp(file->GetImage(), bytes.data(), bytes.size()), 0);
  // The loaded library takes a single heap block, so one release frees all of it.
  EXPECT_EQ(m_Heap.CountBlocks(), 1);
  EXPECT_EQ(file->GetPassCount(), 2u);
  EXPECT_EQ(file->GetKeyCount(0), 2u);
  EXPECT_EQ(file->GetKeyCount(2), 0u);
  // Key 7 does not exist, as the tables are numbered 0 to 6; the count is 0 instead of a read
  // beyond the seven counts in the header.
  EXPECT_EQ(file->GetKeyCount(7), 0u);
  const uint8_t* pKey6 = file->GetKeyRecord(6, 2);
  ASSERT_NE(pKey6, nullptr);
  // Records of key 6 have the size stated in the library, 6 bytes here, so record 2 begins at byte
  // 12 of its table with the value 13. Index 3 is one past the last record.
  EXPECT_EQ(pKey6[0], 13);
  EXPECT_EQ(file->GetKeyRecord(6, 3), nullptr);
  EXPECT_EQ(file->GetKeyRecord(2, 0), nullptr);
}

TEST_F(ShaderFileTest, ReadsAStreamThatDeliversInPieces) {
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(SmallLibrary());
  // A read from this stream may return fewer bytes than asked for, so the loader has to go on
  // reading until the header and the body are complete.
  test_support::CPiecewiseStream stream(bytes);
  FileRef file(CShaderFile::Load(&stream, &m_Heap));
  ASSERT_NE(file.pFile, nullptr);
  EXPECT_EQ(std::memcmp(file->GetImage(), bytes.data(), bytes.size()), 0);
}

TEST_F(ShaderFileTest, RefusesBadHeadersAndShortReads) {
  const std::vector<uint8_t> good = tools::BuildLhszLibrary(SmallLibrary());
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  ExpectRefused(magic, "wrong magic");
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 176);
  // Offset 8 holds the total size. It is set to the true length of this shortened file, so the
  // refusal is due to a size with nothing behind the header and not to a short read.
  tools::PatchLhszU32(headerOnly, 8, 176);
  ExpectRefused(headerOnly, "total size 176");
  std::vector<uint8_t> longer = good;
  tools::PatchLhszU32(longer, 8, static_cast<uint32_t>(good.size() + 1));
  ExpectRefused(longer, "total size beyond the stream");
  // No block is asked for a body the stream does not hold.
  CExactBlockAllocator exact;
  std::vector<uint8_t> huge = good;
  // So close to 2^32 that adding 16 already wraps to 0. The size therefore has to be compared with
  // what the stream holds before it takes part in any sum or allocation.
  tools::PatchLhszU32(huge, 8, 0xFFFFFFF0u);
  CByteArrayInputStream stream;
  stream.Open(huge.data(), 0, static_cast<uint32_t>(huge.size()));
  EXPECT_EQ(CShaderFile::Load(&stream, &exact), nullptr);
  EXPECT_EQ(exact.CountRequests(), 0);
  // Every prefix of the file is a short read of the header or the body.
  for (size_t n = 0; n < good.size(); ++n) {
    ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
                  "prefix of " + std::to_string(n) + " bytes");
  }
}

TEST_F(ShaderFileTest, FailedAllocationGivesNothing) {
  const std::vector<uint8_t> good = tools::BuildLhszLibrary(SmallLibrary());
  CMemoryAllocator small;
  // These 512 bytes must stay too small for SmallLibrary plus the heap's own bookkeeping. If the
  // library shrank below that, the allocation would succeed and the test would no longer reach the
  // failure.
  std::vector<uint8_t> region(512);
  ASSERT_TRUE(small.Initialize(region.data(), region.size(), 4, 4, 16));
  CByteArrayInputStream stream;
  stream.Open(good.data(), 0, static_cast<uint32_t>(good.size()));
  EXPECT_EQ(CShaderFile::Load(&stream, &small), nullptr);
  EXPECT_EQ(small.CountBlocks(), 0);
}

// A damaged library must be refused at load, before any lookup can read outside it.
TEST_F(ShaderFileTest, RefusesTablesThatDoNotFitInsideTheFile) {
  tools::SLhszLayout layout;
  const std::vector<uint8_t> good = tools::BuildLhszLibrary(SmallLibrary(), &layout);
  {
    FileRef undamaged(Load(good));
    ASSERT_NE(undamaged.pFile, nullptr);
  }
  // Offsets inside tables come from the builder's layout, while the header fields are patched at
  // fixed places: 60 for the pass count, 72 + 4 * k for the count of key k, 100 for the key-6
  // record size, 120 for the key-0 table, 148 for the techniques, 152 for the vertex programs and
  // 160 for the accessories.
  const uint32_t size = layout.dwSize;
  const uint32_t entry0 = layout.dwTechniqueOffset;
  const uint32_t pass0 = layout.adwPassOffset[0];
  const uint32_t access0 = layout.adwAccessory[0];
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"key-0 table past the end", [&](auto& f) { tools::PatchLhszU32(f, 120, size - 48); }},
      {"key-6 records past the end", [&](auto& f) { tools::PatchLhszU32(f, 100, 0x40000000); }},
      {"key count whose table overflows", [&](auto& f) { tools::PatchLhszU32(f, 72 + 4 * 1, 0xFFFFFFFF); }},
      {"technique product beyond the file", [&](auto& f) {
         tools::PatchLhszU32(f, 100, 0);  // empty key-6 records always fit
         // With empty records the key-6 table itself passes, so the refusal has to come from the
         // number of techniques: 2 * 2 * 0xFFFFFFFF * 2 is about 2^35 and must not be cut to 32
         // bits.
         tools::PatchLhszU32(f, 72 + 4 * 6, 0xFFFFFFFF);
       }},
      {"no passes", [&](auto& f) { tools::PatchLhszU32(f, 60, 0); }},
      {"technique table past the end", [&](auto& f) { tools::PatchLhszU32(f, 148, size - 8); }},
      {"vertex program index beyond the table", [&](auto& f) { tools::PatchLhszU16(f, entry0, 1); }},
      {"pixel program index beyond the table", [&](auto& f) { tools::PatchLhszU16(f, entry0 + 2, 5); }},
      {"pass record past the end", [&](auto& f) { tools::PatchLhszU32(f, entry0 + 4, size - 2); }},
      {"pass stages past the end", [&](auto& f) { tools::PatchLhszU16(f, pass0, 0x7FFF); }},
      {"vertex program table past the end", [&](auto& f) { tools::PatchLhszU32(f, 152, size - 4); }},
      {"program offset past the end", [&](auto& f) {
         tools::PatchLhszU32(f, layout.dwPixelProgramTable, size + 100);
       }},
      {"program offset at no program", [&](auto& f) {
         // Eight bytes before the pixel program the first token is no shader version, so the
         // offset is inside the file and still refused.
         tools::PatchLhszU32(f, layout.dwVertexProgramTable, layout.adwPixelProgram[0] - 8);
       }},
      {"program without its end token", [&](auto& f) {
         // The last four bytes before the accessory table are the pixel program's end token. In
         // its place comes a comment token that claims 0x7FFF further words of 4 bytes, so a walk
         // over the tokens would leave the image.
         tools::PatchLhszU32(f, layout.dwAccessoryTable - 4, 0x7FFFFFFE);  // a comment running off the end
       }},
      {"accessory table past the end", [&](auto& f) { tools::PatchLhszU32(f, 160, size - 2); }},
      {"accessory record past the end", [&](auto& f) {
         // Record offsets count from the start of the accessory table. This one leaves 4 bytes
         // until the end of the file, fewer than the 12 of a record's head.
         tools::PatchLhszU32(f, layout.dwAccessoryTable, size - layout.dwAccessoryTable - 4);
       }},
      {"annotations past the end", [&](auto& f) { tools::PatchLhszU32(f, access0 + 8, 0x10000000); }},
      {"accessory name not terminated", [&](auto& f) {
         // The name follows the 12 byte head and two annotations of 8 bytes. Everything from there
         // to the end of the file is overwritten, so that no zero byte further on can end the name
         // by chance.
         for (uint32_t o = access0 + 12 + 16; o < size; ++o) f[o] = 'x';
       }},
  };
  for (const auto& c : cases) {
    // Every case damages a fresh copy, so no refusal can be owed to the damage of an earlier one.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ExpectRefused(bytes, c.what);
  }
}

TEST_F(ShaderFileTest, OldVersionWritesTheDefaultSamplerCountOncePerSharedPassRecord) {
  tools::SLhszLibrary lib;
  lib.version = "0010";
  lib.wDefaultReservedSamplers = 3;
  // Three key-1 variants call for three technique entries, and the list below sends all of them to
  // the first pass record.
  lib.aKey1 = {1, 2, 3};
  lib.aPasses = {tools::SLhszPass{9, {S_SHADER_PASS_STAGE{1, 1, 0, 0}}}, tools::SLhszPass{8, {}}};
  lib.aTechniques = {{-1, -1, 0}, {-1, -1, 0}, {-1, -1, 0}};  // three techniques, one record
  tools::SLhszLayout layout;
  const std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib, &layout);

  FileRef file(Load(bytes));
  ASSERT_NE(file.pFile, nullptr);
  S_SHADER_PASS_HEAD head{};
  ASSERT_TRUE(file->ReadPassHead(layout.adwPassOffset[0], &head));
  EXPECT_EQ(head.wReservedSamplers, 3);
  EXPECT_EQ(head.wStageCount, 1);
  // A record no technique names is left alone, and nothing else of the image changes.
  ASSERT_TRUE(file->ReadPassHead(layout.adwPassOffset[1], &head));
  EXPECT_EQ(head.wReservedSamplers, 8);
  std::vector<uint8_t> expected = bytes;
  // The reserved sampler count is the second 16-bit word of a pass record, behind the stage count.
  // The upgrade replaces 9 by the header's default of 3 in the record that is named, and the
  // memcmp shows that no other byte moved.
  tools::PatchLhszU16(expected, layout.adwPassOffset[0] + 2, 3);
  EXPECT_EQ(std::memcmp(file->GetImage(), expected.data(), expected.size()), 0);

  // Newer libraries keep the count their pass records hold.
  lib.version = "0110";
  FileRef newer(Load(tools::BuildLhszLibrary(lib, &layout)));
  ASSERT_NE(newer.pFile, nullptr);
  ASSERT_TRUE(newer->ReadPassHead(layout.adwPassOffset[0], &head));
  EXPECT_EQ(head.wReservedSamplers, 9);
}

// The old-format upgrade writes into every pass record a technique names, after the
// image was checked. A record placed over anything else the check relied on must be
// refused before the write, or the write would change checked counts and offsets.
TEST_F(ShaderFileTest, OldVersionRefusesPassRecordsOverCheckedBytes) {
  tools::SLhszLibrary lib = SmallLibrary();
  // This is the value the upgrade would write. As a count it is the largest 16-bit number, so a
  // write in the wrong place would do visible harm.
  lib.wDefaultReservedSamplers = 0xFFFF;
  // Room behind the programs, so that records with large stage counts still fit.
  lib.aAccessories.push_back(tools::SLhszAccessory{"Padding", 0, std::vector<tools::SLhszAnnotation>(700)});
  tools::SLhszLayout layout;
  lib.version = "0110";
  const std::vector<uint8_t> newer = tools::BuildLhszLibrary(lib, &layout);
  lib.version = "0010";
  // The layout was filled from the newer build and is used for both, which requires that the
  // version has no effect on where the builder puts things.
  const std::vector<uint8_t> older = tools::BuildLhszLibrary(lib);
  const uint32_t entry0 = layout.dwTechniqueOffset;
  const uint32_t pass0 = layout.adwPassOffset[0];

  // The upgrade writes at the pass offset plus 2, so each offset is the target minus 2. For
  // example 118 hits the key-0 table offset at 120, and an accessory's record plus 6 hits the
  // annotation count at plus 8.
  const struct {
    const char* what;
    uint32_t dwPass;  // the pass offset given to technique entry 0
  } cases[] = {
      {"the key-0 table offset in the header", 118},
      {"the high half of the vertex program table offset", 152},
      {"a vertex program table entry", layout.dwVertexProgramTable - 2},
      {"a pixel program's version token", layout.adwPixelProgram[0] - 2},
      {"a key-6 record", layout.adwKeyOffset[6] - 2},
      {"another named pass record's stage count", pass0 - 2},
      {"an accessory's annotation count", layout.adwAccessory[0] + 6},
      {"the accessory table", layout.dwAccessoryTable - 2},
  };
  CExactBlockAllocator exact;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = newer;
    tools::PatchLhszU32(bytes, entry0 + 4, c.dwPass);
    // The checks alone accept the record: a newer library is read as it is.
    FileRef checked(Load(bytes));
    // This keeps the case meaningful: if the newer library were refused too, the older one would
    // fail for its bounds and not for the write.
    ASSERT_NE(checked.pFile, nullptr) << c.what;

    bytes = older;
    tools::PatchLhszU32(bytes, entry0 + 4, c.dwPass);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    CShaderFile* pFile = CShaderFile::Load(&stream, &exact);
    EXPECT_EQ(pFile, nullptr) << c.what;
    // Reached only when the file was wrongly accepted. Reading everything then lets the exact
    // blocks reveal a read outside the image, and the release keeps the block count right for the
    // next case.
    if (pFile != nullptr) {
      ReadEverything(*pFile);
      pFile->Release();
    }
    EXPECT_EQ(exact.CountBlocks(), 0) << c.what;
  }

  // A record whose write lands in another record's stage entries changes only a value
  // any file may hold there.
  std::vector<uint8_t> bytes = older;
  // Read as a record, pass0 + 8 begins at the stage's third value, 0, which gives it no stages.
  // Its reserved count at pass0 + 10 is the stage's nCoordOffset, which turns from 1 into 0xFFFF,
  // or -1.
  tools::PatchLhszU32(bytes, entry0 + 4, pass0 + 8);
  FileRef file(Load(bytes));
  ASSERT_NE(file.pFile, nullptr);
  ReadEverything(*file.pFile);
  S_SHADER_PASS_STAGE stage{};
  ASSERT_TRUE(file->ReadPassStage(pass0, 0, &stage));
  EXPECT_EQ(stage.nCoordOffset, -1);
  std::vector<uint8_t> expected = bytes;
  // Three records are named in all: both original ones by the remaining techniques and the shifted
  // one by entry 0. Each gets the default in its second word.
  for (uint32_t dwField : {pass0 + 2, layout.adwPassOffset[1] + 2, pass0 + 10}) {
    tools::PatchLhszU16(expected, dwField, 0xFFFF);
  }
  EXPECT_EQ(std::memcmp(file->GetImage(), expected.data(), expected.size()), 0);
}

TEST_F(ShaderFileTest, TechniqueIndexCountsAnEmptyKeyAsOneVariant) {
  tools::SLhszLibrary lib = SmallLibrary();  // counts 2, 2, 0, 0, 0, 1, 3; two passes
  lib.aPasses.push_back(tools::SLhszPass{5, {}});
  const uint64_t n = tools::LhszTechniqueEntryCount(lib);
  ASSERT_EQ(n, 2u * 2u * 1u * 1u * 1u * 1u * 3u * 2u);
  lib.aTechniques.assign(n, tools::SLhszTechnique{0, 0, 1});
  // Keys (1, 1, -, -, -, 0, 2), pass 1 uses the third pass record and no pixel program.
  const uint64_t marked = tools::LhszTechniqueIndex(lib, {1, 1, 0, 0, 0, 0, 2}, 1);
  // With counts 2, 2, 3 and two passes the index is ((1 * 2 + 1) * 3 + 2) * 2 + 1 = 23, the last
  // of the 24 entries. The other entries name pass record 1, so reading a neighbour would show.
  lib.aTechniques[marked] = tools::SLhszTechnique{0, -1, 2};
  tools::SLhszLayout layout;
  FileRef file(Load(tools::BuildLhszLibrary(lib, &layout)));
  ASSERT_NE(file.pFile, nullptr);

  EXPECT_EQ(file->GetTechniqueEntryCount(), n);
  EXPECT_EQ(file->GetTechniqueIndex(1, 1, 0, 0, 0, 0, 2, 1), ((((((1 * 2 + 1) * 1 + 0) * 1 + 0) * 1 + 0) * 1 + 0) * 3 + 2) * 2 + 1);
  const uint8_t* pTechnique = file->GetTechnique(1, 1, 0, 0, 0, 0, 2);
  ASSERT_NE(pTechnique, nullptr);
  S_SHADER_TECHNIQUE_ENTRY e{};
  // GetTechnique points at the entry for pass 0, and the entries of further passes follow
  // directly. The entry is copied out, so nothing depends on how the image is aligned.
  std::memcpy(&e, pTechnique + sizeof(e), sizeof(e));  // pass 1 follows pass 0
  EXPECT_EQ(e.nVertexProgram, 0);
  EXPECT_EQ(e.nPixelProgram, -1);
  EXPECT_EQ(e.dwPassOffset, layout.adwPassOffset[2]);
  ASSERT_TRUE(file->ReadTechniqueEntry(marked, &e));
  EXPECT_EQ(e.dwPassOffset, layout.adwPassOffset[2]);
  S_SHADER_PASS_HEAD head{};
  ASSERT_TRUE(file->ReadPassHead(e.dwPassOffset, &head));
  EXPECT_EQ(head.wReservedSamplers, 5);

  // Keys beyond their tables (an absent key has only index 0) give no technique.
  EXPECT_EQ(file->GetTechnique(2, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(file->GetTechnique(0, 0, 1, 0, 0, 0, 0), nullptr);
  // The count itself is one past the last valid index.
  EXPECT_FALSE(file->ReadTechniqueEntry(n, &e));
  // Two bytes before the end there is no room for the head of a pass record, which takes four.
  EXPECT_EQ(file->GetPassRecord(file->GetSize() - 2), nullptr);
}

TEST_F(ShaderFileTest, ProgramsAndPassStagesAreReadInPlace) {
  const tools::SLhszLibrary lib = SmallLibrary();
  FileRef file(Load(tools::BuildLhszLibrary(lib)));
  ASSERT_NE(file.pFile, nullptr);
  size_t cb = 0;
  const void* pVs = file->GetVertexProgram(0, &cb);
  ASSERT_NE(pVs, nullptr);
  // The size reported is that of the program alone, as the assembler made it, without whatever
  // follows it in the file.
  ASSERT_EQ(cb, lib.aVertexPrograms[0].size());
  EXPECT_EQ(std::memcmp(pVs, lib.aVertexPrograms[0].data(), cb), 0);
  const void* pPs = file->GetPixelProgram(0, &cb);
  ASSERT_NE(pPs, nullptr);
  EXPECT_EQ(std::memcmp(pPs, lib.aPixelPrograms[0].data(), cb), 0);
  EXPECT_EQ(file->GetVertexProgram(1, &cb), nullptr);

  S_SHADER_TECHNIQUE_ENTRY e{};
  ASSERT_TRUE(file->ReadTechniqueEntry(0, &e));
  S_SHADER_PASS_STAGE stage{};
  ASSERT_TRUE(file->ReadPassStage(e.dwPassOffset, 0, &stage));
  EXPECT_EQ(stage.nVertexStage, 0x81);
  EXPECT_EQ(stage.nCoordOffset, 1);
  // The first pass has one stage, so index 1 is refused even though other bytes of the file follow
  // it.
  EXPECT_FALSE(file->ReadPassStage(e.dwPassOffset, 1, &stage));
}

TEST_F(ShaderFileTest, AccessoryAnnotationsAreFoundByNameHash) {
  FileRef file(Load(tools::BuildLhszLibrary(SmallLibrary())));
  ASSERT_NE(file.pFile, nullptr);
  ASSERT_EQ(file->GetAccessoryCount(), 1u);
  const uint8_t* pRecord = file->GetAccessory(0);
  ASSERT_NE(pRecord, nullptr);
  S_SHADER_ACCESSORY_HEAD head{};
  ASSERT_TRUE(file->ReadAccessoryHead(pRecord, &head));
  EXPECT_EQ(head.dwKindHash, HashShaderName("Billboard"));
  EXPECT_EQ(head.dwFlags & CShaderFile::kAccessoryRequired, CShaderFile::kAccessoryRequired);
  EXPECT_STREQ(file->GetAccessoryName(pRecord), "Billboard");
  const uint8_t* pPair = file->FindAnnotation(pRecord, "Height");
  ASSERT_NE(pPair, nullptr);
  S_SHADER_ANNOTATION pair{};
  std::memcpy(&pair, pPair, sizeof(pair));
  EXPECT_EQ(pair.dwValue, 9u);
  EXPECT_EQ(file->FindAnnotation(pRecord, "Depth"), nullptr);
  EXPECT_EQ(file->GetAccessory(1), nullptr);
  // A record pointer that does not lie inside the image is turned away, so a record from somewhere
  // else cannot be searched.
  const uint8_t outside[16] = {};
  EXPECT_EQ(file->FindAnnotation(outside, "Height"), nullptr);
}

// --- key lookups ---------------------------------------------------------------------------

class ShaderKeyTest : public ShaderFileTest {
 protected:
  FileRef LoadKeys(const tools::SLhszLibrary& keys) {
    tools::SLhszLibrary lib = keys;
    lib.aPasses = {tools::SLhszPass{}};
    // The FileRef is created directly in the caller's variable. A copy would hold the same
    // pointer, and the library would be released twice.
    return FileRef(Load(tools::BuildLhszLibrary(lib)));
  }
};

TEST_F(ShaderKeyTest, EmptyTablesGiveMinusOne) {
  tools::SLhszLibrary lib;
  lib.dwKey6RecordSize = 4;
  lib.aKey6 = {{0, 0, 0, 0}};
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  // A start value that is neither 0 nor 1 shows that the lookup sets the flag even when it finds
  // nothing. The flag is optional, as the calls for keys 2 to 5 show by leaving it out.
  uint8_t exact = 7;
  EXPECT_EQ(file->FindKey0(S_SHADER_KEY0_REQUEST{}, &exact), -1);
  EXPECT_EQ(exact, 0);
  exact = 7;
  EXPECT_EQ(file->FindKey1(0, &exact), -1);
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(file->FindKey2(S_SHADER_KEY2_REQUEST{}), -1);
  EXPECT_EQ(file->FindKey3(S_SHADER_KEY3_REQUEST{}), -1);
  EXPECT_EQ(file->FindKey4(S_SHADER_KEY4_REQUEST{}), -1);
  EXPECT_EQ(file->FindKey5(S_SHADER_KEY5_REQUEST{}), -1);
}

TEST_F(ShaderKeyTest, Key0PrefersExactRecordsByTieCost) {
  S_SHADER_KEY0_REQUEST r{};
  r.adwLightCount[0] = 1;
  const S_SHADER_KEY0_RECORD exactTie2 = Key0(0, 1, 2);  // fog asked off: |2| goes to the tie cost
  const S_SHADER_KEY0_RECORD inexact16 = Key0(0, 2);      // one light too many: 16
  const S_SHADER_KEY0_RECORD exactTie0 = Key0(0, 1);
  // A relaxed shadow rule whose signed term lowers the penalty below zero.
  S_SHADER_KEY0_RECORD negative = Key0(0x100, 1, 0, 9);
  S_SHADER_KEY0_REQUEST shadowed = r;
  shadowed.nShadowMode = 5;
  const S_SHADER_KEY0_RECORD shadowExact = Key0(0x100, 1, 0, 6);  // 6 >= 5 and <= 7: tie cost 1
  // More directional lights than asked, allowed by flag bit 0: the surplus is a tie cost.
  const S_SHADER_KEY0_RECORD surplus = Key0(0x1, 3);
  S_SHADER_KEY0_REQUEST wantsFlag = r;
  wantsFlag.wFlags = 0x1880;  // bit 11 does not count; bit 7 missing costs 1, bit 12 0x1000 * 65536

  // The expected value is an index into the records of the same case. A main cost of 0 makes a
  // record exact, and an exact record beats an inexact one wherever it stands; among exact ones
  // the lower tie cost decides, so tie 0 at index 2 wins over tie 2 at index 0. With no exact
  // record the smallest main cost wins and the flag is 0.
  const struct {
    const char* what;
    std::vector<S_SHADER_KEY0_RECORD> records;
    S_SHADER_KEY0_REQUEST request;
    int32_t nExpected;
    uint8_t byExact;
  } cases[] = {
      {"exact tie 2, inexact, exact tie 0", {exactTie2, inexact16, exactTie0}, r, 2, 1},
      {"exact tie 2, inexact", {exactTie2, inexact16}, r, 0, 1},
      {"inexact before exact", {inexact16, exactTie2}, r, 1, 1},
      {"only inexact: smallest main", {Key0(0, 4), inexact16, Key0(0, 0)}, r, 1, 0},
      {"signed shadow term", {inexact16, negative}, shadowed, 1, 0},
      {"relaxed shadow within 7 is exact", {negative, shadowExact}, shadowed, 1, 1},
      {"surplus lights allowed", {inexact16, surplus}, r, 1, 1},
      {"missing bit 7 is cheapest", {Key0(0x80, 1), Key0(0x1000, 1)}, wantsFlag, 1, 0},
  };
  for (const auto& c : cases) {
    tools::SLhszLibrary lib;
    lib.aKey0 = c.records;
    FileRef file(LoadKeys(lib));
    ASSERT_NE(file.pFile, nullptr) << c.what;
    uint8_t exact = 9;
    EXPECT_EQ(file->FindKey0(c.request, &exact), c.nExpected) << c.what;
    EXPECT_EQ(exact, c.byExact) << c.what;
  }
}

TEST_F(ShaderKeyTest, Key1MasksTheRequestAndComparesSigned) {
  tools::SLhszLibrary lib;
  // The third record has the top bit set, so its difference from 0x11 is 0x80000010: the largest
  // if read as unsigned, the smallest as signed. Its place at the end shows that the loop does not
  // stop at a merely better record.
  lib.aKey1 = {0x3, 0x1, 0x80000001u};
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  uint8_t exact = 0;
  EXPECT_EQ(file->FindKey1(0xF, &exact), 1);  // bits 1-3 are not compared
  EXPECT_EQ(exact, 1);
  // 0x3 ^ 0x11 = 0x12, 0x1 ^ 0x11 = 0x10, the third xor is negative and wins.
  EXPECT_EQ(file->FindKey1(0x11, &exact), 2);
  EXPECT_EQ(exact, 0);
}

TEST_F(ShaderKeyTest, Key2WeighsPaletteWeightsAndExtras) {
  tools::SLhszLibrary lib;
  lib.aKey2 = {
      {0, 2, 4, 0},     // palette where none is asked: 65536
      {0x20, 2, 0, 0},  // demands the caller's flag 0x20
      {0, 2, 0, 1},     // extra where none is asked: 16777216
      {0, 1, 0, 0},     // one weight short: 4096 + 1
      {0, 2, 0, 0},     // exact
  };
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  uint8_t exact = 0;
  // Record 1 has fitting counts but demands a flag that this request lacks, so it loses to record
  // 4. The demand works one way: a caller that brings 0x20 is also served by records that do not
  // ask for it.
  EXPECT_EQ(file->FindKey2({0, 2, 0, 0}, &exact), 4);
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(file->FindKey2({0x20, 2, 0, 0}, &exact), 1);  // the earlier exact record
  EXPECT_EQ(exact, 1);
  // Three matrices asked: only the palette record offers enough (max(3, 4) >= 3).
  EXPECT_EQ(file->FindKey2({0, 2, 3, 0}, &exact), 0);
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(file->FindKey2({0, 2, 0, 2}, &exact), 2);  // extra 1 of 2: 65536
  EXPECT_EQ(exact, 0);
}

TEST_F(ShaderKeyTest, Key3ReturnsAnEqualWordAtOnceAndForgivesFlaggedNibbles) {
  tools::SLhszLibrary lib;
  // A record is a flag word and a value word; bit k of the flags forgives a difference in nibble
  // k. Records 1 and 2 are equal, so the results also show that the earlier of two equal costs is
  // kept.
  lib.aKey3 = {{0x1, 0x3}, {0x0, 0x2}, {0x0, 0x2}};
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  uint8_t exact = 0;
  // Record 0 is exact only after forgiving nibble 0 (cost 1); record 1 equals the word.
  EXPECT_EQ(file->FindKey3({0, 0x2}, &exact), 1);
  EXPECT_EQ(exact, 1);
  // Word 0x1: record 0 forgives its nibble (cost 1); records 1 and 2 differ (3 x 4).
  EXPECT_EQ(file->FindKey3({0, 0x1}, &exact), 0);
  EXPECT_EQ(exact, 1);
  // Word 0x30: record 0 forgives nibble 0 but keeps nibble 1 (0x30 x 4 + 1); records
  // 1 and 2 keep both (0x32 x 4).
  EXPECT_EQ(file->FindKey3({0, 0x30}, &exact), 0);
  EXPECT_EQ(exact, 0);
  // A request flag that the record lacks weighs 65536 (times four) on every record.
  EXPECT_EQ(file->FindKey3({0x2, 0x2}, &exact), 1);
  // Record 1 has an equal value word here, but the flag it lacks rules out the immediate match, so
  // it wins merely as the cheapest.
  EXPECT_EQ(exact, 0);
}

TEST_F(ShaderKeyTest, Key4ComparesChannelCountsAndCodes) {
  auto rec = [](uint32_t f, uint32_t n, uint16_t second0, uint16_t first1 = 0) {
    S_SHADER_KEY4_RECORD r{};
    r.dwFlags = f;
    r.dwChannelCount = n;
    r.aCodes[0].wSecond = second0;
    r.aCodes[1].wFirst = first1;
    return r;
  };
  auto req = [](uint16_t f, uint32_t n, uint16_t second0, uint16_t first1 = 0) {
    S_SHADER_KEY4_REQUEST r{};
    r.wFlags = f;
    r.dwChannelCount = n;
    r.aCodes[0].wSecond = second0;
    r.aCodes[1].wFirst = first1;
    return r;
  };
  tools::SLhszLibrary lib;
  lib.aKey4 = {
      rec(0, 2, 0),        // one channel too many: 16
      rec(0, 1, 5),        // first code differs: 4
      rec(0x1, 3, 0),      // may exceed: exact for one channel
      rec(0, 2, 0, 3),     // second pair's first code off by 3 for two channels: 48
      rec(0x20, 1, 0),     // special channel the request lacks: 0x20 * 65536
  };
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  uint8_t exact = 0;
  EXPECT_EQ(file->FindKey4(req(0, 1, 0), &exact), 2);
  EXPECT_EQ(exact, 1);
  // Code 6 asked with one channel: record 1 differs (4), record 2 has code 0 (16).
  EXPECT_EQ(file->FindKey4(req(0, 1, 6), &exact), 1);
  EXPECT_EQ(exact, 1);  // below 16 counts as exact
  // Record 3 agrees in both the channel count and the second pair. Record 0 has the right count
  // but a code of 0 against 3, which costs 3 * 16 = 48.
  EXPECT_EQ(file->FindKey4(req(0, 2, 0, 3), &exact), 3);
  EXPECT_EQ(exact, 1);
  // Nine channels asked: pairs past the eighth are never read.
  S_SHADER_KEY4_REQUEST many = req(0, 9, 0);
  // Record 2 may offer more channels than asked, but its 3 are too few for 9, so it is the best
  // choice without being exact.
  EXPECT_EQ(file->FindKey4(many, &exact), 2);
  EXPECT_EQ(exact, 0);
  // The special channel is a demand of the record, as with the flag of key 2: once the request
  // carries 0x20, the record that was far too costly before becomes exact.
  EXPECT_EQ(file->FindKey4(req(0x20, 1, 0), &exact), 4);
  EXPECT_EQ(exact, 1);
}

TEST_F(ShaderKeyTest, Key5WeighsTheFirstByteMost) {
  tools::SLhszLibrary lib;
  lib.aKey5 = {{{1, 0, 0}, 0}, {{0, 0, 2}, 0}, {{-1, 0, 0}, 0}, {{0, 0, 2}, 0}};
  FileRef file(LoadKeys(lib));
  ASSERT_NE(file.pFile, nullptr);
  uint8_t exact = 0;
  // Record 0 is off by 1 in the first byte and record 1 by 2 in the third, yet record 1 wins.
  // Record 3 repeats record 1 and does not replace it.
  EXPECT_EQ(file->FindKey5({{0, 0, 0}}, &exact), 1);
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(file->FindKey5({{0, 0, 2}}, &exact), 1);
  EXPECT_EQ(exact, 1);
  // The bytes are signed, so -1 matches record 2 in the first byte and leaves a difference of 1 in
  // the third.
  EXPECT_EQ(file->FindKey5({{-1, 0, 1}}, &exact), 2);
}

TEST(ShaderProgramAssembly, KeepsConstantsAndInputUsagesAndRefusesBadSource) {
  const std::vector<uint8_t> ps3 = tools::AssembleShaderProgram(
      "ps_3_0\ndcl_texcoord2 v0\ndcl_color1 v1\nadd oC0, v0, v1\n", {tools::ShaderFloat4("vTint", 3)});
  plat::S_SHADER_BYTECODE_INFO info;
  std::string error;
  ASSERT_TRUE(plat::DescribeShaderBytecode(ps3.data(), ps3.size(), &info, &error)) << error;
  EXPECT_TRUE(info.HasConstantTable());
  ASSERT_EQ(info.inputs.size(), 2u);
  // The order of the declared inputs is not assumed; they are told apart by register. The usage
  // codes are those of Direct3D 9 vertex declarations.
  for (const plat::S_SHADER_INPUT& in : info.inputs) {
    if (in.wRegister == 0) {
      EXPECT_EQ(in.byUsage, 5);  // texture coordinate 2
      EXPECT_EQ(in.byUsageIndex, 2);
    } else {
      EXPECT_EQ(in.byUsage, 10);  // colour 1
      EXPECT_EQ(in.byUsageIndex, 1);
    }
  }
  EXPECT_THROW(tools::AssembleShaderProgram("vs_2_0\nnot_an_opcode r0\n"), std::runtime_error);
}

// --- device capabilities -------------------------------------------------------------------

TEST(ShaderProfiles, EachCodeNeedsItsShaderVersion) {
  const S_SHADER_PROFILE_CAPS sm2{0xFFFE0200, 0xFFFF0200, 0, 0};
  // Same versions as sm2; the last two fields alone tell the extended 2.x profiles from plain 2.0,
  // so codes such as 0x12 and 0x10011 separate the two rows.
  const S_SHADER_PROFILE_CAPS sm2x{0xFFFE0200, 0xFFFF0200, 1, 1};
  const S_SHADER_PROFILE_CAPS sm3{0xFFFE0300, 0xFFFF0300, 1, 1};
  const S_SHADER_PROFILE_CAPS sm1{0xFFFE0101, 0xFFFF0103, 0, 0};
  // The columns stand for the four capability sets above. Some codes are refused by all of them,
  // such as 0x24 although 0x20 and 0x2f pass on sm3, so support cannot be tested by comparing a
  // code with an upper limit.
  const struct {
    uint32_t code;
    bool b1, b2, b2x, b3;
  } cases[] = {
      {0x0, true, true, true, true},          {0x1, true, true, true, true},
      {0x10, false, true, true, true},        {0x12, false, false, true, true},
      {0x20, false, false, false, true},      {0x2f, false, false, false, true},
      {0x2, false, false, false, false},      {0x24, false, false, false, false},
      {0x10001, true, true, true, true},      {0x10005, false, true, true, true},
      {0x10010, false, true, true, true},     {0x10011, false, false, true, true},
      {0x10014, false, false, true, true},    {0x10020, false, false, false, true},
      {0x10004, false, false, false, false},  {0x10016, false, false, false, false},
      {0x12345, false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CShaderFile::IsProfileSupported(c.code, sm1), c.b1) << std::hex << c.code;
    EXPECT_EQ(CShaderFile::IsProfileSupported(c.code, sm2), c.b2) << std::hex << c.code;
    EXPECT_EQ(CShaderFile::IsProfileSupported(c.code, sm2x), c.b2x) << std::hex << c.code;
    EXPECT_EQ(CShaderFile::IsProfileSupported(c.code, sm3), c.b3) << std::hex << c.code;
  }
}

class ShaderFileDeviceTest : public DeviceTest {
 protected:
  CShaderFile* Load(const std::vector<uint8_t>& bytes) {
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    // Memory comes from the device's allocator, so libraries loaded here have to be released
    // before their device is.
    return CShaderFile::Load(&stream, m_pDevice->GetDeviceAllocator());
  }
  void UseShaderModel(uint32_t uMajor) {
    // The old device must go first and the host configuration must be set before the new one is
    // created, so that the new device starts with these versions. A major version of 2 gives
    // 0xFFFE0200 and 0xFFFF0200.
    ReleaseDevice();
    plat::GfxHostConfig config = plat::GfxDefaultHostConfig();
    config.adapters[0].caps.VertexShaderVersion = 0xFFFE0000u | uMajor << 8;
    config.adapters[0].caps.PixelShaderVersion = 0xFFFF0000u | uMajor << 8;
    plat::GfxSetHostConfig(config);
    CreateDevice();
  }
};

TEST_F(ShaderFileDeviceTest, CapabilityCheckReadsTheDeviceAndSkipsAbsentProgramKinds) {
  tools::SLhszLibrary lib = SmallLibrary();
  lib.dwVertexProfile = 0x20;    // vs_3_0
  lib.dwPixelProfile = 0x10012;  // ps_2_a
  FileRef sm3lib(Load(tools::BuildLhszLibrary(lib)));
  lib.aVertexPrograms.clear();
  lib.aTechniques.clear();
  lib.dwPixelProfile = 0x10010;
  // The vertex profile still asks for 0x20 here, but there is no vertex program left that would
  // need it.
  FileRef pixelOnly(Load(tools::BuildLhszLibrary(lib)));
  ASSERT_NE(sm3lib.pFile, nullptr);
  ASSERT_NE(pixelOnly.pFile, nullptr);
  EXPECT_TRUE(sm3lib->CheckDeviceCaps(m_pDevice));
  EXPECT_TRUE(pixelOnly->CheckDeviceCaps(m_pDevice));

  // The library's programs are real: the device creates them from the image.
  size_t cb = 0;
  const void* pCode = sm3lib->GetVertexProgram(0, &cb);
  CDX9HLVertexShader* pVs = m_pDevice->CreateVertexShader(pCode, cb);
  EXPECT_NE(pVs, nullptr);
  if (pVs != nullptr) pVs->Release();
  pCode = sm3lib->GetPixelProgram(0, &cb);
  CDX9HLPixelShader* pPs = m_pDevice->CreatePixelShader(pCode, cb);
  EXPECT_NE(pPs, nullptr);
  if (pPs != nullptr) pPs->Release();

  // Both libraries live in the memory of the device that UseShaderModel is about to release. They
  // are given up now, and the null pointers keep the FileRef destructors from doing it a second
  // time.
  sm3lib.pFile->Release();
  sm3lib.pFile = nullptr;
  pixelOnly.pFile->Release();
  pixelOnly.pFile = nullptr;

  UseShaderModel(2);
  lib = SmallLibrary();
  lib.dwVertexProfile = 0x20;
  FileRef needs3(Load(tools::BuildLhszLibrary(lib)));
  ASSERT_NE(needs3.pFile, nullptr);
  // Profile 0x20 needs vertex shader 3.0, and the device now offers 2.0.
  EXPECT_FALSE(needs3->CheckDeviceCaps(m_pDevice));
  // The vertex profile is not tested when the library has no vertex programs.
  lib.aVertexPrograms.clear();
  FileRef noVertex(Load(tools::BuildLhszLibrary(lib)));
  ASSERT_NE(noVertex.pFile, nullptr);
  EXPECT_TRUE(noVertex->CheckDeviceCaps(m_pDevice));
}

}  // namespace
}  // namespace zeb2
