/*
 * Turns typed chord text into 16-bit codes and back, moves codes and key signatures by semitones,
 * and picks sharp or flat for a note. ParseChordText splits a cell at the comma, takes off each
 * slash bass, finds root and type by table search and packs them with EncodeChord; ChordToText
 * reads the same tables the other way. Table positions are the numbers held in the codes, so
 * reordering a table changes what existing codes mean. A root index names a spelling, not just a
 * pitch, which is why transposing goes through RootSpellings.
 */
#include "song/chord_codes.h"

#include "core/chord_aliases.h"
#include "core/note_names.h"
#include "core/tension_map.h"
#include "platform/beep.h"

namespace vx {

bool SuppressChordBeep = false;

// Entries 1 to 12 run in pitch order from C, so the index is the pitch class + 1, which
// TransposeChord relies on. Entries 13 to 17 are sharp spellings of pitches already present: 13
// (C#) sounds like 2 (Db).
const std::array<const char*, kChordRootCount> ChordRootNames = {
    " ", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B", "C#", "D#", "F#", "G#", "A#"};

const std::array<uint8_t, kChordRootCount> RootPitchClasses = {0, 0, 1, 2, 3, 4, 5, 6, 7,
                                                               8, 9, 10, 11, 1, 3, 6, 8, 10};

// Some names occur twice, such as "13#11" at 68 and 74. Both print alike, and reading the text
// back gives the lower number.
const std::array<const char*, kChordTypeCount> ChordTypeNames = {
    /*  0*/ "", "", "Maj", "5b", "aug", "6", "Maj7", "Maj9",
    /*  8*/ "Maj9#11", "Maj13#11", "Maj13", "Maj9(no 3)", "+", "Maj7#5", "69", "2",
    /* 16*/ "m", "maug", "mMaj7", "m7", "m9", "m11", "m13", "m6",
    /* 24*/ "m#5", "m7#5", "m69", "Lyd", "Maj7Lyd", "Maj7b5", "", "",
    /* 32*/ "m7b5", "dim", "m9b5", "", "", "", "", "",
    /* 40*/ "5", "", "", "", "", "", "", "",
    /* 48*/ "", "", "", "", "", "", "", "",
    /* 56*/ "7+", "9+", "13+", "(blues)", "7(Blues)", "", "", "",
    /* 64*/ "7", "13", "7b13", "7#11", "13#11", "7#11b13", "9", "",
    /* 72*/ "9b13", "9#11", "13#11", "9#11b13", "7b9", "13b9", "7b9b13", "7b9#11",
    /* 80*/ "13b9#11", "7b9#11b13", "7#9", "13#9", "7#9b13", "9#11", "13#9#11", "7#9#11b13",
    /* 88*/ "7b5", "13b5", "7b5b13", "9b5", "9b5b13", "7b5b9", "13b5b9", "7b5b9b13",
    /* 96*/ "7b5#9", "13b5#9", "7b5#9b13", "7#5", "13#5", "7#5#11", "13#5#11", "9#5",
    /*104*/ "9#5#11", "7#5b9", "13#5b9", "7#5b9#11", "13#5b9#11", "7#5#9", "13#5#9#11", "7#5#9#11",
    /*112*/ "13#5#9#11", "7alt", "", "", "", "", "", "",
    /*120*/ "", "", "", "", "", "", "", "",
    /*128*/ "7sus", "13sus", "7susb13", "7sus#11", "13sus#11", "7sus#11b13", "9sus", "",
    /*136*/ "9susb13", "9sus#11", "13sus#11", "9sus#11b13", "7susb9", "13susb9", "7susb9b13", "7susb9#11",
    /*144*/ "13susb9#11", "7susb9#11b13", "7sus#9", "13sus#9", "7sus#9b13", "9sus#11", "13sus#9#11", "7sus#9#11b13",
    /*152*/ "7susb5", "13susb5", "7susb5b13", "9susb5", "9susb5b13", "7susb5b9", "13susb5b9", "7susb5b9b13",
    /*160*/ "7susb5#9", "13susb5#9", "7susb5#9b13", "7sus#5", "13sus#5", "7sus#5#11", "13sus#5#11", "9sus#5",
    /*168*/ "9sus#5#11", "7sus#5b9", "13sus#5b9", "7sus#5b9#11", "13sus#5b9#11", "7sus#5#9", "13sus#5#9#11", "7sus#5#9#11",
    /*176*/ "13sus#5#9#11", "4", "", "", "", "", "", "",
    /*184*/ "sus", "", "", "", "", "", "", "",
    /*192*/ "", "", "", "", "", "", "", "",
    /*200*/ "", "", "", "", "", "", "", "",
    /*208*/ "", "", "", "", "", "", "", "",
    /*216*/ "", "", "", "", "", "", "", "",
    /*224*/ "", "", "", "", "", "", "", "",
    /*232*/ "", "", "", "", "", "", "", "",
    /*240*/ "", "", "", "", "", "", "", "",
    /*248*/ "", "", "", "", "", "", "", "",
};

// Rows by context root; columns are pitch classes 0..11.
const uint8_t RootSpellings[kChordRootCount][12] = {
    { 1,  2,  3,  4,  5,  6, 15,  8,  9, 10, 11, 12},  // none
    { 1,  2,  3,  4,  5,  6, 15,  8,  9, 10, 11, 12},  // C
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // Db
    { 1, 13,  3,  4,  5,  6, 15,  8, 16, 10, 11, 12},  // D
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // Eb
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 11, 12},  // E
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // F
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // Gb
    { 1,  2,  3,  4,  5,  6, 15,  8,  9, 10, 11, 12},  // G
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // Ab
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 11, 12},  // A
    { 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12},  // Bb
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // B
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // C#
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // D#
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // F#
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // G#
    { 1, 13,  3, 14,  5,  6, 15,  8, 16, 10, 17, 12},  // A#
};

