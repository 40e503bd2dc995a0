/*
 * Makes a uniquely named directory, reads and writes whole files in it as raw bytes, and deletes
 * the tree on destruction.
 */
#include "tests/platform/test_temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace plat_test {

CTempFolder::CTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tv6-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buffer.data();
}

CTempFolder::~CTempFolder() {
  // Give back write permission so that read-only entries can be removed.
  std::error_code ec;
  // A directory is visited before its contents, so it gets its permissions back before the walk
  // enters it. The increment overwrites ec, so a failed permission change doesn't end the walk.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

void CTempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this check covers it too.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string CTempFolder::ReadFile(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  // A missing file and an empty one give the same result.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace plat_test
