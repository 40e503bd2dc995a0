/*
 * Checks where the personal documents folder is looked up and how folders are created, on a POSIX
 * file system behind the Windows shell calls. The lookup depends on process-wide state, namely
 * environment variables, a configuration file under the home folder and an override, so the tests
 * point these at temporary folders. Scoped objects put the environment back afterwards. The order
 * of statements matters, because each expectation builds on the files and settings left by the
 * lines before it.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/file.h"
#include "tests/platform/test_temp_folder.h"

namespace {

using plat_test::CTempFolder;
using namespace plat;

// Sets (or unsets, for null) an environment variable for the scope.
class CScopedEnv {
 public:
  CScopedEnv(const char* pName, const char* pValue) : m_name(pName) {
    // The old value is copied before the variable changes, since setenv and unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* pOld = std::getenv(pName)) m_old = pOld;
    if (pValue) {
      ::setenv(pName, pValue, 1);
    } else {
      ::unsetenv(pName);
    }
  }
  // Nested scopes for the same variable end in reverse order, so each one restores the value the
  // enclosing scope had set.
  ~CScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  // Empty means the variable was not set, which differs from being set to an empty string, and the
  // destructor must bring back the right one of the two.
  std::optional<std::string> m_old;
};

// Folds result and buffer into one string for comparison. The buffer starts with a marker, so
// "failed: untouched" proves both that the call failed and that it wrote nothing.
std::string Documents(int nFolder = CSIDL_PERSONAL) {
  char buffer[MAX_PATH] = "untouched";
  const HRESULT hr = SHGetFolderPathA(nullptr, nFolder, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return hr == S_OK ? std::string(buffer) : "failed: " + std::string(buffer);
}

TEST(Shell, DocumentsFolderSources) {
  CTempFolder home;
  // HOME moves to an empty folder and the other two variables are unset, so the settings of the
  // user running the test cannot influence the result.
  CScopedEnv homeVar("HOME", home.Path().c_str());
  CScopedEnv configVar("XDG_CONFIG_HOME", nullptr);
  CScopedEnv docsVar("XDG_DOCUMENTS_DIR", nullptr);

  // No user-dirs file: $HOME/Documents, whether it exists or not.
  EXPECT_EQ(Documents(), home / "Documents");

  // The user-dirs file of the user's configuration, relative to $HOME or absolute;
  // invalid entries are passed over and the last valid one counts.
  ::mkdir((home / ".config").c_str(), 0700);
  // Of the three documents entries only the first is valid: the second is relative and the third
  // lacks its closing quote. A later bad entry must not displace the earlier good one.
  home.WriteFile(".config/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                 "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n");
  EXPECT_EQ(Documents(), home / "Dokumente");
  // Covers leading blanks and escaped quotes. The file holds \"Docs\" with backslashes, and these
  // are gone from the result.
  home.WriteFile(".config/user-dirs.dirs", "  XDG_DOCUMENTS_DIR=\"/srv/My \\\"Docs\\\"\"\n");
  EXPECT_EQ(Documents(), "/srv/My \"Docs\"");
  home.WriteFile(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n");  // disabled: the home itself
  EXPECT_EQ(Documents(), home.Path());
  // With no valid entry in the file the lookup falls back to the default under the home folder.
  home.WriteFile(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"Documents\"\n");
  EXPECT_EQ(Documents(), home / "Documents");

  // XDG_CONFIG_HOME moves the configuration.
  CTempFolder config;
  config.WriteFile("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromConfigHome/\"\n");
  {
    // $HOME in the moved file still expands to the home folder, not to the folder that holds the
    // configuration.
    CScopedEnv moved("XDG_CONFIG_HOME", config.Path().c_str());
    EXPECT_EQ(Documents(), home / "FromConfigHome");  // trailing separator dropped
  }

  // The environment variable wins when it is an absolute path.
  {
    CScopedEnv direct("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(Documents(), "/data/docs");
  }
  {
    // A relative value is ignored, and as the file's entry is relative too, the default applies.
    CScopedEnv direct("XDG_DOCUMENTS_DIR", "docs");
    EXPECT_EQ(Documents(), home / "Documents");
  }
  // A folder number other than CSIDL_PERSONAL fails without touching the buffer.
  EXPECT_EQ(Documents(0x0010), "failed: untouched");
}

TEST(Shell, OverrideCreateFlagAndLengthLimit) {
  CTempFolder temp;
  SetDocumentsFolderOverride((temp / "My Documents/").c_str());
  EXPECT_EQ(Documents(), temp / "My Documents");
  // Asking for the path does not create the folder; only the create flag in the next call does.
  EXPECT_EQ(GetFileAttributesA((temp / "My Documents").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Documents(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), temp / "My Documents");
  EXPECT_EQ(GetFileAttributesA((temp / "My Documents").c_str()), FILE_ATTRIBUTE_DIRECTORY);

  // A path that leaves no room in the caller's buffer fails and leaves the buffer alone.
  const std::string longest = "/" + std::string(MAX_PATH - 2, 'd');
  SetDocumentsFolderOverride(longest.c_str());
  EXPECT_EQ(Documents(), longest);
  SetDocumentsFolderOverride((longest + "d").c_str());
  EXPECT_EQ(Documents(), "failed: untouched");
  // An empty override is a failure, not a return to the default lookup.
  SetDocumentsFolderOverride("");
  EXPECT_EQ(Documents(), "failed: untouched");
  SetDocumentsFolderOverride(nullptr);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST(Shell, CreateDirectoryWithParents) {
  CTempFolder temp;
  // The path mixes the temporary folder's slashes with backslashes and ends in a separator. None
  // of its three lower levels exists yet, so one call has to create them all.
  std::string savedata = temp.Path() + "\\VARNEK\\TORVALEN 6\\Savedata\\";
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, savedata.c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
  EXPECT_EQ(GetFileAttributesA((temp / "VARNEK/TORVALEN 6/Savedata").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, savedata.c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));

  temp.WriteFile("file", "x");
  // A plain file in the way gives a different error from an existing folder, and a file used as a
  // parent gives a third.
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, (temp / "file").c_str(), nullptr), static_cast<int>(ERROR_FILE_EXISTS));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, (temp / "file/sub").c_str(), nullptr),
            static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, "relative\\folder", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(SHCreateDirectoryExA(nullptr, "", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));
  // The relative path must be refused before any part of it is created in the working directory.
  EXPECT_EQ(GetFileAttributesA("relative"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
