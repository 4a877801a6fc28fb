#include "accompaniment/generator_options.h"

#include <array>

namespace vx {

TGeneratorOptionHooks GeneratorOptionHooks;

namespace {

constexpr size_t kCount = static_cast<size_t>(TGeneratorOption::Count);
std::array<std::string, kCount> g_texts;
std::array<int32_t, kCount> g_numbers{};

}  // namespace

std::string GenOptText(TGeneratorOption option) {
  if (GeneratorOptionHooks.GetText) return GeneratorOptionHooks.GetText(option);
  return g_texts[static_cast<size_t>(option)];
}

void SetGenOptText(TGeneratorOption option, const std::string& value) {
  if (GeneratorOptionHooks.SetText) GeneratorOptionHooks.SetText(option, value);
  else g_texts[static_cast<size_t>(option)] = value;
}

int32_t GenOptNumber(TGeneratorOption option) {
  if (GeneratorOptionHooks.GetNumber) return GeneratorOptionHooks.GetNumber(option);
  return g_numbers[static_cast<size_t>(option)];
}

void SetGenOptNumber(TGeneratorOption option, int32_t value) {
  if (GeneratorOptionHooks.SetNumber) GeneratorOptionHooks.SetNumber(option, value);
  else g_numbers[static_cast<size_t>(option)] = value;
}

}  // namespace vx
