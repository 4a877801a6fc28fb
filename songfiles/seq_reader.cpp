/*
 * Reads a chunked song file and puts its contents into the running song, into the clipboard, or
 * after the song's existing tracks. Bytes flow from a file window through a checked chunk input to
 * the item readers, which collect their results in a staged image; one commit step then moves that
 * image into the song's globals. The stages must run in the order header, capture, chunks,
 * post-processing, commit, since each builds on what the one before left. FileIOError and the
 * pending I/O result carry faults between the layers: the loops stop on them, and the chunk loop
 * decides whether reading can resume. Event nodes belong to the loader until a commit passes them
 * on, and its destructor frees the rest.
 */
#include "songfiles/seq_reader.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "audio/base/audio_time.h"
#include "core/byte_scrambler.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "song/load_loss.h"
#include "song/event_payload.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui_services.h"
#include "core/untyped_file.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/clipboard_contents.h"
#include "song/generation_settings.h"
#include "song/track_presets.h"
#include "song/lead_sheet_options.h"
#include "song/live_sections.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"
#include "song/song_clipboard.h"
#include "song/track_settings.h"
#include "songfiles/seq_events.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "songfiles/song_file_hooks.h"
#include "songfiles/song_file_names.h"

namespace vx {

namespace {

using Bytes = std::vector<uint8_t>;

// Rescale converts Tick only, because beats per minute do not depend on the resolution.
struct TStagedTempo {
  int32_t Tick;
  double Bpm;
};
struct TStagedMarker {
  int32_t Tick;
  std::string Name;
};
// Measure is the bar at which the meter starts, counted from 1 and worked out from the entry
// before it. Rescale changes only Tick, since the bar number is the same in every resolution.
struct TStagedMeter {
  int32_t Tick;
  uint16_t Measure;
  uint8_t Num;
  uint8_t Den;
};

// Staged contents of a text, payload or region event: the node's Dur holds
// index + 1 into the matching list until the image is committed.
enum class TStagedKind : uint8_t { Text, Payload, Region };

// Everything a read may change, captured from the song first and written
// back only when the read succeeds.
struct TSeqImage {
  // Event chains by slot, owned by this image. Commit and CommitScrap null an entry once the song
  // or clipboard has taken the chain, so that Discard does not free it as well.
  EvPntr Head[kTrackSlotCount + 1] = {};
  EvPntr Tail[kTrackSlotCount + 1] = {};
  // Nodes refer to these lists by position, so no entry may be removed or moved before
  // ResolveStaged has run.
  std::vector<std::string> Texts;
  std::vector<Bytes> Payloads;
  std::vector<TSeqRegion> Regions;

  // Capture puts one entry at tick 0 into Tempos and Meters, which is why front() and back() are
  // used on them without an empty check.
  std::vector<TStagedTempo> Tempos;
  std::vector<TStagedMeter> Meters;
  std::vector<TStagedMarker> Markers;

  std::string Title, Copyright, Composer, Style;
  int8_t KeySig = 0;
  std::string Names[kTrackSlotCount + 1];
  // These arrays have no initial value; Capture must fill them before anything reads them. The
  // same holds for Heights, Live and PatchListChoice below.
  uint8_t SourceTexts[kSongTrackCount][kTrackSourceTextSize];
  uint8_t PresetNames[kSongTrackCount][kTrackPresetNameSize];

  TTrackVarsRec Tracks;
  TMixerTable Mixer;
  // The chord arrays (about 100 KB) are copied from the song only when the
  // file writes to them (ChordArrays); until then the song's own stand.
  bool ChordArraysCaptured = false;
  std::vector<uint16_t> Chords;
  // Index of the last chord slot in use, -1 for none; the number of chords is therefore LastChord
  // + 1.
  int32_t LastChord = -1;
  Bytes Marks, Exceptions, Parts;
  int32_t LastPart = -1;
  std::vector<std::pair<int32_t, TBarChangeRec>> BarChanges;

  TMetroRec Metro;
  TMetroRec2 Metro2;
  uint8_t MetroFileByte = 0, CountIn = 0;
  bool ThruOn = false, TrackThru = false, SendSPP = false, SendClock = false, ChaseCtl = false, PunchOn = false;
  uint8_t SyncOption = 0, SyncPort = 1;
  uint16_t SPPDelay = 0;
  int32_t PunchIn = 0, PunchOut = 0;
  bool ShowSmpte = false;
  TSMPTERec Smpte;

  TSysexBank Banks[kSysexBankCount + 1];
  Bytes BankData[kSysexBankCount + 1];
  // Tells a bank the file stored, possibly with no data bytes, from one it did not mention; only a
  // stored bank has its temporary file written.
  bool BankDataSeen[kSysexBankCount + 1] = {};

  TSongFileSettings Settings;
  TLeadSheetOptions LeadSheet;
  // Set when the item is long enough to carry a memo, so that an empty memo replaces the song's
  // while a short item leaves it alone.
  bool LeadSheetMemoSeen = false;
  std::string LeadSheetMemo;
  std::string WaveBank;
  int32_t Heights[49];
  TTrackSettings TrackCats[49];
  uint8_t Live[kLiveSectionsBytes];
  TSongGenerationSettings Generation;
  int32_t Click = 0;
  uint8_t PatchListChoice[49];
  // A delayed write to the options record, which is shared with the whole program. The writes wait
  // here, in file order, until Commit applies them; a refused load or a clipboard load never does.
  struct TOptionWrite {
    uint32_t Offset;
    int Kind;  // 1 byte, 2 small int, 4 int32, 0 short string
    int32_t Value;
    std::string Text;
  };
  std::vector<TOptionWrite> OptionWrites;

  bool CommentsSeen = false;
  std::string Comments;
  Bytes PluginState;
  // Both are 0 until a format item is read; FormatSeen tells whether they may be used.
  int32_t FileRate = 0;
  int32_t FileBits = 0;
  bool FormatSeen = false;

  // The chords of a clipboard load, kept apart from Chords, which stands for the song's own.
  std::vector<uint16_t> ClipChords;
  bool ClipChordsSeen = false;
  // Track types of a clipboard load by slot; a slot without a track-type item stays 0, while
  // stored types are 1 to 3.
  uint8_t ClipKinds[kTrackSlotCount + 1] = {};

  // Slot and count of the chunk with the most text events; on a tie the earlier chunk stays, as
  // the comparison is strict.
  int32_t MostTextTrack = 0, MostTextCount = 0;
};

// The header's bytes: the magic, its length, the format, the chunk count and
// the resolution.
constexpr uint32_t kSeqHeaderSize = 28;

// Files of an append land at and after this slot.
int HighestUsedTrack() { return SeqHighestUsedTrack(); }

// SongInputFile read at stated offsets through a window of up to 64 KB, so
// that a song of many small chunks costs a few system calls rather than
// several per chunk. ReadAt gives what a BlockRead with a count would give
// after a seek to that offset; the file does not change while it is read.
class TSeqFileWindow {
 public:
  // Needed whenever another file is opened: the window knows its bytes only by offset and would
  // otherwise answer from the file before.
  void Reset() {
    start_ = 0;
    len_ = 0;
    end_ = false;
  }
  // Copies the bytes of [off, off + n) that the file holds to dst and returns
  // their count; an I/O error is left in the I/O result, with 0 bytes.
  uint32_t ReadAt(int64_t off, uint8_t* dst, uint32_t n) {
    // A hit is a range wholly inside the window, or, once the window reaches the file's end, a
    // range that starts at or after start_, because a short count is then the right answer. With
    // 100 bytes from offset 0 and end_ set, 28 bytes at 90 give 10.
    const bool inside = off >= start_ && (off + n <= start_ + len_ || end_);
    if (!inside && !Load(off, n)) return Exact(off, dst, n);
    // The difference is negative for an offset past the file's end; the clamp makes that 0 bytes
    // instead of an error.
    const int64_t have = std::clamp<int64_t>(start_ + len_ - off, 0, n);
    if (have > 0) std::memcpy(dst, window_ + (off - start_), size_t(have));
    return uint32_t(have);
  }

 private:
  static constexpr uint32_t kWindow = 65536;
  // Reads up to the window's size from off; false on an I/O error (the
  // exact read then reports it) or for a read larger than the window.
  bool Load(int64_t off, uint32_t n) {
    if (n > kWindow || off < 0 || !FileIsOpen(SongInputFile)) return false;
    uint32_t got = 0;
    // pread may give fewer bytes than asked for, so it is repeated until the window is full or it
    // returns 0 at the file's end. It does not move the file position.
    while (got < kWindow) {
      const ssize_t r = ::pread(SongInputFile.Handle, window_ + got, kWindow - got, off_t(off + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        // Part of the window may already be overwritten, so its former range must not be served
        // any more.
        Reset();
        return false;
      }
      if (r == 0) break;
      got += uint32_t(r);
    }
    start_ = off;
    len_ = got;
    // A window that could not be filled shows where the file ends. If the file stops exactly at
    // the window's edge, the next load finds out by getting 0 bytes.
    end_ = got < kWindow;
    return true;
  }
  // The read itself, with BlockRead's results.
  static uint32_t Exact(int64_t off, uint8_t* dst, uint32_t n) {
    SeekFile(SongInputFile, off);
    uint32_t got = 0;
    BlockRead(SongInputFile, dst, n, &got);
    return got;
  }

  // One load reads at a time (the input file is shared), so one window serves.
  static inline uint8_t window_[kWindow];
  int64_t start_ = 0;
  uint32_t len_ = 0;
  bool end_ = false;  // the window reaches the file's end
};

// The current chunk of SongInputFile, read in blocks of SongIOBufferSize.
// A byte inside the block is a bounds check and a load; the first byte of a
// chunk, the last byte of each block (which refills it), a byte past the
// chunk and the first byte after Sync() take the long way, which is
// ReadFileByte's: the refill, the end of the chunk (0 and FileIOPastEnd) and
// the pending I/O result are taken at the same bytes as there, so damaged and
// truncated files stop at the same place.
class TSeqInput {
 public:
  explicit TSeqInput(TSeqFileWindow& file) : file_(file) {}
  // A chunk of len bytes that starts at the file offset base.
  void BeginChunk(int64_t base, uint32_t len) {
    base_ = base;
    // Positions are signed 32-bit, so a larger length is cut for reading; ChunkLoop still finds
    // the next chunk from the full length.
    size_ = int32_t(std::min<uint32_t>(len, INT32_MAX));
    pos_ = 0;
    // The empty fast range sends the first Byte() to SlowByte, which loads the first block because
    // pos_ is 0.
    next_ = end_ = buf_;
  }
  uint8_t Byte() {
    if (next_ != end_) {
      ++pos_;
      return *next_++;
    }
    return SlowByte();
  }
  // Up to n bytes that need no check, copied to out (or skipped when out is
  // null); the count taken.
  uint32_t TakeFast(uint8_t* out, uint32_t n) {
    // Only the unchecked run is taken, so the count may be less than n or 0. Callers then ask for
    // one Byte(), which does the checks, refills if needed and opens the next run.
    const uint32_t k = std::min<uint32_t>(n, uint32_t(end_ - next_));
    if (out && k) std::memcpy(out, next_, k);
    next_ += k;
    pos_ += int32_t(k);
    return k;
  }
  // Code outside the reader ran since the last byte: the next byte takes the
  // pending I/O result, as ReadFileByte would.
  void Sync() { end_ = next_; }
  int32_t Position() const { return pos_; }
  // pos_ goes on counting when bytes are asked for beyond the chunk's end, hence the floor at 0.
  uint32_t Remaining() const { return uint32_t(std::max<int32_t>(0, size_ - pos_)); }

