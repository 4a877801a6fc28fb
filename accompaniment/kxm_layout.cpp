/*
 * Translates key names, key signatures and style extension characters into the small index numbers
 * used by the layout's tables.
 */
#include "accompaniment/kxm_layout.h"

namespace vx::kxm {

// Eight names repeated three times: indexes 2, 10 and 18 are all "WALTZ".
const std::array<const char*, kBuiltInStyleCount> kBuiltInStyles = {
    "BRISKSTD", "SWING",    "WALTZ",    "BALLAD68", "BOSSA",    "SHUFFLE",  "TWOBEAT",  "BALLAD16",
    "BRISKSTD", "SWING",    "WALTZ",    "BALLAD68", "BOSSA",    "SHUFFLE",  "TWOBEAT",  "BALLAD16",
    "BRISKSTD", "SWING",    "WALTZ",    "BALLAD68", "BOSSA",    "SHUFFLE",  "TWOBEAT",  "BALLAD16"};

// Case-sensitive; 0 means no match.
int KeyIndexOfName(const std::string& name) {
  for (int k = 1; k <= kKeyCount; ++k)
    if (name == kKeyNames[k]) return k;
  // Sharp spellings of the major keys.
  static const char* kSharps[] = {"", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  for (int k = 1; k <= 12; ++k)
    if (name == kSharps[k]) return k;
  return 0;
}

// Unlike the name lookup this never gives 0: an unmatched signature falls back to 1.
int KeyIndexOfSignature(int keySig) {
  for (int k = 1; k <= 12; ++k)
    if (kKeySignature[k] == keySig) return k;
  if (keySig == 7) return 2;    // C# major sounds as Db
  if (keySig == -7) return 12;  // Cb major sounds as B
  return 1;
}

// 'N' gives 10 + 13 = 23, the last built-in style; '/' and '0' both give 0.
int BuiltInStyleOfExtensionChar(char c) {
  if (c == '/') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'N') return 10 + (c - 'A');
  if (c >= 'a' && c <= 'n') return 10 + (c - 'a');
  return -1;
}

}  // namespace vx::kxm
