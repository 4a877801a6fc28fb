#pragma once
// Song settings from a WAV set's definition file: a recording named by a
// two-letter prefix and three digits ("AB012.WAV") takes its title, tempo,
// key and track names from "Define.txt" in its folder (for another
// interface language "Define.TX" + the language letter first).
#include <string>

namespace vx {

// Applies the entries of the recording's number to the song; always false.
bool ImportWavWithDefine(const std::string& fileName);
// The key signature of a key name ("Eb" -3, "F#m" 3); false for an unknown
// name (exact, case-sensitive).
bool KeySignatureOfName(const std::string& name, int& signature);

}  // namespace vx
