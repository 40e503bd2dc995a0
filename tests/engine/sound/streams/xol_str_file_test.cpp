// Stream files and the Vorbis stream loader: the byte source's rules, the header and
// its damage, the unscrambling, and the decode against vorbisfile's own.
#include "engine/sound/streams/xol_str_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/core/xol_common.h"
#include "engine/sound/streams/xol_vorbis_str_loader.h"
#include "engine/sound/streams/xovs_scramble.h"
#include "platform/file.h"
#include "tests/engine/sound/streams/test_xovs_streams.h"
#include "tests/platform/test_temp_folder.h"
#include "tools/engine/xovs_writer.h"

namespace {

using plat::E_FAIL;
using plat::E_UNEXPECTED;
using plat::S_OK;
using sound_test::CatalogueSpec;
using sound_test::CatalogueStream;

// Overwrites four bytes in little-endian order, the order of the stream header's fields; the tests
// use it for the length at offset 4 and the loop start at offset 8. All four bytes must already
// exist, as the vector does not grow.
void Put32(std::vector<uint8_t>& bytes, size_t nOffset, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) bytes[nOffset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}

// Works on its own copy of the path and turns forward slashes into the backslashes of a game path.
std::string GamePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(XolStrFile, SourceRulesAsATable) {
  // The memory source has 100 bytes and the disk file 64; the offsets in the table are chosen
  // around these two ends.
  const std::vector<uint8_t> block(100, 0x5A);
  plat_test::CTempFolder folder;
  folder.WriteFile("bgm.xovs", std::string(64, 'x'));
  std::vector<uint8_t> out(400);

  struct SCase {
    const char* pWhat;
    // A plain function pointer, so the lambdas cannot capture and get the block, folder and output
    // buffer as arguments. Each builds its own source, so no case depends on the one before.
    int32_t (*pfn)(const std::vector<uint8_t>&, const plat_test::CTempFolder&, std::vector<uint8_t>&);
    int32_t expected;
  };
  // The same mistake has a different code for each kind of source: a read past the end is a bad
  // argument in memory but a read error in a file. A count of 0 does not excuse a closed source or
  // a null buffer.
  const SCase cases[] = {
      {"a memory source opened twice", [](auto& b, auto&, auto&) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         return f.OpenMemory(b.data(), 100);
       }, XOL_ERR_FILE_OPEN_ALREADY},
      {"a file opened over an open memory source", [](auto& b, auto& d, auto&) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         return f.OpenFile((d / "bgm.xovs").c_str());
       }, XOL_ERR_FILE_OPEN_ALREADY},
      {"a null block", [](auto&, auto&, auto&) { return CXolStrFile().OpenMemory(nullptr, 4); }, XOL_ERR_BAD_ARGUMENT},
      {"a null path", [](auto&, auto&, auto&) { return CXolStrFile().OpenFile(nullptr); }, XOL_ERR_BAD_ARGUMENT},
      {"a missing file", [](auto&, auto& d, auto&) { return CXolStrFile().OpenFile((d / "none.xovs").c_str()); },
       XOL_ERR_FILE_OPEN},
      {"0 bytes from a closed source", [](auto&, auto&, auto& o) { return CXolStrFile().Read(o.data(), 0, 0); },
       XOL_ERR_NOT_OPEN},
      {"0 bytes into no buffer", [](auto& b, auto&, auto&) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         return f.Read(nullptr, 0, 0);
       }, XOL_ERR_BAD_ARGUMENT},
      {"a memory read past the end", [](auto& b, auto&, auto& o) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         // Starts on the last valid byte but needs two: 99 + 2 = 101, one more than the block has.
         return f.Read(o.data(), 2, 99);
       }, XOL_ERR_BAD_ARGUMENT},
      {"a memory read whose end wraps 64 bits", [](auto& b, auto&, auto& o) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         // The offset is 2^64 - 9, so adding 16 wraps round to 7. A check that only compared that
         // sum with the size of 100 would let the read through.
         return f.Read(o.data(), 16, ~uint64_t{0} - 8);
       }, XOL_ERR_BAD_ARGUMENT},
      {"a memory read to the end", [](auto& b, auto&, auto& o) {
         CXolStrFile f;
         f.OpenMemory(b.data(), 100);
         // Offset plus count may equal the size; only going beyond it is refused.
         return f.Read(o.data(), 100, 0);
       }, XOL_OK},
      {"a file read past the end", [](auto&, auto& d, auto& o) {
         CXolStrFile f;
         f.OpenFile((d / "bgm.xovs").c_str());
         return f.Read(o.data(), 8, 60);
       }, XOL_ERR_FILE_READ},
      {"a file read far past the end", [](auto&, auto& d, auto& o) {
         CXolStrFile f;
         f.OpenFile((d / "bgm.xovs").c_str());
         return f.Read(o.data(), 8, ~uint64_t{0});
       }, XOL_ERR_FILE_READ},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pWhat);
    EXPECT_EQ(c.pfn(block, folder, out), c.expected);
  }
}

