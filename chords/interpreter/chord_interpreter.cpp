// The interpreter's run: defaults, tables, presets, channel texts and the
// pipeline of InterpretChordsFromMidi.
#include "chords/interpreter/chord_interpreter.h"

#include <algorithm>
#include <cctype>

#include "chords/interpreter/interpreter_work_area.h"
#include "core/ui_services.h"

namespace vx {

namespace {

// Index 0 is no key, 1 to 17 are major and 18 to 34 minor. Names are padded to three characters.
// The two tables below use the same index and must keep the same order.
const char* const kKeyNames[35] = {"   ", "C  ", "Db ", "D  ", "Eb ", "E  ", "F  ", "Gb ", "G  ", "Ab ", "A  ", "Bb ",
                                   "B  ", "C# ", "D# ", "F# ", "G# ", "A# ", "Cm ", "Dbm", "Dm ", "Ebm", "Em ", "Fm ",
                                   "Gbm", "Gm ", "Abm", "Am ", "Bbm", "Bm ", "C#m", "D#m", "F#m", "G#m", "A#m"};
// Minor keys hold the tonic of their relative major: Cm (18) gives 3, which is Eb, and Am (27)
// gives 0, which is C.
const int8_t kKeyTonic[35] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 3, 6, 8, 10,
                              3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 4, 6, 9, 11, 1};
// Positive values count sharps and negative values flats; a minor key shares its relative major's
// value, so Eb (4) and Cm (18) both give -3.
const int8_t kKeySig[35] = {0, 0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5, 7, 8, 6, 8, 8,
                            -3, 4, -1, -6, 1, -4, 3, -2, 5, 0, -5, 2, 4, 6, 3, 5, 7};

}  // namespace

std::string KeyName(int key) { return key >= 1 && key <= 34 ? kKeyNames[key] : std::string("   "); }
int KeyTonic(int key) { return key >= 0 && key <= 34 ? kKeyTonic[key] : 0; }
int KeySignature(int key) { return key >= 0 && key <= 34 ? kKeySig[key] : 0; }

// Returns 1 to 12 for natural and flat names and 13 to 17 for sharps, the numbering of the major
// entries in kKeyNames. In G (key 8), pitch class 6 gives 15, F#, while 3 gives 4, Eb.
int TInterpreter::RootSpelling(int key, int pc) {
  // The second modulo brings negative input into range: -1 becomes 11.
  pc = ((pc % 12) + 12) % 12;
  // Sharps replacing flats: C#, D#, F#, G#, A#.
  auto sharp = [](int p) { return p == 1 ? 13 : p == 3 ? 14 : p == 6 ? 15 : p == 8 ? 16 : 17; };
  auto in = [](int key, std::initializer_list<int> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  std::initializer_list<int> repl = {};
  // An initializer_list does not own its elements, and assigning one to repl copies only the view.
  // Static lists keep the elements alive until the search below.
  static const std::initializer_list<int> fSharp = {6}, three = {1, 6, 8}, four = {1, 3, 6, 8},
                                          two = {1, 6}, five = {1, 3, 6, 8, 10}, four2 = {1, 6, 8, 10};
  if (in(key, {0, 1, 6})) repl = fSharp;
  else if (in(key, {3, 20, 27})) repl = three;
  else if (in(key, {5, 10, 22})) repl = four;
  else if (key == 8) repl = two;
  else if ((key >= 12 && key <= 17) || (key >= 30 && key <= 34)) repl = five;
  else if (key == 29) repl = four2;
  if (std::find(repl.begin(), repl.end(), pc) != repl.end()) return sharp(pc);
  return pc + 1;
}

// The indexes are zero-based, so in the numbering of ChannelText the defaults are bass 2, piano 3,
// melody 4 and soloist 8.
TCAM ChordWizardDefaults() {
  TCAM c;
  c.CAMBassChannels[1] = true;
  c.CAMPianoChannels[2] = true;
  c.CAMMelodyChannels[3] = true;
  c.CAMSoloistChannels[7] = true;
  return c;
}

// A preset number above 8 leaves the settings untouched. Fields that are not in the table keep
// their values too.
void ApplyChordWizardPresetTo(TCAM& c, uint8_t preset) {
  struct TPreset {
    uint8_t Res, Method, Slash, Bass;
    int Delayed;  // -1 unchanged
    bool Sus, Sevenths, NoThird;
  };
  static const TPreset presets[9] = {
      {1, 0, 1, 2, 0, true, true, false},   {1, 1, 1, 1, 0, true, true, false},   {1, 0, 0, 2, 0, true, true, false},
      {2, 1, 0, 0, 0, false, false, true},  {1, 1, 2, 1, 0, false, false, false}, {1, 0, 2, 2, 0, true, true, false},
      {1, 1, 2, 0, 0, true, true, false},   {1, 0, 2, 0, -1, false, false, false}, {1, 1, 0, 1, -1, true, true, false},
  };
  if (preset > 8) return;
  const TPreset& p = presets[preset];
  c.CAMResolutionType = p.Res;
  c.CAMChordMethodJazzPop = p.Method;
  c.CAMSettingsSlashAllowed = p.Slash;
  c.CAMSettingsBass_Root_ChordTones_Walking = p.Bass;
  // The last two presets hold -1 here and so keep the caller's setting; the others switch it off.
  if (p.Delayed >= 0) c.CAMSettingsFindBassNoteThroughoutPattern = p.Delayed != 0;
  c.AllowSUSChords = p.Sus;
  c.Allow7thChords = p.Sevenths;
  c.CAMSettingsAllowChordsWithNoThird = p.NoThird;
}

// Gives text that ReadChannelText reads back to the same channels. No channel gives "0", which the
// reader drops as out of range, and the longest list, 2 to 16, takes 36 characters, within its
// limit of 40.
std::string ChannelText(const TChannelArray& channels) {
  if (std::all_of(channels.begin(), channels.end(), [](bool b) { return b; })) return "1-16";
  std::string text;
  for (int ch = 0; ch < 16; ++ch)
    if (channels[ch]) text += (text.empty() ? "" : ",") + std::to_string(ch + 1);
  return text.empty() ? "0" : text;
}

// Reads items such as "1-3,5" and skips an item it cannot use without reporting it. Blanks are
// trimmed only at the ends of the whole text, so in "1, 3" the second item is dropped.
TChannelArray ReadChannelText(const std::string& typed) {
  TChannelArray out{};
  size_t a = typed.find_first_not_of(" \t");
  size_t b = typed.find_last_not_of(" \t");
  std::string text = a == std::string::npos ? "" : typed.substr(a, b - a + 1);
  if (text.size() > 40) text.resize(40);
  // The loop below takes an item only when it finds a comma after it, so the last one needs a
  // closing comma too.
  if (text.empty() || text.back() != ',') text += ',';
  auto number = [](const std::string& s, int& v) {
    // At most three digits, all checked below, keep std::stoi from throwing on empty, non-numeric
    // or oversized text.
    if (s.empty() || s.size() > 3) return false;
    for (char ch : s)
      if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    v = std::stoi(s);
    return true;
  };
  size_t start = 0;
  for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    const size_t dash = item.find('-');
    int x = 0, y = 0;
    if (dash == std::string::npos) {
      if (number(item, x) && x >= 1 && x <= 16) out[x - 1] = true;
    } else if (dash > 0 && number(item.substr(0, dash), x) && number(item.substr(dash + 1), y) && x >= 1 &&
               y <= 16 && x <= y) {
      // "3-5" sets indexes 2 to 4. A range that is reversed or leaves 1 to 16, such as "5-3" or
      // "1-17", is dropped whole, not clipped.
      for (int ch = x; ch <= y; ++ch) out[ch - 1] = true;
    }
  }
  return out;
}

