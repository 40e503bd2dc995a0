// Effect definition files: what the loader accepts, what it refuses (always with the
// allocator back where it was), and where the copy puts things.
#include "engine/effect/effect_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/effect_data_validator.h"
#include "engine/system/byte_array_stream.h"
#include "engine/system/byte_reader.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/support/piecewise_stream.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_data_writer.h"

namespace zeb2 {
namespace {

using FileBytes = std::vector<uint8_t>;
using tools::CEffectDataWriter;
using tools::SEffectDataLayout;
using tools::SEffectHeadSpec;

// Two containers: one with two particle effects (the second right after the first's
// image), one with none.
FileBytes TwoContainers(SEffectDataLayout* pLayout = nullptr, uint32_t dwVersion = kEffectFileVersion6100) {
  // Builds the file that the layout, damage and truncation tests start from. The first container
  // keeps the default duration, which the layout test reads back as -1, and the second sets 5, so
  // a mixed-up container index shows in the values. A caller that passes pLayout gets the offsets
  // of entries, records and payloads and need not hard-code them.
  CEffectDataWriter writer(dwVersion);
  tools::SEffectContainerSpec first;
  first.mLocal[12] = 5.0f;
  first.fStartTime = 2.0f;
  const size_t c0 = writer.AddContainer(first);
  SEffectHeadSpec head;
  head.fDuration = 3.0f;
  // The writer puts a size word that counts itself in front of the body, so 68 bytes become a
  // payload of 72 and the 80 below become 84. Both are multiples of 4, which the loader insists
  // on.
  writer.AddParticleEffect(c0, head, FileBytes(68, 0));
  head.dwState = kEffectStateVisible | kEffectStateRunning;
  writer.AddParticleEffect(c0, head, FileBytes(80, 0));
  tools::SEffectContainerSpec second;
  second.fDuration = 5.0f;
  second.dwFlags = kEffectContainerEnabled;
  writer.AddContainer(second);
  return writer.Build(pLayout);
}

class EffectDataTest : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so nothing runs on a heap
    // without a region.
    ASSERT_TRUE(m_Heap.IsReady());
    m_Baseline = m_Heap.Figures();
  }

  // Opens a new stream for the call, so the result does not depend on how far an earlier load
  // read. The caller owns the object and must release it before the figures are compared. Open is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
  CEffectData* LoadBytes(const FileBytes& bytes) {
    static const uint8_t kNothing = 0;  // an empty file still has an address
    CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.empty() ? &kNothing : bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
    return CEffectData::Load(&stream, m_Heap.Get());
  }
  // Checks both halves of a refusal: no object, and the same used size and block count as before
  // the test. The second half catches a loader that returns null but keeps a block it had already
  // taken.
  void ExpectRefused(const FileBytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    CEffectData* pData = LoadBytes(bytes);
    EXPECT_EQ(pData, nullptr);
    // A file accepted by mistake is released here, so it leaves no block behind to upset the cases
    // that follow.
    if (pData) pData->Release();
    EXPECT_EQ(m_Heap.Figures(), m_Baseline) << "the allocator back at its baseline";
  }

  test::CReservationHeap m_Heap{1 << 20};
  test::CReservationHeap::SFigures m_Baseline{};
};

TEST_F(EffectDataTest, TheThreeVersionsLoadAndTheirNeighboursAreRefused) {
  struct SCase {
    const char* pszVersion;
    bool bLoads;
  } const cases[] = {{"4100", true}, {"5100", true}, {"6100", true},  {"3100", false}, {"7100", false},
                     {"4200", false}, {"5101", false}, {"4000", false}, {"6101", false}, {"610", false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszVersion);
    const std::string s(c.pszVersion);
    // "610" has no fourth character, so a zero byte takes its place. Neighbours such as 4200 and
    // 5101 share their first digit with an accepted version, so a check of that digit alone would
    // not pass this test.
    const FileBytes bytes = TwoContainers(nullptr, EffectFourCC(s[0], s[1], s[2], s.size() > 3 ? s[3] : '\0'));
    CEffectData* pData = LoadBytes(bytes);
    EXPECT_EQ(pData != nullptr, c.bLoads);
    if (pData) {
      EXPECT_EQ(pData->GetContainerCount(), 2u);
      // The offsets in the copy stay offsets: loading writes no pointers or other changes into the
      // image.
      EXPECT_EQ(std::memcmp(pData->GetData(), bytes.data(), bytes.size()), 0) << "the image copied as it is";
      EXPECT_EQ(pData->Release(), 0);
    }
    EXPECT_EQ(m_Heap.Figures(), m_Baseline);
  }
}

