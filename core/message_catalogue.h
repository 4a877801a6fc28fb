#pragma once
// The message catalogue: every text the program shows is a message id, looked
// up in the language module first (when one is loaded) and then in the
// program's own table compiled in from core/messages.tsv.
#include <cstdint>
#include <string>

namespace vx {

class TLanguageModule;

// The loaded language module, or nullptr for the program's own texts.
extern TLanguageModule* LanguageDLL;
extern bool TranslatorMode;
extern bool MarkerMode;
extern uint8_t ActiveLanguageCode;

// Text of an id; "1" when neither source holds it.
std::string PS(int id);
std::string PS2(int id);
std::string PS3(int id);
// Static buffers, valid until the next call of the same loader; empty when missing.
const char* MsgText(uint16_t id);
const char* MsgCaptionText(uint16_t id);

// True when the program's own table holds the id.
bool CatalogueHasId(uint16_t id);

}  // namespace vx
