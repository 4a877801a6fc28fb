/*
 * Turns the song, or the song clipboard, into the bytes of a Standard MIDI File in memory and then
 * hands them to the file routines. One writer object does the building: it puts out the header,
 * then the conductor chunk, then a chunk per slot; for format 0 the events of all slots are merged
 * into the conductor chunk instead. The writing steps share the tick reached, the running status
 * and the global queue of pending note ends, so the order of calls decides the bytes. The song's
 * notes carry lengths, and their ends are queued and put out before later events. The outcome of a
 * file write is left in FileIOError.
 */
#include "songfiles/smf_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "song/bar_changes.h"
#include "song/song_chords.h"
#include "song/song_notice.h"
#include "core/byte_scrambler.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/language_setting.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "core/note_off_queue.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/window_handles.h"
#include "song/text_pool.h"
#include "core/untyped_file.h"
#include "song/song_clipboard.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "settings/main_options.h"
#include "settings/ini_variables.h"
#include "settings/song_file_settings.h"
#include "songfiles/seq_events.h"
#include "songfiles/smf_records.h"
#include "songfiles/smf_stream.h"
#include "core/flash_messages.h"
#include "core/ui_services.h"
#include "songfiles/safe_file_write.h"
#include "songfiles/song_file_hooks.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSmfWriterVars SmfWriterVars;
namespace {

constexpr size_t kMaxSmfText = 128;

// The program's text as the file's single-byte text, at most 128 bytes.
std::string FileText(const std::string& text) {
  std::string a = Utf8ToSystemAnsi(text);
  if (a.size() > kMaxSmfText) a.resize(kMaxSmfText);
  return a;
}

// Matches controller 87 on any channel, as the mask drops the channel bits. WriteEvent leaves
// these events out unless the output is for the clipboard.
bool IsVolumeNodeEvent(const EvRec* e) { return (e->EventType & 0xF0) == 0xB0 && e->ByteB == 87; }

// The trimming of karaoke texts: leading blanks and dashes, trailing blanks.
std::string KaraokeTrim(std::string t) {
  // Blanks go first, then dashes, in that order: "  --la " becomes "la", but "- la" becomes " la".
  // A dash at the end stays, because ConvertText reads it as "the next syllable joins on".
  size_t a = 0;
  while (a < t.size() && t[a] == ' ') ++a;
  while (a < t.size() && t[a] == '-') ++a;
  t.erase(0, a);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Meant for one Build per object: the result gathers in Out, and runTick_, running_ and the text
// state are valid for that run alone. Running out of memory leaves it as std::bad_alloc, which
// BuildSMF catches.
class TSmfWriter {
 public:
  explicit TSmfWriter(const TSmfBuildOptions& o) : o_(o) {}
  void Build();
  TSmfOutput Out;

 private:
  // Head and Tail pick the source of a slot's events. Walks over a slot stop at Tail rather than
  // at a null next.
  EvPntr Head(int s) const { return o_.FromScrap ? SongClipboard.First[s] : Song.TrackEventHeads[s]; }
  EvPntr Tail(int s) const { return o_.FromScrap ? SongClipboard.Last[s] : Song.TrackEventTails[s]; }
  bool SlotHasEvents(int s) const { return Head(s) != nullptr; }
  bool TrackToBeWritten(int s) const;
  uint8_t SlotChannel(int s) const;

  void Delta(int32_t tick);
  void Meta(uint8_t type, const std::string& bytes);
  void Meta(uint8_t type, const uint8_t* p, size_t n);
  void Record(uint16_t type, const uint8_t* p, size_t n);
  void TempoEvent(double bpm);
  void MeterEvent(const MeterRec& m);
  void Status(uint8_t status);
  void WriteConductor();
  // Where the conductor's tempo, meter and marker walks stand.
  struct TConductorCursor {
    TempoRec* Tempo;
    MeterRec* Meter;
    // Counts from 1; MarkerList.Count + 1 stands for "no marker left".
    int32_t Marker;
  };
  void WriteConductorHeader();
  void StartConductorAtRange(TConductorCursor& c, int32_t from);
  std::vector<std::pair<int32_t, int8_t>> BarKeyChanges(int32_t from) const;
  void WriteTempoMeterOnly(TConductorCursor& c, bool fromRange);
  void WriteConductorStream(TConductorCursor& c, int32_t from, const std::vector<std::pair<int32_t, int8_t>>& keys);
  void WriteSysexBanks();
  void WriteChordRecords();
  void WritePartMarkerRecords();
  void WriteTrackPatch(int s);
  void WriteTrackChunk(int s);
  void WriteMergedEvents();
  void WriteEvent(int s, const EvRec* e);
  void WriteText(int s, const EvRec* e);
  void WriteSysexEvent(const EvRec* e);
  // Each F0 ... F7 message of the bytes as a sysex event: the first at
  // `first`'s time (none: at delta 0), the rest at delta 0.
  void WriteSysexMessages(const uint8_t* bytes, size_t size, const EvRec* first);
  void FlushNoteOffs(int32_t upTo, bool all);
  std::string ConvertText(int s, const std::string& pool, bool plain);
  bool Rechannel(int s, uint8_t status);

  const TSmfBuildOptions o_;
  // Tick of the last event put out in the current chunk; set anew when a chunk begins.
  int32_t runTick_ = 0;
  // Last channel status written, or 0 when the next channel message must carry its status byte in
  // full.
  uint8_t running_ = 0;
  // These three hand the conductor's position from WriteTempoMeterOnly to WriteMergedEvents; they
  // matter for format 0 alone.
  TempoRec* conductorTempo_ = nullptr;
  MeterRec* conductorMeter_ = nullptr;
  int32_t conductorMarker_ = 1;
  int rechannel_ = 0;  // 0 not decided, 1 yes, 2 no
  // By slot, the pool index of the last text written through the ordinary path of WriteText; -1 at
  // the start. ConvertText looks at that text's last character to join the next one on.
  int32_t prevText_[kSongTrackCount + 1];
  bool firstKarText_[kSongTrackCount + 1];
};

// Asked twice, for the track count in the header and again when the chunks are written, so its
// answer must not change in between. A slot without events still gets a chunk for its name, except
// in the harmony file or when SkipNameOnlyTracks is set for a clipboard source.
bool TSmfWriter::TrackToBeWritten(int s) const {
  if (SlotHasEvents(s)) return true;
  if (o_.HarmonyFile) return false;
  if (o_.FromScrap && SmfWriterVars.SkipNameOnlyTracks) return false;
  return !TrackNames[s].empty();
}

// Result is 0 to 15. A forced channel of 1 to 16 wins (10 gives 9); otherwise the first channel
// message in the slot decides, and a slot without one gives 0.
uint8_t TSmfWriter::SlotChannel(int s) const {
  if (Song.TrackVars->Channel[s] >= 1 && Song.TrackVars->Channel[s] <= 16) return Song.TrackVars->Channel[s] - 1;
  for (EvPntr e = Head(s); e; e = e == Tail(s) ? nullptr : e->next)
    if (e->EventType >= 0x80 && e->EventType <= 0xEF) return e->EventType & 0x0F;
  return 0;
}

void TSmfWriter::Delta(int32_t tick) {
  // Events never go back in time within a chunk.
  const int32_t d = tick > runTick_ ? tick - runTick_ : 0;
  // With runTick_ at 480, tick 600 gives a delta of 120, while tick 400 gives 0 and leaves
  // runTick_ at 480. Callers that write a zero delta themselves need not touch runTick_.
  Out.VarLen(uint32_t(d));
  runTick_ += d;
}

// Writes no delta time: the caller must have put one out just before.
void TSmfWriter::Meta(uint8_t type, const uint8_t* p, size_t n) {
  Out.Byte(0xFF);
  Out.Byte(type);
  Out.VarLen(uint32_t(n));
  Out.Append(p, n);
  // A meta event ends running status in a MIDI file, so the next channel message has to repeat its
  // status byte.
  running_ = 0;
}

void TSmfWriter::Meta(uint8_t type, const std::string& bytes) {
  Meta(type, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void TSmfWriter::Record(uint16_t type, const uint8_t* p, size_t n) {
  // Type 4 with the single payload byte 0A ends up as FF 7F 07 00 00 00 6A 00 04 0A: six bytes of
  // identifier and type count towards the length.
  std::vector<uint8_t> data = {0, 0, 0, uint8_t(kSmfRecordId), uint8_t(type >> 8), uint8_t(type)};
  data.insert(data.end(), p, p + n);
  Meta(0x7F, data.data(), data.size());
}

void TSmfWriter::TempoEvent(double bpm) {
  // Microseconds per quarter note: 120 bpm gives 500000, written 07 A1 20. The field has 24 bits,
  // so tempos below about 3.58 bpm are held at 16777215; a tempo of zero or less is written as 120
  // bpm.
  const uint32_t v = bpm > 0 ? uint32_t(std::min(std::trunc(60000000.0 / bpm), 16777215.0)) : 500000;
  const uint8_t p[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  Meta(0x51, p, 3);
}

void TSmfWriter::MeterEvent(const MeterRec& m) {
  // The file stores the denominator as a power of two: 8 gives 3, so 6/8 is written 06 03 18 08. A
  // value between powers goes up to the next one, and the exponent stops at 7.
  uint8_t log2 = 0;
  while (log2 < 7 && (1u << log2) < m.Denominator) ++log2;
  const uint8_t p[4] = {m.Numerator, log2, 24, 8};
  Meta(0x58, p, 4);
}

void TSmfWriter::Status(uint8_t status) {
  // Running status: a repeated status byte is left out. The reset value 0 equals no real status,
  // so after a reset the byte is written.
  if (status != running_) Out.Byte(status);
  running_ = status;
}

void TSmfWriter::WriteSysexBanks() {
  for (int b = 1; b <= kSysexBankCount; ++b) {
    // Empty banks and banks whose file does not open are passed over without a message; the rest
    // of the file is still written.
    if (SongFileVars.SysexBanks[b].Size <= 0) continue;
    std::string bank;
    if (!ReadFileHead(SysexBankFileName(b), 64u << 20, bank).Opened) continue;
    WriteSysexMessages(reinterpret_cast<const uint8_t*>(bank.data()), bank.size(), nullptr);
  }
}

void TSmfWriter::WriteChordRecords() {
  if (LastChordSlot < 0) return;
  // LastChordSlot counts from 0: 129 means 130 words, which the loop splits into records of 60, 60
  // and 10.
  const int32_t count = std::min<int32_t>(LastChordSlot + 1, kChordSlotCount);
  // Scrambled as the song's array would be, from a copy.
  std::vector<uint16_t> words(SongChords, SongChords + count);
  // Scrambling covers the whole block as it lies in memory, before it is split; the loop below
  // then writes each resulting word high byte first. The copy keeps the song's own chords
  // readable.
  ScrambleBuffer(reinterpret_cast<uint8_t*>(words.data()), uint16_t(count * 2));
  for (int32_t i = 0; i < count; i += kSmfChordWordsPerRecord) {
    std::vector<uint8_t> p;
    for (int32_t k = i; k < count && k < i + kSmfChordWordsPerRecord; ++k) {
      p.push_back(uint8_t(words[size_t(k)] >> 8));
      p.push_back(uint8_t(words[size_t(k)]));
    }
    Out.VarLen(0);
    Record(kSmfRecordChords, p.data(), p.size());
  }
}

void TSmfWriter::WritePartMarkerRecords() {
  if (LastPartMarkerBar < 0) return;
  // Bars count from 0, so a last bar of 299 means 300 bytes, in records of 120, 120 and 60. Unlike
  // the chords they go out unscrambled.
  const int32_t count = std::min<int32_t>(LastPartMarkerBar + 1, kPartMarkerCount);
  for (int32_t i = 0; i < count; i += kSmfPartMarkersPerRecord) {
    const int32_t n = std::min<int32_t>(kSmfPartMarkersPerRecord, count - i);
    Out.VarLen(0);
    Record(kSmfRecordPartMarkers, &PartMarkers[i], size_t(n));
  }
}

void TSmfWriter::WriteConductor() {
  const size_t mark = Out.BeginChunk();
  runTick_ = 0;
  running_ = 0;
  WriteConductorHeader();
  // Tempo and meter in force at the start, then the later changes.
  const bool fromRange = o_.FromScrap || o_.Clipboard;
  const int32_t from = fromRange ? ClipboardFrom : 0;
  // For the whole song the cursor stays at the first tempo, meter and marker; for a range
  // StartConductorAtRange moves it on.
  TConductorCursor c{TempoHead, MeterHead, 1};
  if (fromRange) StartConductorAtRange(c, from);
  if (o_.Clipboard || o_.Format0) WriteTempoMeterOnly(c, fromRange);
  else WriteConductorStream(c, from, BarKeyChanges(from));
  Out.VarLen(0);
  Meta(0x2F, nullptr, 0);
  Out.EndChunk(mark);
}

// Copyright, key, SMPTE offset, wave bank, title, sysex banks, chords and
// part markers, all at tick 0.
void TSmfWriter::WriteConductorHeader() {
  if (!SongCopyright.empty()) {
    Out.VarLen(0);
    Meta(0x02, FileText(SongCopyright));
  }
  {
    // The key is a signed count, negative for flats, stored as one byte: -3 becomes FD. The second
    // byte 0 means major.
    const uint8_t key[2] = {uint8_t(SongKeySig), 0};
    Out.VarLen(0);
    Meta(0x59, key, 2);
    // Format goes into the bits above the five hour bits: format 3 at hour 1 gives 61 hex. The
    // last byte, fractions of a frame, is written as 0.
    const uint8_t smpte[5] = {uint8_t(SMPTERec->Format * 32 + (SMPTERec->OffsetHours & 0x1F)), SMPTERec->OffsetMinutes,
                              SMPTERec->OffsetSeconds, SMPTERec->OffsetFrames, 0};
    Out.VarLen(0);
    Meta(0x54, smpte, 5);
  }
  if (!o_.Clipboard && Ini.StoreWaveBankFileName && !ProgramStartVars.WaveBankFileName.empty()) {
    const std::string name = FileText(FileNameOnly(ProgramStartVars.WaveBankFileName));
    Out.VarLen(0);
    Record(kSmfRecordWaveBank, reinterpret_cast<const uint8_t*>(name.data()), name.size());
  }
  // A title equal to program text 474 counts as no title and is not written.
  if (!SongTitle.empty() && SongTitle != PS(474)) {
    Out.VarLen(0);
    Meta(0x03, FileText(SongTitle));
  }
  if (!o_.Clipboard) WriteSysexBanks();
  WriteChordRecords();
  if (!o_.Clipboard) WritePartMarkerRecords();
}

// A range starts with the tempo and meter in force at its start.
void TSmfWriter::StartConductorAtRange(TConductorCursor& c, int32_t from) {
  // References, so that the caller's cursor moves along. Each walk stops at the last record at or
  // before from: with tempos at 0, 960 and 1920 and from at 1000, the one at 960 is written and
  // the cursor is left at 1920, so that nothing is written twice.
  TempoRec*& t = c.Tempo;
  MeterRec*& m = c.Meter;
  while (t && t->next && t->next->Time <= from) t = t->next;
  while (m && m->next && m->next->Time <= from) m = m->next;
  if (t) {
    Out.VarLen(0);
    TempoEvent(t->Tempo);
    t = t->next;
  }
  if (m) {
    Out.VarLen(0);
    MeterEvent(*m);
    m = m->next;
  }
  // Deltas in this chunk now count from the start of the range: with from at 3840, a tempo at 4320
  // gets a delta of 480.
  runTick_ = from;
  c.Marker = FindMarkerAtOrAfter(from);
}

// The bars' key changes at or after from, by tick (none for the clipboard).
std::vector<std::pair<int32_t, int8_t>> TSmfWriter::BarKeyChanges(int32_t from) const {
  std::vector<std::pair<int32_t, int8_t>> keys;
  if (!o_.Clipboard) {
    for (int i = 0; i < BarChangeList.Count(); ++i) {
      int32_t bar = 0;
      if (!BarChangeBarAt(i, bar)) continue;
      const int8_t k = GetBarChange(bar).KeySigChange;
      if (k == kNoKeySigChange) continue;
      const int32_t tick = MeasureToTick(bar);
      if (tick >= from) keys.emplace_back(tick, k);
    }
    // WriteConductorStream takes the changes from the front as time goes on, so they must be in
    // tick order whatever the order of the bar list.
    std::sort(keys.begin(), keys.end());
  }
  return keys;
}

// The clipboard and format 0: tempos and meters only (format 0 merges the
// tracks' events in with them).
void TSmfWriter::WriteTempoMeterOnly(TConductorCursor& c, bool fromRange) {
  TempoRec*& t = c.Tempo;
  MeterRec*& m = c.Meter;
  if (o_.Format0) {
    // A range already has its opening tempo and meter from StartConductorAtRange. For a whole song
    // the first of each is written here at delta 0, whatever its own time; both lists must have a
    // first record, as neither pointer is tested.
    if (!fromRange) {
      Out.VarLen(0);
      TempoEvent(t->Tempo);
      t = t->next;
      Out.VarLen(0);
      MeterEvent(*m);
      m = m->next;
    }
    conductorTempo_ = t;
    conductorMeter_ = m;
    conductorMarker_ = c.Marker;
    WriteMergedEvents();
  } else {
    while (t || m) {
      // On equal ticks the tempo goes before the meter; a list that has run out leaves the turn to
      // the other.
      if (t && (!m || t->Time <= m->Time)) {
        Delta(t->Time);
        TempoEvent(t->Tempo);
        t = t->next;
      } else {
        Delta(m->Time);
        MeterEvent(*m);
        m = m->next;
      }
    }
  }
}

// Tempos, meters, key changes and markers merged by time.
void TSmfWriter::WriteConductorStream(TConductorCursor& c, int32_t from,
                                      const std::vector<std::pair<int32_t, int8_t>>& keys) {
  TempoRec*& t = c.Tempo;
  MeterRec*& m = c.Meter;
  int32_t& marker = c.Marker;
  int keyIndex = 0;
  const bool markersLeft = marker >= 1 && marker <= MarkerList.Count && MarkerTick(marker) >= from;
  // An index outside the list, or a marker before from, parks the cursor past the end, which the
  // loop reads as "none left".
  if (!markersLeft) marker = MarkerList.Count + 1;
  for (;;) {
    // Each round writes the earliest item of the four sources; one that has run out counts as
    // infinitely late, and the loop ends when all have. Ties go tempo, meter, key, marker: with
    // the last event at 960, a tempo and a marker both at 1920 come out with deltas of 960 and 0.
    const int64_t inf = INT64_MAX;
    const int64_t tt = t ? t->Time : inf, mt = m ? m->Time : inf;
    const int64_t kt = size_t(keyIndex) < keys.size() ? keys[size_t(keyIndex)].first : inf;
    const int64_t rt = marker <= MarkerList.Count ? MarkerTick(marker) : inf;
    const int64_t least = std::min({tt, mt, kt, rt});
    if (least == inf) break;
    Delta(int32_t(least));
    if (tt == least) {
      TempoEvent(t->Tempo);
      t = t->next;
    } else if (mt == least) {
      MeterEvent(*m);
      m = m->next;
    } else if (kt == least) {
      const uint8_t p[2] = {uint8_t(keys[size_t(keyIndex)].second), 0};
      Meta(0x59, p, 2);
      ++keyIndex;
    } else {
      Meta(0x06, FileText(MarkerName(marker)));
      ++marker;
    }
  }
}

void TSmfWriter::WriteTrackPatch(int s) {
  const uint8_t ch = SlotChannel(s);
  if (!o_.Clipboard) {
    // Bank select must come before the program change, since a synthesizer applies the bank with
    // the next program change. 255 stands for no bank byte and a negative Patch for no program
    // change.
    if (Song.TrackVars->BankMSB[s] != 255) {
      Out.VarLen(0);
      Out.Byte(uint8_t(0xB0 | ch));
      Out.Byte(0);
      Out.Byte(Song.TrackVars->BankMSB[s] & 0x7F);
    }
    if (Song.TrackVars->BankLSB[s] != 255) {
      Out.VarLen(0);
      Out.Byte(uint8_t(0xB0 | ch));
      Out.Byte(32);
      Out.Byte(Song.TrackVars->BankLSB[s] & 0x7F);
    }
  }
  if (Song.TrackVars->Patch[s] >= 0) {
    Out.VarLen(0);
    Out.Byte(uint8_t(0xC0 | ch));
    Out.Byte(uint8_t(Song.TrackVars->Patch[s]));
  }
  // The bytes above bypass Status, so running_ does not know of them; the reset makes the next
  // event write its own status byte.
  running_ = 0;
}

// Tells whether an event must move to the slot's forced channel. A clipboard source keeps its
// channels, and output for the clipboard moves them without asking. Otherwise the first event on a
// differing channel settles it for the whole file: with UseForcedChannel at 0 the answer is no
// without a question, else the user is asked once and rechannel_ keeps the reply.
bool TSmfWriter::Rechannel(int s, uint8_t status) {
  if (o_.FromScrap) return false;
  const uint8_t forced = Song.TrackVars->Channel[s];
  if (forced < 1 || forced > 16) return false;
  if (o_.Clipboard) return true;
  if ((status & 0x0F) == forced - 1) return false;
  if (rechannel_ == 0) rechannel_ = UseForcedChannel != 0 && AskYesNoQuestion(PS(40)) ? 1 : 2;
  return rechannel_ == 1;
}

// Looks at the head of the queue alone, so the queue must be in order of end ticks. Ends falling
// exactly on upTo are included: a note ending at 960 is closed before the same pitch is struck
// again at 960. With all set, upTo is ignored.
void TSmfWriter::FlushNoteOffs(int32_t upTo, bool all) {
  while (NoteOffHead && (all || NoteOffHead->EndTick <= upTo)) {
    const TNoteOffRec off = *NoteOffHead;
    PopNoteOff();
    Delta(off.EndTick);
    Status(off.Status);
    Out.Byte(off.Note);
    // Velocity 0 ends the note whether the queued status is a note-on or a note-off.
    Out.Byte(0);
  }
}

std::string TSmfWriter::ConvertText(int s, const std::string& pool, bool plain) {
  std::string t = FileText(pool);
  // Texts beginning with % or @ take the plain path even in a karaoke file, and they do not use up
  // firstKarText_.
  const bool karaoke = o_.Karaoke && !plain && !(!t.empty() && (t[0] == '%' || t[0] == '@'));
  if (!karaoke) {
    // The trailing mark becomes what lyric players expect: "la-" gives "la", "day" gives "day "
    // and "end/" gives "end" with a carriage return. Texts shorter than two bytes stay as they
    // are.
    if (MainOptions.GetBool(MainOpt::GMLyricFormat) && t.size() >= 2) {
      const char last = t.back();
      if (last == '/')
        t.back() = '\r';
      else if (last == '\\')
        t.back() = '\n';
      else if (last == '-')
        t.pop_back();
      else
        t.push_back(' ');
    }
    return t;
  }
  // Karaoke files mark the start of a word or line, the song marks its end, so marks move to the
  // next text. "Hel-", "lo", "world/", "Now" come out as "\Hel", "lo", " world", "/Now".
  t = KaraokeTrim(t);
  char prevLast = 0;
  if (prevText_[s] > 0) {
    const char* p = GetPoolText(prevText_[s]);
    const std::string prev = KaraokeTrim(FileText(p ? p : ""));
    if (!prev.empty()) {
      prevLast = prev.back();
      // The last byte is then the second half of a double-byte character, which may have the same
      // value as a backslash without being one.
      if (prev.size() >= 2 && IsDBCSLead(uint8_t(prev[prev.size() - 2]))) prevLast = 0;
    }
  }
  if (prevLast == '/' || prevLast == '\\')
    t.insert(t.begin(), prevLast);
  else if (prevLast != '-')
    t.insert(t.begin(), ' ');
  if (!t.empty() && t.back() == '-') t.pop_back();
  // The slot's first karaoke text opens a new screen, for which .KAR files use the backslash.
  if (firstKarText_[s] && !t.empty() && t[0] == ' ') t[0] = '\\';
  firstKarText_[s] = false;
  // The line mark is dropped here because the next text finds it again through prevText_ and puts
  // it at its own front.
  if (!t.empty() && (t.back() == '/' || t.back() == '\\')) t.pop_back();
  return t;
}

void TSmfWriter::WriteText(int s, const EvRec* e) {
  // In a text event Dur holds the index in the text pool, not a length.
  const int32_t index = e->Dur;
  const bool tagged = IsTaggedText(index);
  // The tag record goes directly before its text, which follows at delta 0 so that the two stay
  // together. This path leaves prevText_ alone, so tagged texts do not affect how karaoke
  // syllables join. Format 0 writes the visible text without its tag.
  if (tagged && !o_.Format0) {
    std::string tag;
    GetTextTag(index, tag);
    tag = FileText(tag);
    Delta(e->TimeStamp);
    Record(kSmfRecordTextTag, reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
    Out.VarLen(0);
    const char* visible = GetDisplayPoolText(index);
    Meta(0x01, ConvertText(s, visible ? visible : "", true));
    return;
  }
  const char* text = tagged ? GetDisplayPoolText(index) : GetPoolText(index);
  const std::string converted = ConvertText(s, text ? text : "", o_.Clipboard);
  Delta(e->TimeStamp);
  // Karaoke players read text events (01); other files use lyric events (05).
  Meta(o_.Karaoke ? 0x01 : 0x05, converted);
  prevText_[s] = index;
}

void TSmfWriter::WriteSysexEvent(const EvRec* e) {
  std::vector<uint8_t> block;
  if (!SeqEventPayload(e, block)) return;
  WriteSysexMessages(block.data(), block.size(), e);
}

void TSmfWriter::WriteSysexMessages(const uint8_t* bytes, size_t size, const EvRec* first) {
  for (size_t i = 0; i < size;) {
    // Bytes outside an F0 ... F7 message are skipped.
    if (bytes[i] != 0xF0) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < size && bytes[j] != 0xF7) ++j;
    // A message without its F7 runs to the end of the bytes.
    const size_t end = j < size ? j + 1 : j;
    if (first)
      Delta(first->TimeStamp);
    else
      Out.VarLen(0);
    first = nullptr;
    Out.Byte(0xF0);
    // The length leaves out the F0 but counts the F7: F0 41 10 F7 is written as F0 03 41 10 F7.
    Out.VarLen(uint32_t(end - i - 1));
    Out.Append(bytes + i + 1, end - i - 1);
    running_ = 0;
    i = end;
  }
}

void TSmfWriter::WriteEvent(int s, const EvRec* e) {
  // Note ends due by now must go out first; after a later Delta they could no longer get their
  // proper time.
  FlushNoteOffs(e->TimeStamp, false);
  const uint8_t type = e->EventType;
  if (type == kAudioEventType) return;
  if (type == kSysexEventType) {
    if (!o_.Clipboard) WriteSysexEvent(e);
    return;
  }
  if (type == kTextEventType) {
    WriteText(s, e);
    return;
  }
  if (type < 0x80 || type > 0xEF) return;
  if (!o_.Clipboard && IsVolumeNodeEvent(e)) return;
  uint8_t status = type;
  if (Rechannel(s, status)) status = uint8_t((status & 0xF0) | (Song.TrackVars->Channel[s] - 1));
  Delta(e->TimeStamp);
  Status(status);
  Out.Byte(e->ByteB & 0x7F);
  const uint8_t kind = status & 0xF0;
  // Program change and channel pressure have one data byte, the other channel messages two.
  if (kind != 0xC0 && kind != 0xD0) Out.Byte(e->ByteC & 0x7F);
  if (kind == 0x90) {
    // Each queued end carries the slot whose chunk is being written.
    NoteOffTag = uint16_t(s);
    // Queued with the status after any channel change, so that the end reaches the same channel as
    // its note. A refusal by the queue is treated as lack of memory and gives up the whole build.
    if (!QueueNoteOff(status, uint8_t(e->ByteB & 0x7F), e->TimeStamp, e->Dur)) throw std::bad_alloc();
  }
}

void TSmfWriter::WriteTrackChunk(int s) {
  const size_t mark = Out.BeginChunk();
  runTick_ = 0;
  running_ = 0;
  {
    // Ports count from 1 in the song and from 0 in the file; values outside 1 to 256 are pulled to
    // the nearest end, so 0 is written as port 0.
    const uint8_t port = uint8_t(std::clamp<int>(Song.TrackVars->Port[s], 1, 256) - 1);
    Out.VarLen(0);
    Meta(0x21, &port, 1);
  }
  if (!o_.Clipboard && SaveForcedChannelMeta != 0) {
    // Stored as the song holds it, counting from 1, not in the 0 to 15 form of status bytes.
    const uint8_t ch = Song.TrackVars->Channel[s];
    Out.VarLen(0);
    Record(kSmfRecordChannel, &ch, 1);
  }
  if (!TrackNames[s].empty()) {
    std::string name = FileText(TrackNames[s]);
    if (!o_.Clipboard) {
      bool dbcs = false;
      for (char c : name) dbcs = dbcs || IsDBCSLead(uint8_t(c));
      // Under these language settings the name is replaced by the slot number, such as "#5"; for
      // code 10 that happens only if the name has a double-byte lead byte.
      if (LanguageCode == 3 || LanguageCode == 12 || LanguageCode == 18 || (LanguageCode == 10 && dbcs))
        name = "#" + std::to_string(s);
    }
    Out.VarLen(0);
    Meta(0x03, name);
  }
  if (SlotHasEvents(s)) {
    WriteTrackPatch(s);
    for (EvPntr e = Head(s); e; e = e == Tail(s) ? nullptr : e->next) WriteEvent(s, e);
    // Notes may sound past the last event; their ends must be out before the end-of-track event
    // closes the chunk.
    FlushNoteOffs(0, true);
  }
  Out.VarLen(0);
  Meta(0x2F, nullptr, 0);
  Out.EndChunk(mark);
}

// Merges all slots with the conductor's tempos, meters and markers into the chunk that
// WriteConductor has open. Each slot must itself be in time order, as only its next event is
// compared. The strict comparison gives equal ticks to the lowest slot.
void TSmfWriter::WriteMergedEvents() {
  TempoRec* t = conductorTempo_;
  MeterRec* m = conductorMeter_;
  int32_t marker = conductorMarker_;
  const int32_t from = o_.FromScrap ? ClipboardFrom : 0;
  if (marker < 1 || marker > MarkerList.Count || MarkerTick(marker) < from) marker = MarkerList.Count + 1;
  EvPntr next[kSongTrackCount + 1] = {};
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!SlotHasEvents(s)) continue;
    next[s] = Head(s);
    WriteTrackPatch(s);
  }
  for (;;) {
    int best = 0;
    for (int s = 1; s <= kSongTrackCount; ++s)
      if (next[s] && (best == 0 || next[s]->TimeStamp < next[best]->TimeStamp)) best = s;
    const int64_t inf = INT64_MAX;
    const int64_t et = best ? next[best]->TimeStamp : inf;
    const int64_t tt = t ? t->Time : inf, mt = m ? m->Time : inf;
    const int64_t rt = marker <= MarkerList.Count ? MarkerTick(marker) : inf;
    const int64_t least = std::min({tt, mt, rt});
    // Conductor items go before events of the same tick, so that a tempo or meter is in force when
    // the notes there begin.
    if (least != inf && least <= et) {
      // WriteEvent flushes for itself, but this branch does not pass through it.
      FlushNoteOffs(int32_t(least), false);
      Delta(int32_t(least));
      if (tt == least) {
        TempoEvent(t->Tempo);
        t = t->next;
      } else if (mt == least) {
        MeterEvent(*m);
        m = m->next;
      } else {
        Meta(0x06, FileText(MarkerName(marker)));
        ++marker;
      }
      continue;
    }
    if (!best) break;
    EvPntr e = next[best];
    next[best] = e == Tail(best) ? nullptr : e->next;
    WriteEvent(best, e);
  }
  FlushNoteOffs(0, true);
}

void TSmfWriter::Build() {
  std::fill(std::begin(prevText_), std::end(prevText_), -1);
  std::fill(std::begin(firstKarText_), std::end(firstKarText_), true);
  // Ends of notes left queued by a writer that stopped early are not this file's.
  ClearNoteOffQueue();
  // The count stands in the header before any chunk exists, so it must agree with the slots the
  // loop at the end writes. The conductor chunk adds one; format 0 has that chunk alone.
  int tracks = 0;
  if (o_.FromScrap && !o_.Format0 && !o_.HarmonyFile && !SmfWriterVars.SkipNameOnlyTracks)
    tracks = CountClipboardTracks();
  else if (!o_.Format0)
    for (int s = 1; s <= kSongTrackCount; ++s) tracks += TrackToBeWritten(s) ? 1 : 0;
  Out.Text("MThd");
  Out.BigEndian(6, 4);
  Out.BigEndian(o_.Format0 ? 0 : 1, 2);
  Out.BigEndian(uint32_t(1 + tracks), 2);
  // The upper limit keeps the top bit clear; set, it would mean SMPTE time instead of ticks per
  // quarter note.
  Out.BigEndian(uint32_t(std::clamp<int32_t>(Song.TempoVars->PPQ, 1, 0x7FFF)), 2);
  WriteConductor();
  if (o_.Format0) return;
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (TrackToBeWritten(s)) WriteTrackChunk(s);
}

}  // namespace

// Fills out when the build succeeds and empties it when memory runs out, so a caller does not get
// half a file. The note-end queue is global and is cleared on failure for the next user.
bool BuildSMF(const TSmfBuildOptions& options, std::vector<uint8_t>& out) {
  try {
    TSmfWriter w(options);
    w.Build();
    out = std::move(w.Out.Data);
    return true;
  } catch (const std::bad_alloc&) {
    ClearNoteOffQueue();
    out.clear();
    return false;
  }
}

namespace {

// The file's bytes; false with FileIOError set when the user declined
// erasing the audio tracks (1) or memory ran out (8).
bool MidiFileBytes(const std::string& FileName, bool FromScrap, bool Format0, bool Karaoke, std::vector<uint8_t>& bytes) {
  FileIOError = 0;
  TSmfBuildOptions o;
  o.FromScrap = FromScrap;
  o.Format0 = Format0;
  o.Karaoke = Karaoke;
  // The harmony file is known by its name alone, compared without regard to case. It skips the
  // audio question below and slots that have just a name.
  o.HarmonyFile = UpperCaseAscii(FileNameOnly(FileName)) == UpperCaseAscii(kHarmonyTempMidiName);
  if (!FromScrap && !o.HarmonyFile && SeqAnyAudioTrackHasData()) {
    if (!AskYesNoQuestion(PS(1609) + "\r\r" + PS(1841))) {
      FileIOError = 1;
      return false;
    }
    // This removes the audio tracks from the open song itself, not just from the file, hence the
    // question first. The track count and song end are brought up to date before the views are
    // told.
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      const uint8_t type = Song.TrackVars->TrackType[s];
      if ((type == 2 || type == 3) && Song.TrackEventHeads[s]) SeqFreeSlot(s);
    }
    RecountMidiTracks();
    UpdateSongEnd();
    // No audio is left, so no audio end; the Tracks window and track sheet show the tracks gone.
    if (Song.TimeVars) Song.TimeVars->AudioEndTick = 0;
    NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  if (!BuildSMF(o, bytes)) {
    FileIOError = 8;  // not enough memory
    // Reported here because the callers return at once on false. A declined question gets no
    // message, just FileIOError 1.
    ReportMidiWriteError();
    return false;
  }
  return true;
}

}  // namespace

void ReportMidiWriteError() {
  if (FileIOError == 0 || SongFileQuiet()) return;
  // Code 2 skips the specific message but still gets the general box.
  if (FileIOError != 2) DosError(FileIOError);
  ShowErrorBox(PS(41), PS(28));
}

void WriteMIDIFile(const std::string& FileName, bool FromScrap, bool Format0, bool Karaoke) {
  std::vector<uint8_t> bytes;
  if (!MidiFileBytes(FileName, FromScrap, Format0, Karaoke, bytes)) return;
  // The disk is not touched until all bytes are ready, so a declined question or a lack of memory
  // leaves an existing file as it was.
  FileIOError = uint8_t(WriteWholeFile(FileName, std::string(bytes.begin(), bytes.end())));
  ReportMidiWriteError();
}

std::string WriteMIDIFileBeside(const std::string& FileName, bool FromScrap, bool Format0, bool Karaoke) {
  std::vector<uint8_t> bytes;
  if (!MidiFileBytes(FileName, FromScrap, Format0, Karaoke, bytes)) return std::string();
  std::string temp;
  FileIOError = uint8_t(WriteBytesBeside(FileName, bytes.data(), bytes.size(), temp));
  ReportMidiWriteError();
  // Empty when the bytes could not be built. After a failed write it is whatever WriteBytesBeside
  // left in temp, so callers must look at FileIOError too.
  return temp;
}

}  // namespace vx