TEST_F(EffectDataTest, AHeaderAloneWithNoContainersLoads) {
  const FileBytes bytes = CEffectDataWriter(kEffectFileVersion4100).Build();
  // These 16 bytes are the header alone. The container offset table would begin right behind it,
  // and with a count of 0 it takes no space.
  ASSERT_EQ(bytes.size(), 16u);
  CEffectData* pData = LoadBytes(bytes);
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->GetContainerCount(), 0u);
  EXPECT_EQ(pData->GetDataSize(), 16u);
  EXPECT_EQ(pData->GetRefCount(), 1);
  EXPECT_EQ(ByteReader::LoadU32(pData->GetData()), kEffectFileMagic);
  pData->Release();
  EXPECT_EQ(m_Heap.Figures(), m_Baseline);
}

TEST_F(EffectDataTest, TheCopyLiesBehindTheObjectAndContainerIIsReadAt16Plus4I) {
  SEffectDataLayout layout;
  const FileBytes bytes = TwoContainers(&layout);
  // Read in pieces of at most seven bytes, as a file stream may deliver them.
  test_support::CPiecewiseStream stream(bytes);
  CEffectData* pData = CEffectData::Load(&stream, m_Heap.Get());
  ASSERT_NE(pData, nullptr);
  const uint8_t* pImage = pData->GetData();
  EXPECT_GT(pImage, reinterpret_cast<const uint8_t*>(pData));
  // The 64 bytes leave room for the object itself and for the padding that brings the image to a
  // 16-byte boundary.
  EXPECT_LE(pImage, reinterpret_cast<const uint8_t*>(pData) + 64) << "in the same block, right after the object";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pImage) % 16, 0u);
  // One block for object and copy, one for what its particle images' records cost.
  const uint32_t dwWorkBlocks = pData->GetWork()->dwCount != 0 ? 1 : 0;
  EXPECT_EQ(m_Heap.Figures().nBlocks, m_Baseline.nBlocks + 1 + dwWorkBlocks) << "one block for object and copy";
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* pEntry = pData->GetContainerEntry(i);
    // The table slot is read by hand, at 16 for container 0 and 20 for container 1, and the next
    // check uses the writer's own offset. The accessor has to agree with both.
    EXPECT_EQ(pEntry, pImage + ByteReader::LoadU32(pImage + 16 + 4 * i));
    EXPECT_EQ(pEntry, pImage + layout.containerAt[i]);
  }
  const auto* pFirst = reinterpret_cast<const S_EFFECT_CONTAINER_ENTRY*>(pData->GetContainerEntry(0));
  EXPECT_EQ(pFirst->mLocal.m[12], 5.0f);
  EXPECT_EQ(pFirst->fStartTime, 2.0f);
  EXPECT_EQ(pFirst->fDuration, -1.0f);
  EXPECT_EQ(pFirst->dwEffectCount, 2u);
  const auto* pSecond = reinterpret_cast<const S_EFFECT_CONTAINER_ENTRY*>(pData->GetContainerEntry(1));
  EXPECT_EQ(pSecond->fDuration, 5.0f);
  EXPECT_EQ(pSecond->dwFlags, kEffectContainerEnabled);
  EXPECT_EQ(pSecond->dwEffectCount, 0u);
  // The second record follows the first one's image: payload + its size word.
  const uint8_t* pPayload = pImage + layout.payloadAt[0][0];
  // 68 bytes of body and the 4 of the size word make 72. As the word counts itself, the next
  // record is found by adding it to the payload's own address, with no extra 4.
  EXPECT_EQ(ByteReader::LoadU32(pPayload), 72u);
  EXPECT_EQ(pPayload + 72, pImage + layout.recordAt[0][1]);
  const auto* pRecord = reinterpret_cast<const S_EFFECT_RECORD*>(pImage + layout.recordAt[0][1]);
  EXPECT_EQ(pRecord->dwKind, kEffectKindParticle);
  EXPECT_EQ(pRecord->head.dwState, kEffectStateVisible | kEffectStateRunning);
  EXPECT_EQ(pRecord->head.fDuration, 3.0f);
  pData->Release();
  EXPECT_EQ(m_Heap.Figures(), m_Baseline);
}

TEST_F(EffectDataTest, AStreamOneByteShortIsRefusedWithTheAllocatorAtItsBaseline) {
  FileBytes bytes = TwoContainers();
  // The header still states the full size, which is now one more than the stream holds.
  bytes.pop_back();
  ExpectRefused(bytes, "one byte short");
  // A stream that cannot tell what it holds reads up to its end first.
  test_support::CPiecewiseStream stream(bytes);
  EXPECT_EQ(CEffectData::Load(&stream, m_Heap.Get()), nullptr);
  EXPECT_EQ(m_Heap.Figures(), m_Baseline);
}