TEST(XolStrFile, KindsAddressesAndHolds) {
  plat_test::CTempFolder folder;
  folder.WriteFile("bgm.xovs", "0123456789");
  CXolStrFile file;
  ASSERT_EQ(file.OpenFile((folder / "bgm.xovs").c_str()), XOL_OK);
  EXPECT_EQ(file.GetKind(), XOL_STR_FILE_OTHER);  // no drive letters on this host
  EXPECT_EQ(file.GetSize(), 10u);
  // Only a memory source can hand out a pointer into its data; a disk file has to be read.
  EXPECT_EQ(file.GetAddress(0), nullptr);
  EXPECT_FALSE(file.IsMemoryFile());
  char sz[4] = {};
  // Reads the last three of the ten bytes. The array starts zeroed, so its fourth byte ends the
  // string.
  EXPECT_EQ(file.Read(sz, 3, 7), XOL_OK);
  EXPECT_STREQ(sz, "789");
  // Hold and Unhold return the count after the change, and the source is busy while the count is
  // above 0.
  EXPECT_EQ(file.Hold(), 1);
  EXPECT_TRUE(file.IsBusy());
  EXPECT_EQ(file.Unhold(), 0);
  EXPECT_EQ(file.Close(), XOL_OK);
  EXPECT_FALSE(file.IsValid());

  // A network-style path (two leading separators) names the same host file and keeps
  // kind 4.
  const std::string network = "\\\\" + GamePath((folder / "bgm.xovs").substr(1));
  // The same object opens again after Close. The host path loses its own leading slash and gains
  // two backslashes, and the open must still find the file.
  ASSERT_EQ(file.OpenFile(network.c_str()), XOL_OK);
  EXPECT_EQ(file.GetKind(), XOL_STR_FILE_OTHER);
  file.Close();

  const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(file.OpenMemory(block, sizeof block), XOL_OK);
  EXPECT_EQ(file.GetKind(), XOL_STR_FILE_MEMORY);
  // The address lies inside the caller's own block: nothing is copied, so the block must outlive
  // the open source.
  EXPECT_EQ(file.GetAddress(3), block + 3);
}

