/*
 * Makes a uniquely named temporary folder and fills it through a callback, then copies it or
 * removes it on request.
 */
#include "tests/support/suite_folder.h"

#include <cstdlib>
#include <string>

namespace test_support {

std::filesystem::path WriteSuiteFolder(const std::function<void(const std::filesystem::path&)>& fnWrite) {
  std::string sTemplate = (std::filesystem::temp_directory_path() / "tv_suite_XXXXXX").string();
  // mkdtemp writes the final name into the string's own buffer, so sTemplate is the real path
  // afterwards.
  if (::mkdtemp(sTemplate.data()) == nullptr) return {};
  const std::filesystem::path dir = sTemplate;
  fnWrite(dir);
  return dir;
}

void CopySuiteFolder(const std::filesystem::path& dirSuite, const std::filesystem::path& dirTest) {
  std::filesystem::copy(dirSuite, dirTest,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void RemoveSuiteFolder(std::filesystem::path* pdirSuite) {
  std::error_code ec;
  // The error code keeps a failed removal from throwing, as destructors call this too.
  if (!pdirSuite->empty()) std::filesystem::remove_all(*pdirSuite, ec);
  pdirSuite->clear();
}

}  // namespace test_support
