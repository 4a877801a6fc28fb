/*
 * Turns the song or the clipboard into a chunked binary file: a header, one chunk of song-wide
 * data, then one chunk for each used track slot. The save functions open a temporary file beside
 * the target and run a writer object over it. One of them then puts the result in place, the other
 * hands its path to the caller. Most items are built in memory first so that their length can
 * precede them, while chunk lengths are patched in afterwards. Progress hangs on the global
 * FileIOError, which must be cleared before a save: the first error stays there, ends the chunk
 * and event loops and gets the temporary file erased.
 */
#include "songfiles/seq_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "song/generation_settings.h"
#include "song/track_presets.h"
#include "song/song_audio_format.h"
#include "song/bar_changes.h"
#include "song/song_chords.h"
#include "core/byte_scrambler.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "core/song_limits.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/untyped_file.h"
#include "song/song_clipboard.h"
#include "song/mixer_table.h"
#include "song/lead_sheet_options.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/song_file_settings.h"
#include "songfiles/seq_events.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "core/flash_messages.h"
#include "core/ui_services.h"
#include "songfiles/song_file_hooks.h"
#include "songfiles/safe_file_write.h"
#include "songfiles/song_file_names.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/live_sections.h"
#include "song/track_settings.h"

namespace vx {

namespace {

using Bytes = std::vector<uint8_t>;

// The stored single-byte form of a text, cut to keep bytes.
std::string Ansi(const std::string& text, size_t keep) { return Utf8ToSystemAnsi(text).substr(0, keep); }

// Appends the low n bytes of v, highest first: 0x1234 with n = 2 gives 12 34. Bits above that are
// dropped silently, so a caller whose value may be too large has to clamp it first.
void PutBE(Bytes& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
// The same with the lowest byte first: 0x1234 with n = 2 gives 34 12. The file mixes both orders,
// so each item has to keep the one it uses.
void PutLE(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// One object serves one save. It holds only a reference to the song, and much of what it writes
// (names, chords, markers, tempo list) comes from globals instead, so neither may change while
// Write runs.
class TSeqWriter {
 public:
  TSeqWriter(const TSong& song, bool scrap, bool recovery) : song_(song), scrap_(scrap), recovery_(recovery) {}
  void Write();

 private:
  void Meta(uint8_t item, const Bytes& payload, int32_t delta = 0, bool withDelta = true);
  void Sub(uint8_t sub, const Bytes& data);
  void SongChunk();
  void SongTextItems();
  void SetupItems();
  void ChordAndBarItems();
  void CommentAndLeadSheetItems();
  void AudioItems();
  void SysexBankItems();
  void TempoStream();
  void TrackChunks();
  void TrackChunk(int slot);
  void Events(EvPntr first, EvPntr last);
  void RegionItem(const EvRec* e);
  int64_t BeginChunk(const char* tag);
  void EndChunk(int64_t bodyStart);
  int64_t Position();

  const TSong& song_;
  bool scrap_, recovery_;
  // The tick the current stream has reached. Time deltas are counted from it, so it restarts with
  // the tempo stream and with each track chunk.
  int32_t lastTime_ = 0;
  // The last channel status byte written in this track chunk. Zero equals no channel status, so
  // the first channel event of a chunk has its status written out.
  uint8_t running_ = 0;
};

int64_t TSeqWriter::Position() { return SongOutputPosition(); }

// An item is an optional time delta, 0xFF, the item number, the payload length and the payload. A
// negative delta is written as 0. Events passes withDelta = false because it has already written
// the delta, and a second one would be read as the start of the item.
void TSeqWriter::Meta(uint8_t item, const Bytes& payload, int32_t delta, bool withDelta) {
  if (withDelta) WriteVarLen(uint32_t(std::max(delta, 0)));
  WriteFileByte(0xFF);
  WriteFileByte(item);
  WriteVarLen(uint32_t(payload.size()));
  for (uint8_t b : payload) WriteFileByte(b);
}

// The sub number becomes the first payload byte. Chord marks go under an item number of their own,
// the other sub items share one.
void TSeqWriter::Sub(uint8_t sub, const Bytes& data) {
  Bytes p;
  p.reserve(data.size() + 1);
  p.push_back(sub);
  p.insert(p.end(), data.begin(), data.end());
  Meta(sub == kSubChordMarks ? kItemChordMarks : kItemSubItems, p);
}

// Writes four zero bytes where the length belongs and returns the position just after them, which
// EndChunk needs to find that field again.
int64_t TSeqWriter::BeginChunk(const char* tag) {
  for (int i = 0; i < 4; ++i) WriteFileByte(uint8_t(tag[i]));
  WriteBigEndian(0, 4);
  return Position();
}

// The length leaves out the tag and the length field itself: a body from 100 to 250 stores 150 at
// position 96. After an error nothing is patched, since the file is going to be erased.
void TSeqWriter::EndChunk(int64_t bodyStart) {
  if (FileIOError != 0) return;
  PatchSongOutputBigEndian(bodyStart - 4, uint32_t(Position() - bodyStart), 4);
}

void TSeqWriter::Write() {
  // One more than the used slots, for the song chunk: three used slots give 4. TrackChunks picks
  // its slots with the same test, which keeps this number equal to the chunks that follow.
  const uint16_t chunks = uint16_t(CountUsedTrackSlots(song_, scrap_) + 1);
  for (char c : kSeqMagic) WriteFileByte(uint8_t(c));
  WriteBigEndian(kSeqHeaderLength, 4);
  WriteBigEndian(kSeqFormat, 2);
  WriteBigEndian(chunks, 2);
  WriteBigEndian(uint32_t(song_.TempoVars->PPQ), 2);
  if (FileIOError == 0) SongChunk();
  if (FileIOError == 0) TrackChunks();
  FlushFileBytes();
}

void TSeqWriter::SongChunk() {
  const int64_t body = BeginChunk(kSongChunkTag);
  SongTextItems();
  SetupItems();
  ChordAndBarItems();
  CommentAndLeadSheetItems();
  AudioItems();
  TempoStream();
  SysexBankItems();
  Meta(kItemEndOfChunk, Bytes{});
  EndChunk(body);
}

// Copyright, composer, style, wave bank and title.
void TSeqWriter::SongTextItems() {
  auto text = [&](uint8_t item, const std::string& t, size_t keep) {
    Bytes p;
    PutText(p, Ansi(t, keep));
    Meta(item, p);
  };
  if (!SongCopyright.empty()) text(kItemCopyright, SongCopyright, kSongCopyrightLength);
  if (!SongComposer.empty()) text(kItemComposer, SongComposer, kSongComposerLength);
  if (!SongStyle.empty()) text(kItemStyle, SongStyle, kSongStyleLength);
  if (Ini.StoreWaveBankFileName && !ProgramStartVars.WaveBankFileName.empty())
    text(kItemWaveBank, StoredFileName(ProgramStartVars.WaveBankFileName), kWaveBankNameKeep);
  // A title equal to catalogue text 474 counts as no title and is not stored.
  if (!SongTitle.empty() && SongTitle != PS(474)) text(kItemTitle, SongTitle, kSongTitleLength);

}

// Key, metronome, thru, SMPTE, sync output and punch.
void TSeqWriter::SetupItems() {
  Meta(kItemKeySig, Bytes{uint8_t(SongKeySig), 0});
  // Only the low four bits of the status are kept and the rest is forced to a note-on: 0x25 is
  // stored as 0x95.
  Meta(kItemMetronome, Bytes{MetroRec->OnRecord, MetroRec->OnPlay, SongFileVars.MetronomeFileByte, ConfigVars.CountInBarCount,
                             uint8_t(0x90 | (MetroRec->Status & 0x0F)), MetroRec->Note, MetroRec->Velocity,
                             MetroRec->Length, MetroRec->Port});
  // Index 0 of the track arrays holds the thru settings; real track slots start at 1.
  Meta(kItemThru, Bytes{song_.Switches->ThruOn.load(), song_.Switches->TrackSpecificThru.load(), song_.TrackVars->Channel[0],
                        uint8_t(song_.TrackVars->Transpose[0]), uint8_t(song_.TrackVars->VelocityOffset[0]), song_.TrackVars->Port[0]});
  Meta(kItemSMPTE, Bytes{ShowSMPTE, SMPTERec->OffsetHours, SMPTERec->OffsetMinutes, SMPTERec->OffsetSeconds,
                         SMPTERec->OffsetFrames, SMPTERec->Format});
  {
    Bytes p{song_.Switches->SendSPP.load()};
    PutBE(p, song_.TimeVars->SPPDelay, 2);
    p.push_back(song_.Switches->SendClock.load());
    p.push_back(song_.Switches->ChaseControllers.load());
    p.push_back(SongFileVars.SyncOptionByte);
    p.push_back(PortVars->SyncPort);
    Meta(kItemSyncOut, p);
  }
  {
    Bytes p{song_.Switches->PunchOn.load()};
    PutBE(p, uint32_t(song_.TimeVars->PunchIn), 4);
    PutBE(p, uint32_t(song_.TimeVars->PunchOut), 4);
    Meta(kItemPunch, p);
  }
}

// Chords and their marks, part markers, bar changes and the song's small
// values (drum style, live sections, style file, bar offset, track heights,
// source texts, click track).
void TSeqWriter::ChordAndBarItems() {
  if (LastChordSlot != -1) {
    // The chord codes are stored scrambled; a copy is scrambled, never the song's array.
    const size_t count = size_t(std::min(LastChordSlot + 1, kChordSlotCount));
    std::vector<uint16_t> codes(SongChords, SongChords + count);
    // The scrambling works on the codes as they lie in memory, and only afterwards is each code
    // written high byte first. Reading has to undo the two steps in the opposite order. The length
    // parameter has 16 bits, hence the cap.
    ScrambleBuffer(reinterpret_cast<uint8_t*>(codes.data()), uint16_t(std::min<size_t>(count * 2, 65535)));
    Bytes p;
    for (uint16_t c : codes) PutBE(p, c, 2);
    Meta(kItemChords, p);
    // Marks and exceptions are cut to the same count as the codes, so entry i belongs to chord i
    // in all three items.
    const auto* marks = reinterpret_cast<const uint8_t*>(ChordMarks);
    Sub(kSubChordMarks, Bytes(marks, marks + count * kChordMarkBytes));
    // The chords' instrument flags ("b", "d", "p", "g", "s"), when any is set.
    const auto* flags = reinterpret_cast<const uint8_t*>(ChordExceptions);
    const size_t flagBytes = count * kChordExceptionBytes;
    if (std::any_of(flags, flags + flagBytes, [](uint8_t b) { return b != 0; }))
      Sub(kSubChordExceptions, Bytes(flags, flags + flagBytes));
  }
  if (!SongFileVars.SongFileSettings.AudioDrumStyleName.empty()) {
    Bytes p;
    PutText(p, Ansi(SongFileVars.SongFileSettings.AudioDrumStyleName, 255));
    Sub(kSubDrumStyle, p);
  }
  Sub(kSubGeneration, Bytes(SongGenerationSettings.Bytes, SongGenerationSettings.Bytes + kSongGenerationSettingsSize));
  if (AnyLiveSectionSet()) Sub(kSubLiveSections, Bytes(LiveWindowSections, LiveWindowSections + kLiveSectionsBytes));
  // LastPartMarkerBar is an index, so one more element is stored: a last index of 7 gives 8 bytes.
  if (LastPartMarkerBar != -1)
    Meta(kItemPartMarkers, Bytes(PartMarkers, PartMarkers + std::min(LastPartMarkerBar + 1, kPartMarkerCount)));
  // This sorts the shared list itself, not a copy, so indexes into it taken before a save may no
  // longer fit.
  if (BarChangeList.Count() > 0) BarChangeList.Sort();
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    if (!BarChangeBarAt(i, bar)) continue;
    const TBarChangeRec& rec = static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data;
    // A record equal to the default carries no change, so its bar is left out.
    if (IsDefaultBarChange(rec)) continue;
    Bytes p;
    // Each bar change has a fixed size after its sub number: 4 bytes of bar and 90 bytes of
    // record.
    PutLE(p, uint32_t(bar), 4);
    uint8_t raw[90];
    BarChangeToBytes(rec, raw);
    p.insert(p.end(), raw, raw + 90);
    Sub(kSubBarChange, p);
  }
  const std::string style = SongOptString(kOptStyleFileName, kOptStyleFileNameLength);
  if (!style.empty()) {
    Bytes p;
    PutText(p, StoredFileName(style));
    Sub(kSubStyleFile, p);
  }
  {
    Bytes p;
    // A negative offset is stored as 16-bit two's complement: -2 becomes FE FF.
    PutLE(p, uint16_t(SongOptSmallInt(kOptBarNumberOffset)), 2);
    Sub(kSubBarOffset, p);
  }
  {
    Bytes p;
    for (int t = 1; t <= 48; ++t) PutBE(p, uint32_t(TrackHeights[t]), 4);
    Sub(kSubTrackHeights, p);
  }
  // The array is stored whole, just as it lies in memory. Changing its dimensions therefore
  // changes the file format; the same holds for the preset names below.
  if (AnyTrackSourceText())
    Sub(kSubSourceTexts, Bytes(&TrackSourceTexts[0][0], &TrackSourceTexts[0][0] + sizeof TrackSourceTexts));
  if (AnyTrackPresetName())
    Sub(kSubTrackPresets, Bytes(&TrackPresetNames[0][0], &TrackPresetNames[0][0] + sizeof TrackPresetNames));
  if (ClickTrack != 0) {
    Bytes p;
    PutLE(p, uint32_t(ClickTrack), 4);
    Sub(kSubClickTrack, p);
  }
}

void TSeqWriter::CommentAndLeadSheetItems() {
  const std::string comments = SongFileHooks.GetComments ? Utf8ToSystemAnsi(SongFileHooks.GetComments()) : "";
  if (!comments.empty()) {
    // The limit includes the closing 0x1A, so at most kCommentsLimit - 1 bytes of text are kept.
    // Ten bytes of text give an 11-byte payload.
    const size_t n = std::min<size_t>(comments.size() + 1, kCommentsLimit);
    Bytes p(comments.begin(), comments.begin() + ptrdiff_t(n - 1));
    p.push_back(0x1A);
    Meta(kItemComments, p);
    if (!recovery_ && comments.size() > kCommentsLimit - 1) ShowFlashMessage(10000, PS(397));
  }
  {
    const TLeadSheetOptions& o = LeadSheetOptions;
    Bytes p{o.OptionFlag};
    PutBE(p, o.NumberValue1, 2);
    PutBE(p, o.NumberValue2, 2);
    p.push_back(o.Choice);
    p.insert(p.end(), o.PrintBytes, o.PrintBytes + 9);
    // A margin is stored as a whole part and hundredths: 1.25 gives 1 and 25. The hundredths stop
    // at 99 and do not carry, so 2.999 gives 2 and 99.
    for (double margin : {o.Margin1, o.Margin2}) {
      const double m = std::clamp(margin, 0.0, 255.0);
      const int whole = int(m);
      p.push_back(uint8_t(whole));
      p.push_back(uint8_t(std::clamp<long>(std::lround((m - whole) * 100.0), 0, 99)));
    }
    PutBE(p, uint16_t(o.PrintBarNumberOffset), 2);
    // The cut at 65535 bytes lets the length fit its two-byte field. An empty memo leaves out the
    // length field as well, and the item then ends after the bar number offset.
    const std::string memo = Ansi(GetLeadSheetMemoForSave(), 65535);
    if (!memo.empty()) {
      PutBE(p, uint32_t(memo.size()), 2);
      PutText(p, memo);
    }
    Meta(kItemLeadSheet, p);
  }
}

// The audio format, the plug-in state and the mixer option bytes.
void TSeqWriter::AudioItems() {
  const bool audio = SeqAnyAudioTrackHasData();
  if (audio) {
    Bytes p;
    // This field has only 16 bits, so the full rate follows in an item of its own: 96000 is stored
    // as 65535 here and as 96000 there.
    PutBE(p, uint32_t(std::min(SongSampleRate, 65535)), 2);
    p.push_back(SongFileBits);
    Meta(kItemAudioFormat, p);
    Bytes q;
    PutBE(q, uint32_t(SongSampleRate), 4);
    Meta(kItemSampleRate, q);
  }
  bool plugins = false;
  if (audio && Ini.SaveMixerSettings && PluginHostHooks.TrackPluginCount)
    for (int g = 1; g <= 89 && !plugins; ++g) plugins = PluginHostHooks.TrackPluginCount(g) > 0;
  // A loaded soft synth is reason enough to store the plug-in state, even in a song without audio.
  // Track plug-ins count only when there is audio and mixer settings are being saved.
  if ((plugins || (PluginHostHooks.AnySoftSynthLoaded && PluginHostHooks.AnySoftSynthLoaded())) &&
      PluginHostHooks.GetAllTGGSettings) {
    // The block belongs to this method once returned and is released with free, so the hook must
    // allocate it with malloc. Its first four bytes give the size of the whole block, themselves
    // included, in the machine's byte order.
    uint8_t* block = PluginHostHooks.GetAllTGGSettings();
    if (block) {
      uint32_t size = 0;
      std::memcpy(&size, block, 4);
      if (size >= uint32_t(kPluginStateMinSize)) Meta(kItemPluginState, Bytes(block, block + size));
      std::free(block);
    }
  }
  if (Ini.SaveMixerSettings) {
    Bytes p;
    for (uint16_t off : kMixOptionOffsets) p.push_back(SongOptByte(off));
    Meta(kItemMixOptions, p);
  }
}

void TSeqWriter::SysexBankItems() {
  for (int b = 1; b <= kSysexBankCount; ++b) {
    const TSysexBank& bank = SongFileVars.SysexBanks[b];
    // An empty bank writes nothing, not even its name.
    if (bank.Size <= 0) continue;
    if (bank.Name != EmptySysexBankName()) {
      Bytes p;
      PutBE(p, uint32_t(b), 2);
      PutText(p, Ansi(bank.Name, kBankNameKeep));
      Meta(kItemBankName, p);
    }
    // The bank's bytes come from its temporary file; a missing file is
    // reported and its bytes are stored as zeros so the item keeps its length.
    Bytes p;
    PutBE(p, uint32_t(b), 2);
    p.push_back(bank.SendOnLoad);
    p.push_back(bank.Port);
    // Starting from zeros means that bytes the file does not supply stay zero, and the payload is
    // always bank.Size + 4 bytes.
    Bytes data(size_t(bank.Size), 0);
    TUntypedFile f;
    AssignFile(f, SysexBankFileName(b));
    ResetFileReadOnly(f, 1);
    if (IOResult() != 0) {
      ShowErrorBox("TMPBNK" + std::to_string(b) + ".SYX " + PS(1580), PS(28));
    } else {
      uint32_t got = 0;
      BlockRead(f, data.data(), uint32_t(data.size()), &got);
      CloseFile(f);
    }
    // Clears any error left by the temporary file. Otherwise WriteSeqBeside would take it for a
    // failed write of the song and give up the save.
    IOResult();
    p.insert(p.end(), data.begin(), data.end());
    Meta(kItemBankData, p);
  }
}

// The exponent of the smallest power of two not below den: 4 gives 2, 8 gives 3, and 6 also gives
// 3. Values of 0 and 1 give 0, and the result stops at 7.
uint8_t Log2Den(uint8_t den) {
  uint8_t e = 0;
  while (e < 7 && (1u << e) < den) ++e;
  return e;
}

// Merges the tempo list, the meter list and the markers (counted from 1) into one stream by time.
// Each source has to be in time order already. At equal times tempo goes first, then meter, then
// marker: tempos at 0 and 960, a meter at 0 and a marker at 960 come out with the deltas 0, 0,
// 960, 0 as tempo, meter, tempo, marker.
void TSeqWriter::TempoStream() {
  TempoRec* t = TempoHead;
  MeterRec* m = MeterHead;
  int32_t k = 1;
  lastTime_ = 0;
  // Each tempo is written twice: first the exact eight bytes of the double, then microseconds per
  // quarter note in three bytes, so 120 gives 500000. The first item takes the delta, so the
  // second must have 0 or the time would be counted twice.
  auto tempo = [&](const TempoRec* r, int32_t delta) {
    Bytes d;
    uint64_t bits = 0;
    std::memcpy(&bits, &r->Tempo, 8);
    PutLE(d, uint32_t(bits), 4);
    PutLE(d, uint32_t(bits >> 32), 4);
    Meta(kItemPreciseTempo, d, delta);
    Bytes q;
    const double us = r->Tempo > 0 ? std::round(60000000.0 / r->Tempo) : 500000.0;
    PutBE(q, uint32_t(std::clamp(us, 1.0, 16777215.0)), 3);
    Meta(kItemTempo, q, 0);
  };
  auto meter = [&](const MeterRec* r, int32_t delta) {
    Meta(kItemMeter, Bytes{r->Numerator, Log2Den(r->Denominator), 0, 0}, delta);
  };
  if (scrap_) {
    // A clipboard stream starts at ClipboardFrom, with the tempo and meter in force there written
    // at delta 0. With tempos at 0, 480 and 1920 and a start of 1000, the one at 480 goes first
    // and the one at 1920 follows with delta 920.
    const int32_t from = ClipboardFrom;
    while (t && t->next && t->next->Time <= from) t = t->next;
    while (m && m->next && m->next->Time <= from) m = m->next;
    k = FindMarkerAtOrAfter(from);
    // When even the last marker lies before the start, k moves past the count so that the merge
    // writes no marker.
    if (k == MarkerList.Count && k >= 1 && MarkerTick(k) < from) ++k;
    if (t) tempo(t, 0);
    if (m) meter(m, 0);
    t = t ? t->next : nullptr;
    m = m ? m->next : nullptr;
    lastTime_ = from;
  }
  for (;;) {
    const bool hasMarker = k >= 1 && k <= MarkerList.Count;
    if (!t && !m && !hasMarker) break;
    // A source that has run out counts as the latest possible time, so the remaining ones win the
    // comparison.
    int32_t tt = t ? t->Time : INT32_MAX, mt = m ? m->Time : INT32_MAX;
    int32_t kt = hasMarker ? MarkerTick(k) : INT32_MAX;
    if (t && tt <= mt && tt <= kt) {
      tempo(t, tt - lastTime_);
      // The time reached never moves back. An entry earlier than it is written with delta 0, and
      // the deltas after it stay right.
      lastTime_ = std::max(lastTime_, tt);
      t = t->next;
    } else if (m && mt <= kt) {
      meter(m, mt - lastTime_);
      lastTime_ = std::max(lastTime_, mt);
      m = m->next;
    } else {
      Bytes p;
      PutText(p, Ansi(MarkerName(k), kMarkerTextKeep));
      Meta(kItemMarker, p, kt - lastTime_);
      lastTime_ = std::max(lastTime_, kt);
      ++k;
    }
  }
}

void TSeqWriter::TrackChunks() {
  for (int s = 1; s <= kTrackSlotCount && FileIOError == 0; ++s) {
    if (!IsTrackSlotUsed(song_, s, scrap_)) continue;
    TrackChunk(s);
    // Cancelling is asked about after each track chunk. It is passed on as FileIOPastEnd, which
    // stops the save like an error and erases the file but brings up no error box.
    if (SongFileHooks.SaveCancelled && SongFileHooks.SaveCancelled() && FileIOError == 0) FileIOError = FileIOPastEnd;
  }
}

void TSeqWriter::TrackChunk(int s) {
  // Ordinary tracks share their tag with the song chunk; only slots above kSongTrackCount have a
  // different one.
  const int64_t body = BeginChunk(s <= kSongTrackCount ? kSongChunkTag : kPartnerChunkTag);
  lastTime_ = 0;
  running_ = 0;
  Bytes slot;
  // Unused slots get no chunk, so the position in the file does not tell the slot: with slots 1
  // and 5 used, slot 5 is the second track chunk.
  PutBE(slot, uint32_t(s), 2);
  Meta(kItemSlot, slot);
  if (!TrackNames[s].empty()) {
    Bytes p;
    PutText(p, Ansi(TrackNames[s], kTrackNameLength));
    Meta(kItemTrackName, p);
  }
  Meta(kItemChannel, Bytes{song_.TrackVars->Channel[s]});
  // Signed settings are stored as two's complement bytes: a transpose of -12 becomes 244, and a
  // patch of -1 becomes 255.
  Meta(kItemTranspose, Bytes{uint8_t(song_.TrackVars->Transpose[s])});
  Meta(kItemVelocity, Bytes{uint8_t(song_.TrackVars->VelocityOffset[s])});
  Meta(kItemPort, Bytes{song_.TrackVars->Port[s]});
  Meta(kItemPlayState, Bytes{song_.TrackVars->PlayState[s]});
  {
    Bytes p;
    PutBE(p, song_.TrackVars->LoopCount[s], 2);
    Meta(kItemLoop, p);
  }
  Meta(kItemPatch, Bytes{uint8_t(song_.TrackVars->Patch[s])});
  Meta(kItemBankMSB, Bytes{song_.TrackVars->BankMSB[s]});
  if (Ini.SaveMixerSettings) {
    Meta(kItemVolume, Bytes{song_.MixerTable.Volume[s]});
    Meta(kItemPan, Bytes{song_.MixerTable.Pan[s]});
    Meta(kItemChorus, Bytes{song_.MixerTable.ChorusOrAux2Send[s]});
    Meta(kItemReverb, Bytes{song_.MixerTable.ReverbOrAux1Send[s]});
    // The bus arrays count tracks from 0 while the other mixer arrays use the slot number, hence s
    // - 1.
    if (s <= kSongTrackCount)
      Meta(kItemMoreMixer, Bytes{song_.MixerTable.ModulationOrAux3Send[s], song_.MixerTable.ExpressionOrAux4Send[s],
                                 song_.MixerTable.AuxSendBus[0][s - 1], song_.MixerTable.AuxSendBus[1][s - 1],
                                 song_.MixerTable.AuxSendBus[2][s - 1], song_.MixerTable.AuxSendBus[3][s - 1]});
  }
  if (s <= kSongTrackCount) {
    const std::string list = PatchListNameOf(SongFileVars.TrackPatchListChoice[s]);
    if (!list.empty()) {
      Bytes p;
      PutText(p, Ansi(list, kPatchListNameKeep));
      Meta(kItemPatchList, p);
    }
  }
  // Types from 2 upwards are stored as 2 and lower ones as 1, so finer differences do not reach
  // the file.
  Meta(kItemTrackType, Bytes{uint8_t(song_.TrackVars->TrackType[s] >= 2 ? 2 : 1)});
  // A category of -1 means none is set. The user's own name is stored only with category 0.
  if (s <= kSongTrackCount && TrackSettings[s].TrackAudioCategory != -1) {
    Bytes p;
    PutBE(p, uint32_t(TrackSettings[s].TrackAudioCategory), 4);
    if (TrackSettings[s].TrackAudioCategory == 0) PutText(p, Ansi(TrackSettings[s].TrackAudioCategoryUserName, 255));
    Meta(kItemCategory, p);
  }
  if (scrap_)
    Events(SongClipboard.First[s], SongClipboard.Last[s]);
  else
    Events(song_.TrackEventHeads[s], song_.TrackEventTails[s]);
  Meta(kItemBankLSB, Bytes{song_.TrackVars->BankLSB[s]});
  Meta(kItemEndOfChunk, Bytes{});
  EndChunk(body);
}

// Writes from first to last inclusive and stops at last even if the list goes on. A null first
// writes nothing.
void TSeqWriter::Events(EvPntr first, EvPntr last) {
  for (EvPntr e = first; e && FileIOError == 0; e = e == last ? nullptr : e->next) {
    const uint8_t type = e->EventType;
    const bool channel = type >= 0x80 && type <= 0xEF;
    // This test has to come before the delta is written. A skipped event leaves lastTime_ alone,
    // so its time simply becomes part of the next event's delta.
    if (!channel && type != kTextEvent && type != kAudioEvent && type != kPayloadEvent) continue;
    const int32_t stamp = e->TimeStamp;
    // A delta cannot be negative, so an event stamped before its predecessor moves up to it:
    // stamps 480, 470, 500 give the deltas 480, 0, 20.
    const int32_t time = std::max(stamp, lastTime_);
    WriteVarLen(uint32_t(time - lastTime_));
    lastTime_ = time;
    if (channel) {
      // A status byte equal to the previous one is left out. Unlike in a standard MIDI file, the
      // items written between channel events do not end this, so a reader has to keep the status
      // across them.
      if (type != running_) WriteFileByte(type);
      running_ = type;
      // The top bit must be clear here: after an omitted status, a byte of 128 or more would be
      // read as a new status.
      WriteFileByte(e->ByteB & 0x7F);
      switch (type & 0xF0) {
        case 0x90:
          WriteFileByte(e->ByteC & 0x7F);
          // A note carries its length, so no separate note-off has to be written for it.
          WriteVarLen(e->Dur);
          break;
        case 0xC0: case 0xD0:
          break;
        case 0xB0:
          // Notation markers keep values above 127 (controller 85 = 128, 88 = 128).
          WriteFileByte(e->ByteC);
          break;
        default:
          WriteFileByte(e->ByteC & 0x7F);
      }
    } else if (type == kTextEvent) {
      Bytes p;
      PutText(p, Ansi(SeqEventText(e), kEventTextKeep));
      Meta(kItemText, p, 0, false);
    } else if (type == kPayloadEvent) {
      Bytes p;
      SeqEventPayload(e, p);
      Meta(kItemPayload, p, 0, false);
    } else {
      RegionItem(e);
    }
  }
}

void TSeqWriter::RegionItem(const EvRec* e) {
  TSeqRegion r;
  // The event's delta is already in the file and an item must follow it, so an event without a
  // region is written as an empty one.
  if (!SeqEventRegion(e, r)) r = TSeqRegion{};
  Bytes head;
  PutBE(head, uint32_t(std::clamp<double>(std::round(r.MS), 0, 4294967295.0)), 4);
  PutBE(head, r.FileSize, 4);
  PutBE(head, r.WaveDataSize, 4);
  const uint32_t ovu = uint32_t(r.Overview.size());
  PutBE(head, ovu, 4);
  head.push_back(1);
  // A recovery file only names the wave file and the offsets in it, and copies no audio. The path
  // length takes one byte, so kRegionPathKeep must not exceed 255.
  if (recovery_) {
    const std::string path = Ansi(r.TempFileName, kRegionPathKeep);
    PutBE(head, uint32_t(r.FileOffset), 4);
    PutBE(head, uint32_t(r.FileDataOffset), 4);
    head.push_back(uint8_t(path.size()));
    PutText(head, path);
    Meta(kItemRegionInFile, head, 0, false);
    return;
  }
  WriteFileByte(0xFF);
  WriteFileByte(kItemRegionInSong);
  // The 25 bytes are the 17 of head plus the two offsets below: a FileSize of 1000 with a 200-byte
  // overview gives 1225.
  WriteVarLen(uint32_t(uint64_t(r.FileSize) + ovu + 25));
  for (uint8_t b : head) WriteFileByte(b);
  // The region's bytes begin after the two 4-byte offsets: from position 5000 that is 5008. If the
  // wave data starts 44 bytes into the region, the second offset is 5052.
  const int64_t at = Position() + 8;
  WriteBigEndian(uint32_t(at), 4);
  WriteBigEndian(uint32_t(at + (r.FileDataOffset - r.FileOffset)), 4);
  SeqSetRegionNewOffset(e, at);
  // Copy the region's bytes from its wave file, header part first.
  TUntypedFile f;
  AssignFile(f, r.TempFileName);
  ResetFileReadOnly(f, 1);
  bool open = IOResult() == 0;
  if (open) {
    SeekFile(f, r.FileOffset);
    open = IOResult() == 0;
  }
  const uint32_t headerPart = uint32_t(std::clamp<int64_t>(int64_t(r.FileDataOffset) - r.FileOffset, 0, r.FileSize));
  // A sum of flags shown in the error box: 1 for a short read and 2 for a short write in the
  // header part, 4 and 8 for the same in the wave data. A block counts by where it starts.
  int code = 0;
  uint8_t block[512];
  uint32_t done = 0;
  // The item length is already written, so exactly FileSize bytes must follow even if the wave
  // file is missing or short; zeros fill the gaps. 1300 bytes go out as blocks of 512, 512 and
  // 276.
  while (done < r.FileSize) {
    const uint32_t want = std::min<uint32_t>(512, r.FileSize - done);
    uint32_t got = 0;
    if (open) BlockRead(f, block, want, &got);
    IOResult();
    if (got < want) {
      std::memset(block + got, 0, want - got);
      code |= done < headerPart ? 1 : 4;
    }
    uint32_t put = 0;
    WriteSongOutputBlock(block, want, &put);
    if (put < want) code |= done < headerPart ? 2 : 8;
    if (int io = IOResult(); io != 0 && FileIOError == 0) FileIOError = uint8_t(io);
    done += want;
    if (SongFileHooks.SaveProgressBytes) SongFileHooks.SaveProgressBytes(want);
  }
  if (open) CloseFile(f);
  IOResult();
  if (code != 0) ShowErrorBox(PS(1808) + " " + std::to_string(code), PS(28));
  for (char c : r.Overview) WriteFileByte(uint8_t(c));
}

}  // namespace

// Slots above kSongTrackCount count only by their events. A song track also counts when one of the
// tested settings differs from its starting value, such as port 1, patch -1 or bank 255. In
// clipboard mode a name is enough for a song track.
bool IsTrackSlotUsed(const TSong& song, int s, bool clipboard) {
  if (s < 1 || s > kTrackSlotCount) return false;
  if (clipboard) return SongClipboard.First[s] || (s <= kSongTrackCount && !TrackNames[s].empty());
  if (song.TrackEventHeads[s]) return true;
  if (s > kSongTrackCount) return false;
  return song.TrackVars->Channel[s] != 0 || song.TrackVars->VelocityOffset[s] != 0 || song.TrackVars->Port[s] != 1 ||
         song.TrackVars->LoopCount[s] != 0 || song.TrackVars->Patch[s] != -1 || song.TrackVars->BankMSB[s] != 255 ||
         song.TrackVars->Transpose[s] != 0 || !TrackNames[s].empty() || TrackSettings[s].TrackAudioCategory != -1;
}

int CountUsedTrackSlots(const TSong& song, bool clipboard) {
  int n = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) n += IsTrackSlotUsed(song, s, clipboard) ? 1 : 0;
  return n;
}

namespace {

// Writes the song into a new file beside FileName; its path, or "" when the
// write failed (the file is then gone and FileIOError holds the code).
std::string WriteSeqBeside(const TSong& song, const std::string& FileName, bool SaveScrap) {
  // Ties the end hook to the scope, so that SaveEnds is called on each way out of the function,
  // whether the write worked or not.
  struct TSaveSignal {
    TSaveSignal(bool copiesAudio, bool clipboard) {
      if (SongFileHooks.SaveBegins) SongFileHooks.SaveBegins(copiesAudio, clipboard);
    }
    ~TSaveSignal() {
      if (SongFileHooks.SaveEnds) SongFileHooks.SaveEnds();
    }
  } signal(!IsRecoveryFileName(FileName), SaveScrap);
  FileIOError = 0;
  // Discards an error left by earlier file work, so that the code read after opening belongs to
  // the opening.
  IOResult();
  OpenFileBeside(SongOutputFile, FileName, 1);
  FileIOError = uint8_t(IOResult());
  BeginSongOutput();
  const std::string temp = FileIsOpen(SongOutputFile) ? SongOutputFile.Name : std::string();
  if (FileIOError == 0) {
    TSeqWriter writer(song, SaveScrap, IsRecoveryFileName(FileName));
    writer.Write();
    if (FileIOError == 0) FileIOError = uint8_t(IOResult());
  }
  // The file is closed before it is erased or handed on. An error that shows up only on closing
  // still fails the save, unless an earlier one is already held.
  if (FileIsOpen(SongOutputFile)) {
    CloseFile(SongOutputFile);
    if (int code = IOResult(); code != 0 && FileIOError == 0) FileIOError = uint8_t(code);
  }
  if (FileIOError == 0) {
    // Times beyond the last tick the file's reader takes are written but do
    // not come back as saved.
    if (!SaveScrap && song.TimeVars && song.TimeVars->EndTick > kMaxSongTick && !SongFileQuiet())
      ShowErrorBox(PS(37943), PS(15045));
    return temp;
  }
  if (!temp.empty()) EraseFile(temp);
  return std::string();
}

// Tells the user of a failed write; a stop (FileIOPastEnd) is the caller's to report.
void ReportSeqWriteError() {
  if (FileIOError != 0 && FileIOError != FileIOPastEnd) {
    // Code 2 skips this call, but the general box below still appears.
    if (FileIOError != 2) DosError(FileIOError);
    ShowErrorBox(PS(41), PS(28));
  }
  IOResult();
}

}  // namespace

bool SaveSEQFile(const std::string& FileName, bool SaveScrap, const TSong& song) {
  const std::string temp = WriteSeqBeside(song, FileName, SaveScrap);
  // A failure to put the finished file in place lands in FileIOError too, so it is reported and
  // returned like a failed write.
  if (!temp.empty()) FileIOError = uint8_t(FinishFileBeside(temp, FileName, 0));
  ReportSeqWriteError();
  return FileIOError == 0;
}

std::string SaveSEQFileBeside(const std::string& FileName, bool SaveScrap, const TSong& song) {
  const std::string temp = WriteSeqBeside(song, FileName, SaveScrap);
  ReportSeqWriteError();
  return temp;
}

}  // namespace vx