TEST(XovsScramble, ScrambleAndUnscrambleArePairedAndKeyedByPosition) {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  std::vector<uint8_t> scrambled = bytes;
  XovsScramble(scrambled.data(), scrambled.size(), 0);
  EXPECT_NE(std::vector<uint8_t>(scrambled.begin(), scrambled.begin() + 256),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256));
  // Only the first 256 bytes are scrambled, so the last 44 of the 300 must be unchanged.
  EXPECT_EQ(std::vector<uint8_t>(scrambled.begin() + 256, scrambled.end()),
            std::vector<uint8_t>(bytes.begin() + 256, bytes.end()));
  // Undone in pieces that start anywhere.
  for (size_t nStart : {size_t{0}, size_t{1}, size_t{100}, size_t{255}, size_t{256}}) {
    std::vector<uint8_t> piece(scrambled.begin() + nStart, scrambled.end());
    // The start position has to be passed along because the transform depends on each byte's place
    // in the data, not in the piece. A piece from 256 on comes through untouched.
    XovsUnscramble(piece.data(), piece.size(), nStart);
    EXPECT_EQ(piece, std::vector<uint8_t>(bytes.begin() + nStart, bytes.end())) << nStart;
  }
  // Every byte value maps to a different one at each position (the transform is a
  // permutation).
  for (uint32_t pos : {0u, 77u, 255u}) {
    // Marks the result of each of the 256 values. If every slot is marked, no two values share a
    // result, so each byte can be recovered.
    bool seen[256] = {};
    for (int v = 0; v < 256; ++v) seen[XovsScrambleByte(static_cast<uint8_t>(v), pos)] = true;
    for (bool b : seen) EXPECT_TRUE(b);
  }
}

// A memory stream with recognisable data: the header, then bytes 0, 1, 2... stored
// scrambled as the writer stores them.
std::vector<uint8_t> CountingStream(uint32_t dwLength) {
  // The values repeat after 256, so a byte's expected value is simply the low eight bits of its
  // position.
  std::vector<uint8_t> data(dwLength);
  for (uint32_t i = 0; i < dwLength; ++i) data[i] = static_cast<uint8_t>(i);
  return tools::WrapXovs(data, 0, 0);
}

