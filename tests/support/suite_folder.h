// Files a test suite writes once and each of its tests copies: writing them (the sample
// data above all) costs more than most tests. The suite's first test writes the folder,
// each test copies it into a working folder of its own (so a test may change or remove
// its files), and the suite's TearDownTestSuite removes it.
#pragma once

#include <filesystem>
#include <functional>

namespace test_support {

// A fresh folder holding what fnWrite wrote into it; empty when none could be made.
std::filesystem::path WriteSuiteFolder(const std::function<void(const std::filesystem::path&)>& fnWrite);
// Copies a suite's folder into a test's working folder (files of the same name replaced).
void CopySuiteFolder(const std::filesystem::path& dirSuite, const std::filesystem::path& dirTest);
// Removes a suite's folder and forgets its path (nothing when none was written).
void RemoveSuiteFolder(std::filesystem::path* pdirSuite);

}  // namespace test_support
