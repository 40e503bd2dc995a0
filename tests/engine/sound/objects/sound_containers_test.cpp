// The sound device object and the containers it reads: the device table, the pool, and
// "_HBW", "_DBW" and "_L1G" heads whole, damaged field by field and cut short.
#include "engine/sound/objects/sound_containers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/sound/objects/sound_device.h"
#include "engine/sound/core/xol_device_core.h"
#include "tests/engine/sound/objects/sound_device_fixture.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tools/engine/sound_container_writer.h"

namespace {

using sound_test::MakeContainerBank;
using sound_test::MakeContainerStreamset;
using zeb2::CSoundDevice;

// Each test starts with the device at index 0 holding one reference. It must end the same way,
// because the fixture's TearDown compares the reference count with 1 and the pool's use with the
// baseline.
class SoundContainersTest : public sound_test::SoundDeviceTest {};

// A creation at an occupied index returns the device already there and adds a reference, and
// Release returns the count that is left. So 1 means the device lives on, while the 0 returned for
// the borrowing device below means it is gone and its index is free again.
TEST_F(SoundContainersTest, ASecondCreationOfAnIndexSharesTheDeviceAndItsLibraryDevice) {
  EXPECT_TRUE(m_pDevice->OwnsLibraryDevice());
  CSoundDevice* pSecond = CSoundDevice::Create(0, Desc(), &m_Heap);
  EXPECT_EQ(pSecond, m_pDevice);
  EXPECT_EQ(m_pDevice->GetRefCount(), 2);
  EXPECT_EQ(m_pDevice->Release(), 1);
  EXPECT_EQ(XolDeviceUpdate(m_pDevice->GetLibraryDevice()), XOL_OK);  // still open
  EXPECT_EQ(CSoundDevice::Find(0), m_pDevice);

  // A device over a library device it did not make leaves that device open.
  zeb2::S_SOUND_DEVICE_DESC desc = Desc(0x10000);
  // The pool is only 0x10000 bytes because the fixture's heap is 0x900000 bytes and the first
  // device's pool already takes 0x800000. A second pool of the default size would not fit.
  desc.hDevice = m_pDevice->GetLibraryDevice();
  CSoundDevice* pBorrowing = CSoundDevice::Create(1, desc, &m_Heap);
  ASSERT_NE(pBorrowing, nullptr);
  EXPECT_FALSE(pBorrowing->OwnsLibraryDevice());
  EXPECT_EQ(pBorrowing->GetLibraryDevice(), m_pDevice->GetLibraryDevice());
  EXPECT_EQ(pBorrowing->Release(), 0);
  EXPECT_EQ(CSoundDevice::Find(1), nullptr);
  EXPECT_EQ(XolDeviceUpdate(m_pDevice->GetLibraryDevice()), XOL_OK);

  // Indexes past the table, pools the heap cannot hold and a missing heap make nothing.
  const uint32_t dwUsed = m_Heap.GetUsedSize();
  // kSoundDeviceSlots is the first index past the table.
  EXPECT_EQ(CSoundDevice::Create(zeb2::kSoundDeviceSlots, Desc(), &m_Heap), nullptr);
  // 0x4000000 bytes is 64 MiB against a heap region of 9 MiB.
  EXPECT_EQ(CSoundDevice::Create(2, Desc(0x4000000), &m_Heap), nullptr);
  EXPECT_EQ(CSoundDevice::Create(2, Desc(), nullptr), nullptr);
  // A failed creation has to hand back whatever it took on the way, so the heap's use must match
  // the figure from before the three attempts.
  EXPECT_EQ(m_Heap.GetUsedSize(), dwUsed);
}

TEST_F(SoundContainersTest, BanksReadTheirPayloadIntoThePool) {
  const sound_test::ContainerBank bank = MakeContainerBank();
  zeb2::CSoundBankHeaderData* pHeader = m_pDevice->ReadBankHeader(&StreamOver(bank.hbw));
  zeb2::CSoundBankData* pData = m_pDevice->ReadBankData(&StreamOver(bank.dbw));
  ASSERT_NE(pHeader, nullptr);
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pHeader->GetRefCount(), 1);
  // The head is three words: magic at 0, version at 4 and total size at 8. The total counts the
  // head itself, so the payload is 12 bytes shorter than the container.
  ASSERT_EQ(pHeader->GetPayloadSize(), bank.hbw.size() - 12);
  EXPECT_TRUE(std::equal(bank.hbw.begin() + 12, bank.hbw.end(), static_cast<const uint8_t*>(pHeader->GetPayload())));
  EXPECT_TRUE(std::equal(bank.dbw.begin() + 12, bank.dbw.end(), static_cast<const uint8_t*>(pData->GetPayload())));
  // The object can be found again from its payload's address alone.
  EXPECT_EQ(zeb2::CSoundBankHeaderData::FromPayload(pHeader->GetPayload()), pHeader);
  EXPECT_GT(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
  // The two magics are not interchangeable.
  EXPECT_EQ(m_pDevice->ReadBankHeader(&StreamOver(bank.dbw)), nullptr);
  EXPECT_EQ(m_pDevice->ReadBankData(&StreamOver(bank.hbw)), nullptr);
  EXPECT_EQ(m_pDevice->ReadBankData(nullptr), nullptr);
  // Both references go back here, or TearDown would find the pool above its baseline.
  pHeader->Release();
  pData->Release();
}

TEST_F(SoundContainersTest, DamagedBankHeadsAreRefusedWithNothingTakenFromThePool) {
  const sound_test::ContainerBank bank = MakeContainerBank();
  struct SCase {
    const char* name;
    size_t nOffset;
    uint32_t dwValue;
  };
  const auto dwTotal = static_cast<uint32_t>(bank.hbw.size());
  // Each case overwrites one word of a good head. A total of 11 is smaller than the head it
  // counts, dwTotal + 1 asks for one byte more than the stream has, and 0xFFFFFFFF is a value to
  // which nothing can be added in 32 bits without wrapping.
  const SCase cases[] = {
      {"magic", 0, zeb2::SoundFourCC("_HBX")},   {"version", 4, zeb2::SoundFourCC("0001")},
      {"total below 12", 8, 11},                 {"total 0", 8, 0},
      {"total past the stream", 8, dwTotal + 1}, {"total at the top", 8, 0xFFFFFFFF},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the earlier damage out, so a refusal is due to the named
    // field alone.
    std::vector<uint8_t> bytes = bank.hbw;
    tools::PutContainerWord(bytes, c.nOffset, c.dwValue);
    EXPECT_EQ(m_pDevice->ReadBankHeader(&StreamOver(bytes)), nullptr);
    EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
  }
  // Every cut prefix.
  for (size_t n = 0; n < bank.dbw.size(); n += (n < 64 ? 1 : 97)) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(bank.dbw.begin(), bank.dbw.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(m_pDevice->ReadBankData(&StreamOver(cut)), nullptr);
    EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
  }
  // A head of exactly 12 bytes is an empty bank.
  std::vector<uint8_t> empty(bank.hbw.begin(), bank.hbw.begin() + 12);
  // The total must shrink with the bytes. Left at the old value it would run past the 12-byte
  // stream and be refused like the cases above.
  tools::PutContainerWord(empty, 8, 12);
  zeb2::CSoundBankHeaderData* pEmpty = m_pDevice->ReadBankHeader(&StreamOver(empty));
  ASSERT_NE(pEmpty, nullptr);
  EXPECT_EQ(pEmpty->GetPayloadSize(), 0u);
  pEmpty->Release();
}

TEST_F(SoundContainersTest, StreamsetsKeepTheirHeadAndOpenTheirStreams) {
  tools::StreamsetLayout layout;
  const std::vector<uint8_t> bytes =
      tools::BuildStreamset({sound_test::CatalogueStream("mono_22050"),
                             sound_test::CatalogueStream("stereo_44100_loop")},
                            &layout);
  zeb2::CByteArrayInputStream& stream = StreamOver(bytes);
  // The stream supplies only the head, and the audio stays in the given memory. That is why the
  // stream stops at dwHeadSize, and why the bytes must stay alive until the set is released.
  zeb2::CSoundStreamset* pSet =
      m_pDevice->ReadStreamsetFromMemory(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(pSet, nullptr);
  EXPECT_EQ(stream.GetPosition(), layout.dwHeadSize);
  EXPECT_EQ(pSet->GetStreamCount(), 2u);
  EXPECT_TRUE(pSet->GetFile()->IsMemoryFile());
  uint32_t dwOffset = 0;
  ASSERT_TRUE(pSet->GetEntryOffset(1, &dwOffset));
  EXPECT_EQ(dwOffset, layout.entryOffsets[1]);
  // With two streams the valid indexes are 0 and 1, so 2 is the first one refused.
  EXPECT_FALSE(pSet->GetEntryOffset(2, &dwOffset));
  pSet->Release();

  // From a file the head length is H, and the file is opened by its path.
  const std::string path = testing::TempDir() + "sound_containers_set.l1g";
  ASSERT_TRUE(tools::WriteSoundContainerFile(path, bytes));
  std::vector<uint8_t> fileHead = bytes;
  // A 7 here is below the 24 bytes of the fixed head. The file path ignores the word and succeeds,
  // while the memory path further down refuses the same bytes.
  tools::PutContainerWord(fileHead, 12, 7);  // M is not read from a file
  zeb2::CSoundStreamset* pFromFile = m_pDevice->ReadStreamsetFromFile(&StreamOver(fileHead), path.c_str());
  ASSERT_NE(pFromFile, nullptr);
  EXPECT_FALSE(pFromFile->GetFile()->IsMemoryFile());
  EXPECT_EQ(pFromFile->GetFile()->GetSize(), bytes.size());
  pFromFile->Release();
  EXPECT_EQ(m_pDevice->ReadStreamsetFromMemory(&StreamOver(fileHead), bytes.data(), 100), nullptr);
  // A missing file, a null path and null memory make nothing.
  EXPECT_EQ(m_pDevice->ReadStreamsetFromFile(&StreamOver(bytes), (path + ".missing").c_str()), nullptr);
  zeb2::CByteArrayInputStream& untouched = StreamOver(bytes);
  EXPECT_EQ(m_pDevice->ReadStreamsetFromFile(&untouched, nullptr), nullptr);
  EXPECT_EQ(m_pDevice->ReadStreamsetFromMemory(&untouched, nullptr, 10), nullptr);
  // Null arguments are turned down before anything is read, so the caller's stream has not moved.
  EXPECT_EQ(untouched.GetPosition(), 0u);
  std::remove(path.c_str());
}

TEST_F(SoundContainersTest, AStreamsetHeadOfTwentyFourBytesIsReadWithNoFurtherRead) {
  std::vector<uint8_t> bytes = MakeContainerStreamset({"mono_22050"});
  // Both words have to change together: a 24-byte head has no room for offsets, so a count other
  // than 0 would be refused.
  tools::PutContainerWord(bytes, 12, 24);
  tools::PutContainerWord(bytes, 20, 0);
  zeb2::CByteArrayInputStream& stream = StreamOver(bytes);
  zeb2::CSoundStreamset* pSet =
      m_pDevice->ReadStreamsetFromMemory(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(pSet, nullptr);
  EXPECT_EQ(stream.GetPosition(), 24u);
  EXPECT_EQ(pSet->GetStreamCount(), 0u);
  EXPECT_FALSE(pSet->GetEntryOffset(0, nullptr));
  pSet->Release();
}

TEST_F(SoundContainersTest, DamagedStreamsetHeadsAreRefusedWithNothingTakenFromThePool) {
  // The head is 24 fixed bytes plus one 4-byte offset per stream: 24 + 2 * 4 = 32.
  const std::vector<uint8_t> good = MakeContainerStreamset({"mono_22050", "six_32000"});  // head 32
  struct SCase {
    const char* name;
    size_t nOffset;
    uint32_t dwValue;
  };
  const auto dwSize = static_cast<uint32_t>(good.size());
  // A count of 3 needs 24 + 3 * 4 = 36 bytes, more than the head's 32. For a count of 0xFFFFFFFF
  // the same sum done in 32 bits wraps to 20, which would seem to fit, so the check must not be
  // fooled by the wrap. A head of 24 fails because the count is still 2.
  const SCase cases[] = {
      {"magic", 0, zeb2::SoundFourCC("_L2G")},
      {"version", 4, zeb2::SoundFourCC("1000")},
      {"head below 24", 12, 23},
      {"head 0", 12, 0},
      {"head past the stream", 12, dwSize + 1},
      {"head at the top", 12, 0xFFFFFFFF},
      {"count past the head", 20, 3},
      {"count at the top", 20, 0xFFFFFFFF},
      {"head 24 with a stream", 12, 24},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    tools::PutContainerWord(bytes, c.nOffset, c.dwValue);
    EXPECT_EQ(m_pDevice->ReadStreamsetFromMemory(&StreamOver(bytes), bytes.data(), dwSize), nullptr);
    EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
  }
  for (size_t n = 0; n < 32; ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // The memory passed is whole and only the head stream is cut, so the refusal must come from
    // the short read.
    EXPECT_EQ(m_pDevice->ReadStreamsetFromMemory(&StreamOver(cut), good.data(), dwSize), nullptr);
    EXPECT_EQ(m_pDevice->GetPool()->GetUsedSize(), m_dwPoolBaseline);
  }
  // An entry offset whose stream header the data cannot hold plays nothing.
  std::vector<uint8_t> bytes = good;
  // Word 24 is the offset of stream 0, and this value leaves 31 bytes after it. The set still
  // opens because offsets are checked one by one when asked for, so stream 1 stays usable.
  tools::PutContainerWord(bytes, 24, dwSize - 31);
  zeb2::CSoundStreamset* pSet = m_pDevice->ReadStreamsetFromMemory(&StreamOver(bytes), bytes.data(), dwSize);
  ASSERT_NE(pSet, nullptr);
  EXPECT_FALSE(pSet->GetEntryOffset(0, nullptr));
  EXPECT_TRUE(pSet->GetEntryOffset(1, nullptr));
  pSet->Release();
}

}  // namespace
