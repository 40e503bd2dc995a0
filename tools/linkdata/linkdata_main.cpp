// linkdata: lists, extracts and packs the game-data archive (LINKDATA_RU.IDX and
// LINKDATA_RU.BIN).

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/archive/link_data_format.h"
#include "tools/link_data_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The identifier range and the default block size are written out by hand here and must follow
// kLinkDataFileCount and CLinkDataWriter::kDefaultBlockSize (64 * 1024 = 65536).
constexpr const char kUsage[] =
    "usage: linkdata list DIR\n"
    "       linkdata extract DIR ID OUT\n"
    "       linkdata pack [--compress] [--block-size N] SRC DIR\n"
    "\n"
    "DIR holds the archive, LINKDATA_RU.IDX and LINKDATA_RU.BIN.\n"
    "\n"
    "list     prints one line per identifier (0 to 1571): identifier, size, stored\n"
    "         size (0 = stored plain), block count and data-file offset; every entry\n"
    "         is checked, and damaged entries are reported on stderr.\n"
    "extract  writes entry ID's bytes, decoded when it is compressed, to the file OUT.\n"
    "pack     builds the archive in DIR (created when missing) from the files of the\n"
    "         folder SRC. Each file is named by its identifier in decimal, leading\n"
    "         zeros allowed (\"42\" or \"0042\"); the suffix \".z\" (\"0042.z\") stores\n"
    "         that file compressed. Every other name is an error. Identifiers with no\n"
    "         file are empty entries.\n"
    "         --compress        store every non-empty file compressed\n"
    "         --block-size N    unpacked bytes per compressed block (default 65536)\n"
    "\n"
    "Exit status: 0 on success, 1 on a damaged archive or a file error, 2 on bad\n"
    "arguments.\n";

// Returns the status as well, so callers can end with "return Usage()".
int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// Failures that end the command with a message.
struct SFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Call it before anything else that may change errno, such as close or fclose.
std::string ErrnoText() {
  return std::strerror(errno);
}

// A decimal number of at most 10 digits, nothing else.
std::optional<uint64_t> ParseDecimal(std::string_view sv) {
  // Ten digits reach at most 9,999,999,999, so the sum below cannot overflow 64 bits. Leading
  // zeros count towards the ten.
  if (sv.empty() || sv.size() > 10) {
    return std::nullopt;
  }
  uint64_t qw = 0;
  for (char c : sv) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    qw = qw * 10 + uint64_t(c - '0');
  }
  return qw;
}

// The range is checked on the 64-bit value, before the cast, so a large number cannot wrap into a
// valid identifier. "42" and "0042" both give 42.
std::optional<uint32_t> ParseIdentifier(std::string_view sv) {
  const std::optional<uint64_t> oqw = ParseDecimal(sv);
  if (!oqw || *oqw >= kLinkDataFileCount) {
    return std::nullopt;
  }
  return uint32_t(*oqw);
}

// Owns a read-only stream for its lifetime. The size is taken once, at opening, and Read checks
// its ranges against that value.
class CInputFile {
 public:
  // Only regular files: the open does not wait on a pipe, and a folder or device is
  // refused before its size is trusted.
  explicit CInputFile(const fs::path& path) : m_path(path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      throw SFailure("cannot open " + path.string() + ": " + ErrnoText());
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // The destructor does not run when the constructor throws, so each failure path closes fd
      // itself. After fdopen succeeds the stream owns it.
      close(fd);
      throw SFailure("cannot open " + path.string() + ": not a regular file");
    }
    m_pFile = fdopen(fd, "rb");
    if (m_pFile == nullptr) {
      // Saved first, because close may change errno.
      const std::string sError = ErrnoText();
      close(fd);
      throw SFailure("cannot open " + path.string() + ": " + sError);
    }
    m_qwSize = uint64_t(st.st_size);
  }
  ~CInputFile() { std::fclose(m_pFile); }
  // A copy would close the same stream twice.
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  uint64_t GetSize() const { return m_qwSize; }

  // nLength bytes at qwPosition; the file must hold them.
  Bytes Read(uint64_t qwPosition, size_t nLength) {
    // Subtracting instead of adding avoids a wrapped sum, and the first test keeps the difference
    // from going below 0. With size 100 and position 90, a length of 20 exceeds the 10 left and
    // fails.
    if (qwPosition > m_qwSize || nLength > m_qwSize - qwPosition) {
      throw SFailure(m_path.string() + " ends before the bytes asked for");
    }
    Bytes aby(nLength);
    // Lets an empty file, or a plain entry of size 0, be read without touching the stream.
    if (nLength == 0) {
      return aby;
    }
    // fread leaves errno alone at a plain end of file, so clearing it lets Fail tell a file that
    // has shrunk since opening from a real read error.
    errno = 0;
    if (fseeko(m_pFile, off_t(qwPosition), SEEK_SET) != 0) {
      Fail("cannot seek in");
    }
    if (std::fread(aby.data(), 1, nLength, m_pFile) != nLength) {
      Fail("cannot read");
    }
    return aby;
  }

 private:
  [[noreturn]] void Fail(const char* pszWhat) {
    const std::string sError = errno != 0 ? ErrnoText() : std::string("unexpected end of file");
    throw SFailure(std::string(pszWhat) + " " + m_path.string() + ": " + sError);
  }

  fs::path m_path;
  FILE* m_pFile = nullptr;
  uint64_t m_qwSize = 0;
};