TEST_F(EffectDataTest, EveryTruncatedPrefixIsRefused) {
  const FileBytes whole = TwoContainers();
  // Runs from the empty file to one byte less than the whole, so the cut falls at each position
  // once, inside the header, the table, the entries and the payloads.
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    const FileBytes prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    CEffectData* pData = LoadBytes(prefix);
    EXPECT_EQ(pData, nullptr) << "the stream ends early";
    // The same prefix with its total size saying so: the image itself is cut.
    if (n >= 16) {
      // With fewer than 16 bytes there is no whole header to patch. From here on the stated size
      // equals the stream's length, so the cut has to be found from the contents. With n = 16 the
      // header still promises two containers, whose table would need 16 + 2 * 4 = 24 bytes.
      FileBytes cut = prefix;
      tools::ByteWriter(&cut).PutU32At(8, static_cast<uint32_t>(n));
      EXPECT_FALSE(ValidateEffectData(cut.data(), cut.size()));
      EXPECT_EQ(LoadBytes(cut), nullptr);
    }
    EXPECT_EQ(m_Heap.Figures(), m_Baseline);
  }
}

TEST_F(EffectDataTest, DamagedFilesAreRefusedBeforeAnythingIsKept) {
  SEffectDataLayout layout;
  const FileBytes good = TwoContainers(&layout);
  // A record starts with its kind and a payload with its size, so the cases below can overwrite
  // those words directly at these offsets.
  const size_t r0 = layout.recordAt[0][0];
  const size_t r1 = layout.recordAt[0][1];
  const size_t p0 = layout.payloadAt[0][0];
  // The table slot of this second entry is at 16 + 4 * 1 = 20, and its effect count lies 80 bytes
  // into the entry. It was written without effects, so a count of 1 promises a record that is not
  // there.
  const size_t c1 = layout.containerAt[1];
  // Each case overwrites one 32-bit word. Some values are chosen to wrap: with a container count
  // of 2^32 - 1 the table's end, 16 + 4 * count, becomes 12 in 32-bit arithmetic, and a payload
  // size of 2^32 - 4 puts the next record at p0 - 4. Both results look in range, so a bounds check
  // must not rely on the wrapped sum.
  struct SCase {
    const char* pszWhat;
    std::function<void(tools::ByteWriter&)> damage;
  } const cases[] = {
      {"another magic", [](tools::ByteWriter& w) { w.PutU32At(0, EffectFourCC('X', 'F', '1', 'H')); }},
      {"total size below 16", [](tools::ByteWriter& w) { w.PutU32At(8, 12); }},
      {"total size above the stream", [&](tools::ByteWriter& w) { w.PutU32At(8, uint32_t(good.size() + 4)); }},
      {"total size of 4 GiB", [](tools::ByteWriter& w) { w.PutU32At(8, 0xFFFFFFFFu); }},
      {"a container table past the end", [&](tools::ByteWriter& w) { w.PutU32At(12, uint32_t(good.size() / 4)); }},
      {"a container count of 2^32 - 1", [](tools::ByteWriter& w) { w.PutU32At(12, 0xFFFFFFFFu); }},
      {"a container offset past the end", [&](tools::ByteWriter& w) { w.PutU32At(20, uint32_t(good.size())); }},
      {"a container entry running past the end", [&](tools::ByteWriter& w) { w.PutU32At(20, uint32_t(good.size() - 80)); }},
      {"a container offset not 4-aligned", [&](tools::ByteWriter& w) { w.PutU32At(20, uint32_t(c1 + 1)); }},
      {"two containers sharing bytes", [&](tools::ByteWriter& w) { w.PutU32At(20, uint32_t(layout.containerAt[0])); }},
      {"more records than the container holds", [&](tools::ByteWriter& w) { w.PutU32At(c1 + 80, 1); }},
      {"an effect count of 2^32 - 1", [&](tools::ByteWriter& w) { w.PutU32At(layout.containerAt[0] + 80, 0xFFFFFFFFu); }},
      {"effect kind 0", [&](tools::ByteWriter& w) { w.PutU32At(r0, 0); }},
      {"effect kind 2", [&](tools::ByteWriter& w) { w.PutU32At(r1, 2); }},
      {"a payload size of 0", [&](tools::ByteWriter& w) { w.PutU32At(p0, 0); }},
      {"a payload size of 3", [&](tools::ByteWriter& w) { w.PutU32At(p0, 3); }},
      {"a payload size not a multiple of 4", [&](tools::ByteWriter& w) { w.PutU32At(p0, 70); }},
      {"a payload past the end", [&](tools::ByteWriter& w) { w.PutU32At(p0, uint32_t(good.size())); }},
      {"a payload size of 2^32 - 4", [&](tools::ByteWriter& w) { w.PutU32At(p0, 0xFFFFFFFCu); }},
  };
  for (const SCase& c : cases) {
    // Each case damages its own copy, so the changes do not add up and a refusal belongs to one
    // word.
    FileBytes bad = good;
    tools::ByteWriter w(&bad);
    c.damage(w);
    EXPECT_FALSE(ValidateEffectData(bad.data(), bad.size())) << c.pszWhat;
    ExpectRefused(bad, c.pszWhat);
  }
  // The undamaged file passes, which shows that the refusals above come from the damage and not
  // from the way the file was written.
  EXPECT_TRUE(ValidateEffectData(good.data(), good.size()));
}

