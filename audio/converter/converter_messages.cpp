/*
 * Finds the converter's message texts by number and hands them out cut to a length limit. Each
 * request goes through Lookup, which asks the loaded language module first and the built-in
 * English table second, and then through CutChars. The module is shared state: loading or freeing
 * it changes the language of later requests, while texts already handed out are copies and stay as
 * they are.
 */
#include "audio/converter/converter_messages.h"

#include <cstring>
#include <unordered_map>

#include "platform/language_module.h"

namespace vx::conv {

std::unique_ptr<TLanguageModule> HResourceDLL;

namespace {

// Cuts a UTF-8 text at a character count without splitting a character.
std::string CutChars(const std::string& s, size_t maxChars) {
  // Counts the bytes that start a character; continuation bytes (binary 10xxxxxx) are skipped.
  // "Português" has 9 characters in 10 bytes, so a limit of 8 cuts at byte 9, after both bytes of
  // the "ê".
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) continue;
    // Tested before counting, so a text of exactly maxChars characters reaches the end of the loop
    // and is returned whole.
    if (chars == maxChars) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// Built on the first call and kept until the program ends, so it can be used whatever the order in
// which other static objects are set up.
const std::unordered_map<int, const char*>& EnglishTable() {
  // Some entries are pieces of a longer message and carry their own blanks and punctuation, such
  // as 3031, 4457 and 4688; trimming them would run words together. Keep ids unique, since a
  // second entry with the same id is dropped without an error.
  static const std::unordered_map<int, const char*> table = {
      {28, "Error"},
      {270, "OK"},
      {272, "Help"},
      {3012, "Help"},
      {3013, "Cancel"},
      {4391, "Convert to WMA/ASF"},
      {4392, "Source"},
      {4393, "Destination"},
      {4394, "Quality"},
      {4399, "Encode WAV to WMA"},
      {4400, "Low Bit Rate Voice (Mono, 6.5 Kbps, 192:1, 46 KB/min)"},
      {4401, "FM Radio 28.8 K Modem (Mono, 28.8 Kbps, 68:1, 151 KB/min)"},
      {4402, "FM Radio 28.8 K Modem (Stereo, 28.8 Kbps, 68:1, 152 KB/min)"},
      {4403, "Higher Quality 56 K Modem (Stereo, 32 Kbps, 42:1, 242 KB/min)"},
      {4404, "Near CD quality (Stereo, 48 Kbps, 28:1, 360 KB/min)"},
      {4405, "CD Quality (Stereo, 64 Kbps, 22:1, 477 KB/min)"},
      {4406, "Better than CD quality (Stereo, 96 Kbps, 14:1, 712 KB/min)"},
      {4407, "Better than CD quality (Stereo, 128 Kbps, 11:1, 946 KB/min)"},
      {4456, "Successfully created:"},
      {4457, "File size = "},
      {4458, " Bytes."},
      {4464, "Play WMA..."},
      {4694, "Encode WAV to WMA (Enter)"},
      {4695, "Cancel (Esc)"},
      {4696, "Source File"},
      {4697, "Destination File"},
      {4698, "Encode Quality (Higher = larger files)"},
      {15260, "Decompressing File..."},
      {15261, "Preprocessing WMA... Pass #"},
      {15262, "Processing Final WMA..."},
      {15268, "Converting to WMA..."},
      {988, "Buffer can't be allocated, file I/O might be slow."},
      {989, "Could not open the file."},
      {990, "Not a wave file."},
      {991, "Failed to read Format Chunk."},
      {995, "Failed to allocate PFormat pointer"},
      {996, "Format Info Not Found"},
      {1514, "Problem finding data chunk"},
      {3030, "Error in Input.txt file at line"},
      {3031, ", expecting TRUE or FALSE, but got \""},
      {3033, "Invalid Tool Number"},
      {3034, "Too Many Input Files"},
      {3035, "Problem opening file"},
      {3036, "Problem interpreting Input.txt, quitting."},
      {3086, "File Converter"},
      {3087, "Error Closing an Output File"},
      {3088, "Error Closing an OVU File"},
      {3089, "Error Closing an Input File"},
      {3091, "Sorry, cannot convert the file"},
      {3092, "Sorry, could not allocate disk buffers"},
      {3093, "User cancelled file conversion"},
      {3094, "File error, conversion failed"},
      {3095, "Problem writing Output.txt"},
      {3096, "Cannot open convert files"},
      {3097, "Cannot open ACM stream"},
      {3099, "Cannot allocate Stream Header Handle"},
      {3100, "Cannot allocate SrcBuf Handle"},
      {3101, "Cannot allocate DestBuf Handle"},
      {3102, "Cannot ACMStreamPrepareHeader"},
      {3103, "Converting File format"},
      {3106, "Driver cannot do the requested conversion."},
      {3107, "Unable to allocate sufficient resources."},
      {3108, "Cannot get Stream Size"},
      {3109, "Please select an output audio format."},
      {3110, "Conversion is not possible"},
      {3111, "Save as Raw MP3, rather than WAVE file?"},
      {3121, "The FFmpeg audio codecs do not appear to be available, so this compressed audio file cannot be "
             "converted."},
      {4395, "Song Title"},
      {4396, "Copyright"},
      {4397, "Author"},
      {4398, "Description"},
      {4459, "Could not encode WMA: the FFmpeg libraries on this computer lack the WMA encoder. It is "
             "necessary for WMA conversion."},
      {4460, "An FFmpeg build that includes the WMA encoder can be downloaded from the FFmpeg project's "
             "download page."},
      {4461, "Alternately, you can go to our web site for the latest information on WMA conversion."},
      {4462, "Download FFmpeg"},
      {4463, "Visit our web site"},
      {4687, ". Expecting number, but got "},
      {4688, " and "},
      {4689, "Sorry, cannot convert this MP3 file."},
      {4691, "Error converting file."},
      {4692, "Sample Rate Conversion... Please Wait."},
      {15263, "Converting Sample Rate..."},
      {15264, "Converting "},
      {15265, "Sorry, cannot find the CD ripping library. Cannot rip CD audio without it."},
      {15266, "Missing CD ripping library"},
      {15267, "Ripping CD Track..."},
  };
  return table;
}

std::string Lookup(int id) {
  // The module takes 16-bit ids. Without the range test the cast would wrap, and 65537 would fetch
  // the text of id 1.
  if (id >= 1 && id <= 65535 && HResourceDLL) {
    std::string text;
    // An id the module lacks falls through to the English table, so a partly translated module
    // still gives a text.
    if (HResourceDLL->Lookup(static_cast<uint16_t>(id), text)) return text;
  }
  const auto& table = EnglishTable();
  auto it = table.find(id);
  return it == table.end() ? std::string("1") : std::string(it->second);
}

}  // namespace

// Returns a string of its own, which later calls do not overwrite, unlike the two buffer versions
// below.
std::string PS(int id) { return CutChars(Lookup(id), 1023); }

const char* MsgText(int id) {
  // One buffer per thread, so threads do not overwrite each other's text, but two calls on one
  // thread share it: copy the first result before asking for a second. The factor 4 is the length
  // of the longest UTF-8 character.
  static thread_local char buffer[1024 * 4];
  const std::string s = CutChars(Lookup(id), 1023);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}

const char* MsgCaptionText(int id) {
  // Separate from the buffer of MsgText, so a caption and a text can be passed to the same call.
  static thread_local char buffer[256 * 4];
  const std::string s = CutChars(Lookup(id), 255);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}

// Asks the English table alone; an id that exists just in the loaded module gives false.
bool ConverterCatalogueHasId(int id) { return EnglishTable().count(id) != 0; }

bool LoadConverterLanguageModule(const std::string& path) {
  // The previous module is released even when loading fails, after which the texts come from the
  // English table.
  HResourceDLL = TLanguageModule::LoadFromFile(path);
  return HResourceDLL != nullptr;
}

void FreeConverterLanguageModule() { HResourceDLL.reset(); }

}  // namespace vx::conv