void WriteFile(const fs::path& path, const Bytes& aby) {
  FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) {
    throw SFailure("cannot create " + path.string() + ": " + ErrnoText());
  }
  const bool bWritten = aby.empty() || std::fwrite(aby.data(), 1, aby.size(), pFile) == aby.size();
  // Taken before fclose can replace errno. An empty text means the write went through and fclose
  // was what failed.
  const std::string sError = bWritten ? std::string() : ErrnoText();
  // fclose comes first in the condition so that it runs in either case.
  if (std::fclose(pFile) != 0 || !bWritten) {
    std::error_code ec;
    // Removes the partial output; the error code overload keeps a failed removal from hiding the
    // write error.
    fs::remove(path, ec);
    throw SFailure("cannot write " + path.string() + ": " + (sError.empty() ? ErrnoText() : sError));
  }
}

Bytes ReadWholeFile(const fs::path& path) {
  CInputFile file(path);
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size.
  if (file.GetSize() > SIZE_MAX) {
    throw SFailure(path.string() + " is too large");
  }
  return file.Read(0, size_t(file.GetSize()));
}

// An opened archive: the parsed index and the data file.
class CArchive {
 public:
  // The members are set up in declaration order, so both files are open before the index is
  // parsed, and a missing data file is reported ahead of a damaged index.
  explicit CArchive(const fs::path& dirFolder)
      : m_abyIndex(ReadWholeFile(dirFolder / kLinkDataIndexFileName)),
        m_entries(kLinkDataFileCount),
        m_data(dirFolder / kLinkDataDataFileName) {
    const ELinkDataIndexResult eResult = ParseLinkDataIndex(m_abyIndex.data(), m_abyIndex.size(), m_entries.data());
    if (eResult != ELinkDataIndexResult::Ok) {
      throw SFailure((dirFolder / kLinkDataIndexFileName).string() + ": damaged index: " +
                     DescribeLinkDataIndexResult(eResult));
    }
  }

  // dwId is not checked here or in the other methods; callers pass values below
  // kLinkDataFileCount, from ParseIdentifier or a bounded loop.
  const S_LINKDATA_ENTRY& Entry(uint32_t dwId) const { return m_entries[dwId]; }

  // The entry's block lengths (empty for a plain entry), after checking the list
  // and, for a compressed entry, that its blocks add up to its size. Fills
  // *pabyStored with the entry's bytes as stored when it is not null.
  std::vector<uint32_t> Check(uint32_t dwId, Bytes* pabyStored) {
    const S_LINKDATA_ENTRY& entry = m_entries[dwId];
    std::vector<uint32_t> adwLengths;
    if (entry.m_dwStoredSize != 0) {
      // Block-list offsets count from the end of the record table, so the reader is given only the
      // tail.
      const ELinkDataBlockListResult eList =
          ReadLinkDataBlockList(entry, m_abyIndex.data() + kLinkDataIndexTableSize,
                                m_abyIndex.size() - kLinkDataIndexTableSize, &adwLengths);
      if (eList != ELinkDataBlockListResult::Ok) {
        throw SFailure(EntryName(dwId) + DescribeLinkDataBlockListResult(eList));
      }
    }
    const uint32_t dwExtent = GetLinkDataEntryExtent(entry);
    // Added in 64 bits: an offset of 0xFFFFF800 plus 0x1000 would wrap to 0x800 in 32 bits and
    // pass. The test also comes before Read allocates a buffer of the extent.
    if (uint64_t(entry.m_dwOffset) + dwExtent > m_data.GetSize()) {
      throw SFailure(EntryName(dwId) + "data file ends inside the entry");
    }
    // A plain entry has no blocks to verify, so when the caller wants no bytes the range test is
    // enough and nothing is read.
    if (entry.m_dwStoredSize != 0 || pabyStored != nullptr) {
      Bytes abyStored = m_data.Read(entry.m_dwOffset, dwExtent);
      if (entry.m_dwStoredSize != 0) {
        const ELinkDataEntryResult eEntry =
            CheckLinkDataEntryBlocks(abyStored.data(), abyStored.size(), adwLengths, entry.m_dwSize);
        if (eEntry != ELinkDataEntryResult::Ok) {
          throw SFailure(EntryName(dwId) + DescribeLinkDataEntryResult(eEntry));
        }
      }
      if (pabyStored != nullptr) {
        *pabyStored = std::move(abyStored);
      }
    }
    return adwLengths;
  }

