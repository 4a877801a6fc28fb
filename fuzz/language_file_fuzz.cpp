// Arbitrary bytes as the language choice "Language.Ini" (first byte even) or
// as the chosen language's module (odd), loaded as at start-up; the texts are
// then looked up through it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/folders.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "fuzz_files.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  uint8_t code = 1;
  while (!vx::LanguageHasName(code)) ++code;
  const std::string setting = vx::SettingsFolderPath() + "Language.Ini";
  const std::string module = vx::ProgramFolderPath() + vx::LanguageModuleFileName(code);
  if (data[0] & 1) {
    const std::string line = "Language=" + vx::LanguageName(code) + "\n";
    if (!vx_fuzz::WriteFuzzFile(setting, reinterpret_cast<const uint8_t*>(line.data()), line.size()) ||
        !vx_fuzz::WriteFuzzFile(module, data + 1, size - 1))
      return 0;
  } else {
    std::remove(module.c_str());
    if (!vx_fuzz::WriteFuzzFile(setting, data + 1, size - 1)) return 0;
  }
  vx::LoadLanguageSetting();
  for (int id : {1, 28, 100, 1269, 3638, 4000}) vx::PS(id);
  vx::FreeLanguageModule();
  return 0;
}