TInterpreter::TInterpreter() {
  for (int i = 0; i < kInterpBufferCount; ++i)
    buffers_[i] = std::make_unique<TEventBuf14>(kEventBufPageSize, static_cast<uint8_t>(i));
  Cam = ChordWizardDefaults();
}

// The text is kept in Shown even when no box appears, so a silent run still records its messages.
void TInterpreter::Info(const std::string& text) {
  Shown.push_back(text);
  if (Messages && UiServices.ErrorBox) UiServices.ErrorBox(text, "Information");
}

TInterpretResult InterpretChordsFromMidi(const uint8_t* data, int32_t length, const TInterpretRequest& request) {
  TInterpretResult result;
  result.Chords.assign(kInterpreterOutputWords, 0);
  auto in = std::make_unique<TInterpreter>();
  in->Messages = request.Messages;
  if (request.Settings) in->Cam = *request.Settings;
  // A reference, so what the import and the dialog change in the settings is seen here and goes
  // back in result.Cam. The caller's Settings were copied and stay as they are.
  TCAM& cam = in->Cam;
  cam.CAMUseMIDIClipboard = false;
  auto refuse = [&](const std::string& why) {
    result.Error = why;
    result.Cam = cam;
    in->Info(why);
    return result;
  };
  if (!data || length <= 0) return refuse("No MIDI data to interpret.");
  if (length > kMaxInterpreterMidiBytes)
    return refuse("The song's MIDI data (" + std::to_string(length) + " bytes) is too long for the Chord Wizard (at most " +
                  std::to_string(kMaxInterpreterMidiBytes) + " bytes).");
  // This first import serves the analysis alone. It runs before the preset or dialog, so their
  // choices are applied last; the song is then imported again for the interpretation itself.
  if (cam.CAMAutoInterpret) {
    cam.CAMMIDIFIleKeyNum = 0;
    in->ImportSong(data, length, 1);
    if (in->ReaderError == "Not a Midi File") return refuse("Chord Wizard: the song's MIDI data could not be read.");
    in->AnalyseImportedSong();
  }
  // The preset, or the dialog (Cancel ends the run with nothing changed).
  if (request.Preset <= 8) ApplyChordWizardPresetTo(cam, request.Preset);
  else if (request.ShowDialog && request.Dialog && !request.Dialog(cam)) {
    // A cancelled dialog sets no Error text and shows no message, unlike a refusal.
    result.Cam = cam;
    return result;
  }
  in->ImportSong(data, length, 2);
  if (in->ReaderError == "Not a Midi File") return refuse("Chord Wizard: the song's MIDI data could not be read.");
  if (in->ReaderError == "Too many events")
    in->Info("Chord Wizard: the song has more events than can be read; chords are read up to the place they stop.");
  // Numerators above 4 count as 4 here: a 6 gives 4. The value decides the three-beat correction
  // and the word count below.
  const int numerator = std::clamp<int>(cam.CAMMIDIFIleTimeSigNumerator, 1, 4);
  cam.CAMMIDIFIleTimeSigDenominator = 4;
  in->InterpretSlots();
  // Start bar 3 with 10 bars ends at 3 + 10 - 1 = 12. This must be settled before the chords are
  // written and the form is laid out.
  if (cam.ImportCompleteSong || in->EndBar == 0)
    in->EndBar = std::min<int32_t>(cam.CAMHNStartBar + cam.CAMHNNumBars - 1, kBarSlotBars - 1);
  in->WriteInterpretedChords();
  // The song form: one chorus of bars 1..EndBar and two extra bars.
  int running = 4;
  for (int32_t i = 1; i <= in->EndBar; ++i) {
    // A zero mark means no change, so the last meter carries on: marks of 4 at bar 1 and 3 at bar
    // 5 give bars 1 to 4 four beats and later bars three.
    if (in->MeterMark[i]) running = in->MeterMark[i];
    in->FormBeats[i] = static_cast<uint8_t>(running);
  }
  in->FormBeats[in->EndBar + 1] = in->FormBeats[std::max<int32_t>(in->EndBar, 1)];
  in->FormBeats[in->EndBar + 2] = 0;
  // The running value starts at 4, so bars before the first mark would otherwise keep four beats
  // in a three-beat song.
  if (numerator == 3)
    for (int32_t i = 1; i <= in->EndBar + 1; ++i)
      if (in->FormBeats[i] == 4) in->FormBeats[i] = 3;
  in->BuildChordBeatArray();

  // How far the song was read whole: the reader's event limit, the walk's
  // arrays, the output words. Past that the caller keeps the song's chords.
  int32_t lastSongBar = in->EndBar + 2;
  bool truncated = false;
  if (in->FirstDroppedTick >= 0) {
    int32_t bar = 1, beat = 1;
    in->BeatToBar(in->FirstDroppedTick, bar, beat);
    // The bar with the first dropped event is incomplete, so the last whole one is the bar before
    // it. A drop in bar 20 with an offset of 2 gives 20 - 1 - 2 = 17. The limits that follow can
    // only lower this.
    lastSongBar = std::min(lastSongBar, bar - 1 - cam.xCAMMIDIFileBarOffset);
    truncated = true;
  }
  if (in->WalkTruncated) {
    lastSongBar = std::min(lastSongBar, in->WalkLastGridBar - cam.xCAMMIDIFileBarOffset);
    truncated = true;
  }
  if (in->OutputTruncated) {
    lastSongBar = std::min(lastSongBar, in->LastWholeOutputBar);
    truncated = true;
  }
  std::copy(in->Output.begin(), in->Output.end(), result.Chords.begin());
  result.BeatCount = static_cast<int16_t>(in->OutputCount);
  result.Result = 1;
  result.Truncated = truncated;
  if (truncated) {
    // A drop within the first bars can give a negative number; zero means that no song bar was
    // read whole.
    lastSongBar = std::max(lastSongBar, 0);
    // One word is counted per beat, lead bars first. Offset 2, numerator 4 and three bars of 4, 3
    // and 4 beats give 8 + 11 = 19 words, and LastBarRead is 2 + 3 = 5. A bar whose beats lie
    // outside 1 to 4 counts as numerator.
    int32_t words = cam.xCAMMIDIFileBarOffset * numerator;
    for (int32_t i = 1; i <= lastSongBar; ++i)
      words += in->FormBeats[i] >= 1 && in->FormBeats[i] <= 4 ? in->FormBeats[i] : numerator;
    result.ValidWords = std::min(words, kInterpreterOutputWords);
    result.LastBarRead = cam.xCAMMIDIFileBarOffset + lastSongBar;
    in->Info("Chord Wizard: chords were read up to bar " + std::to_string(result.LastBarRead) +
             "; the song's chords after it stay as they were.");
  } else {
    result.ValidWords = kInterpreterOutputWords;
    result.LastBarRead = cam.xCAMMIDIFileBarOffset + in->EndBar;
  }
  result.Cam = cam;
  return result;
}

}  // namespace vx
