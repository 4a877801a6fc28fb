#pragma once
// The converter's own message catalogue. Texts come from the converter's
// language module ("VXW2^<letter>.lng" in the program folder) when one is
// loaded and holds the id, else from the converter's English table; the host
// program's catalogue never applies inside the converter.
#include <cstdint>
#include <memory>
#include <string>

namespace vx {
class TLanguageModule;
}

namespace vx::conv {

// The loaded language module of the converter; nullptr for English.
extern std::unique_ptr<TLanguageModule> HResourceDLL;

// Text of an id, cut at 1,023 characters; "1" when neither source has it.
std::string PS(int id);
// The same into static buffers (1,024 and 256 characters with the terminator),
// valid until the next call of the same loader.
const char* MsgText(int id);
const char* MsgCaptionText(int id);

// True when the converter's English table holds the id.
bool ConverterCatalogueHasId(int id);

// Loads the module file (nullptr-safe replacement of HResourceDLL); false
// when it does not exist or cannot be read.
bool LoadConverterLanguageModule(const std::string& path);
void FreeConverterLanguageModule();

}  // namespace vx::conv
