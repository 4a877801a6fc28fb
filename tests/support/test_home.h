#pragma once
// Test helpers: every test program runs with VXW_HOME set to a fresh private
// folder (removed at exit), so no test reads or writes the user's settings.
#include <string>

namespace vx::test {

// The VXW_HOME of this test program, with a trailing '/'.
std::string TestHome();

// A fresh empty folder below TestHome(), with a trailing '/'.
std::string MakeTempDir(const std::string& prefix = "t");

// Whole-file helpers for fixtures made by tests.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

}  // namespace vx::test