  // The entry's decoded bytes.
  Bytes Extract(uint32_t dwId) {
    Bytes abyStored;
    // Checking first means the output buffer below is sized from a value the block list has
    // already been compared with.
    const std::vector<uint32_t> adwLengths = Check(dwId, &abyStored);
    const S_LINKDATA_ENTRY& entry = m_entries[dwId];
    // For a plain entry the stored bytes are the result.
    if (entry.m_dwStoredSize == 0) {
      return abyStored;
    }
    Bytes abyOut(entry.m_dwSize);
    size_t nBlock = 0;
    ELinkDataBlockResult eBlock = ELinkDataBlockResult::Ok;
    const ELinkDataEntryResult eEntry = DecodeLinkDataEntry(abyStored.data(), abyStored.size(), adwLengths,
                                                            abyOut.data(), entry.m_dwSize, &nBlock, &eBlock);
    if (eEntry != ELinkDataEntryResult::Ok) {
      // The number added to the message is nBlock, which the decoder fills in.
      throw SFailure(EntryName(dwId) + DescribeLinkDataEntryResult(eEntry) + " " + std::to_string(nBlock));
    }
    return abyOut;
  }

 private:
  static std::string EntryName(uint32_t dwId) { return "entry " + std::to_string(dwId) + ": "; }

  Bytes m_abyIndex;
  std::vector<S_LINKDATA_ENTRY> m_entries;
  CInputFile m_data;
};

// Damage to one entry does not stop the listing, but an archive that cannot be opened or whose
// index does not parse throws from the constructor before the heading is printed.
int List(const fs::path& dirFolder) {
  CArchive archive(dirFolder);
  int nDamaged = 0;
  std::printf("#id       size     stored blocks     offset\n");
  for (uint32_t i = 0; i < kLinkDataFileCount; ++i) {
    const S_LINKDATA_ENTRY& entry = archive.Entry(i);
    std::string sBlocks = "0";
    try {
      // A plain entry has no block lengths and so prints 0.
      sBlocks = std::to_string(archive.Check(i, nullptr).size());
    } catch (const SFailure& failure) {
      std::fprintf(stderr, "linkdata: %s\n", failure.what());
      // The row is still printed, with the sizes and offset from the index, so each identifier
      // keeps its line on stdout.
      sBlocks = "?";
      ++nDamaged;
    }
    std::printf("%04" PRIu32 " %10" PRIu32 " %10" PRIu32 " %6s %10" PRIu32 "\n", i, entry.m_dwSize,
                entry.m_dwStoredSize, sBlocks.c_str(), entry.m_dwOffset);
  }
  if (nDamaged != 0) {
    std::fprintf(stderr, "linkdata: %d damaged entries\n", nDamaged);
    return kExitFailed;
  }
  return kExitOk;
}

int Extract(const fs::path& dirFolder, uint32_t dwId, const fs::path& pathOut) {
  CArchive archive(dirFolder);
  // The entry is checked and decoded before WriteFile opens pathOut, so a damaged entry leaves an
  // existing output file alone.
  WriteFile(pathOut, archive.Extract(dwId));
  return kExitOk;
}