TEST(XolVorbisStrLoader, CallbacksReadUnscrambleAndSeekInsideTheData) {
  const std::vector<uint8_t> stream = CountingStream(1000);
  CXolStrFile file;
  ASSERT_EQ(file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size())), XOL_OK);
  CXolVorbisStrLoader loader;
  EXPECT_EQ(loader.Open(&file, 0), E_FAIL);  // no Ogg behind the header: the decoder refuses
  EXPECT_EQ(file.GetHoldCount(), 1);        // held until Close
  // The callbacks are static and get the loader as an untyped pointer, the way vorbisfile calls
  // them. They work here although Open failed, because the loader keeps its source until Close.
  void* pLoader = &loader;

  // A read of 300 bytes at data position 200 unscrambles only its first 56.
  ASSERT_EQ(CXolVorbisStrLoader::SeekCallback(pLoader, 200, SEEK_SET), 0);
  std::vector<uint8_t> out(300);
  ASSERT_EQ(CXolVorbisStrLoader::ReadCallback(out.data(), 1, 300, pLoader), 300u);
  for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(out[i], static_cast<uint8_t>(200 + i)) << i;
  EXPECT_EQ(CXolVorbisStrLoader::TellCallback(pLoader), 500);
  // Stored bytes past 256 are the data as it is: the writer scrambled only the first 256.
  EXPECT_EQ(stream[32 + 256], 0);
  // The stored byte follows the 32-byte header, so this is data position 255, the last one
  // scrambled. Its plain value would be 255.
  EXPECT_NE(stream[32 + 255], 255);

  struct SSeek {
    ogg_int64_t nOffset;
    int nOrigin;
    int expected;
    long position;  // after the seek (unchanged on failure)
  };
  // The rows run in order, each from the position the last one left. From 990, going back 991
  // would land on -1 and is refused, while going forward 10 reaches 1,000, the end, which is
  // allowed. One past the end, a negative target and an unknown origin all fail and leave the
  // position alone.
  const SSeek seeks[] = {
      {1, SEEK_END, -1, 500},  {0, SEEK_END, 0, 1000},   {-10, SEEK_END, 0, 990}, {-991, SEEK_CUR, -1, 990},
      {10, SEEK_CUR, 0, 1000}, {1001, SEEK_SET, -1, 1000}, {-1, SEEK_SET, -1, 1000}, {0, 7, -1, 1000},
  };
  for (const SSeek& s : seeks) {
    SCOPED_TRACE(testing::Message() << s.nOffset << " from " << s.nOrigin);
    EXPECT_EQ(CXolVorbisStrLoader::SeekCallback(pLoader, s.nOffset, s.nOrigin), s.expected);
    if (s.expected != 0) {
      EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(CXolVorbisStrLoader::TellCallback(pLoader), s.position);
  }
  // At the end of the data a read returns 0 items, the usual sign of an end of file.
  EXPECT_EQ(CXolVorbisStrLoader::ReadCallback(out.data(), 4, 8, pLoader), 0u);  // at the end
  EXPECT_EQ(CXolVorbisStrLoader::CloseCallback(pLoader), 0);

  loader.Close();
  EXPECT_EQ(file.GetHoldCount(), 0);
  // Without a source the callbacks answer "bad file".
  EXPECT_EQ(CXolVorbisStrLoader::ReadCallback(out.data(), 1, 10, pLoader), 0u);
  // The read returns 0 here just as it does at the end of the data, so errno is what tells the two
  // apart; vorbisfile treats 0 with errno set as a read error.
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(CXolVorbisStrLoader::SeekCallback(pLoader, 0, SEEK_SET), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(XolVorbisStrLoader, EachWriterStreamDecodesAsVorbisfileDecodesItsPlainBytes) {
  plat_test::CTempFolder folder;
  for (const tools::XovsCatalogueEntry& entry : tools::XovsCatalogue()) {
    SCOPED_TRACE(entry.name);
    const std::vector<uint8_t>& stream = CatalogueStream(entry.name);
    const std::vector<uint8_t> expected = sound_test::ReferencePcm(tools::XovsPlainOgg(stream));
    // The reference holds 16-bit samples, so its size is frames times channels times 2. This makes
    // sure it is complete before anything is compared with it.
    ASSERT_EQ(expected.size(), size_t{entry.spec.dwFrames} * entry.spec.dwChannels * 2);

    // The stream at an entry offset inside a larger block, and alone in a file.
    std::vector<uint8_t> block(48 + stream.size() + 16, 0xCC);
    // The stream sits between 48 filler bytes and 16 more. The loader must add the entry offset to
    // its reads and stop at the length in the header, not at the end of the source.
    std::memcpy(block.data() + 48, stream.data(), stream.size());
    CXolStrFile memory;
    ASSERT_EQ(memory.OpenMemory(block.data(), static_cast<uint32_t>(block.size())), XOL_OK);
    folder.WriteFile(entry.name, std::string(stream.begin(), stream.end()));
    CXolStrFile file;
    ASSERT_EQ(file.OpenFile((folder / entry.name).c_str()), XOL_OK);

    for (auto [pSource, dwOffset] : {std::pair{&memory, 48u}, std::pair{&file, 0u}}) {
      // The loader lives for one pass only. Nothing calls Close, so its destructor must give the
      // hold back: the count is 1 at the end of the pass and 0 after the loop.
      CXolVorbisStrLoader loader;
      ASSERT_EQ(loader.Open(pSource, dwOffset), S_OK);
      EXPECT_EQ(loader.GetTotalSamples(), entry.spec.dwFrames);
      EXPECT_EQ(loader.GetLoopStart(), entry.spec.dwLoopStart);
      EXPECT_EQ(loader.GetBlockAlign(), entry.spec.dwChannels * 2);
      EXPECT_EQ(loader.GetTotalBytes(), expected.size());
      EXPECT_EQ(loader.GetLoopBytes(), uint64_t{entry.spec.dwFrames - entry.spec.dwLoopStart} * entry.spec.dwChannels * 2);
      XolStreamInfo info{};
      loader.GetInfo(&info);
      EXPECT_EQ(info.byChannels, entry.spec.dwChannels);
      EXPECT_EQ(info.byMarker, 0xFF);
      EXPECT_EQ(info.dwSampleRate, entry.spec.dwRate);
      EXPECT_EQ(info.dwLastSample, entry.spec.dwFrames - 1);
      EXPECT_FLOAT_EQ(loader.GetDuration(), static_cast<float>(entry.spec.dwFrames) / entry.spec.dwRate);
      // Compared inside EXPECT_TRUE, so a mismatch reports a plain false instead of printing whole
      // streams.
      EXPECT_TRUE(sound_test::ReadToEnd(loader, 4000) == expected);
      // From a seek on, the same bytes as the reference from that frame.
      ASSERT_EQ(loader.Seek(entry.spec.dwFrames / 3), S_OK);
      // A third of the frames, rounded down exactly as in the seek, then turned into bytes to find
      // the same place in the reference.
      const size_t nFrom = size_t{entry.spec.dwFrames / 3} * entry.spec.dwChannels * 2;
      EXPECT_TRUE(sound_test::ReadToEnd(loader) == std::vector<uint8_t>(expected.begin() + nFrom, expected.end()));
      EXPECT_EQ(pSource->GetHoldCount(), 1);
    }
    EXPECT_EQ(memory.GetHoldCount(), 0);
    EXPECT_EQ(file.GetHoldCount(), 0);
  }
}

TEST(XolVorbisStrLoader, FormatsOfTheChannelCounts) {
  struct SCase {
    uint32_t dwChannels;
    uint32_t dwMask;
    plat::HRESULT expected;
    uint16_t wTag;
    uint32_t dwExpectedMask;
  };
  // One and two channels are plain PCM and ignore the mask. From three on, the format is
  // extensible and takes the mask of the stream; without one, four, five and six channels have
  // defaults with one bit per channel, such as 0x33 for four. Three and seven have no default and
  // are refused.
  const SCase cases[] = {
      {1, 0, S_OK, plat::WAVE_FORMAT_PCM, 0},          {2, 0x3F, S_OK, plat::WAVE_FORMAT_PCM, 0},
      {3, 0, E_UNEXPECTED, 0, 0},                      {3, 0x7, S_OK, plat::WAVE_FORMAT_EXTENSIBLE, 0x7},
      {4, 0, S_OK, plat::WAVE_FORMAT_EXTENSIBLE, 0x33}, {5, 0, S_OK, plat::WAVE_FORMAT_EXTENSIBLE, 0x37},
      {6, 0, S_OK, plat::WAVE_FORMAT_EXTENSIBLE, 0x3F}, {6, 0x60F, S_OK, plat::WAVE_FORMAT_EXTENSIBLE, 0x60F},
      {7, 0, E_UNEXPECTED, 0, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dwChannels << " channels, mask " << c.dwMask);
    tools::XovsToneSpec spec;
    spec.dwChannels = c.dwChannels;
    spec.dwRate = 22050;
    spec.dwFrames = 2000;
    spec.dwChannelMask = c.dwMask;
    const std::vector<uint8_t> stream = tools::MakeXovsStream(spec);
    // Stops here if the writer produced nothing, so that a failed encode is not mistaken for a
    // refusal by the loader.
    ASSERT_FALSE(stream.empty());
    CXolStrFile file;
    file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size()));
    CXolVorbisStrLoader loader;
    EXPECT_EQ(loader.Open(&file, 0), c.expected);
    if (c.expected == S_OK) {
      // The format is a packed record: its fields are copied before they are compared.
      const plat::WAVEFORMATEXTENSIBLE fmt = loader.GetFormat();
      const uint32_t dwTag = fmt.Format.wFormatTag, dwAlign = fmt.Format.nBlockAlign;
      const uint32_t dwBytesPerSecond = fmt.Format.nAvgBytesPerSec, dwExtra = fmt.Format.cbSize;
      const uint32_t dwValidBits = fmt.Samples.wValidBitsPerSample, dwMask = fmt.dwChannelMask;
      EXPECT_EQ(dwTag, c.wTag);
      EXPECT_EQ(dwAlign, c.dwChannels * 2);
      EXPECT_EQ(dwBytesPerSecond, 22050u * c.dwChannels * 2);
      if (c.wTag == plat::WAVE_FORMAT_EXTENSIBLE) {
        // The size counts only what follows the basic format record: 22 bytes for the extensible
        // part and 0 for plain PCM.
        EXPECT_EQ(dwExtra, 22u);
        EXPECT_EQ(dwValidBits, 16u);
        EXPECT_EQ(dwMask, c.dwExpectedMask);
      } else {
        EXPECT_EQ(dwExtra, 0u);
      }
    } else {
      XolStreamInfo info{};
      // Set to a value that is not 0, so the check below proves that GetInfo cleared the record
      // rather than left it alone.
      info.dwSampleRate = 1;
      loader.GetInfo(&info);
      EXPECT_EQ(info.dwSampleRate, 0u);  // no stream
    }
    loader.Close();
    EXPECT_EQ(file.GetHoldCount(), 0);
  }
}