 private:
  static void KeepFirstError(int code) {
    // The first failure is kept, because later ones tend to follow from it and Load reports a
    // single code.
    if (FileIOError == 0 && code != 0) FileIOError = uint8_t(code);
  }
  // Up to `want` bytes from the file at the block's start; what the file
  // cannot give reads as 0 and a short read is the error 100. Bytes past
  // `want` lie past the chunk and are never taken from the block.
  void Fill(int32_t want) {
    want = std::clamp<int32_t>(want, 0, SongIOBufferSize);
    uint32_t got = 0;
    if (want > 0) {
      // pos_ counts the bytes already taken, so base_ + pos_ is the offset of the next byte both
      // at the chunk's start and at a refill. A short read becomes error 100 only if the read left
      // no error of its own.
      got = std::min<uint32_t>(file_.ReadAt(base_ + pos_, buf_, uint32_t(want)), uint32_t(want));
      if (got < uint32_t(want) && PendingIOResult() == 0) SetIOResult(100);
    }
    std::memset(buf_ + got, 0, size_t(want) - got);
    next_ = buf_;
  }
  uint8_t SlowByte() {
    if (pos_ == 0) Fill(size_);
    // Without this guard, reading on past the end could overflow pos_ into negative values.
    if (pos_ < INT32_MAX) ++pos_;
    uint8_t b = 0;
    if (pos_ > size_ || pos_ <= 0) {
      KeepFirstError(FileIOPastEnd);
    } else {
      b = *next_++;
      // The refill comes right after the block's last byte, so an error it meets is taken with
      // this byte by the IOResult call below, not with the next one.
      if (next_ == buf_ + SongIOBufferSize) Fill(size_ - pos_);
    }
    KeepFirstError(IOResult());
    // The bytes up to the block's last one (which refills) and the chunk's end.
    const ptrdiff_t room = std::min<ptrdiff_t>(buf_ + SongIOBufferSize - 1 - next_, ptrdiff_t(std::max(0, size_ - pos_)));
    // For a 10-byte chunk inside a larger block, the first byte leaves a room of 9: the other nine
    // are then fast, and an eleventh comes back here to be recorded as past the end.
    end_ = pos_ > 0 ? next_ + std::max<ptrdiff_t>(0, room) : next_;
    return b;
  }

  TSeqFileWindow& file_;
  int64_t base_ = 0;
  uint8_t buf_[SongIOBufferSize];
  // From next_ to end_ lies the run handed out without checks. Both point into this object's own
  // buffer, so the object must not be copied.
  const uint8_t* next_ = buf_;
  const uint8_t* end_ = buf_;
  int32_t size_ = 0;
  int32_t pos_ = 0;
};

// Carries one load from header to commit and is used once. With scrap_ the file goes to the
// clipboard, with append_ behind the song's last used track, and with neither it replaces the
// song; LoadSEQFile never sets both.
class TSeqLoader {
 public:
  TSeqLoader(TSong& song, bool intoScrap, bool append)
      : song_(song), scrap_(intoScrap), append_(append), img_(new TSeqImage) {}
  // Runs on every way out of Load and frees just those chains that no commit took over.
  ~TSeqLoader() { Discard(); }

  bool Load(std::string& fileName);
  // Only the header, with its messages: false when nothing could be read.
  bool HeaderReadable(std::string& fileName) {
    // The IOResult call after closing drops any leftover, so that a probe leaves no pending error
    // for the next file operation.
    const bool ok = ReadHeader(fileName);
    CloseFile(SongInputFile);
    IOResult();
    return ok;
  }

 private:
  // Reading.
  bool ReadHeader(std::string& fileName);
  void ChunkLoop();
  void ReadChunkEvents();
  void ReadMetaItem();
  void ReadSongTextItem(uint8_t item, Bytes& p);
  void ReadTimingItem(uint8_t item, Bytes& p);
  void ReadTrackSettingItem(uint8_t item, Bytes& p);
  void ReadSetupItem(uint8_t item, Bytes& p);
  void ReadMixerItem(uint8_t item, Bytes& p);
  void ReadChordItem(uint8_t item, Bytes& p);
  void ReadAudioItem(uint8_t item, Bytes& p);
  void ReadEventItem(uint8_t item, Bytes& p);
  void ReadSubItem(const Bytes& p);
  bool DamageScan(int64_t from, int64_t& tag);
  void ReadRegionItem(uint8_t item, uint32_t len);
  void AddTempo(double bpm);
  void AddMeter(uint8_t num, uint8_t exp);
  void SlotItem(uint16_t number);

  uint8_t DataByte(uint8_t b);
  bool ReadPayload(uint32_t len, Bytes& out);
  void Skip(uint32_t len);
  uint32_t Remaining() const { return in_.Remaining(); }
  int64_t ReadVarLen();
  EvPntr NewEvent(uint8_t type);
  void Link(EvPntr e);
  uint16_t StageIndex(TStagedKind kind, size_t count);

  // Finishing.
  void Capture();
  TSeqImage& ChordArrays();
  void PostProcess();
  void Rescale(int32_t fromPPQ, int32_t toPPQ, int firstSlot);
  void Commit();
  void CommitScrap();
  void FinishEveryMode();
  void Discard();

