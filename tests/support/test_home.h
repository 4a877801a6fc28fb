#pragma once
// Test helpers: every test program runs with VXW_HOME set to a fresh private
// folder (removed at exit), so no test reads or writes the user's settings.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

// The VXW_HOME of this test program, with a trailing '/'.
std::string TestHome();

// A fresh empty folder below TestHome(), with a trailing '/'.
std::string MakeTempDir(const std::string& prefix = "t");

// Whole-file helpers for fixtures made by tests.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);

// A format-0 Standard MIDI File at 480 ticks a quarter holding one track of
// the given events (the end-of-track event is added).
std::string FormatZeroMidiFile(std::vector<uint8_t> events);

}  // namespace vx::test
