// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes away. Tests that touch files work only inside one.
#pragma once

#include <string>

namespace plat_test {

class CTempFolder {
 public:
  CTempFolder();
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // Path of a name inside the folder ("/" separated).
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

  // Writes a file with the given bytes (parents must exist).
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // The whole content of a file; empty when it cannot be read.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string m_path;
};

}  // namespace plat_test