  TSong& song_;
  bool scrap_, append_;
  std::unique_ptr<TSeqImage> img_;
  TSeqFileWindow file_;
  TSeqInput in_{file_};
  Bytes item_;
  std::string fileName_;
  // Ticks per quarter note of the file. For a full load PostProcess replaces it with the final
  // resolution, which Commit stores as the song's PPQ.
  int32_t fileRes_ = 0;
  uint16_t chunkCount_ = 0;
  int chunkIndex_ = 1;
  // The slot the current chunk is read into. A slot item may move it, and it advances by one only
  // after a chunk was kept.
  int curSlot_ = 1;
  int firstAppended_ = 0;
  // For an append: the slot given to a file track, by the track's number in the file, or 0 if not
  // met. Partner chunks use it to follow their track.
  int slotMap_[kSongTrackCount + 1] = {};
  // While the first two are set, the next tempo or meter replaces the captured entry at tick 0.
  // Once preciseSeen_ is set, the rounded tempo items are ignored.
  bool firstTempo_ = true, firstMeter_ = true, preciseSeen_ = false;
  bool oom_ = false;
  // State of an append's chord question. It starts as the song's last chord slot, so -1 or more
  // means undecided; -2 means the file's chords are refused, -3 that they are taken and must be
  // unscrambled.
  int32_t chordDecision_ = 0;
  bool generationSeen_ = false;
  bool barOffsetSeen_ = false;
  bool partner_ = false;
  bool endOfChunk_ = false;
  // A chunk's chain is kept only if productive_ says that an event was linked and discardChunk_ is
  // clear; ChunkLoop resets both for each chunk.
  bool discardChunk_ = false;
  bool productive_ = false;
  int64_t runningTime_ = 0;
  int32_t chunkTexts_ = 0;
  int64_t bodyStart_ = 0;
  // The chain being read, owned here until ChunkLoop gives it to the image or frees it.
  EvPntr chunkHead_ = nullptr, chunkTail_ = nullptr;
  bool tooManyTracks_ = false;
  bool appendOverflow_ = false;
};

// Fills the image with the song's present values, so that most of what the file does not mention
// is written back unchanged. Markers and the later tempos and meters start empty instead, because
// a full load rebuilds those lists and an append leaves the song's alone.
void TSeqLoader::Capture() {
  TSeqImage& m = *img_;
  m.Tempos.push_back({0, TempoHead ? TempoHead->Tempo : 120.0});
  if (MeterHead)
    m.Meters.push_back({0, 1, MeterHead->Numerator, MeterHead->Denominator});
  else
    m.Meters.push_back({0, 1, 4, 4});
  m.Title = SongTitle;
  m.Copyright = SongCopyright;
  m.Composer = SongComposer;
  m.Style = SongStyle;
  m.KeySig = SongKeySig;
  for (int s = 0; s <= kTrackSlotCount; ++s) m.Names[s] = TrackNames[s];
  std::memcpy(m.SourceTexts, TrackSourceTexts, sizeof m.SourceTexts);
  std::memcpy(m.PresetNames, TrackPresetNames, sizeof m.PresetNames);
  std::memcpy(&m.Tracks, song_.TrackVars, sizeof m.Tracks);
  std::memcpy(&m.Mixer, &song_.MixerTable, sizeof m.Mixer);
  m.LastChord = LastChordSlot;
  m.LastPart = LastPartMarkerBar;
  m.Metro = *MetroRec;
  m.Metro2 = *MetroRec2;
  m.MetroFileByte = SongFileVars.MetronomeFileByte;
  m.CountIn = ConfigVars.CountInBarCount;
  m.ThruOn = song_.Switches->ThruOn;
  m.TrackThru = song_.Switches->TrackSpecificThru;
  m.SendSPP = song_.Switches->SendSPP;
  m.SendClock = song_.Switches->SendClock;
  m.ChaseCtl = song_.Switches->ChaseControllers;
  m.PunchOn = song_.Switches->PunchOn;
  m.SyncOption = SongFileVars.SyncOptionByte;
  m.SyncPort = PortVars->SyncPort;
  m.SPPDelay = song_.TimeVars->SPPDelay;
  m.PunchIn = song_.TimeVars->PunchIn;
  m.PunchOut = song_.TimeVars->PunchOut;
  m.ShowSmpte = ShowSMPTE;
  m.Smpte = *SMPTERec;
  for (int b = 0; b <= kSysexBankCount; ++b) m.Banks[b] = SongFileVars.SysexBanks[b];
  m.Settings = SongFileVars.SongFileSettings;
  // These two describe the present song's texts; Commit fills them with the counts taken while
  // reading.
  m.Settings.MostTextEventsTrack = 0;
  m.Settings.MostTextEventsCount = 0;
  m.LeadSheet = LeadSheetOptions;
  m.WaveBank = ProgramStartVars.WaveBankFileName;
  std::memcpy(m.Heights, TrackHeights, sizeof m.Heights);
  for (int t = 0; t <= 48; ++t) m.TrackCats[t] = TrackSettings[t];
  std::memcpy(m.Live, LiveWindowSections, sizeof m.Live);
  m.Generation = SongGenerationSettings;
  m.Click = ClickTrack;
  std::memcpy(m.PatchListChoice, SongFileVars.TrackPatchListChoice, sizeof m.PatchListChoice);
  chordDecision_ = LastChordSlot;
  if (!scrap_ && !append_)
    for (int t = 1; t <= 8; ++t) m.Names[t].clear();
}

// Returns the image with its chord arrays present, copying them on the first call. Code that
// writes to Chords, Marks, Exceptions or Parts must come through here, as the vectors are empty
// before and Commit writes them back only with the flag set.
TSeqImage& TSeqLoader::ChordArrays() {
  TSeqImage& m = *img_;
  if (!m.ChordArraysCaptured) {
    m.Chords.assign(SongChords, SongChords + kChordSlotCount);
    const auto* marks = reinterpret_cast<const uint8_t*>(ChordMarks);
    const auto* exceptions = reinterpret_cast<const uint8_t*>(ChordExceptions);
    m.Marks.assign(marks, marks + sizeof ChordMarks);
    m.Exceptions.assign(exceptions, exceptions + sizeof ChordExceptions);
    m.Parts.assign(PartMarkers, PartMarkers + sizeof PartMarkers);
    m.ChordArraysCaptured = true;
  }
  return m;
}

// Returns true once something was committed, even if the file broke off midway. False comes from
// the header or from a refused audio conversion in PostProcess; nothing is committed then, and
// fileName comes back empty.
bool TSeqLoader::Load(std::string& fileName) {
  fileName_ = fileName;
  // Both error channels are emptied first, since a leftover in either would end the reading at its
  // first test.
  FileIOError = 0;
  IOResult();
  if (!ReadHeader(fileName)) {
    CloseFile(SongInputFile);
    IOResult();
    return false;
  }
  Capture();
  curSlot_ = 1;
  if (append_) {
    curSlot_ = HighestUsedTrack() + 1;
    // Rescale and Commit start at this slot, so the song's own tracks keep their chains and times.
    firstAppended_ = curSlot_;
  }
  ChunkLoop();
  CloseFile(SongInputFile);
  IOResult();

  if (tooManyTracks_ && !SongFileQuiet()) ShowFlashMessage(8000, PS(1582));
  // Copied because FileIOError is cleared below while the load-loss note still needs the code.
  const uint8_t code = FileIOError;
  if (code != 0 && code != FileIOStop) {
    // A file that ends early or cannot be read to its end, or a damage scan
    // stopped with Escape: what was read before stays, as the user is told.
    if (!SongFileQuiet()) DosErrorInFile(code, fileName_);
    // Cleared so that the test after PostProcess sees only an error raised there.
    FileIOError = 0;
  }
  if (oom_) ShowFlashMessage(8000, PS(1583));
  // The song now stands for the file: a save over it must not drop silently
  // what this load could not hold.
  if (!scrap_ && !append_) {
    if (tooManyTracks_)
      NoteLoadLoss(fileName_, "the tracks past the song's " + std::to_string(kTrackSlotCount) + " track slots (of its " +
                                  std::to_string(chunkCount_) + " chunks)");
    if (oom_) NoteLoadLoss(fileName_, "the events that did not fit in memory");
    if (code != 0 && code != FileIOStop) NoteLoadLoss(fileName_, "the data after the fault it could not read");
  }
  PostProcess();
  if (FileIOError != 0 && FileIOError != FileIOStop) {
    fileName.clear();
    return false;
  }
  if (scrap_)
    CommitScrap();
  else
    Commit();
  return true;
}

// Opens SongInputFile and leaves it open even on failure, so callers must close it. Sets
// chunkCount_ and fileRes_; each false return shows a message and empties fileName.
bool TSeqLoader::ReadHeader(std::string& fileName) {
  AssignFile(SongInputFile, fileName);
  ResetFileReadOnly(SongInputFile, 1);
  file_.Reset();
  int code = IOResult();
  // The magic (18 bytes), a length, the format, the chunk count and the resolution.
  uint8_t head[kSeqHeaderSize] = {};
  uint32_t got = 0;
  if (code == 0) {
    got = file_.ReadAt(0, head, kSeqHeaderSize);
    code = IOResult();
    // 18 bytes are enough to judge the magic. A shorter file is a read error, a foreign one gets
    // its own message, and only a file with the right magic is then reported for a header cut
    // short.
    if (code == 0 && got < 18) code = 100;
  }
  if (code != 0) {
    DosError(code);
    fileName.clear();
    return false;
  }
  if (std::memcmp(head, kSeqMagic, 18) != 0) {
    ShowErrorBox(PS(1809), PS(28));
    fileName.clear();
    return false;
  }
  // Numbers are stored high byte first: 0x01 0xE0 in bytes 26 and 27 is a resolution of 480.
  const uint32_t format = uint32_t(head[22]) << 8 | head[23];
  chunkCount_ = uint16_t(head[24] << 8 | head[25]);
  fileRes_ = int32_t(head[26] << 8 | head[27]);
  if (got < kSeqHeaderSize) {
    DosError(100);
    fileName.clear();
    return false;
  }
  if (format != kSeqFormat) {
    ShowErrorBox("Not a Version 1.1 Tessarelium file.", PS(28));
    fileName.clear();
    return false;
  }
  // Every time of the file is in this resolution: 0 would divide by zero.
  if (fileRes_ == 0) {
    DosError(FileIOPastEnd);
    fileName.clear();
    return false;
  }
  return true;
}

// Walks the chunks by their stated lengths. Each pass reads an 8-byte head, a tag and a length,
// steps over foreign tags and hands song and partner chunks to ReadChunkEvents. It ends at the
// announced count, at a lasting error, when memory runs out or when the slots are full.
void TSeqLoader::ChunkLoop() {
  const int64_t fileSize = FileSizeRecs(SongInputFile);
  chunkIndex_ = 1;
  // Where the next chunk starts: after the header, after the chunk before, or
  // at the tag the damage scan found.
  int64_t next = kSeqHeaderSize;
  while (chunkIndex_ <= chunkCount_ && !oom_ && FileIOError == 0 && curSlot_ <= kTrackSlotCount) {
    runningTime_ = 0;
    chunkTexts_ = 0;
    productive_ = false;
    const int64_t at = next;
    uint8_t head[8];
    const uint32_t got = file_.ReadAt(at, head, 8);
    if (int code = IOResult(); code != 0 || got < 8) {
      // A header that announces more chunks than the file holds ends here: the missing head is a
      // short read, recorded as 100.
      FileIOError = uint8_t(code != 0 ? code : 100);
      break;
    }
    const uint32_t len = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    bodyStart_ = at + 8;
    const bool song = std::memcmp(head, kSongChunkTag, 4) == 0;
    partner_ = std::memcmp(head, kPartnerChunkTag, 4) == 0;
    if (!song && !partner_) {
      // A foreign chunk is stepped over unread, so a length that reaches past the file's end has
      // to be caught here.
      if (int64_t(len) > fileSize - bodyStart_) {
        FileIOError = 100;
        break;
      }
      next = bodyStart_ + len;
      ++chunkIndex_;
      continue;
    }
    in_.BeginChunk(bodyStart_, len);
    chunkHead_ = chunkTail_ = nullptr;
    endOfChunk_ = false;
    discardChunk_ = false;
    ReadChunkEvents();
    // This runs before the error tests below, so events read ahead of a fault are kept. A chunk
    // without events takes no slot: curSlot_ stays for the next one.
    if (productive_ && chunkHead_ && !discardChunk_) {
      TSeqImage& m = *img_;
      // A slot item can name a slot that is already filled; the later chunk wins and the earlier
      // chain is freed. Its nodes hold only staging indexes, no contents yet.
      SeqFreeBareChain(m.Head[curSlot_]);
      m.Head[curSlot_] = chunkHead_;
      m.Tail[curSlot_] = chunkTail_;
      chunkTail_->next = nullptr;
      ++curSlot_;
    } else {
      SeqFreeBareChain(chunkHead_);
    }
    // The nodes now belong to the image or are gone; pointers left set would make Discard free
    // them again.
    chunkHead_ = chunkTail_ = nullptr;
    if (FileIOError == FileIOPastEnd) {
      if (!SongFileQuiet()) DosErrorInFile(FileIOPastEnd, fileName_);
      FileIOError = 0;
      // The search starts where reading stopped, but not beyond the chunk's stated end, since the
      // position can count bytes asked for past it. It also sets next for the following pass.
      const int64_t resume = bodyStart_ + std::min<int64_t>(in_.Position(), len);
      if (!DamageScan(resume, next)) break;
    } else if (FileIOError == 0) {
      // The next chunk starts after this one's stated length; an I/O result
      // that the chunk's last item left ends the reading.
      if (IOResult() != 0) break;
      next = bodyStart_ + len;
    }
    ++chunkIndex_;
  }
  // chunkIndex_ has already moved past the last chunk read, so this holds only when announced
  // chunks remain and no slot is left for them.
  if (curSlot_ > kTrackSlotCount && chunkIndex_ <= chunkCount_ && FileIOError == 0) tooManyTracks_ = true;
}

// Looks for the next "TtTt" from a position, in 48-byte windows that overlap
// by three bytes, so that a tag split by a window's edge is still found;
// Escape is asked after each window without a tag. The windows are read from
// the file in larger blocks. True when a tag was found; tag is its offset.
bool TSeqLoader::DamageScan(int64_t from, int64_t& tag) {
  // The step is 45. A tag at bytes 46 to 49 is cut by the first window's end at 48; the second
  // window starts at 45 and holds it whole.
  constexpr uint32_t kWindow = 48, kStep = kWindow - 3, kBlock = 4096;
  uint8_t block[kBlock];
  int64_t p = from;  // the file offset of block[0]
  uint32_t got = 0, o = 0;
  bool loaded = false;
  for (;;) {
    // The next window no longer fits the block, so a new block is read from the window's start. A
    // block shorter than 4096 ends with the file and is used up as it is.
    if (!loaded || (got == kBlock && o + kWindow > got)) {
      p += o;
      o = 0;
      got = file_.ReadAt(p, block, kBlock);
      if (IOResult() != 0) return false;
      loaded = true;
    }
    const uint32_t have = std::min(kWindow, got > o ? got - o : 0);
    for (uint32_t i = 0; i + 4 <= have; ++i)
      if (std::memcmp(block + o + i, kSongChunkTag, 4) == 0) {
        tag = p + o + i;
        return true;
      }
    // A short window was the last one. FileIOError stays 0, so Load keeps what was read without a
    // second message; Escape below does set it.
    if (have < kWindow) return false;
    if (EscapePressed()) {
      FileIOError = FileIOPastEnd;
      return false;
    }
    o += kStep;
  }
}

// A MIDI data byte has its top bit clear. A set bit counts as damage and ends the chunk, unless
// Ctrl is held: then 127 stands in and reading goes on.
uint8_t TSeqLoader::DataByte(uint8_t b) {
  if ((b & 0x80) == 0) return b;
  const bool ctrl = CtrlIsDown();
  in_.Sync();
  if (ctrl) return 127;
  if (FileIOError == 0) FileIOError = FileIOPastEnd;
  return 0;
}

// The node belongs to no chain until Link, so callers must not leave between the two calls, or it
// would never be freed.
EvPntr TSeqLoader::NewEvent(uint8_t type) {
  EvPntr e = SeqAllocNode();
  if (!e) {
    oom_ = true;
    return nullptr;
  }
  e->EventType = type;
  e->TimeStamp = int32_t(runningTime_);
  return e;
}

// Appends at the tail. The running time never goes back within a chunk, so the chain is in time
// order, which CommitScrap relies on.
void TSeqLoader::Link(EvPntr e) {
  if (!chunkHead_)
    chunkHead_ = e;
  else
    chunkTail_->next = e;
  chunkTail_ = e;
  productive_ = true;
}

// Turns a list's present size into the value for Dur: an empty list gives 1, because 0 means no
// contents. At 65535 entries it returns 0 and the callers drop the event.
uint16_t TSeqLoader::StageIndex(TStagedKind kind, size_t count) {
  (void)kind;
  // Dur is 16 bits: a chunk with more staged contents than that keeps the first ones.
  return count < 65535 ? uint16_t(count + 1) : 0;
}

// Reads a chunk much like a MIDI track: a delta time, then 0xFF with a meta item, or a channel
// message, possibly with running status. A note-on carries its own length after the velocity, so
// no note-off has to be paired with it.
void TSeqLoader::ReadChunkEvents() {
  // 0 means that no channel message came yet, so a bare data byte is damage. Meta items leave the
  // running status as it is.
  uint8_t status = 0;
  int dataCount = 2;
  while (!endOfChunk_ && FileIOError == 0 && !oom_) {
    const int64_t delta = ReadVarLen();
    if (delta < 0) {
      if (FileIOError == 0) FileIOError = FileIOPastEnd;
      break;
    }
    // Capped so that a huge delta cannot carry events past the last tick a song may have; later
    // events then share that tick.
    runningTime_ = std::min<int64_t>(runningTime_ + delta, kMaxSongTick);
    uint8_t b = in_.Byte();
    if (FileIOError != 0) break;
    if (b == 0xFF) {
      ReadMetaItem();
      // Item readers may show messages or call hooks, so the next byte has to ask for the pending
      // I/O result again.
      in_.Sync();
      continue;
    }
    bool haveFirst = false;
    uint8_t first = 0;
    if (b >= 0x80) {
      // Only channel messages are events of a track; other status bytes are damage.
      if (b >= 0xF0) {
        FileIOError = FileIOPastEnd;
        break;
      }
      status = b;
      const uint8_t hi = b & 0xF0;
      // Program change and channel pressure have one data byte, the others two; the 3 for a
      // note-on counts the length read below.
      dataCount = hi == 0x90 ? 3 : (hi == 0xC0 || hi == 0xD0) ? 1 : 2;
    } else {
      if (status == 0) {
        FileIOError = FileIOPastEnd;
        break;
      }
      // Running status: this byte is already the first data byte of a message with the last
      // status. After a 0x90 note, 0x3C 0x40 is another one with key 60 and velocity 64.
      first = b;
      haveFirst = true;
    }
    EvPntr e = NewEvent(status);
    if (!e) break;
    e->ByteB = DataByte(haveFirst ? first : in_.Byte());
    // A controller's value may be a notation marker above 127; it is never sent.
    if (dataCount >= 2) e->ByteC = (status & 0xF0) == 0xB0 ? in_.Byte() : DataByte(in_.Byte());
    if ((status & 0xF0) == 0x90) {
      const int64_t dur = ReadVarLen();
      if (dur < 0 && FileIOError == 0) FileIOError = FileIOPastEnd;
      // Dur has 16 bits, so longer notes are cut to 65535 ticks. After an error the note is still
      // linked, and the loop ends at its next test.
      e->Dur = uint16_t(std::clamp<int64_t>(dur, 0, 65535));
    }
    Link(e);
  }
}

// Reads len bytes into out. The length is compared with the rest of the chunk before the buffer is
// sized, so a damaged length cannot ask for more memory than the chunk's size.
bool TSeqLoader::ReadPayload(uint32_t len, Bytes& out) {
  out.clear();
  if (len > Remaining()) {
    // The item reaches past its chunk.
    if (FileIOError == 0) FileIOError = FileIOPastEnd;
    return false;
  }
  out.resize(len);
  // As byte by byte until the first error: whole runs of the block, then one
  // checked byte.
  uint32_t i = 0;
  while (i < len && FileIOError == 0) {
    i += in_.TakeFast(out.data() + i, len - i);
    if (i < len) out[i++] = in_.Byte();
  }
  return FileIOError == 0;
}

// Passes over the bytes by reading them rather than seeking, so that a truncated file is noticed
// inside a skipped item too.
void TSeqLoader::Skip(uint32_t len) {
  if (len > Remaining()) {
    if (FileIOError == 0) FileIOError = FileIOPastEnd;
    return;
  }
  uint32_t i = 0;
  while (i < len && FileIOError == 0) {
    i += in_.TakeFast(nullptr, len - i);
    if (i < len) {
      in_.Byte();
      ++i;
    }
  }
}

// A MIDI variable-length number as ReadVarLen reads it: at most 7 further
// bytes, only the first five of them taken; -1 beyond 32 bits.
int64_t TSeqLoader::ReadVarLen() {
  // Seven bits per byte, highest group first, the top bit saying that more follow: 0x83 0x60 is 3
  // * 128 + 96 = 480. The first byte and five more make up to 42 bits, hence the 64-bit value and
  // the range test at the end.
  uint8_t b = in_.Byte();
  uint64_t value = b & 0x7F;
  for (int further = 0; (b & 0x80) && further < 7; ++further) {
    b = in_.Byte();
    if (further < 5) value = value << 7 | (b & 0x7F);
  }
  return value > 0xFFFFFFFFull ? -1 : int64_t(value);
}

namespace {

// High byte first. Bytes beyond the payload count as 0, so callers can read fields of a short item
// without a length test: two bytes from a payload of just 0x01 give 256.
uint32_t BE(const Bytes& p, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | (at + i < p.size() ? p[at + i] : 0);
  return v;
}
// The same with the low byte first: 0x2C 0x01 is 300.
uint32_t LE(const Bytes& p, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | (at + i < p.size() ? p[at + i] : 0);
  return v;
}
uint8_t At(const Bytes& p, size_t at) { return at < p.size() ? p[at] : 0; }
// The stored single-byte text, cut to keep bytes, as the program's text.
std::string Text(const Bytes& p, size_t from, size_t keep) {
  if (from >= p.size()) return {};
  // The limit counts stored bytes, before the conversion, so the UTF-8 result can be longer than
  // keep.
  const size_t n = std::min(p.size() - from, keep);
  return SystemAnsiToUtf8(std::string(reinterpret_cast<const char*>(p.data() + from), n));
}
uint8_t ClampPort(uint8_t port) { return port < 1 ? 1 : (port > 32 ? 32 : port); }
// An out-of-range channel falls back to 0, not to the nearest valid one as a port does.
uint8_t ClampChannel(uint8_t ch) { return ch > 16 ? 0 : ch; }
// Copies as many bytes as both sides have; a short payload leaves the rest of dest at its captured
// value.
void CopyInto(uint8_t* dest, size_t cap, const Bytes& p, size_t from) {
  if (from >= p.size()) return;
  std::memcpy(dest, p.data() + from, std::min(cap, p.size() - from));
}

}  // namespace

// Keeps the ticks strictly rising. The first tempo replaces the captured entry at tick 0 whatever
// its own time, one at the last entry's tick replaces that, and an earlier one, as a later chunk
// can bring, is dropped.
void TSeqLoader::AddTempo(double bpm) {
  auto& t = img_->Tempos;
  if (firstTempo_) {
    t.front().Bpm = bpm;
    firstTempo_ = false;
  } else if (t.back().Tick == int32_t(runningTime_)) {
    t.back().Bpm = bpm;
  } else if (t.back().Tick < int32_t(runningTime_)) {
    t.push_back({int32_t(runningTime_), bpm});
  }
}

void TSeqLoader::AddMeter(uint8_t num, uint8_t exp) {
  // exp is a power of two, so 3 means eighths. ReadTimingItem has refused values above 6, so the
  // result is at most 64.
  const uint8_t den = uint8_t(1u << exp);
  auto& v = img_->Meters;
  if (firstMeter_) {
    v.front().Num = num;
    v.front().Den = den;
    firstMeter_ = false;
    return;
  }
  TStagedMeter& prev = v.back();
  const int32_t tick = int32_t(runningTime_);
  if (prev.Tick == tick) {
    prev.Num = num;
    prev.Den = den;
    return;
  }
  if (prev.Tick > tick) return;
  // The new bar number follows from the meter before. At resolution 480, 6/8 has beats of 240 and
  // bars of 1440 ticks, so a change 2880 ticks after one at measure 1 is at measure 3. The floors
  // of 1 keep a very coarse resolution from giving a zero divisor.
  const int64_t beat = std::max<int64_t>(1, int64_t(4.0 / prev.Den * fileRes_));
  const int64_t bar = std::max<int64_t>(1, beat * prev.Num);
  const int64_t measure = std::min<int64_t>(prev.Measure + (tick - prev.Tick) / bar, 65535);
  v.push_back({tick, uint16_t(measure), num, den});
}

// Settles the slot of the current chunk from the low byte of the stored number. A partner chunk
// uses the slot kSongTrackCount above its track's. In an append a song track takes the current
// slot instead, and slotMap_ records this for its partner.
void TSeqLoader::SlotItem(uint16_t stored) {
  int number = stored & 0xFF;
  const bool songLoad = !scrap_ && !append_;
  if (!partner_) {
    if (number >= 1 && number <= kSongTrackCount) {
      if (append_) {
        slotMap_[number] = curSlot_;
        number = curSlot_;
        if (number > kSongTrackCount) {
          ShowFlashMessage(7000, PS(4109));
          appendOverflow_ = true;
        }
      }
      if (number <= kSongTrackCount) curSlot_ = number;
    }
    if (curSlot_ > kSongTrackCount) {
      // FileIOStop ends the reading without counting as a fault: Load shows no error for it and
      // commits what was read.
      FileIOError = FileIOStop;
      return;
    }
    if (songLoad) {
      // Defaults that replace the captured values of a track the file holds. Items that set the
      // type or this mixer value must therefore come after the slot item.
      img_->Tracks.TrackType[curSlot_] = 1;
      img_->Mixer.ExpressionOrAux4Send[curSlot_] = 127;
    }
  } else {
    if (append_ && number > kSongTrackCount && number <= kTrackSlotCount) {
      // The partner of a file track that found no place holds nothing to import.
      const int mapped = slotMap_[number - kSongTrackCount];
      if (mapped <= 0 || mapped > kSongTrackCount) {
        discardChunk_ = true;
        return;
      }
      number = mapped + kSongTrackCount;
    }
    if (number >= 1 && number <= kTrackSlotCount)
      curSlot_ = number;
    else if (append_)
      ShowFlashMessage(7000, PS(4109));
    if (curSlot_ > kTrackSlotCount) FileIOError = FileIOStop;
  }
}

// Reads an audio region in one of two forms: with its samples inside the song file, or as a path
// to a wave file. Both start with the same 25 bytes. A region that cannot be used is dropped and
// the chunk goes on.
void TSeqLoader::ReadRegionItem(uint8_t item, uint32_t len) {
  // Head: MS, FileSize, WaveDataSize, OvuSize, version, FileOffset, FileDataOffset.
  Bytes head;
  if (len < 25 || !ReadPayload(25, head)) {
    if (FileIOError == 0) FileIOError = FileIOPastEnd;
    return;
  }
  TSeqRegion r;
  r.MS = double(BE(head, 0, 4));
  r.FileSize = BE(head, 4, 4);
  r.WaveDataSize = BE(head, 8, 4);
  r.OvuSize = BE(head, 12, 4);
  r.FileOffset = int32_t(BE(head, 17, 4));
  r.FileDataOffset = int32_t(BE(head, 21, 4));
  uint32_t rest = len - 25;
  bool keep = true;
  if (item == kItemRegionInSong) {
    // Added in 64 bits, so that two large sizes cannot wrap round to a small sum and pass the
    // test.
    if (uint64_t(r.FileSize) + r.OvuSize > rest) {
      FileIOError = FileIOPastEnd;
      return;
    }
    // The samples are not loaded; only the overview is. The region's file name is set to the song
    // file, where the samples lie.
    Skip(r.FileSize);
    Bytes ovu;
    if (!ReadPayload(r.OvuSize, ovu)) return;
    r.Overview.assign(ovu.begin(), ovu.end());
    Skip(rest - r.FileSize - r.OvuSize);
    r.TempFileName = fileName_;
  } else {
    Bytes tail;
    if (!ReadPayload(rest, tail)) return;
    // The first byte is the path's length, cut to what is there: a length of 200 in a tail of 51
    // bytes gives 50.
    const size_t n = std::min<size_t>(At(tail, 0), tail.size() > 0 ? tail.size() - 1 : 0);
    const std::string path = Text(tail, 1, std::min<size_t>(n, kRegionPathKeep));
    r.TempFileName = path;
    // A song names a wave file only for the program's own recovery copy, and
    // only inside the program's audio temp folder.
    keep = IsRecoveryFileName(fileName_) && PathIsInsideFolder(path, AudioTempFolderPath());
    if (keep) {
      // With a non-zero FileOffset the position passed on is the one just after the samples:
      // offset 1000 and size 500 give 1500.
      const int64_t at = r.FileOffset == 0 ? 0 : int64_t(r.FileOffset) + r.FileSize;
      std::string ovu;
      keep = SongFileHooks.LoadOrBuildOvuFile &&
             SongFileHooks.LoadOrBuildOvuFile(path, at, int32_t(std::min<uint32_t>(r.OvuSize, INT32_MAX)), ovu);
      r.Overview = ovu;
      r.OvuSize = uint32_t(ovu.size());
    }
    if (keep && r.FileOffset == 0) {
      // The recovery copy's own temporary wave files stay the program's own.
      NoteTempWaveNumber(path);
      NoteOwnTempFile(path);
    }
  }
  if (!keep || FileIOError != 0) return;
  const uint16_t idx = StageIndex(TStagedKind::Region, img_->Regions.size());
  if (idx == 0) return;
  EvPntr e = NewEvent(kAudioEvent);
  if (!e) return;
  // Added only once the node exists, so that a failed allocation leaves no region without its
  // event. idx was taken from the size before this and so points at the new entry.
  img_->Regions.push_back(std::move(r));
  e->Dur = idx;
  Link(e);
}

// Reads an item's number and length, then passes its bytes to the reader of its group. The length
// alone keeps the stream in step, so unwanted items are skipped by it and items of no group are
// read and ignored.
void TSeqLoader::ReadMetaItem() {
  const uint8_t item = in_.Byte();
  const int64_t rawLen = ReadVarLen();
  if (FileIOError != 0) return;
  if (rawLen < 0) {
    FileIOError = FileIOPastEnd;
    return;
  }
  uint32_t len = uint32_t(rawLen);
  // For these two items the stated length is not taken at its word. The next item is looked for
  // len bytes further on, so the correction also moves the place where reading continues.
  if (item == kItemMetronome && len < 9) len = 9;
  if (item == kItemMixOptions && len == 64) len = kMixOptionBytes;

  if ((scrap_ && !SeqItemReadIntoScrap(item)) || (append_ && SeqItemSkippedOnAppend(item))) {
    Skip(len);
    return;
  }
  if (append_) {
    // Asked only if the song has chords, and only once per file: either answer sets chordDecision_
    // below -1.
    if (item == kItemChords && img_->LastChord != -1 && chordDecision_ >= -1) {
      const bool clear = AskYesNoQuestion(PS(4114));
      in_.Sync();
      if (clear) {
        ChordArrays();
        std::fill(img_->Chords.begin(), img_->Chords.end(), 0);
        std::fill(img_->Parts.begin(), img_->Parts.end(), 0);
        const int32_t bar = LeadInBarCount(SongOptSmallInt(kOptBarNumberOffset));
        img_->Parts[size_t(bar)] = 1;
        img_->LastPart = bar;
        chordDecision_ = -3;
      } else {
        chordDecision_ = -2;
      }
    }
    if (item == kItemChords && chordDecision_ == -2) {
      Skip(len);
      return;
    }
  }

  // Handled before ReadPayload, because a region can contain a whole recording that should not be
  // held in memory.
  if (item == kItemRegionInSong || item == kItemRegionInFile) {
    ReadRegionItem(item, len);
    return;
  }
  if (item == kItemEndOfChunk) {
    // Bytes left in the chunk after this item are not read; ChunkLoop finds the next chunk by the
    // stated length.
    Skip(len);
    endOfChunk_ = true;
    return;
  }
  // One block for every item's bytes (an item that keeps them moves them out).
  Bytes& p = item_;
  if (!ReadPayload(len, p)) return;
  switch (SeqItemGroupOf(item)) {
    case TSeqItemGroup::SongText: ReadSongTextItem(item, p); break;
    case TSeqItemGroup::Timing: ReadTimingItem(item, p); break;
    case TSeqItemGroup::TrackSetting: ReadTrackSettingItem(item, p); break;
    case TSeqItemGroup::Setup: ReadSetupItem(item, p); break;
    case TSeqItemGroup::Mixer: ReadMixerItem(item, p); break;
    case TSeqItemGroup::Chord: ReadChordItem(item, p); break;
    case TSeqItemGroup::Audio: ReadAudioItem(item, p); break;
    case TSeqItemGroup::Event: ReadEventItem(item, p); break;
    case TSeqItemGroup::Other: break;
  }
}

// Song texts: copyright, composer, style, title, comments, lead-sheet options.
void TSeqLoader::ReadSongTextItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  switch (item) {
    case kItemCopyright:
      // This text and the two below are taken only while the staged one is empty, so a later item
      // does not replace them; the title takes the last item.
      if (m.Copyright.empty()) m.Copyright = Text(p, 0, kSongCopyrightLength);
      break;
    case kItemComposer:
      if (m.Composer.empty()) m.Composer = Text(p, 0, kSongComposerLength);
      break;
    case kItemStyle:
      if (m.Style.empty()) m.Style = Text(p, 0, kSongStyleLength);
      break;
    case kItemComments: {
      size_t n = std::min<size_t>(p.size(), kCommentsLimit);
      // A closing 0x1A is the DOS end-of-file mark and not part of the text.
      if (n > 0 && p[n - 1] == 0x1A) --n;
      m.Comments = SystemAnsiToUtf8(std::string(reinterpret_cast<const char*>(p.data()), n));
      m.CommentsSeen = true;
      break;
    }
    case kItemTitle:
      m.Title = Text(p, 0, kSongTitleLength);
      break;
    case kItemLeadSheet: {
      TLeadSheetOptions& o = m.LeadSheet;
      o.OptionFlag = At(p, 0);
      o.NumberValue1 = uint16_t(BE(p, 1, 2));
      o.NumberValue2 = uint16_t(BE(p, 3, 2));
      o.Choice = At(p, 5);
      for (int i = 0; i < 9; ++i) o.PrintBytes[i] = At(p, 6 + i);
      // A margin is stored as a whole part and hundredths: 1 and 25 give 1.25.
      o.Margin1 = At(p, 15) + At(p, 16) / 100.0;
      o.Margin2 = At(p, 17) + At(p, 18) / 100.0;
      o.PrintBarNumberOffset = std::clamp<int16_t>(int16_t(BE(p, 19, 2)), -1000, 0);
      if (o.Choice == 3) m.OptionWrites.push_back({kOptLeadSheetValue, 4, 12, {}});
      if (p.size() > size_t(kLeadSheetFixedBytes)) {
        // The memo's length is in bytes 21 and 22 and its text starts at 23. The length is cut to
        // the bytes present, and the inner minimum keeps the subtraction from wrapping when the
        // item is shorter than 23.
        const size_t memoLen = std::min<size_t>(BE(p, 21, 2), p.size() - std::min<size_t>(p.size(), 23));
        m.LeadSheetMemo = Text(p, 23, memoLen);
        m.LeadSheetMemoSeen = true;
      }
      break;
    }
    default:
      break;
  }
}

// The conductor: markers, tempos, meters, key, SMPTE offset, punch range.
void TSeqLoader::ReadTimingItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  switch (item) {
    case kItemMarker:
      if (int(m.Markers.size()) < kMaxMarkers) m.Markers.push_back({int32_t(runningTime_), Text(p, 0, kMarkerTextKeep)});
      break;
    case kItemTempo: {
      if (preciseSeen_) break;
      const uint32_t us = BE(p, 0, 3);
      // A stored tempo of 0 would divide by zero: the item is refused.
      if (us == 0) break;
      // The item holds microseconds per quarter note: 500000 is 120 BPM. The rounding that follows
      // removes the error of the whole number, so 461538, which is 130.00013 BPM, becomes 130.
      double bpm = 60000000.0 / us;
      bpm = bpm > 253.0 ? std::round(bpm * 100.0) / 100.0 : std::round(bpm * 1000.0) / 1000.0;
      AddTempo(bpm);
      break;
    }
    case kItemPreciseTempo: {
      double bpm = 0;
      // The double is stored low byte first. Building the bits from two halves makes this
      // independent of the machine's byte order, and memcpy avoids reading one type through a
      // pointer to another.
      uint64_t bits = uint64_t(LE(p, 4, 4)) << 32 | LE(p, 0, 4);
      std::memcpy(&bpm, &bits, 8);
      // Not a positive, finite tempo: refused, so the following item 81 counts.
      if (p.size() < 8 || !std::isfinite(bpm) || bpm <= 0.0 || bpm > 100000.0) break;
      preciseSeen_ = true;
      AddTempo(bpm);
      break;
    }
    case kItemMeter: {
      const uint8_t num = At(p, 0), exp = At(p, 1);
      // A numerator of 0 or a denominator beyond 1/64 cannot be a meter: refused.
      if (num == 0 || exp > 6) break;
      AddMeter(num, exp);
      break;
    }
    case kItemKeySig:
      m.KeySig = int8_t(At(p, 0));
      break;
    case kItemSMPTE: {
      m.ShowSmpte = At(p, 0) != 0;
      m.Smpte.OffsetHours = At(p, 1);
      m.Smpte.OffsetMinutes = At(p, 2);
      m.Smpte.OffsetSeconds = At(p, 3);
      m.Smpte.OffsetFrames = At(p, 4);
      m.Smpte.Format = std::min<uint8_t>(At(p, 5), 3);
      // Both frame rates and the offset in frames are derived from the stored fields, so they
      // agree with them. Format was cut to 3 before it selects the rate.
      const uint8_t fps = FramesPerSecondOfCode(m.Smpte.Format);
      m.Smpte.FrameRate = fps;
      m.Smpte.MTCFrameRate = fps;
      m.Smpte.OffsetInFrames = SMPTEToFrames(fps, m.Smpte.Format, m.Smpte.OffsetHours, m.Smpte.OffsetMinutes,
                                             m.Smpte.OffsetSeconds, m.Smpte.OffsetFrames);
      break;
    }
    case kItemPunch:
      m.PunchOn = At(p, 0) != 0;
      // Compared as unsigned: a stored value with its top bit set would be negative as int32_t and
      // slip under the cap.
      m.PunchIn = int32_t(std::min<uint32_t>(BE(p, 1, 4), kMaxSongTick));
      m.PunchOut = int32_t(std::min<uint32_t>(BE(p, 5, 4), kMaxSongTick));
      break;
    default:
      break;
  }
}

// The current slot's settings.
void TSeqLoader::ReadTrackSettingItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  const int cs = curSlot_;
  // False while a partner slot is current; the patch list choice is kept for song tracks only.
  const bool track = cs >= 1 && cs <= kSongTrackCount;
  switch (item) {
    case kItemTrackName:
      m.Names[cs] = Text(p, 0, kTrackNameLength);
      break;
    case kItemSlot:
      SlotItem(uint16_t(BE(p, 0, 2)));
      break;
    case kItemChannel:
      m.Tracks.Channel[cs] = ClampChannel(At(p, 0));
      break;
    case kItemTranspose:
      // Stored as a signed byte: 0xF4 is -12.
      m.Tracks.Transpose[cs] = int8_t(At(p, 0));
      break;
    case kItemVelocity:
      m.Tracks.VelocityOffset[cs] = int8_t(At(p, 0));
      break;
    case kItemPort:
      m.Tracks.Port[cs] = ClampPort(At(p, 0));
      break;
    case kItemPlayState:
      m.Tracks.PlayState[cs] = std::min<uint8_t>(At(p, 0), 2);
      break;
    case kItemLoop:
      m.Tracks.LoopCount[cs] = uint16_t(BE(p, 0, 2));
      break;
    case kItemPatch:
      m.Tracks.Patch[cs] = int8_t(At(p, 0));
      break;
    case kItemBankMSB:
      m.Tracks.BankMSB[cs] = At(p, 0);
      break;
    case kItemBankLSB:
      m.Tracks.BankLSB[cs] = At(p, 0);
      break;
    case kItemPatchList:
      // The choice is kept in one byte, so the index is clamped; a negative lookup result becomes
      // 0.
      if (track) m.PatchListChoice[cs] = uint8_t(std::clamp(PatchListIndexByName(Text(p, 0, kPatchListNameKeep)), 0, 255));
      break;
    default:
      break;
  }
}