// Every damaged header field and every cut of a writer stream fails cleanly or plays
// what is there, and gives its source back.
TEST(XolVorbisStrLoader, DamagedHeadersAndCutStreams) {
  const std::vector<uint8_t>& good = CatalogueStream("stereo_44100_loop");
  const uint32_t dwFrames = CatalogueSpec("stereo_44100_loop").dwFrames;
  struct SCase {
    const char* pWhat;
    void (*pfnDamage)(std::vector<uint8_t>&);
    plat::HRESULT expected;
    uint32_t dwLoopStart;
  };
  // The length sits at offset 4, the loop start at 8 and the data at 32. The size less 31 is one
  // more than the data that follows the header. A loop start at or past the total is not an error
  // but falls back to 0, while 110,249, the last frame, is kept and gives a loop of a single
  // frame.
  const SCase cases[] = {
      {"magic", [](auto& b) { b[3] = 'T'; }, E_FAIL, 0},
      {"length one past the source", [](auto& b) { Put32(b, 4, static_cast<uint32_t>(b.size() - 31)); }, E_FAIL, 0},
      {"length far past the source", [](auto& b) { Put32(b, 4, 0xFFFFFFF0u); }, E_FAIL, 0},
      {"length 0", [](auto& b) { Put32(b, 4, 0); }, E_FAIL, 0},
      {"length of the headers only", [](auto& b) { Put32(b, 4, 200); }, E_FAIL, 0},
      {"loop start at the total", [](auto& b) { Put32(b, 8, 110250); }, S_OK, 0},
      {"loop start far past the total", [](auto& b) { Put32(b, 8, 0xFFFFFFFFu); }, S_OK, 0},
      {"loop start at the last frame", [](auto& b) { Put32(b, 8, 110249); }, S_OK, 110249},
      {"first Ogg byte", [](auto& b) { b[32] ^= 0xFF; }, E_FAIL, 0},
      {"stored unscrambled", [](auto& b) { XovsUnscramble(b.data() + 32, 256, 0); }, E_FAIL, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pWhat);
    std::vector<uint8_t> bytes = good;
    c.pfnDamage(bytes);
    CXolStrFile file;
    file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CXolVorbisStrLoader loader;
    EXPECT_EQ(loader.Open(&file, 0), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(loader.GetLoopStart(), c.dwLoopStart);
      // With the fallback to 0 the loop is the whole stream, 110,250 * 4 bytes; from the last
      // frame it is only 4.
      EXPECT_EQ(loader.GetLoopBytes(), uint64_t{dwFrames - c.dwLoopStart} * 4);
      EXPECT_EQ(sound_test::ReadToEnd(loader).size(), size_t{dwFrames} * 4);
    }
    loader.Close();
    EXPECT_EQ(file.GetHoldCount(), 0);
  }
  // An entry offset that leaves no room for the header, and a block smaller than one.
  {
    CXolStrFile file;
    file.OpenMemory(good.data(), static_cast<uint32_t>(good.size()));
    CXolVorbisStrLoader loader;
    // Leaves 31 bytes for a header of 32. The next offset, 0xFFFFFFFF, would wrap to 31 if 32 were
    // added in 32 bits, and must be refused as well.
    EXPECT_EQ(loader.Open(&file, static_cast<uint32_t>(good.size() - 31)), E_FAIL);
    EXPECT_EQ(loader.Open(&file, 0xFFFFFFFFu), E_FAIL);
    loader.Close();
    CXolStrFile small;
    small.OpenMemory(good.data(), 31);
    // The same loader goes on to another source and then to none. Whatever holds the failed opens
    // took, both files must end at 0.
    EXPECT_EQ(loader.Open(&small, 0), E_FAIL);
    EXPECT_EQ(loader.Open(nullptr, 0), E_FAIL);
    loader.Close();
    EXPECT_EQ(file.GetHoldCount(), 0);
    EXPECT_EQ(small.GetHoldCount(), 0);
  }
  // Cut streams, the length left as written (refused) and made to fit the cut (decoded
  // as far as it goes, or refused).
  for (size_t nCut = 0; nCut < good.size(); nCut += nCut < 400 ? 7 : 997) {
    // Cuts every 7 bytes up to about 400, which covers the header and the scrambled bytes closely,
    // then every 997 through the rest.
    SCOPED_TRACE(nCut);
    for (bool bFit : {false, true}) {
      std::vector<uint8_t> bytes(good.begin(), good.begin() + nCut);
      // A cut shorter than the header has no complete length field to adjust, so it stays as it is
      // and is refused.
      if (bFit && nCut >= 32) Put32(bytes, 4, static_cast<uint32_t>(nCut - 32));
      CXolStrFile file;
      // An empty vector may return a null pointer, which OpenMemory refuses. At cut 0 another
      // valid address is passed with size 0, so the loader sees an open but empty source.
      file.OpenMemory(bytes.empty() ? good.data() : bytes.data(), static_cast<uint32_t>(bytes.size()));
      CXolVorbisStrLoader loader;
      const plat::HRESULT hr = loader.Open(&file, 0);
      if (!bFit) {
        EXPECT_EQ(hr, E_FAIL);
      }
      if (hr == S_OK) {
        // How much a cut stream yields depends on where the cut falls, so only the upper limit is
        // checked: never more than the whole stream.
        EXPECT_LE(sound_test::ReadToEnd(loader).size(), size_t{dwFrames} * 4);
      }
      loader.Close();
      EXPECT_EQ(file.GetHoldCount(), 0);
    }
  }
}

TEST(XolVorbisStrLoader, AStreamOfNoSamplesIsRefused) {
  tools::XovsToneSpec spec;
  spec.dwChannels = 1;
  spec.dwRate = 22050;
  spec.dwFrames = 0;
  const std::vector<uint8_t> stream = tools::MakeXovsStream(spec);
  ASSERT_FALSE(stream.empty());
  CXolStrFile file;
  file.OpenMemory(stream.data(), static_cast<uint32_t>(stream.size()));
  CXolVorbisStrLoader loader;
  // The headers decode, but the total is 0 samples. That has its own code, apart from the E_FAIL
  // of a damaged stream.
  EXPECT_EQ(loader.Open(&file, 0), E_UNEXPECTED);
  uint8_t buffer[16];
  uint32_t dwBytes = sizeof buffer;
  // After the refused open there is no stream to use, so Read and Seek fail, yet the loader still
  // has to be closed to give the source back.
  EXPECT_EQ(loader.Read(buffer, &dwBytes), E_FAIL);
  EXPECT_EQ(loader.Seek(0), E_FAIL);
  loader.Close();
  EXPECT_EQ(file.GetHoldCount(), 0);
}

}  // namespace
