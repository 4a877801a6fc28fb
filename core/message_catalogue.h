#pragma once
// The message catalogue: every text the program shows is a message id, looked
// up in the language module first (when one is loaded) and then in the
// program's own table compiled in from core/messages.tsv. Texts are UTF-8;
// lengths and limits count wide characters (UTF-16 units).
#include <cstdint>
#include <string>

#include "core/language_text.h"

namespace vx {

class TLanguageModule;

// The loaded language module, or nullptr for the program's own texts.
extern TLanguageModule* LanguageDLL;
// Translator mode shows each text's id in place of its first characters;
// marker mode puts "*" before every text that came through the catalogue.
extern bool TranslatorMode;
extern bool MarkerMode;

// Capacities of the loaders' buffers, in characters without the terminator.
constexpr int kPSBufferChars = 1000;
constexpr int kMsgTextBufferChars = 512;
constexpr int kMsgAnsiTextBufferChars = 257;

// Text of an id, at most 999 characters; "1" when neither source holds it.
std::string PS(int id);
std::string PS2(int id);
std::string PS3(int id);
// Static buffers, valid until the next call of the same loader; empty when
// the id is missing. At most 511 characters.
const char* MsgText(uint16_t id);
// For message-box captions; translator mode gives the id's digits alone.
const char* MsgCaptionText(uint16_t id);
// PS converted to the system's ANSI code page, at most 257 bytes (never
// splitting a double-byte pair).
const char* MsgAnsiText(uint16_t id);
// PS wrapped into lines of fewer than 60 characters, "|" shown as "/".
std::string PSHint(int id);
// PS cut at the first backspace, then tab, then bell character.
std::string PSNoControls(uint16_t id);
// PS without its first "&".
std::string PSNoAccelerator(uint16_t id);

// The hint wrapping that PSHint applies to a loaded text.
std::string WrapHint(const std::string& text);

// True when the program's own table holds the id.
bool CatalogueHasId(uint16_t id);
// True when the program's own table or the loaded language module holds the
// id: a designed text gives way to the id's text then.
bool MessageIdHeld(uint16_t id);
// Number of ids in the program's own table.
size_t CatalogueSize();

}  // namespace vx