// Sysex banks, metronome, thru and sync output.
void TSeqLoader::ReadSetupItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  switch (item) {
    case kItemBankName: {
      const uint32_t bank = BE(p, 0, 2);
      if (bank >= 1 && bank <= kSysexBankCount) m.Banks[bank].Name = Text(p, 2, kBankNameKeep);
      break;
    }
    case kItemBankData: {
      const uint32_t bank = BE(p, 0, 2);
      // Four bytes come before the data: two for the bank number, then the send flag and the port.
      if (bank < 1 || bank > kSysexBankCount || p.size() < 4) break;
      m.Banks[bank].Size = int32_t(p.size() - 4);
      // Only a flag of 1 sends the bank when the song is opened.
      m.Banks[bank].SendOnLoad = At(p, 2) == 1;
      m.Banks[bank].Port = ClampPort(At(p, 3));
      m.BankData[bank].assign(p.begin() + 4, p.end());
      m.BankDataSeen[bank] = true;
      break;
    }
    case kItemMetronome:
      // With this option set, the present metronome values stay and the item is ignored;
      // ReadSubItem makes the same test for the pattern.
      if (SongOptByte(MainOpt::MetronomePermanent) != 0) break;
      m.Metro.OnRecord = At(p, 0) != 0;
      m.Metro.OnPlay = At(p, 1) != 0;
      m.MetroFileByte = At(p, 2);
      m.CountIn = std::min<uint8_t>(At(p, 3), 4);
      // Only the channel is taken from the byte and joined to a note-on: 9 gives 0x99. The masks
      // below keep note and velocity within 0 to 127.
      m.Metro.Status = uint8_t(0x90 | (At(p, 4) & 0x0F));
      m.Metro.Note = At(p, 5) & 0x7F;
      m.Metro.Velocity = At(p, 6) & 0x7F;
      m.Metro.Length = At(p, 7);
      m.Metro.Port = ClampPort(At(p, 8));
      break;
    case kItemThru:
      m.ThruOn = At(p, 0) != 0;
      m.TrackThru = At(p, 1) != 0;
      // Entry 0 of the track arrays holds the values of this thru item and belongs to no track
      // slot.
      m.Tracks.Channel[0] = ClampChannel(At(p, 2));
      m.Tracks.Transpose[0] = int8_t(At(p, 3));
      m.Tracks.VelocityOffset[0] = int8_t(At(p, 4));
      m.Tracks.Port[0] = ClampPort(At(p, 5));
      break;
    case kItemSyncOut:
      m.SendSPP = At(p, 0) != 0;
      m.SPPDelay = uint16_t(BE(p, 1, 2));
      m.SendClock = At(p, 3) != 0;
      m.ChaseCtl = At(p, 4) != 0;
      m.SyncOption = At(p, 5);
      m.SyncPort = std::clamp<uint8_t>(At(p, 6), 1, 16);
      break;
    default:
      break;
  }
}