namespace {

// Key signature -7..7 (index + 7).
constexpr uint8_t KeyTonicRoots[15] = {12, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5, 12, 15, 13};
constexpr uint8_t KeyTonicPitchClasses[15] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
// Tonic pitch class to the key signature of its major key.
constexpr int8_t TonicKeySignatures[12] = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
// Per root index: above 0 when the root's own key prefers sharps.
constexpr int8_t kRootSharpness[kChordRootCount] = {0, 0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5, 7, 8, 6, 8, 8};
// Per black-key pitch class: sharps (flats) a key needs to read it as a sharp (flat).
constexpr int8_t kSharpsNeeded[12] = {0, 2, 0, 4, 0, 0, 1, 0, 3, 0, 5, 0};
constexpr int8_t kFlatsNeeded[12] = {0, 4, 0, 2, 0, 0, 5, 0, 3, 0, 1, 0};

// The % operator keeps the sign of a negative value, so -1 becomes -1 + 12 = 11. The 64-bit
// argument lets callers add large semitone counts without overflow.
int Mod12(int64_t v) { return static_cast<int>(((v % 12) + 12) % 12); }

int ClampKey(int32_t keySig) { return keySig < -7 ? -7 : keySig > 7 ? 7 : keySig; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int FindRootIndex(const std::string& text) {
  for (int i = 0; i < kChordRootCount; ++i)
    if (text == ChordRootNames[i]) return i;
  return -1;
}

// The lowest type whose name equals the suffix; -1 when none does.
int FindChordType(const std::string& suffix, bool exact) {
  for (int t = 0; t < kChordTypeCount; ++t) {
    const std::string name = ChordTypeNames[t];
    if (t > 1 && name.empty()) continue;
    if (exact ? name == suffix : SameIgnoringCase(name, suffix)) return t;
  }
  return -1;
}

int AliasEntryCount() {
  int n = ChordAliases.Count;
  // Once the table is full its last slot holds the latest pair as well.
  if (n == kChordAliasSlots - 1 && !(ChordAliases.Typed[n].empty() && ChordAliases.Meaning[n].empty())) ++n;
  return n;
}

// One chord of a cell with its lookup results, -1 meaning not found. An empty part ends with valid
// and error both false: it encodes as 0 without making the cell fail.
struct TChordPart {
  std::string chordText;
  std::string bassText;
  int root = -1;
  int type = -1;
  int bass = -1;
  bool valid = false;
  bool error = false;
};

void SplitBass(TChordPart& part) {
  const size_t slash = part.chordText.find('/');
  if (slash == std::string::npos) return;
  // At most two characters are kept, so "C/g3" gives the bass G#, while "C/Gmaj" gives "Gm", which
  // matches no root. With nothing after the slash the chord simply has no bass.
  std::string bass = part.chordText.substr(slash + 1, 2);
  if (!bass.empty()) bass[0] = UpperAscii(bass[0]);
  if (bass.size() >= 2 && bass[1] == '3') bass[1] = '#';
  part.bassText = bass;
  part.chordText.erase(slash);
}

// Root and type of a part's chord text. The first chord of a cell is read
// leniently (respelled roots, type names in any case); the second must name
// its root and type exactly.
void AnalyseChordText(TChordPart& part, bool second) {
  std::string s = part.chordText;
  if (s.find("min") != std::string::npos) s = TextBeforeChar('m', s) + "m" + TextAfterChar('n', s);
  if (s.find("MIN") != std::string::npos) s = TextBeforeChar('M', s) + "M" + TextAfterChar('N', s);
  if (s.size() >= 2) {
    if (s[1] == '3') s[1] = '#';
    else if (s[1] == 'F') s[1] = 'f';
  }
  if (!s.empty()) s[0] = UpperAscii(s[0]);

  std::string rootText = s.substr(0, 1);
  // A b or # right after the letter goes to the root, so "Cb5" is not C with a flat five: its root
  // is Cb, respelled as B below, and its type is "5".
  if (s.size() >= 2 && (s[1] == 'b' || s[1] == '#')) rootText += s[1];
  std::string suffix = s.substr(rootText.size());
  if (!second) {
    if (rootText == "Cb") rootText = "B";
    else if (rootText == "Fb") rootText = "E";
    else if (rootText == "B#") rootText = "C";
    else if (rootText == "E#") rootText = "F";
  }
  part.root = FindRootIndex(rootText);

  // A suffix that already names a type is taken as it stands, so that every
  // printed chord reads back ("Lyd", "Maj9(no 3)") whatever the aliases say.
  int type = FindChordType(suffix, second);
  if (type < 0) {
    // A 3 is read as # except in 13: "739" becomes "7#9" and "1339" becomes "13#9".
    for (size_t i = 0; i < suffix.size(); ++i)
      if (suffix[i] == '3' && !(i > 0 && suffix[i - 1] == '1')) suffix[i] = '#';
    const size_t dash = suffix.find('-');
    // Only the first dash is replaced: "-7" reads as "m7" and "7-5" as "7b5".
    if (dash != std::string::npos) suffix[dash] = dash == 0 ? 'm' : 'b';
    const int aliases = AliasEntryCount();
    // The loop does not stop at a hit: the replaced suffix is compared with the later entries too,
    // so aliases can chain and their order matters.
    for (int i = 0; i < aliases; ++i)
      if (SameIgnoringCase(suffix, ChordAliases.Typed[i])) suffix = ChordAliases.Meaning[i];
    if (suffix.size() >= 3 && SameIgnoringCase(suffix.substr(0, 3), "maj")) suffix[0] = 'M';
    if (!suffix.empty() && suffix[0] == 'l') suffix[0] = 'L';
    if (suffix.size() >= 5 && suffix[4] == 'l') suffix[4] = 'L';
    type = FindChordType(suffix, second);
  }
  part.type = type;
  // A bare root is type 1, so C alone encodes as 256 + 1 = 257. A blank root instead drops any
  // known type, so a blank cell encodes as 0.
  if (part.root > 0 && suffix.empty()) part.type = 1;
  if (part.root == 0) part.type = type < 0 ? -1 : 0;
}

void AnalysePart(TChordPart& part, bool second) {
  if (!part.chordText.empty()) AnalyseChordText(part, second);
  part.valid = part.root >= 0 && part.type >= 0;
  if (!part.bassText.empty()) {
    part.bass = FindRootIndex(part.bassText);
    if (part.bass < 0) part.valid = false;
  }
  part.error = !part.valid && (!part.chordText.empty() || !part.bassText.empty());
  if (part.error) ChordErrorBeep();
}

uint16_t PartCode(const TChordPart& part) {
  if (!part.valid) return 0;
  int interval = 0;
  // The bass is stored relative to the root: for C/E, 4 + 24 - 0 = 28 gives 4, and the code is 256
  // + 1 + 18 * 4 = 329. A bass equal to the root gives 0, so the slash is not kept.
  if (part.bass >= 0) interval = Mod12(RootPitchClasses[part.bass] + 24 - RootPitchClasses[part.root]);
  return EncodeChord(static_cast<uint8_t>(part.type), static_cast<uint8_t>(part.root),
                     static_cast<uint8_t>(interval));
}

}  // namespace

uint16_t EncodeChord(uint8_t type, uint8_t root, uint8_t bassInterval) {
  // With intervals up to 11 the low byte peaks at 17 + 18 * 11 = 215. An interval of 14 could
  // reach 269 and spill into the type.
  if (bassInterval >= 12) bassInterval = 0;
  return static_cast<uint16_t>(type * 256 + root % 18 + 18 * bassInterval);
}

bool ParseChordText(const std::string& text, uint16_t& first, uint16_t& second) {
  first = second = 0;
  std::string s = text.substr(0, kChordTextChars);
  // The added blank becomes an empty first chord, so ",G7" gives 0 and 64 * 256 + 8 = 16392. The
  // second cut keeps the cell at 16 characters.
  if (!s.empty() && s[0] == ',') s = (" " + s).substr(0, kChordTextChars);
  TChordPart parts[2];
  parts[0].chordText = TextBeforeChar(',', s);
  if (s.find(',') != std::string::npos) parts[1].chordText = TextAfterChar(',', s);
  SplitBass(parts[0]);
  SplitBass(parts[1]);
  AnalysePart(parts[0], false);
  AnalysePart(parts[1], true);
  if (parts[0].error || parts[1].error) return false;
  first = PartCode(parts[0]);
  second = PartCode(parts[1]);
  return true;
}

std::string ChordToText(uint16_t code) {
  if (code == 0) return " ";
  const uint8_t root = ChordRoot(code);
  std::string text = ChordRootNames[root];
  text += std::string(ChordTypeNames[ChordType(code)]).substr(0, 17);
  const uint8_t bass = ChordBassInterval(code);
  if (bass > 0) {
    text += "/";
    // The chord's root decides the spelling of the bass: pitch class 6 is F# under D (entry 15)
    // but Gb under Db (entry 7).
    text += ChordRootNames[RootSpellings[root][Mod12(RootPitchClasses[root] + bass)]];
  }
  return text.substr(0, kChordTextChars);
}

uint8_t KeyTonicRoot(int32_t keySig) { return KeyTonicRoots[ClampKey(keySig) + 7]; }

uint8_t SpellPitchInKey(uint8_t fromRoot, uint8_t toRoot, uint8_t root) {
  fromRoot %= kChordRootCount;
  toRoot %= kChordRootCount;
  root %= kChordRootCount;
  // Keeps the root's distance from its tonic: E moved from C to D gives 2 - 0 + 4 = 6, which the D
  // row spells F#.
  const int pc = Mod12(RootPitchClasses[toRoot] - RootPitchClasses[fromRoot] + RootPitchClasses[root]);
  return RootSpellings[toRoot][pc];
}

uint16_t TransposeChord(uint16_t code, int32_t semitones, int32_t keySig) {
  if (code == 0 || semitones % 12 == 0) return code;
  const uint8_t oldTonic = KeyTonicRoot(keySig);
  // Adding 1 picks among roots 1 to 12, so a tonic at pitch class 1 is Db, not C#.
  const uint8_t newTonic = static_cast<uint8_t>(Mod12(static_cast<int64_t>(RootPitchClasses[oldTonic]) + semitones) + 1);
  const uint8_t newRoot = SpellPitchInKey(oldTonic, newTonic, ChordRoot(code));
  return EncodeChord(ChordType(code), newRoot, ChordBassInterval(code));
}

int32_t TransposeKeySignature(int32_t semitones, int32_t keySig) {
  // Results lie between -6 and 5, so even a whole octave can change the signature: 7 (C#) moved by
  // 12 gives -5 (Db).
  return TonicKeySignatures[Mod12(static_cast<int64_t>(KeyTonicPitchClasses[ClampKey(keySig) + 7]) + semitones)];
}

int32_t ChordAccidentalOfNote(int32_t note, uint16_t code) {
  if (code == 0) return 0;
  const int pc = Mod12(note);
  if (kSharpsNeeded[pc] == 0) return 0;  // a white key
  const uint8_t root = ChordRoot(code);
  const int interval = Mod12(static_cast<int64_t>(note) - RootPitchClasses[root]);
  const int rootWay = kRootSharpness[root] > 0 ? 1 : -1;
  int key = 0;
  // The key has a say only if it contains the note as an accidental: C# needs two sharps, so a
  // signature of 1 leaves key at 0 and the chord decides.
  if (SongKeySig > 0 && SongKeySig >= kSharpsNeeded[pc]) key = 1;
  else if (SongKeySig < 0 && -SongKeySig >= kFlatsNeeded[pc]) key = -1;
  const auto keyOr = [key](int way) { return key != 0 ? key : way; };
  const uint8_t type = ChordType(code);
  // Minor thirds and minor sevenths are flat and major sevenths sharp whatever the key; the root,
  // major third and fifth follow the root's own leaning. The other intervals let the key win and
  // use the chord's choice when it is silent.
  switch (interval) {
    case 0: return rootWay;
    case 1: return keyOr(-1);
    case 2: return keyOr(rootWay);
    case 3: return -1;
    case 4: return rootWay;
    case 5: return keyOr(rootWay);
    case 6:
      // Six semitones can be a flat five or a sharp eleven, so the type is asked, fifth first.
      // Over C that means Gb for a flat fifth and F# for a sharp eleventh.
      if (TensionOf(type, tcFifth) == kTensionFlat) return -1;
      if (TensionOf(type, tcEleventh) == kTensionSharp) return 1;
      return keyOr(1);
    case 7: return rootWay;
    case 8:
      // Eight semitones over C are G# when the type raises its fifth; otherwise Ab, unless the key
      // reads the note as sharp.
      if (TensionOf(type, tcFifth) == kTensionSharp) return 1;
      return keyOr(-1);
    case 9: return keyOr(rootWay);
    case 10: return -1;
    default: return 1;
  }
}

void ChordErrorBeep() {
  if (!SuppressChordBeep) MessageBeep(0);
}

}  // namespace vx
