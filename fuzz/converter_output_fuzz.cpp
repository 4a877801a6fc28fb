// Arbitrary bytes as the converter's reply: the reader ends with a result,
// the reported output name is at most 80 characters, and success is exactly
// a line holding "SUCCESS=TRUE" in any letter case.
#include <cstdint>
#include <string>

#include "songfiles/converter_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string name = "expected";
  const bool success = vx::ParseConverterOutput(text, name);
  if (name != "expected" && name.size() > 80) __builtin_trap();
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (success != (upper.find("SUCCESS=TRUE") != std::string::npos)) __builtin_trap();
  return 0;
}