// Mixer values and the mixer option bytes.
void TSeqLoader::ReadMixerItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  const int cs = curSlot_;
  const bool track = cs >= 1 && cs <= kSongTrackCount;
  switch (item) {
    case kItemVolume: case kItemPan: case kItemChorus: case kItemReverb:
      // With the loading of mixer settings off, the values captured from the song stay.
      if (!Ini.LoadMixerSettings) break;
      if (item == kItemVolume) m.Mixer.Volume[cs] = At(p, 0);
      if (item == kItemPan) m.Mixer.Pan[cs] = At(p, 0);
      if (item == kItemChorus) m.Mixer.ChorusOrAux2Send[cs] = At(p, 0);
      if (item == kItemReverb) m.Mixer.ReverbOrAux1Send[cs] = At(p, 0);
      break;
    case kItemMoreMixer:
      if (!Ini.LoadMixerSettings) break;
      m.Mixer.ModulationOrAux3Send[cs] = At(p, 0);
      m.Mixer.ExpressionOrAux4Send[cs] = At(p, 1);
      // Only buses the item really holds are set: a missing byte read as 0 would be clamped to bus
      // 1. The bus table counts tracks from 0, hence cs - 1.
      if (track)
        for (int w = 0; w < 4; ++w)
          if (p.size() > size_t(2 + w)) m.Mixer.AuxSendBus[w][cs - 1] = std::clamp<uint8_t>(p[2 + w], 1, 8);
      break;
    case kItemMixOptions:
      if (!Ini.LoadMixerSettings) break;
      // Byte i belongs to the option offset at index i of the table; a short item sets only the
      // first ones.
      for (int i = 0; i < kMixOptionBytes && i < int(p.size()); ++i)
        m.OptionWrites.push_back({kMixOptionOffsets[i], 1, p[size_t(i)], {}});
      break;
    default:
      break;
  }
}

