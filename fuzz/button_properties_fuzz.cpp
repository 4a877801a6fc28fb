// The tool-bar property file reader on arbitrary text: every value it keeps
// lies within its limits and every array keeps its group's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mainwindow/button_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx;
  TButtonProperties p;
  SetButtonPropertyDefaults(p);
  ParseButtonProperties(std::string(reinterpret_cast<const char*>(data), size), p);
  for (int g = 0; g < kToolGroupCount; ++g) {
    const size_t n = static_cast<size_t>(ToolGroupSize(static_cast<TToolGroup>(g)));
    if (p.Priority[g].size() != n || p.Width[g].size() != n) std::abort();
    for (size_t i = 0; i < n; ++i)
      if (p.Priority[g][i] < 0 || p.Priority[g][i] > 1000 || p.Width[g][i] < 0 || p.Width[g][i] > 2000) std::abort();
  }
  return 0;
}
