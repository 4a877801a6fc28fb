// Before chords are interpreted: which channels carry the bass and the
// chording, which key the music is in, and which bars hold music.
#include <cmath>

#include "chords/interpreter/interpreter_work_area.h"

namespace vx {

// Works on the committed events of the imported song and writes its findings into the shared
// settings in Cam. AnalyseImportedSong drives it: channel roles come first, because the bar walk
// recognises notes through IsBassNote and IsChordNote, which read the role tables unless all
// channels are in use. The key is then estimated from note counts and the last low note, and
// finally the bars are probed from the start to find the first one with music and the end of the
// song. Channel index 9 (channel 10) is left out throughout.
bool TInterpreter::IsInterpNote(const TEventRec14& r) const { return IsNoteEvent(r) && (r.Status & 0x0F) != 9; }

bool TInterpreter::IsChordNote(const TEventRec14& r) const {
  return IsInterpNote(r) && (Cam.CAMUseAllChannels || Cam.CAMPianoChannels[r.Status & 0x0F]);
}

bool TInterpreter::IsBassNote(const TEventRec14& r) const {
  return IsInterpNote(r) && (Cam.CAMUseAllChannels || Cam.CAMBassChannels[r.Status & 0x0F]);
}

// Answers 1 for a bass or chording note in the window, 0 for none and -1 once the window's end
// reaches the end of the events; -1 is decided before any note is looked at. A 4-beat bar starting
// at beat 4 has s = 480 and e = 960, cut to 720 and then 677, so it is searched from about tick
// 465 to 677.
int TInterpreter::BarHasChordNotes(int32_t firstBeat, int32_t beats) {
  const int32_t s = firstBeat * 120;
  int32_t e = s + beats * 120;
  if (e > 240) e -= 240;
  e = std::max(e - 43, 0);
  const TEventBuf14& b = Imported();
  const uint16_t from = b.FindIndex(std::max(s - 15, 0), &cursorA_);
  const uint16_t thru = b.FindIndex(e, &cursorB_);
  if (thru == b.CommittedCount) return -1;
  for (uint16_t i = from; i < thru; ++i)
    if (IsBassNote(b.At(i)) || IsChordNote(b.At(i))) return 1;
  return 0;
}

void TInterpreter::DetectChannelRoles() {
  const TEventBuf14& b = Imported();
  if (b.CommittedCount == 0) return;
  bool drum[16] = {};
  for (uint16_t i = 0; i < b.CommittedCount; ++i) {
    const TEventRec14& r = b.At(i);
    // Bank select (controller 0) with value 127 marks a channel as drums, and its notes stay out
    // of the statistics below.
    if ((r.Status & 0xF0) == 0xB0 && r.Data1 == 0 && r.Data2 == 127 && (r.Status & 0x0F) != 9)
      drum[r.Status & 0x0F] = true;
  }
  int32_t count[16] = {}, latestEnd[16] = {}, overlap[16] = {};
  int64_t sum[16] = {};
  for (uint16_t i = 0; i < b.CommittedCount; ++i) {
    const TEventRec14& r = b.At(i);
    const int ch = r.Status & 0x0F;
    if (!IsInterpNote(r) || drum[ch]) continue;
    ++count[ch];
    sum[ch] += r.Data1;
    // A note overlaps when it starts more than 10 ticks before the latest end so far on its
    // channel. With an end at 120, a start at 100 counts and one at 112 is taken as plain legato.
    if (count[ch] > 1 && r.Time < latestEnd[ch] - 10) ++overlap[ch];
    latestEnd[ch] = std::max(latestEnd[ch], r.Time + r.Duration);
  }
  bool hasNotes[16] = {};
  bool anyNotes = false;
  for (int ch = 0; ch < 16; ++ch) {
    // Both flags are cleared before the test, so a channel with four notes or fewer also loses a
    // role it had in the settings.
    Cam.CAMBassChannels[ch] = Cam.CAMPianoChannels[ch] = false;
    if (ch == 9 || drum[ch] || count[ch] <= 4) continue;
    hasNotes[ch] = anyNotes = true;
    const long avg = std::lrint(static_cast<double>(sum[ch]) / count[ch]);
    // The bass test goes first, so a low channel is bass however much its notes overlap. Above
    // that, more than 30% overlapping notes means chording: 4 of 10 pass, 3 of 10 do not.
    if (avg <= 48) Cam.CAMBassChannels[ch] = true;
    else if (static_cast<double>(overlap[ch]) / count[ch] > 0.3) Cam.CAMPianoChannels[ch] = true;
  }
  if (!anyNotes) Info("No notes found on any channels other than channel 10");
  TChannelArray roles{};
  bool anyRole = false, anyBass = false, anyChord = false;
  for (int ch = 0; ch < 16; ++ch) {
    roles[ch] = Cam.CAMBassChannels[ch] || Cam.CAMPianoChannels[ch];
    anyRole |= roles[ch];
    anyBass |= Cam.CAMBassChannels[ch];
    anyChord |= Cam.CAMPianoChannels[ch];
  }
  // With no role found, every channel that has notes serves as both. With just one kind found, its
  // channels also stand in for the other, so neither table is left empty while some channel has
  // enough notes.
  if (!anyRole)
    for (int ch = 0; ch < 16; ++ch) roles[ch] = hasNotes[ch];
  if (!anyBass) Cam.CAMBassChannels = roles;
  if (!anyChord) Cam.CAMPianoChannels = roles;
}

int TInterpreter::DetectKey() {
  const TEventBuf14& b = Imported();
  if (b.CommittedCount == 0) return 0;
  int32_t c[12] = {};
  int lastNote = 127, prevNote = 127;
  int32_t endMark = 0;
  for (uint16_t i = 0; i < b.CommittedCount; ++i) {
    const TEventRec14& r = b.At(i);
    if (!IsInterpNote(r)) continue;
    ++c[r.Data1 % 12];
    // Follows the bass line: a low, long enough note counts when it is no higher than the last one
    // or starts after that one has nearly ended, which leaves out upper notes struck over a held
    // bass.
    if (r.Data1 < 48 && r.Duration > 40 && (r.Data1 <= prevNote || r.Time >= endMark)) {
      prevNote = lastNote = r.Data1;
      endMark = std::max(0, r.Time + r.Duration - 20);
    }
  }
  // When the natural note never occurs the count itself is the ratio, which avoids a division by
  // zero.
  auto ratio = [&](int num, int p) -> double { return c[p] == 0 ? num : static_cast<double>(num) / c[p]; };
  auto up = [&](int p) { return ratio(c[(p + 1) % 12], p); };
  auto down = [&](int p) { return ratio(c[(p + 11) % 12], p); };
  auto walk = [](const int* order, auto test) {
    int steps = 0;
    for (int j = 0; j <= 7; ++j) {
      // A step passes when the altered note is at least 1.6 times as frequent as the natural one.
      // A weak step is also let through when the next one is clear (2.0 or more). With F# 20 and F
      // 2 the first sharp passes at 10.0.
      if (test(order[j]) >= 1.6 || (j <= 5 && test(order[j + 1]) >= 2.0)) ++steps;
      else break;
    }
    return steps;
  };
  static const int sharpOrder[9] = {5, 0, 7, 2, 9, 4, 11, 6, 5};
  static const int flatOrder[9] = {11, 4, 9, 2, 7, 0, 5, 6, 11};
  const int sharps = walk(sharpOrder, up);
  const int flats = walk(flatOrder, down);
  const int k = KeyNumberOfSignature(flats >= 1 ? -flats : sharps, false);
  const int p = lastNote % 12;
  int m = k;
  for (int key = 34; key >= 18; --key)
    if (KeySignature(key) == KeySignature(k)) {
      m = key;
      break;
    }
  // A last low note three semitones under the shared major tonic picks the minor key: A (9) gives
  // (9 + 3) % 12 = 0, the tonic C.
  if ((p + 3) % 12 == KeyTonic(m)) return m;
  // p + 1 is the number of the major key on the last low note. It wins when its signature is one
  // step from the counted one, as with G after a count that gave C.
  if (std::abs(KeySignature(p + 1) - KeySignature(k)) == 1) return p + 1;
  return k;
}

void TInterpreter::AnalyseImportedSong() {
  if (!Cam.CAMAutoInterpret) return;
  DetectChannelRoles();
  const int k = DetectKey();
  if (Cam.CAMMIDIFIleKeyNum == 0) {
    if (k) Info("MIDI File has no key signature in it, analysis shows that they key is likely " + KeyName(k));
    Cam.CAMMIDIFIleKeyNum = static_cast<uint8_t>(k);
  } else if (Cam.CAMMIDIFIleKeyNum == 1 && k && std::abs(KeySignature(k)) > 1) {
    Cam.CAMMIDIFIleKeyNum = static_cast<uint8_t>(k);
  }
  const int n = Cam.CAMMIDIFIleTimeSigNumerator ? std::min<int>(Cam.CAMMIDIFIleTimeSigNumerator, 4) : 4;
  cursorA_ = cursorB_ = 0;
  bool found = false;
  int32_t i = 0;
  // The walk goes on after the first bar with music, because the bar where it stops gives the
  // song's length below.
  for (;; ++i) {
    if (i >= 2500) break;
    const int answer = BarHasChordNotes(i * n, n);
    if (answer == 1 && !found && i <= 2000) {
      Cam.xCAMMIDIFileBarOffset = i;
      found = true;
    }
    if (answer == -1) break;
  }
  // With offset 2, start bar 1 and a stop at bar 34, d is 32 and 33 bars are set. A start bar past
  // the end still leaves one bar.
  const int32_t d = i - (Cam.xCAMMIDIFileBarOffset + Cam.CAMHNStartBar - 1);
  Cam.CAMHNNumBars = d < 0 ? 1 : d + 1;
}

}  // namespace vx