// Chords, part markers and the sub-items.
void TSeqLoader::ReadChordItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  switch (item) {
    case kItemChords: {
      // Each chord slot takes two bytes; an odd last byte is ignored. The codes stay scrambled
      // until PostProcess.
      const size_t count = std::min<size_t>(p.size() / 2, kChordSlotCount);
      if (scrap_) {
        m.ClipChords.resize(count);
        for (size_t i = 0; i < count; ++i) m.ClipChords[i] = uint16_t(BE(p, 2 * i, 2));
        m.ClipChordsSeen = true;
        m.Settings.ClipboardChordCount = int32_t(count);
      } else {
        ChordArrays();
        for (size_t i = 0; i < count; ++i) m.Chords[i] = uint16_t(BE(p, 2 * i, 2));
        // An empty item gives -1, the mark of a song without chords.
        m.LastChord = int32_t(count) - 1;
        // Also reached when the song had no chords and no question was asked; without the -3,
        // PostProcess would leave the new codes scrambled.
        if (append_) chordDecision_ = -3;
      }
      break;
    }
    case kItemPartMarkers: {
      // The user kept the song's chords, so its part markers stay as well.
      if (chordDecision_ == -2) break;
      ChordArrays();
      std::fill(m.Parts.begin(), m.Parts.end(), 0);
      const size_t count = std::min<size_t>(p.size(), kPartMarkerCount);
      std::copy(p.begin(), p.begin() + ptrdiff_t(count), m.Parts.begin());
      m.LastPart = int32_t(count) - 1;
      break;
    }
    case kItemChordMarks: case kItemSubItems:
      // ReadSubItem takes p[0] without a test, so an empty payload must be stopped here.
      if (!p.empty()) ReadSubItem(p);
      break;
    default:
      break;
  }
}

// Track type, audio format, wave bank, plug-in state, audio categories.
void TSeqLoader::ReadAudioItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  const int cs = curSlot_;
  const bool track = cs >= 1 && cs <= kSongTrackCount;
  switch (item) {
    case kItemWaveBank:
      if (Ini.ReadWaveBankFileName) {
        const std::string name = StoredFileName(Text(p, 0, p.size())).substr(0, kWaveBankNameKeep);
        // The bank is expected in the song file's own folder; an empty name leaves the captured
        // one.
        if (!name.empty()) m.WaveBank = FolderOfPath(fileName_) + name;
      }
      break;
    case kItemTrackType: {
      const uint8_t type = std::clamp<uint8_t>(At(p, 0), 1, 3);
      if (scrap_) {
        m.ClipKinds[cs] = type;
        if (partner_ && cs > kSongTrackCount) m.ClipKinds[cs - kSongTrackCount] = 3;
      } else {
        m.Tracks.TrackType[cs] = type;
        // A partner chunk sets type 3 both for its own slot and for the track kSongTrackCount
        // slots below, whatever that track's item said before.
        if (partner_ && cs > kSongTrackCount) {
          m.Tracks.TrackType[cs] = 3;
          m.Tracks.TrackType[cs - kSongTrackCount] = 3;
        }
      }
      break;
    }
    case kItemAudioFormat: {
      // Two bytes cannot hold 96000. If a kItemSampleRate item follows, its four-byte rate
      // replaces this one.
      int32_t rate = int32_t(BE(p, 0, 2));
      int32_t bits = At(p, 2);
      if (rate != 44100 && rate != 22050 && rate != 48000 && rate != 96000 && rate != 65535) {
        ShowErrorBox(PS(1578), PS(28));
        rate = 44100;
        FileIOError = FileIOPastEnd;
      }
      if (bits != 16 && bits != 24) {
        ShowErrorBox(PS(1578), PS(28));
        bits = 16;
        FileIOError = FileIOPastEnd;
      }
      m.FileRate = rate;
      m.FileBits = bits;
      m.FormatSeen = true;
      break;
    }
    case kItemSampleRate: {
      int32_t rate = int32_t(BE(p, 0, 4));
      if (rate != 44100 && rate != 22050 && rate != 48000 && rate != 96000) {
        ShowErrorBox(PS(1578), PS(28));
        rate = 44100;
        FileIOError = FileIOPastEnd;
      }
      m.FileRate = rate;
      // This item has no bit depth, so one already read is kept and otherwise 16 is assumed.
      if (m.FileBits == 0) m.FileBits = 16;
      m.FormatSeen = true;
      break;
    }
    case kItemPluginState:
      // Moving the bytes out of the shared item buffer is allowed, because ReadPayload clears and
      // resizes it for the next item.
      m.PluginState = std::move(p);
      break;
    case kItemCategoryOld: {
      if (!track) break;
      // A VLQ inside the payload, then the user's name.
      uint32_t v = 0;
      size_t i = 0;
      for (; i < p.size() && i < 5; ++i) {
        v = v << 7 | (p[i] & 0x7F);
        if ((p[i] & 0x80) == 0) {
          ++i;
          break;
        }
      }
      m.TrackCats[cs].TrackAudioCategory = int32_t(v);
      // The name starts at byte 4 however many bytes the number took, and it counts only for
      // category 0.
      m.TrackCats[cs].TrackAudioCategoryUserName = v == 0 && p.size() > 4 ? Text(p, 4, p.size() - 4) : "";
      break;
    }
    case kItemCategory:
      if (!track) break;
      m.TrackCats[cs].TrackAudioCategory = int32_t(BE(p, 0, 4));
      m.TrackCats[cs].TrackAudioCategoryUserName =
          m.TrackCats[cs].TrackAudioCategory == 0 && p.size() > 4 ? Text(p, 4, p.size() - 4) : "";
      break;
    default:
      break;
  }
}

// Text and payload events of the chunk.
void TSeqLoader::ReadEventItem(uint8_t item, Bytes& p) {
  TSeqImage& m = *img_;
  const int cs = curSlot_;
  switch (item) {
    case kItemText: {
      const std::string text = Text(p, 0, kEventTextKeep);
      if (text.empty()) break;
      const uint16_t idx = StageIndex(TStagedKind::Text, m.Texts.size());
      if (idx == 0) break;
      EvPntr e = NewEvent(kTextEvent);
      if (!e) break;
      m.Texts.push_back(text);
      e->Dur = idx;
      Link(e);
      if (++chunkTexts_ > m.MostTextCount) {
        m.MostTextCount = chunkTexts_;
        m.MostTextTrack = cs;
      }
      break;
    }
    case kItemPayload: {
      const uint16_t idx = StageIndex(TStagedKind::Payload, m.Payloads.size());
      if (idx == 0) break;
      EvPntr e = NewEvent(kPayloadEvent);
      if (!e) break;
      m.Payloads.push_back(std::move(p));
      e->Dur = idx;
      Link(e);
      break;
    }
    default:
      break;
  }
}