// Reads the whole source folder into the writer before creating or writing anything in dirFolder,
// so a bad name or unreadable file leaves the old archive as it was.
int Pack(const fs::path& dirSource, const fs::path& dirFolder, bool bCompressAll, uint32_t dwBlockSize) {
  CLinkDataWriter writer;
  // Must come before the loop, since SetCompressed packs each file at once with the size set by
  // then.
  writer.SetBlockSize(dwBlockSize);
  // The file name that claimed each identifier, or empty; it serves to detect duplicates and to
  // name the earlier file.
  std::vector<std::string> asNames(kLinkDataFileCount);
  std::error_code ec;
  fs::directory_iterator it(dirSource, ec);
  if (ec) {
    throw SFailure("cannot read folder " + dirSource.string() + ": " + ec.message());
  }
  // A failed increment sets ec and makes the iterator equal to the end, so the loop stops quietly
  // and the error is picked up after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string sName = it->path().filename().string();
    std::string_view svId = sName;
    const bool bMarked = svId.ends_with(".z");
    if (bMarked) {
      // "0042.z" becomes "0042" and is parsed like an unmarked name.
      svId.remove_suffix(2);
    }
    const std::optional<uint32_t> odwId = ParseIdentifier(svId);
    if (!odwId) {
      throw SFailure(it->path().string() + ": not named by an archive file identifier (0 to 1571)");
    }
    // "42", "0042" and "42.z" all mean identifier 42. Which of them is reported depends on the
    // folder's order, which is unspecified.
    if (!asNames[*odwId].empty()) {
      throw SFailure(it->path().string() + ": identifier " + std::to_string(*odwId) + " already given by " +
                     asNames[*odwId]);
    }
    if (!it->is_regular_file()) {
      throw SFailure(it->path().string() + ": not a regular file");
    }
    asNames[*odwId] = sName;
    const Bytes abyData = ReadWholeFile(it->path());
    try {
      if (bMarked || bCompressAll) {
        writer.SetCompressed(*odwId, abyData);
      } else {
        writer.SetPlain(*odwId, abyData);
      }
    } catch (const std::length_error& error) {
      // The writer's message does not know the file, so its path is added here.
      throw SFailure(it->path().string() + ": " + error.what());
    }
  }
  if (ec) {
    throw SFailure("cannot read folder " + dirSource.string() + ": " + ec.message());
  }
  // A folder that already exists is not an error.
  fs::create_directories(dirFolder, ec);
  if (ec) {
    throw SFailure("cannot create folder " + dirFolder.string() + ": " + ec.message());
  }
  // The limit on the total data size is tested in here, and its std::length_error goes up to main.
  writer.Write(dirFolder);
  return kExitOk;
}

// Each command needs its exact number of arguments; a wrong count or an unknown command falls
// through to the usage text at the end.
int Run(const std::vector<std::string>& asArgs) {
  if (asArgs.empty()) {
    return Usage();
  }
  const std::string& sCommand = asArgs[0];
  if (sCommand == "list" && asArgs.size() == 2) {
    return List(asArgs[1]);
  }
  if (sCommand == "extract" && asArgs.size() == 4) {
    const std::optional<uint32_t> odwId = ParseIdentifier(asArgs[2]);
    if (!odwId) {
      std::fprintf(stderr, "linkdata: bad identifier '%s': expected a decimal number from 0 to %" PRIu32 "\n",
                   asArgs[2].c_str(), kLinkDataFileCount - 1);
      return kExitFailed;
    }
    return Extract(asArgs[1], *odwId, asArgs[3]);
  }
  if (sCommand == "pack") {
    bool bCompressAll = false;
    uint32_t dwBlockSize = CLinkDataWriter::kDefaultBlockSize;
    std::vector<std::string> asPaths;
    // Options and paths may be mixed in any order; only the order of the two paths matters, SRC
    // before DIR.
    for (size_t i = 1; i < asArgs.size(); ++i) {
      if (asArgs[i] == "--compress") {
        bCompressAll = true;
      } else if (asArgs[i] == "--block-size" && i + 1 < asArgs.size()) {
        const std::optional<uint64_t> oqw = ParseDecimal(asArgs[++i]);
        // The upper bound keeps the cast to 32 bits exact, and 0 is refused here because
        // SetBlockSize would throw for it.
        if (!oqw || *oqw == 0 || *oqw > UINT32_MAX) {
          std::fprintf(stderr, "linkdata: bad block size '%s'\n", asArgs[i].c_str());
          return Usage();
        }
        dwBlockSize = uint32_t(*oqw);
      } else if (asArgs[i].starts_with("--")) {
        return Usage();
      } else {
        asPaths.push_back(asArgs[i]);
      }
    }
    if (asPaths.size() != 2) {
      return Usage();
    }
    return Pack(asPaths[0], asPaths[1], bCompressAll, dwBlockSize);
  }
  return Usage();
}

}  // namespace

// Both handlers print alike and lead to kExitFailed. The second takes what is not an SFailure,
// such as the writer's exceptions and std::bad_alloc.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const SFailure& failure) {
    std::fprintf(stderr, "linkdata: %s\n", failure.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "linkdata: %s\n", error.what());
  }
  return kExitFailed;
}
