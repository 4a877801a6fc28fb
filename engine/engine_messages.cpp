// The engine's own message texts, looked up by id after the language module
// that the program hands over with SetHResourceDLL.
#include <cstring>
#include <string>

#include "engine/engine_state.h"
#include "platform/language_module.h"

namespace vx::engine {

namespace {

struct TEngineMessage {
  uint16_t Id;
  const char* Text;
};

const TEngineMessage kMessages[] = {
    {20001, "Device is already in use by another program, or possibly by the MIDI Mapper."},
    {20002, "Device is already in use by another program."},
    {20004, "Error"},
    {20005, "Error opening input driver: "},
    {20006, "Awaiting MIDI Sync... "},
    {20007, "Awaiting MTC Sync... "},
    {20008, "Counting Down... "},
    {20009, "You're using a newer version of the .DLL with an older version of the program.  Quitting."},
    {20010,
     "NOTE: If the driver you selected is the MIDI Mapper, please select a different driver because not all "
     "versions of Windows support the MIDI Mapper."},
    {20011, "NOTE: FYI, some MIDI drivers cannot be used with ASIO drivers"},
};

// At most 255 bytes, never cutting a UTF-8 sequence.
std::string Cut255(std::string s) {
  if (s.size() <= 255) return s;
  // Byte 255 is the first one dropped. If it continues a character, the cut moves back to that
  // character's lead byte: a three-byte character starting at 254 is left out whole, giving 254
  // bytes.
  size_t n = 255;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

std::string EngineText(uint16_t id) {
  if (const TLanguageModule* m = LanguageModule.load(std::memory_order_acquire)) {
    std::string text;
    // A text found in the module wins even when it is empty; the built-in table serves only when
    // Lookup fails.
    if (m->Lookup(id, text)) return Cut255(text);
  }
  for (const auto& msg : kMessages)
    if (msg.Id == id) return msg.Text;
  // An unknown id gives an empty string, not an error.
  return std::string();
}

}  // namespace vx::engine

extern "C" VXSEQ_EXPORT void SetHResourceDLL(const vx::TLanguageModule* Module) {
  // Only the pointer is kept, so the module must outlive its use here; null brings back the
  // built-in texts. The release store pairs with the acquire load in EngineText.
  vx::engine::LanguageModule.store(Module, std::memory_order_release);
}