// The first byte selects the block and its data starts at p[1], so p must not be empty and n
// counts the data bytes only. Track heights are stored high byte first, the other numbers here low
// byte first.
void TSeqLoader::ReadSubItem(const Bytes& p) {
  TSeqImage& m = *img_;
  const uint8_t sub = p[0];
  const size_t n = p.size() - 1;
  const int cs = curSlot_;
  const bool track = cs >= 1 && cs <= kSongTrackCount;
  switch (sub) {
    case kSubChordMarks:
      ChordArrays();
      CopyInto(m.Marks.data(), m.Marks.size(), p, 1);
      break;
    case kSubBarChange: {
      if (n < 4) break;
      TBarChangeRec rec;
      // Initialised first, so that fields a shorter stored record does not reach have defined
      // values.
      InitBarChangeRec(rec);
      const int32_t bar = int32_t(LE(p, 1, 4));
      BarChangeFromBytes(rec, p.data() + 5, std::min<size_t>(n - 4, 90));
      m.BarChanges.push_back({bar, rec});
      break;
    }
    case kSubStyleFile:
      if (n >= 2) {
        m.OptionWrites.push_back({kOptStyleFileName, 0, 0, StoredFileName(std::string(p.begin() + 1, p.end()))});
      }
      break;
    case kSubBarOffset:
      barOffsetSeen_ = true;
      m.OptionWrites.push_back({kOptBarNumberOffset, 2, int16_t(LE(p, 1, 2)), {}});
      break;
    case kSubLegacyMixerRow:
      if (track) CopyInto(m.Mixer.GeneratedTrackInfo[cs - 1], kGeneratedTrackInfoSize, p, 1);
      break;
    case kSubMixerRow:
      // Leaves the first five bytes of the row as they are, whereas the block above writes the row
      // from its start.
      if (track) CopyInto(m.Mixer.GeneratedTrackInfo[cs - 1] + 5, kGeneratedTrackInfoSize - 5, p, 1);
      break;
    case kSubDrumStyle:
      m.Settings.AudioDrumStyleName = std::string(p.begin() + 1, p.end());
      break;
    case kSubGeneration:
      CopyInto(m.Generation.Bytes, sizeof m.Generation.Bytes, p, 1);
      RepairOldChorusLayout(m.Generation);
      // Keeps FinishEveryMode from replacing these settings with defaults.
      generationSeen_ = true;
      break;
    case kSubChordExceptions:
      ChordArrays();
      CopyInto(m.Exceptions.data(), m.Exceptions.size(), p, 1);
      break;
    case kSubPortPatchLists:
      CopyInto(m.Settings.PortPatchLists, sizeof m.Settings.PortPatchLists, p, 1);
      break;
    case kSubLiveSections:
      CopyInto(m.Live, sizeof m.Live, p, 1);
      break;
    case kSubOldTrackHeights:
      for (int t = 1; t <= 48; ++t) {
        // Track 1 follows the block number directly, so track t is at p[t]. A missing byte reads
        // as 0 and gives the medium height.
        const uint8_t v = At(p, size_t(t));
        m.Heights[t] = v == 1 ? kTrackHeightBig : v == 2 ? kTrackHeightSmall : kTrackHeightMedium;
      }
      break;
    case kSubMetroPattern:
      if (SongOptByte(MainOpt::MetronomePermanent) == 0)
        CopyInto(reinterpret_cast<uint8_t*>(&m.Metro2), sizeof m.Metro2, p, 1);
      break;
    case kSubTrackHeights:
      // Four bytes per track, so track 3 starts at 1 + 4 * 2 = 9.
      for (int t = 1; t <= 48; ++t) m.Heights[t] = int32_t(BE(p, 1 + 4 * size_t(t - 1), 4));
      break;
    case kSubSourceTexts:
      CopyInto(&m.SourceTexts[0][0], sizeof m.SourceTexts, p, 1);
      break;
    case kSubTrackPresets:
      CopyInto(&m.PresetNames[0][0], sizeof m.PresetNames, p, 1);
      break;
    case kSubSongValues:
      m.Settings.SongValue1 = int32_t(LE(p, 1, 4));
      m.Settings.SongValue2 = int32_t(LE(p, 5, 4));
      m.Settings.SongValueByte = At(p, 9);
      break;
    case kSubClickTrack: {
      const int32_t t = int32_t(LE(p, 1, 4));
      // The click track is a track number: anything else is ignored.
      if (t >= 0 && t <= kSongTrackCount) m.Click = t;
      break;
    }
    default:
      break;  // legacy blocks 7 and 13-17 have no reader left
  }
}

// Clamped while still a double, since converting a value outside the range of int32_t would be
// undefined.
void ScaleTickIn(int32_t& tick, double factor) {
  tick = int32_t(std::clamp<double>(std::round(tick * factor), 0, kMaxSongTick));
}

// Dur is a length only in notes and can be a staging index elsewhere, so only note-on statuses are
// scaled. A note that had a length keeps at least one tick.
void RescaleChain(EvPntr e, double factor) {
  for (; e; e = e->next) {
    int32_t tick = e->TimeStamp;  // a packed field: through a copy
    ScaleTickIn(tick, factor);
    e->TimeStamp = tick;
    if ((e->EventType & 0xF0) == 0x90 && e->Dur > 0)
      e->Dur = uint16_t(std::clamp<double>(std::round(e->Dur * factor), 1, 65535));
  }
}

// From 96 to 480 the factor is 5, and tick 100 becomes 500. The song-wide times are scaled only
// together with slot 1; an append that starts at a later slot leaves them in the song's
// resolution.
void TSeqLoader::Rescale(int32_t fromPPQ, int32_t toPPQ, int firstSlot) {
  if (fromPPQ <= 0 || toPPQ <= 0 || fromPPQ == toPPQ) return;
  const double f = double(toPPQ) / fromPPQ;
  TSeqImage& m = *img_;
  for (int s = std::max(firstSlot, 1); s <= kTrackSlotCount; ++s) RescaleChain(m.Head[s], f);
  if (firstSlot <= 1) {
    for (auto& t : m.Tempos) ScaleTickIn(t.Tick, f);
    for (auto& t : m.Meters) ScaleTickIn(t.Tick, f);
    for (auto& k : m.Markers) ScaleTickIn(k.Tick, f);
    ScaleTickIn(m.PunchIn, f);
    ScaleTickIn(m.PunchOut, f);
  }
}

// Brings the image into its final form while the song still stands unchanged. The tempo snapping
// comes last because it needs the final resolution.
void TSeqLoader::PostProcess() {
  TSeqImage& m = *img_;
  const bool songLoad = !scrap_ && !append_;
  // Chord codes are stored scrambled.
  if (!scrap_ && m.LastChord != -1 && (songLoad || chordDecision_ == -3))
    UnscrambleBuffer(reinterpret_cast<uint8_t*>(ChordArrays().Chords.data()), uint16_t(std::min<int64_t>((m.LastChord + 1) * 2, 65535)));
  // Two bytes per chord, with the count capped because it is passed as 16 bits.
  if (scrap_ && m.ClipChordsSeen)
    UnscrambleBuffer(reinterpret_cast<uint8_t*>(m.ClipChords.data()), uint16_t(std::min<size_t>(m.ClipChords.size() * 2, 65535)));

  const int32_t songRes = song_.TempoVars->PPQ > 0 ? song_.TempoVars->PPQ : 480;
  if (scrap_) {
    Rescale(fileRes_, songRes, 1);
    return;
  }
  if (append_) {
    Rescale(fileRes_, songRes, firstAppended_);
    // The appended tracks' audio takes the song's format before it joins
    // the song; audio that cannot be converted keeps the whole file out.
    if (m.FormatSeen && (m.FileRate != SongSampleRate || m.FileBits != SongFileBits) && !m.Regions.empty() &&
        SongFileHooks.RunConverterForAudioFormat &&
        !SongFileHooks.RunConverterForAudioFormat(m.Regions, m.FileRate, m.FileBits)) {
      if (!SongFileQuiet()) ShowErrorBox(PS(1565) + " " + fileName_, PS(28));
      // Load tests for this after PostProcess and then commits nothing.
      FileIOError = FileIOPastEnd;
    }
    return;
  }
  // A full load makes the song take the file's resolution, not the reverse. The favourite
  // resolution comes first if it is turned on; a result outside kKeptResolutions is then converted
  // to 480.
  int32_t res = fileRes_;
  if (Ini.ConvertToFavoritePPQ && Ini.FavoritePPQ > 0 && Ini.FavoritePPQ != res) {
    Rescale(res, Ini.FavoritePPQ, 1);
    res = Ini.FavoritePPQ;
  }
  const bool kept = std::find(std::begin(kKeptResolutions), std::end(kKeptResolutions), res) != std::end(kKeptResolutions);
  if (!kept) {
    Rescale(res, 480, 1);
    res = 480;
  }
  fileRes_ = res;
  // Tempos of a song with audio but without precise tempos are snapped to
  // whole ticks per second, so that audio positions stay on ticks.
  bool audio = false;
  for (int s = 1; s <= kTrackSlotCount && !audio; ++s)
    for (EvPntr e = m.Head[s]; e && !audio; e = e->next) audio = e->EventType == kAudioEvent;
  // When 60 divides the resolution, a whole BPM already gives whole ticks per second: 121 BPM at
  // 480 is 968.
  if (!preciseSeen_ && audio && res % 60 != 0) {
    for (auto& t : m.Tempos) {
      // At resolution 96, 121 BPM would be 193.6 ticks per second; this rounds to 194, and the
      // tempo becomes 194 / 96 * 60 = 121.25.
      const double tps = std::round(t.Bpm / 60.0 * res);
      double bpm = tps / res * 60.0;
      bpm = bpm > 253.0 ? std::round(bpm * 100.0) / 100.0 : std::round(bpm * 1000.0) / 1000.0;
      if (bpm > 0) t.Bpm = bpm;
    }
  }
}

// Chains already handed over are null here. The staged texts, payloads and regions go with the
// image, and a second call finds no image and returns.
void TSeqLoader::Discard() {
  if (!img_) return;
  for (int s = 0; s <= kTrackSlotCount; ++s) SeqFreeBareChain(img_->Head[s]);
  SeqFreeBareChain(chunkHead_);
  chunkHead_ = nullptr;
  img_.reset();
}


// Gives the staged text, payload and region events their contents.
void ResolveStaged(TSeqImage& m, EvPntr e) {
  for (; e; e = e->next) {
    if (e->EventType != kTextEvent && e->EventType != kPayloadEvent && e->EventType != kAudioEvent) continue;
    const size_t i = size_t(e->Dur);
    // Cleared before the contents are set, so an event without a matching entry does not keep its
    // index as a length. This may run only once per chain, as Dur holds no index afterwards; index
    // 3 takes entry 2 of its list.
    e->Dur = 0;
    if (i == 0) continue;
    if (e->EventType == kTextEvent && i <= m.Texts.size())
      SeqSetText(e, m.Texts[i - 1]);
    else if (e->EventType == kPayloadEvent && i <= m.Payloads.size())
      SeqSetPayload(e, m.Payloads[i - 1]);
    else if (e->EventType == kAudioEvent && i <= m.Regions.size())
      SeqSetRegion(e, m.Regions[i - 1]);
  }
}

void ApplyOptionWrites(const TSeqImage& m) {
  for (const auto& w : m.OptionWrites) {
    switch (w.Kind) {
      // The style file name is the only string that is staged, which is why its length can be
      // fixed here.
      case 0: SetSongOptString(w.Offset, kOptStyleFileNameLength, w.Text); break;
      case 1: SetSongOptByte(w.Offset, uint8_t(w.Value)); break;
      case 2:
        SetSongOptSmallInt(w.Offset, int16_t(w.Value));
        // The bars are numbered from the song's offset at once (a pickup is bar 0).
        if (w.Offset == kOptBarNumberOffset) BarNumberOffset = int16_t(w.Value);
        break;
      default: SetSongOptInt32(w.Offset, w.Value); break;
    }
  }
}

// Writes each bank the file stored to its own temporary file. It must run before the banks are
// copied to the song, because a failed write resets the bank in the image.
void WriteSysexBanks(TSeqImage& m) {
  for (int b = 1; b <= kSysexBankCount; ++b) {
    if (!m.BankDataSeen[b]) continue;
    TUntypedFile f;
    RewriteTempFile(f, "TMPBNK" + std::to_string(b) + ".SYX", 1);
    int code = IOResult();
    if (code == 0 && !m.BankData[b].empty()) {
      BlockWrite(f, m.BankData[b].data(), uint32_t(m.BankData[b].size()));
      code = IOResult();
    }
    CloseFile(f);
    if (code == 0) code = IOResult();
    if (code != 0) {
      ShowErrorBox(PS(1581) + " TMPBNK" + std::to_string(b) + ".SYX", PS(28));
      DosError(code);
      ResetSysexBank(m.Banks[b]);
    }
  }
}