TEST_F(EffectDataTest, ARecordWhoseImageEndsTheFileAndASmallestImageLoad) {
  CEffectDataWriter writer;
  const size_t c = writer.AddContainer();
  writer.AddParticleEffect(c, {});  // only its size word: 4
  // This payload is 4 + 4 = 8 bytes and runs up to the last byte of the file. An end equal to the
  // file size must therefore count as inside.
  writer.AddParticleEffect(c, {}, FileBytes(4, 0));
  const FileBytes bytes = writer.Build();
  CEffectData* pData = LoadBytes(bytes);
  ASSERT_NE(pData, nullptr);
  pData->Release();
}

// The payload of a kind-1 record holds one size word, which both counts itself and is
// the particle image's own first word. A file whose payload puts a second size word
// inside (the image's own, 4 less) is framed the same way (the next record follows after
// the outer word's count); its image is then shifted by a word, which the image check
// sees once the image holds elements (effect_particle_test.cpp); an empty one is read
// as an empty image.
TEST_F(EffectDataTest, TheParticlePayloadIsFramedByItsOneSizeWord) {
  const FileBytes body(68, 0);
  FileBytes nested;
  // The nested image is 4 + 68 = 72 bytes long, and its first word says so.
  tools::ByteWriter(&nested).WriteU32(4 + static_cast<uint32_t>(body.size()));
  nested.insert(nested.end(), body.begin(), body.end());
  for (bool bNested : {false, true}) {
    SCOPED_TRACE(bNested ? "a size word inside the image" : "the image's own size word");
    CEffectDataWriter writer;
    const size_t c = writer.AddContainer();
    if (bNested) {
      FileBytes payload;
      // The outer word counts itself and the 72 nested bytes, which gives 76. AddEffect takes this
      // payload with its size word already in place, while AddParticleEffect adds the word to a
      // bare body.
      tools::ByteWriter(&payload).WriteU32(4 + static_cast<uint32_t>(nested.size()));
      payload.insert(payload.end(), nested.begin(), nested.end());
      writer.AddEffect(c, kEffectKindParticle, {}, payload);
    } else {
      writer.AddParticleEffect(c, {}, body);
    }
    // A second record gives the framing something to land on: its offset must be the first
    // payload's start plus the outer size.
    writer.AddParticleEffect(c, {});
    SEffectDataLayout layout;
    const FileBytes bytes = writer.Build(&layout);
    ASSERT_TRUE(ValidateEffectData(bytes.data(), bytes.size()));
    const uint32_t dwSize = ByteReader::LoadU32(bytes.data() + layout.payloadAt[0][0]);
    EXPECT_EQ(dwSize, bNested ? 76u : 72u);
    EXPECT_EQ(layout.payloadAt[0][0] + dwSize, layout.recordAt[0][1]);
  }
}

TEST_F(EffectDataTest, NoRoomInTheAllocatorIsRefused) {
  test::CReservationHeap small(4096);
  CEffectDataWriter writer;
  const size_t c = writer.AddContainer();
  // The body alone is 8000 bytes and the heap has 4096 in all, so the image cannot fit however the
  // blocks are placed.
  writer.AddParticleEffect(c, {}, FileBytes(8000, 0));
  const FileBytes bytes = writer.Build();
  CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, static_cast<uint32_t>(bytes.size())));
  // This heap needs its own figures, as m_Baseline belongs to the fixture's heap.
  const auto before = small.Figures();
  EXPECT_EQ(CEffectData::Load(&stream, small.Get()), nullptr);
  EXPECT_EQ(small.Figures(), before);
  EXPECT_EQ(CEffectData::Load(nullptr, m_Heap.Get()), nullptr);
  EXPECT_EQ(CEffectData::Load(&stream, nullptr), nullptr);
}

}  // namespace
}  // namespace zeb2