// Moves the image into the song. The chains and maps are replaced between SuspendEngine and
// ResumeEngine; the steps that work on the finished song, such as chasing, realigning and
// recounting, follow after.
void TSeqLoader::Commit() {
  TSeqImage& m = *img_;
  const bool songLoad = !append_;
  SuspendEngine();
  const int first = songLoad ? 1 : firstAppended_;
  for (int s = first; s <= kTrackSlotCount; ++s) {
    // A full load empties each slot, including those the file leaves unused; an append empties
    // only the slots it fills.
    if (songLoad) SeqFreeSlot(s);
    if (!m.Head[s]) continue;
    if (!songLoad) SeqFreeSlot(s);
    ResolveStaged(m, m.Head[s]);
    song_.TrackEventHeads[s] = m.Head[s];
    song_.TrackEventTails[s] = m.Tail[s];
    song_.TrackEventCursors[s] = m.Head[s];
    m.Head[s] = m.Tail[s] = nullptr;
  }
  if (songLoad) {
    // The clipboard's times follow the song's new resolution.
    const int32_t oldPPQ = song_.TempoVars->PPQ;
    // Going from 480 to 960 doubles the clipboard's times, so that a copied beat is still a beat
    // when pasted.
    if (oldPPQ > 0 && oldPPQ != fileRes_) {
      bool any = false;
      for (int s = 1; s <= kTrackSlotCount && !any; ++s) any = SongClipboard.First[s] != nullptr;
      if (any) {
        ScaleSongClipboardEvents(double(fileRes_) / oldPPQ);
        ScaleSongClipboardRange(double(fileRes_) / oldPPQ);
      }
    }
    song_.TempoVars->PPQ = fileRes_;
    // The head record takes the first staged tempo, and the others are appended in tick order; if
    // no record can be had, the map ends there. The milliseconds are worked out once the list is
    // complete. The meter map is rebuilt in the same way.
    ResetTempoMap();
    TempoHead->Tempo = m.Tempos.front().Bpm;
    for (size_t i = 1; i < m.Tempos.size(); ++i) {
      TempoRec* r = AllocTempoRec();
      if (!r) break;
      r->Tempo = m.Tempos[i].Bpm;
      r->Time = m.Tempos[i].Tick;
      TempoTail->next = r;
      TempoTail = r;
    }
    RecalcTempoMapMs(song_);
    TempoCursor = TempoHead;
    ResetMeterMap();
    MeterHead->Numerator = m.Meters.front().Num;
    MeterHead->Denominator = m.Meters.front().Den;
    for (size_t i = 1; i < m.Meters.size(); ++i) {
      MeterRec* r = AllocMeterRec();
      if (!r) break;
      r->Measure = m.Meters[i].Measure;
      r->Time = m.Meters[i].Tick;
      r->Numerator = m.Meters[i].Num;
      r->Denominator = m.Meters[i].Den;
      r->last = MeterTail;
      MeterTail->next = r;
      MeterTail = r;
    }
    MeterCursor = MeterHead;
    ClearMarkers();
    for (const auto& k : m.Markers) AddMarker(k.Tick, k.Name);
    ClearBarChanges();
  }
  SongTitle = m.Title;
  SongCopyright = m.Copyright;
  SongComposer = m.Composer;
  SongStyle = m.Style;
  SongKeySig = m.KeySig;
  for (int s = 0; s <= kTrackSlotCount; ++s) TrackNames[s] = m.Names[s];
  std::memcpy(TrackSourceTexts, m.SourceTexts, sizeof m.SourceTexts);
  std::memcpy(TrackPresetNames, m.PresetNames, sizeof m.PresetNames);
  std::memcpy(song_.TrackVars, &m.Tracks, sizeof m.Tracks);
  std::memcpy(&song_.MixerTable, &m.Mixer, sizeof m.Mixer);
  if (m.ChordArraysCaptured) {
    std::copy(m.Chords.begin(), m.Chords.end(), SongChords);
    std::memcpy(ChordMarks, m.Marks.data(), sizeof ChordMarks);
    std::memcpy(ChordExceptions, m.Exceptions.data(), sizeof ChordExceptions);
    std::copy(m.Parts.begin(), m.Parts.end(), PartMarkers);
  }
  LastChordSlot = m.LastChord;
  LastPartMarkerBar = m.LastPart;
  for (const auto& [bar, rec] : m.BarChanges) {
    SetBarChange(bar, rec);
    LastKeySigChangeBar = bar - 1;
  }
  *MetroRec = m.Metro;
  *MetroRec2 = m.Metro2;
  SongFileVars.MetronomeFileByte = m.MetroFileByte;
  ConfigVars.CountInBarCount = m.CountIn;
  song_.Switches->ThruOn = m.ThruOn;
  song_.Switches->TrackSpecificThru = m.TrackThru;
  song_.Switches->SendSPP = m.SendSPP;
  song_.Switches->SendClock = m.SendClock;
  song_.Switches->ChaseControllers = m.ChaseCtl;
  song_.Switches->PunchOn = m.PunchOn;
  SongFileVars.SyncOptionByte = m.SyncOption;
  PortVars->SyncPort = m.SyncPort;
  song_.TimeVars->SPPDelay = m.SPPDelay;
  song_.TimeVars->PunchIn = m.PunchIn;
  song_.TimeVars->PunchOut = m.PunchOut;
  ShowSMPTE = m.ShowSmpte;
  *SMPTERec = m.Smpte;
  WriteSysexBanks(m);
  for (int b = 0; b <= kSysexBankCount; ++b) SongFileVars.SysexBanks[b] = m.Banks[b];
  m.Settings.MostTextEventsTrack = m.MostTextTrack;
  m.Settings.MostTextEventsCount = m.MostTextCount;
  SongFileVars.SongFileSettings = m.Settings;
  LeadSheetOptions = m.LeadSheet;
  if (m.LeadSheetMemoSeen) SetLeadSheetMemo(m.LeadSheetMemo);
  ProgramStartVars.WaveBankFileName = m.WaveBank;
  std::memcpy(TrackHeights, m.Heights, sizeof m.Heights);
  for (int t = 0; t <= 48; ++t) TrackSettings[t] = m.TrackCats[t];
  std::memcpy(LiveWindowSections, m.Live, sizeof m.Live);
  SongGenerationSettings = m.Generation;
  ClickTrack = m.Click;
  std::memcpy(SongFileVars.TrackPatchListChoice, m.PatchListChoice, sizeof m.PatchListChoice);
  // Must come before the option reads below, so that they see values the file has just set.
  ApplyOptionWrites(m);
  if (m.CommentsSeen && SongFileHooks.SetComments)
    SongFileHooks.SetComments(m.Comments, SongOptByte(MainOpt::OpenCommentsWindow) != 0);
  // An append keeps the song's format; PostProcess has offered its regions to the converter
  // instead.
  if (songLoad && m.FormatSeen) SetSongAudioFormat(m.FileRate, uint8_t(m.FileBits));
  if (!m.PluginState.empty() && Ini.LoadMixerSettings && SongOptByte(kOptRealTimeEffects) != 0 &&
      PluginHostHooks.SetAllTGGSettings) {
    if (PluginHostHooks.ApplySongFormats) PluginHostHooks.ApplySongFormats();
    PluginHostHooks.SetAllTGGSettings(m.PluginState.data(), uint32_t(m.PluginState.size()));
    // Set on the song's settings directly and only now, because the copy of m.Settings above would
    // overwrite it.
    SongFileVars.SongFileSettings.PluginStateLoaded = true;
  }
  ResumeEngine();

  ChaseTempoToTick(0);
  ChaseMeterToTick(0);
  if (append_ && SongFileHooks.RealignAudioEventsToTempo) SongFileHooks.RealignAudioEventsToTempo();
  // Clipboard regions keep their time under the loaded tempo map.
  if (SongFileHooks.RealignClipboardAudioToTempo) SongFileHooks.RealignClipboardAudioToTempo();
  SeqRecountSong();
  if (SongFileHooks.ConvertTrackVolumeToNodes)
    for (int t = 1; t <= song_.TrackVars->LastUsedTrack && t <= kSongTrackCount; ++t) SongFileHooks.ConvertTrackVolumeToNodes(t);
  FinishEveryMode();
}

// Hands the chains to the clipboard and leaves the song's tracks alone. Staged option writes,
// tempos and meters are dropped with the image.
void TSeqLoader::CommitScrap() {
  TSeqImage& m = *img_;
  int32_t thru = 0;
  int32_t events = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!m.Head[s]) continue;
    SeqFreeChain(SongClipboard.First[s], SongClipboard.Last[s]);
    ResolveStaged(m, m.Head[s]);
    SongClipboard.First[s] = m.Head[s];
    SongClipboard.Last[s] = m.Tail[s];
    SongClipboard.Cursor[s] = m.Head[s];
    for (EvPntr e = m.Head[s]; e; e = e->next) ++events;
    // The chain is in time order, so its tail has the latest start time; the greatest over the
    // slots becomes ClipboardThru.
    const int32_t last = m.Tail[s]->TimeStamp;
    thru = std::max(thru, last);
    m.Head[s] = m.Tail[s] = nullptr;
  }
  std::copy(std::begin(m.ClipKinds), std::end(m.ClipKinds), std::begin(ClipboardContents.TrackKind));
  // curSlot_ stands one past the last chunk kept: chunks in slots 1 to 3 leave it at 4, which
  // gives 3.
  ClipboardContents.TrackCount = curSlot_ - 1;
  if (m.ClipChordsSeen) ClipboardContents.Chords = m.ClipChords;
  SongFileVars.SongFileSettings.ClipboardChordCount = m.Settings.ClipboardChordCount;
  if (m.FormatSeen) {
    ClipboardContents.SampleRate = m.FileRate;
    ClipboardContents.FileBits = uint8_t(m.FileBits);
  }
  ClipboardEventCount = events;
  ClipboardFrom = 0;
  ClipboardThru = thru;
  if (SongFileHooks.RealignClipboardAudioToTempo) SongFileHooks.RealignClipboardAudioToTempo();
  FinishEveryMode();
}

void TSeqLoader::FinishEveryMode() {
  // Only a full load without stored generation settings gets these defaults. They depend on the
  // song's end, so this has to run after the commit.
  if (!generationSeen_ && !scrap_ && !append_) {
    // A bar-number offset the file stores is kept: every save writes one.
    if (!barOffsetSeen_) {
      SetSongOptSmallInt(kOptBarNumberOffset, 0);
      BarNumberOffset = 0;
    }
    SongGenerationSettings.SetFlag(1);
    SongGenerationSettings.SetChorusBeginBar(1);
    const int32_t audioEnd = song_.TimeVars->AudioEndTick, songEnd = song_.TimeVars->EndTick;
    const int32_t end = std::max(audioEnd, songEnd);
    // An end in measure 34 puts the chorus end at bar 32; short songs stop at 1.
    SongGenerationSettings.SetChorusEndBar(std::max<int32_t>(1, int32_t(TickToMeasure(end)) - 2));
  }
  // The changes were set in file order, so the list is sorted once at the end.
  if (BarChangeList.Count() > 0) BarChangeList.Sort();
  if (AdjustTrackInfoSpacingHook) AdjustTrackInfoSpacingHook();
}

}  // namespace

// IntoScrap wins if both flags are set. FileName comes back empty when the load fails.
bool LoadSEQFile(std::string& FileName, bool IntoScrap, bool AppendTracks, TSong& song) {
  TSeqLoader loader(song, IntoScrap, AppendTracks && !IntoScrap);
  return loader.Load(FileName);
}

// Tests the header only, so true says nothing about the chunks. As in a load, a failure shows its
// message and empties FileName; the song is needed just to build the loader and is not changed.
bool SEQFileReadable(std::string& FileName, TSong& song) {
  TSeqLoader probe(song, false, false);
  FileIOError = 0;
  IOResult();
  return probe.HeaderReadable(FileName);
}

}  // namespace vx
