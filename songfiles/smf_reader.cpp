/*
 * Loads a standard MIDI file, or the same bytes held in memory, into the current song or into the
 * song clipboard. Parsing comes first: the header gives the time base, the chunk loop walks the
 * tracks, and notes, texts, tempos, meters and markers collect in vectors inside one loader
 * object. Then the commit step turns those vectors into linked event lists and maps, so a load
 * refused during parsing leaves the song's own data as it was. Ticks stay in the file's resolution
 * during a full load and are converted at the end, while an import scales them as they are read.
 * Damage and lack of memory are kept as flags, so what was read up to there can still be committed
 * and the loss reported.
 */
#include "songfiles/smf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "audio/base/audio_time.h"
#include "song/generation_settings.h"
#include "song/load_loss.h"
#include "song/bar_changes.h"
#include "song/song_chords.h"
#include "core/byte_scrambler.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/file_paths.h"
#include "core/input_state.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/resolution_change.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "core/untyped_file.h"
#include "song/clipboard_contents.h"
#include "song/song_clipboard.h"
#include "song/mixer_table.h"
#include "song/lead_sheet_options.h"
#include "platform/file_io.h"
#include "settings/main_options.h"
#include "settings/ini_variables.h"
#include "settings/song_file_settings.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_events.h"
#include "songfiles/smf_records.h"
#include "songfiles/smf_stream.h"
#include "core/flash_messages.h"
#include "core/ui_services.h"
#include "songfiles/song_file_hooks.h"
#include "songfiles/song_file_names.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "platform/static_init.h"

namespace vx {

// Outlives the load: Run stores the format once the header is accepted, and AfterChunk overwrites
// the multi-channel flag for each track chunk, so it finally describes the last one read.
VX_CONSTINIT TSmfReaderVars SmfReaderVars;
namespace {

// Tick is already the target tick from EventTick. For channel messages Type is the full status
// byte with its channel; texts and sysex use the song's own event types and find their data
// through Ref.
struct TStEvent {
  int32_t Tick;
  uint8_t Type;
  uint8_t B;
  uint8_t C;
  // Stays 0 until PairNoteOff finds the note-off, so a note that is never released is committed
  // with length 0.
  uint16_t Dur;
  int32_t Ref;  // index into the staged texts or payloads, -1 none
};

// One track chunk as read. Its slot is fixed before its first event is parsed, and AfterChunk
// decides whether it is kept at all.
struct TStChunk {
  int Slot = 0;
  std::vector<TStEvent> Events;
  std::string Name;
  int32_t LastTick = 0;
  uint8_t Tracker = 99;  // 99 no channel event, 0 several, else channel + 1
  bool PortSet = false;
  uint8_t Port = 1;
  bool ChannelSet = false;
  uint8_t Channel = 0;
  bool NameOnly = false;  // a named chunk without events that took a slot
};

// The list is kept in ascending ticks and starts with an entry at tick 0 that Run puts in, so
// front() and back() can be used without a test.
struct TStTempo {
  int32_t Tick;
  double Bpm;
};
// Measure is the 1-based number of the bar in which this meter begins.
struct TStMeter {
  int32_t Tick;
  int32_t Measure;
  uint8_t Num;
  uint8_t Den;
};

// Where the open note-ons of one status and key wait for their note-offs.
struct TOpenNotes {
  // Positions in the chunk's event vector rather than pointers, because that vector reallocates as
  // it grows.
  std::vector<int32_t> Index;
  // The first entry still waiting; moving it forward takes a note off the queue without shifting
  // the others.
  size_t Head = 0;
};

int32_t ClampTick(double t) {
  // Written as a negated comparison so that a NaN becomes 0 together with negative values.
  if (!(t > 0)) return 0;
  return t > kMaxTick ? kMaxTick : int32_t(t);
}

double RoundTempo(double bpm) {
  // Three decimals up to 253 and two above: 487804 microseconds give 123.0002 and become 123,
  // while 230000 give 260.8696 and become 260.87.
  return bpm > 253 ? std::round(bpm * 100) / 100 : std::round(bpm * 1000) / 1000;
}

// The file's single-byte text, as many as keep characters.
std::string MetaText(const std::vector<uint8_t>& p, size_t from, size_t keep) {
  if (from >= p.size()) return {};
  // The limit counts bytes of the file's text before conversion; the UTF-8 result can be longer in
  // bytes.
  const size_t n = std::min(p.size() - from, keep);
  return SystemAnsiToUtf8(std::string(reinterpret_cast<const char*>(p.data() + from), n));
}

std::string CutChars(const std::string& s, size_t chars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // UTF-8 continuation bytes are not counted, so the cut falls in front of a lead byte and a
    // character is not split. A two-byte character after "a" is dropped whole when chars is 1.
    if ((uint8_t(s[i]) & 0xC0) != 0x80) {
      if (n == chars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

// Resolutions a loaded song keeps; any other is converted to 480.
bool ResolutionIsKept(int32_t res, bool clipboard) {
  static const int32_t kKept[] = {48, 64, 96, 120, 144, 168, 192, 216, 240, 384, 480, 768, 960};
  for (int32_t k : kKept)
    if (res == k) return true;
  // These two high resolutions stay in a song read from a file, but data from memory are brought
  // down to 480.
  return !clipboard && (res == 1920 || res == 3840);
}

bool SlotHasEvents(int slot) { return Song.TrackEventHeads[slot] != nullptr; }

// Returns 0 when there is none, so that adding 1 gives the first track.
int HighestMidiTrackWithEvents() {
  for (int s = kSongTrackCount; s >= 1; --s)
    if (SlotHasEvents(s) && Song.TrackVars->TrackType[s] <= 1) return s;
  return 0;
}

// The first slot from slot on (at most 48) that is a MIDI track or holds no
// events; 49 when none is.
int NextFreeImportTrack(int slot) {
  for (int s = std::max(slot, 1); s <= kSongTrackCount; ++s)
    if (Song.TrackVars->TrackType[s] == 1 || !SlotHasEvents(s)) return s;
  return kSongTrackCount + 1;
}

// Serves one load: the staged members start empty and nothing empties them again, so a second Run
// on the same object would add to the first one's data.
class TSmfLoader {
 public:
  // The flags are narrowed here so that later tests stay short: memory data switch off karaoke and
  // import, and a drop counts only together with import.
  TSmfLoader(bool clipboard, bool intoScrap, bool karaoke, bool import, bool dragDrop)
      : clip_(clipboard), scrap_(intoScrap), kar_(karaoke && !clipboard), import_(import && !clipboard),
        drop_(dragDrop && import && !clipboard) {}

  // 0: read (possibly with reported damage); otherwise the load was abandoned.
  bool Run(const uint8_t* data, size_t size, std::string& fileName);
  // Only the header, with its messages: false when nothing could be read.
  bool HeaderReadable(const uint8_t* data, size_t size, std::string& fileName) {
    path_ = fileName;
    TSmfInput in(data, size);
    if (!ReadHeader(in, fileName)) return false;
    // Track chunks are announced but no "MTrk" follows: nothing can be read.
    if (chunkCount_ > 0) {
      bool found = false;
      for (size_t at = in.Pos(); at + 4 <= in.Size() && !found; ++at) found = in.TagAt(at, "MTrk");
      if (!found) {
        Report(FileIOPastEnd);
        fileName.clear();
        return false;
      }
    }
    return true;
  }
  bool ClipboardError() const { return clipError_; }

 private:
  bool ReadHeader(TSmfInput& in, std::string& fileName);
  void ChooseFirstSlot();
  void ChunkLoop(TSmfInput& in);
  void ReadTrackEvents(TSmfInput& in, TStChunk& c);
  void ReadMetaEvent(TSmfInput& in, TStChunk& c, uint8_t type, uint32_t len);
  void ReadRecord(TStChunk& c, const std::vector<uint8_t>& p);
  void AddText(TStChunk& c, std::string text);
  void ReadSysex(TSmfInput& in, TStChunk& c, uint32_t len);
  void PairNoteOff(TStChunk& c, uint8_t status, uint8_t key, int32_t tick);
  void AddTempo(uint32_t micros);
  void AddMeter(uint8_t num, uint8_t exp);
  int32_t StagedMeasure(int32_t tick) const;
  int32_t EventTick() const;
  bool Resync(TSmfInput& in);
  void AfterChunk(TStChunk& c, bool firstChunk);
  bool NothingRead() const;

  void Commit();
  void CommitScrap();
  void ResetSongForLoad();
  void PlaceChunk(TStChunk& c);
  EvPntr BuildChain(TStChunk& c, EvPntr& tail, int32_t& count);
  void Report(int code);
  bool Quiet() const { return SongFileQuiet(); }

  // clip_ means the bytes come from memory, scrap_ that they go to the song clipboard, kar_ that
  // texts are syllables, import_ that the song is kept and added to, drop_ that the data land at
  // the song position.
  const bool clip_, scrap_, kar_, import_, drop_;
  std::string folder_;
  std::string path_;
  uint16_t format_ = 1;
  uint16_t chunkCount_ = 0;
  // Ticks per quarter note of the staged data; songRes_ is what the song had before the load,
  // noted because Commit overwrites it.
  int32_t fileRes_ = 120;
  int32_t songRes_ = 120;
  int32_t songPos_ = 0;
  bool smpte_ = false;
  int frameRate_ = 30;
  int ticksPerFrame_ = 1;
  double tps_ = 240;  // ticks per second of the tempo in force
  // Elapsed milliseconds at segTick_, the tick where the tempo in force began. EventTick needs the
  // pair for frame-based files.
  double segMs_ = 0;
  int32_t segTick_ = 0;
  // Time since the chunk's start in the file's own units, before scaling or offset.
  uint64_t fileTick_ = 0;

  int slot_ = 1;
  // Counts chunks with events; a chunk that has just a name takes a slot but is not counted.
  int loaded_ = 0;
  bool stop_ = false;
  bool abandoned_ = false;
  bool escaped_ = false;
  bool oom_ = false;
  bool damaged_ = false;
  bool clipError_ = false;
  bool tooMany_ = false;
  bool timeSigWarned_ = false;
  bool firstMeter_ = true;
  // The song's last chord slot before the load; -1 lets the file's chords in without a question.
  int32_t chordState_ = -1;
  int chordDecision_ = 0;  // 0 not asked, 1 read, 2 ignore
  // Holds the text of a tag record until the next text event, which gets it as a prefix in
  // AddText.
  std::string pendingTag_;
  int32_t maxTick_ = 0;

  // Per chunk.
  int32_t lastTextRef_ = -1;
  int32_t textCount_ = 0;
  int64_t lastSysexTick_ = -1;
  int32_t lastSysexRef_ = -1;
  // One queue per channel and key, at channel * 128 + key.
  std::vector<TOpenNotes> open_;
  int32_t openCount_ = 0;

  // The staged image.
  std::vector<TStChunk> chunks_;
  std::vector<std::string> texts_;
  std::vector<std::vector<uint8_t>> payloads_;
  std::vector<TStTempo> tempos_;
  std::vector<TStMeter> meters_;
  std::vector<std::pair<int32_t, std::string>> markers_;
  bool copyrightSet_ = false, titleSet_ = false, keySet_ = false, smpteSet_ = false, waveSet_ = false,
       layoutSet_ = false;
  std::string copyright_, title_, waveBank_;
  int8_t keySig_ = 0;
  // Pairs of bar number and signature, for changes from bar 2 on; a signature at tick 0 goes to
  // keySig_.
  std::vector<std::pair<int32_t, int8_t>> barKeys_;
  uint8_t smpteCode_ = 0, smpteH_ = 0, smpteM_ = 0, smpteS_ = 0, smpteF_ = 0;
  uint8_t layout_[4] = {};
  std::vector<uint16_t> chords_;
  std::vector<uint8_t> parts_;
  int32_t mostTexts_ = 0, mostTextsSlot_ = 0;
};

void TSmfLoader::Report(int code) {
  if (!Quiet()) DosErrorInFile(code, path_);
}

// Leaves the input at the first chunk behind the header. Memory data must begin with "MThd",
// whereas a file is searched for it, so bytes in front of the header are tolerated.
bool TSmfLoader::ReadHeader(TSmfInput& in, std::string& fileName) {
  size_t at = 0;
  if (clip_) {
    if (!in.TagAt(0, "MThd")) {
      if (!Quiet()) ShowErrorBox(PS(742), PS(28));
      clipError_ = true;
      return false;
    }
  } else {
    while (at + 4 <= in.Size() && !in.TagAt(at, "MThd")) ++at;
    if (at + 4 > in.Size()) {
      if (!Quiet()) ShowErrorBox(PS(42), PS(28));
      fileName.clear();
      return false;
    }
  }
  in.Seek(at + 4);
  const uint32_t headerLen = in.BigEndian(4);
  if (in.Failed() || headerLen < 1) {
    if (clip_) clipError_ = true;
    return false;
  }
  in.SetChunk(headerLen);
  format_ = uint16_t(in.BigEndian(2));
  chunkCount_ = uint16_t(in.BigEndian(2));
  // The sign picks the time base: zero or more is ticks per quarter, negative is frames. 0xE728
  // has the high byte -25 and the low byte 40, meaning 25 frames per second with 40 ticks each.
  const int16_t division = int16_t(in.BigEndian(2));
  // For a file just the low byte counts, so 0x0101 passes and is masked to 1 below; memory data
  // are judged by the whole word.
  const bool formatOk = clip_ ? format_ < 2 : (format_ & 0xFF) <= 1;
  if (!formatOk) {
    if (!Quiet()) ShowErrorBox(clip_ ? PS(743) : PS(43), PS(28));
    if (clip_) clipError_ = true;
    fileName.clear();
    return false;
  }
  format_ &= 0xFF;
  if (in.PastData()) {
    // The header stops before its division.
    if (clip_) {
      clipError_ = true;
    } else {
      Report(FileIOPastEnd);
      fileName.clear();
    }
    return false;
  }
  // Running out of data was refused above. Other read errors from the header are dropped here, so
  // they cannot end the first track.
  in.ClearErrors();
  in.ClearChunk();
  // Counted from the tag by the stated length, so a header longer than the three words read is
  // stepped over.
  in.Seek(at + 8 + headerLen);

  if (division >= 0) {
    fileRes_ = division;
  } else {
    frameRate_ = -(division >> 8);
    ticksPerFrame_ = std::max(1, division & 0xFF);
    smpte_ = true;
    // Frame-based files state no ticks per quarter, so their events are staged at 120.
    fileRes_ = 120;
  }
  if (fileRes_ < 1) fileRes_ = 120;  // a zero division gives no time base
  return true;
}

// Turns fileTick_ into the tick to store. It depends on the tempo in force, so tempo events must
// be handled in stream order for frame-based files.
int32_t TSmfLoader::EventTick() const {
  double t;
  if (smpte_) {
    // Frames are brought to 30 per second. At 25 frames and 40 ticks each, tick 1000 is 25 file
    // frames or 30 here, one second; with 240 ticks per second and no earlier tempo change that
    // gives tick 240.
    const double frames = double(fileTick_) / ticksPerFrame_ * (30.0 / std::max(frameRate_, 1));
    t = std::round(segTick_ + (frames - segMs_ * 0.03) * (tps_ / 30.0));
  } else {
    t = double(fileTick_);
  }
  // A full load converts the finished song in Commit, and a scrap load converts its lists in
  // CommitScrap; scaling here as well would do it twice. An import from 480 into a song at 120
  // turns 960 into 240.
  if (import_ && !scrap_) {
    if (songRes_ != fileRes_) t = std::round(t * songRes_ / fileRes_);
    // The song position is in song ticks already, so it is added after the scaling.
    if (drop_) t += songPos_;
  }
  return ClampTick(t);
}

// A load that replaces the song and a scrap load begin at slot 1. An import has to find a place
// among the tracks in use, or set stop_ so that the chunk loop reads nothing.
void TSmfLoader::ChooseFirstSlot() {
  slot_ = 1;
  if (!import_ || scrap_) return;
  const int32_t current = Song.TrackVars->CurrentTrack;  // a packed field: copied, never bound
  const int cur = std::clamp<int>(current, 1, kSongTrackCount);
  if (format_ == 1) {
    slot_ = cur;
    // A slot with events on a track that is not MIDI is passed over for the next usable one.
    if (Song.TrackVars->TrackType[slot_] != 1 && SlotHasEvents(slot_)) slot_ = NextFreeImportTrack(slot_ + 1);
    // An import without a drop goes behind the last MIDI track in use, whatever the current track
    // is.
    if (!drop_) slot_ = HighestMidiTrackWithEvents() + 1;
  } else {
    slot_ = cur;
    // With Ctrl held, a dropped format 0 file goes to the last track, but just when that track is
    // empty.
    if (drop_ && CtrlIsDown()) {
      slot_ = kSongTrackCount;
      if (SlotHasEvents(slot_)) {
        if (!Quiet()) ShowFlashMessage(7000, PS(4131) + " 48 " + PS(4132));
        stop_ = true;
      }
    }
  }
  if (slot_ > kSongTrackCount) stop_ = true;
}

// Order matters: the header fixes the resolution, the seeds below need it, and chunks need the
// first slot. False is returned only ahead of the commit.
bool TSmfLoader::Run(const uint8_t* data, size_t size, std::string& fileName) {
  path_ = fileName;
  folder_ = path_.empty() ? std::string() : FolderOfPath(path_);
  songRes_ = Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  songPos_ = Song.TimeVars->CurrentTick.load();
  chordState_ = LastChordSlot;
  TSmfInput in(data, size);
  if (!ReadHeader(in, fileName)) return false;
  SmfReaderVars.MIDIFileFormat = uint8_t(format_);

  // Seeded from the song's first tempo, since an import skips the file's tempo events. 120 beats
  // per minute at resolution 120 give 240 ticks per second.
  tps_ = (TempoHead ? TempoHead->Tempo : 120.0) / 60.0 * fileRes_;
  // A file without a tempo at tick 0 hands this value back to the tempo map in Commit.
  tempos_.push_back({0, TempoHead ? TempoHead->Tempo : 120.0});
  // Bar 1 in 4/4 stands until the first time signature replaces it.
  meters_.push_back({0, 1, 4, 4});
  ChooseFirstSlot();
  try {
    ChunkLoop(in);
  } catch (const std::bad_alloc&) {
    // Chunks staged before memory ran out are still committed; the one being read is lost.
    oom_ = true;
  }
  if (abandoned_) {
    if (clip_) {
      clipError_ = true;
      if (!Quiet()) ShowErrorBox(PS(745), PS(28));
    } else {
      Report(FileIOPastEnd);
      fileName.clear();
    }
    return false;
  }
  if (damaged_ && !clip_ && !scrap_ && NothingRead()) {
    // Damage reported and not one event, name or map entry came of it:
    // replacing the song with an empty one would lose it for nothing.
    fileName.clear();
    return false;
  }
  if (tooMany_ && !Quiet()) ShowFlashMessage(clip_ ? 7000 : 8000, PS(clip_ ? 744 : 44));
  if (clip_ && damaged_) {
    // The clipboard's data are not resynchronised: what was read stays.
    clipError_ = true;
  }
  try {
    if (scrap_)
      CommitScrap();
    else
      Commit();
  } catch (const std::bad_alloc&) {
    oom_ = true;
  }
  if (clipError_ && !Quiet()) ShowErrorBox(PS(745), PS(28));
  // The search stopped with Escape is the error still pending at the end.
  if (escaped_) Report(FileIOPastEnd);
  // Shown after the commit because both parsing and committing can set the flag.
  if (oom_ && !Quiet()) ShowFlashMessage(clip_ ? 7000 : 8000, PS(clip_ ? 746 : 45));
  // The song now stands for the file: a save over it must not drop silently
  // what this load could not hold.
  if (!import_ && !scrap_) {
    if (tooMany_)
      NoteLoadLoss(path_, "the tracks after the first " + std::to_string(kSongTrackCount) + " of its " +
                              std::to_string(chunkCount_) + " track chunks (a song holds " +
                              std::to_string(kSongTrackCount) + " tracks)");
    if (oom_) NoteLoadLoss(path_, "the events that did not fit in memory");
    if (damaged_ || clipError_) NoteLoadLoss(path_, "the damaged data it could not read");
  }
  return true;
}

bool TSmfLoader::NothingRead() const {
  for (const TStChunk& c : chunks_)
    if (!c.Events.empty() || !c.Name.empty()) return false;
  // The tempo and meter lists hold one seeded entry from the start, so one entry does not count as
  // something read.
  return tempos_.size() <= 1 && meters_.size() <= 1 && markers_.empty() && texts_.empty() && !copyrightSet_ &&
         !titleSet_ && !keySet_ && !smpteSet_;
}

// On success the input stands on the tag itself, since ChunkLoop reads the tag again.
bool TSmfLoader::Resync(TSmfInput& in) {
  // The first "MTrk" after the damage; never looks past the data's end.
  size_t at = in.Pos();
  size_t polled = 0;
  while (at + 4 <= in.Size()) {
    if (in.TagAt(at, "MTrk")) {
      in.Seek(at);
      return true;
    }
    ++at;
    // Escape is polled once per 49152 bytes, which keeps the scan quick yet lets a long one be
    // stopped.
    if (++polled == 48 * 1024) {
      polled = 0;
      if (EscapePressed()) {
        escaped_ = true;
        return false;
      }
    }
  }
  in.Seek(in.Size());
  return false;
}

// index counts chunks of any kind against the header's number, while slot_ moves on just when
// AfterChunk keeps something. A chunk without content therefore leaves no gap in the tracks.
void TSmfLoader::ChunkLoop(TSmfInput& in) {
  int index = 0;
  while (index < chunkCount_ && !stop_ && !oom_ && slot_ <= kSongTrackCount) {
    if (in.Left() == 0) break;  // the header counted more chunks than the data hold
    if (in.Left() < 8) {
      // The data end inside a chunk header: what was read stays.
      damaged_ = true;
      if (!clip_) Report(FileIOPastEnd);
      return;
    }
    ++index;
    // The limit of the chunk before must go first, or the next tag and length would be read
    // against it.
    in.ClearChunk();
    const bool isTrack = in.TagAt(in.Pos(), "MTrk");
    in.Skip(4);
    const uint32_t len = in.BigEndian(4);
    const size_t bodyStart = in.Pos();
    if (!isTrack) {
      if (in.ChunkTruncated(len)) break;  // nothing more to read after it
      // A foreign chunk is skipped by its stated length but still counts as one of the announced
      // chunks.
      in.Seek(bodyStart + len);
      continue;
    }
    TStChunk c;
    c.Slot = slot_;
    // Deltas count from zero in each track, and the text and sysex references are dropped so that
    // nothing is joined to the previous track's last event.
    fileTick_ = 0;
    lastTextRef_ = -1;
    textCount_ = 0;
    lastSysexTick_ = -1;
    lastSysexRef_ = -1;
    open_.assign(16 * 128, TOpenNotes{});
    openCount_ = 0;
    bool damaged = false;
    if (len < 1) {
      damaged = true;
    } else {
      in.SetChunk(len);
      ReadTrackEvents(in, c);
      if (in.PastData()) {
        // The data end inside the chunk (a file or clipboard cut short): the
        // chunk keeps what was read up to there and nothing follows it.
        in.ClearChunk();
        in.ClearErrors();
        AfterChunk(c, index == 1);
        damaged_ = true;
        if (!clip_) Report(FileIOPastEnd);
        return;
      }
      damaged = in.PastChunk();
      // A track that ended cleanly but states a length past the end of the
      // data would swallow the chunks the header still announces: it is
      // damaged, and the next "MTrk" after its end is read.
      if (!damaged && len > in.Size() - bodyStart && index < chunkCount_) damaged = true;
    }
    in.ClearChunk();
    in.ClearErrors();
    const bool first = index == 1;
    AfterChunk(c, first);
    if (damaged) {
      damaged_ = true;
      // Data from memory get no search for a further track; Run keeps what was staged and reports
      // an error.
      if (clip_) return;
      Report(FileIOPastEnd);
      // Escape ends the search and the reading; what was read stays.
      if (!Resync(in)) return;
    } else {
      // Goes to the stated end even if the end-of-track event came earlier, so bytes behind it are
      // not taken for a chunk header.
      in.Seek(bodyStart + len);
    }
  }
  // Tracks count as left out only when enough data for another chunk header remain, not merely
  // because the header announced more.
  if (slot_ > kSongTrackCount && index < chunkCount_ && in.Left() >= 8) tooMany_ = true;
}

// A chunk with events takes the slot. A first chunk with a name alone gives the song title and no
// track, later ones keep a slot for their name, and an empty chunk leaves the slot to its
// successor.
void TSmfLoader::AfterChunk(TStChunk& c, bool firstChunk) {
  SmfReaderVars.MIDIFileMultiChannel = c.Tracker == 0 || c.Tracker == 99;
  if (!c.Events.empty()) {
    c.LastTick = 0;
    for (const TStEvent& e : c.Events) c.LastTick = std::max(c.LastTick, e.Tick);
    maxTick_ = std::max(maxTick_, c.LastTick);
    // The chunk is moved away here, so its last tick has to be worked out before.
    chunks_.push_back(std::move(c));
    ++loaded_;
    ++slot_;
    if (drop_ && slot_ <= kSongTrackCount && Song.TrackVars->TrackType[slot_] != 1) slot_ = NextFreeImportTrack(slot_);
    return;
  }
  if (c.Name.empty()) {
    // Port and channel records of an empty chunk still belong to this slot.
    return;
  }
  if (firstChunk) {
    if (!scrap_) {
      title_ = c.Name;
      titleSet_ = true;
    }
    return;
  }
  c.NameOnly = true;
  chunks_.push_back(std::move(c));
  ++slot_;
}

// Ends at the end-of-track event, at a read failure or at damage, which it marks on the input for
// ChunkLoop to see. Events stored up to then stay in the chunk.
void TSmfLoader::ReadTrackEvents(TSmfInput& in, TStChunk& c) {
  uint8_t running = 0;
  std::vector<uint8_t> buf;
  while (!in.Failed()) {
    const int64_t delta = in.VarLen();
    if (delta < 0) {
      in.MarkDamaged();  // an impossible delta: damaged
      return;
    }
    // Added before the kind of event is known, because skipped events move time on as well.
    fileTick_ += uint64_t(delta);
    uint8_t status = in.Byte();
    if (in.Failed()) return;
    if (status == 0xF0) {
      const int64_t len = in.VarLen();
      ReadSysex(in, c, uint32_t(std::max<int64_t>(len, 0)));
      continue;
    }
    if (status == 0xF7) {
      const int64_t len = in.VarLen();
      // These bytes are skipped, not stored. Sysex and meta events leave the running status alone,
      // so a data byte after them still repeats the last channel message.
      in.Skip(size_t(std::max<int64_t>(len, 0)));
      continue;
    }
    if (status == 0xFF) {
      const uint8_t type = in.Byte();
      const int64_t len = in.VarLen();
      if (in.Failed()) return;
      if (len < 0) {
        in.MarkDamaged();
        return;
      }
      if (type == 0x2F) {
        in.Skip(size_t(len));
        return;
      }
      ReadMetaEvent(in, c, type, uint32_t(len));
      if (stop_) return;
      continue;
    }
    uint8_t b1;
    if (status & 0x80) {
      if (status > 0xEF) {
        // System messages other than sysex and meta have no place in a track.
        in.MarkDamaged();
        return;
      }
      running = status;
      b1 = in.Byte();
    } else {
      // A first byte below 0x80 repeats the last status and is itself the first data byte: after
      // 90 3C 40, the bytes 3E 40 behind the next delta are another note-on. Without an earlier
      // status they mean nothing.
      if (running == 0) {
        in.MarkDamaged();
        return;
      }
      b1 = status;
      status = running;
    }
    const uint8_t kind = status & 0xF0;
    uint8_t b2 = 0;
    // Program change and channel pressure carry one data byte; reading a second would swallow the
    // next delta.
    if (kind != 0xC0 && kind != 0xD0) b2 = in.Byte();
    if (in.Failed()) return;
    bool bad = false;
    // A data byte with its top bit set is replaced by 0 and the event is still stored, but the
    // chunk is given up right after it.
    if (b1 & 0x80) b1 = 0, bad = true;
    if (b2 & 0x80) b2 = 0, bad = true;
    const uint8_t ch = status & 0x0F;
    // Once two channels have been seen the value is 0 and stays so, since channel + 1 is at least
    // 1.
    if (c.Tracker == 99)
      c.Tracker = ch + 1;
    else if (c.Tracker != ch + 1)
      c.Tracker = 0;
    const int32_t tick = EventTick();
    // A note-on with velocity 0 is a note-off. Neither form is stored; it gives its length to the
    // waiting note-on.
    if (kind == 0x80 || (kind == 0x90 && b2 == 0)) {
      PairNoteOff(c, uint8_t(0x90 | ch), b1, tick);
    } else {
      c.Events.push_back({tick, status, b1, b2, 0, -1});
      if (kind == 0x90) {
        TOpenNotes& q = open_[size_t(ch) * 128 + b1];
        q.Index.push_back(int32_t(c.Events.size() - 1));
        ++openCount_;
      }
    }
    if (bad) {
      in.MarkDamaged();
      return;
    }
  }
}

void TSmfLoader::PairNoteOff(TStChunk& c, uint8_t status, uint8_t key, int32_t tick) {
  // The oldest open note-on of that status and key takes the note-off; a note
  // that came out with no length stays open for the next note-off of its key.
  TOpenNotes& q = open_[size_t(status & 0x0F) * 128 + key];
  // A note-off with no waiting note is ignored.
  if (q.Head >= q.Index.size()) return;
  TStEvent& on = c.Events[size_t(q.Index[q.Head])];
  // A note from 480 to 720 gets 240; longer notes than the 16-bit field can hold are cut to 65535.
  on.Dur = uint16_t(std::clamp<int64_t>(int64_t(tick) - on.Tick, 0, 65535));
  if (on.Dur == 0) return;
  ++q.Head;
  --openCount_;
  // Emptying a used-up queue keeps it from growing with every repeated key of a long track.
  if (q.Head == q.Index.size()) {
    q.Index.clear();
    q.Head = 0;
  }
}

void TSmfLoader::ReadSysex(TSmfInput& in, TStChunk& c, uint32_t len) {
  if (len == 0 || in.Failed()) return;
  std::vector<uint8_t> bytes;
  in.Bytes(len, bytes);
  // Tested after the bytes are taken in, so the input already stands at the next delta.
  if (in.Failed() || clip_) return;  // the clipboard variant leaves sysex out
  const int32_t tick = EventTick();
  // Messages on the same tick share one event and one payload: F0 41 F7 and F0 43 F7 become F0 41
  // F7 F0 43 F7. The file leaves out the leading F0 of the data, so it is put back for each.
  if (lastSysexRef_ >= 0 && lastSysexTick_ == tick) {
    std::vector<uint8_t>& block = payloads_[size_t(lastSysexRef_)];
    block.push_back(0xF0);
    block.insert(block.end(), bytes.begin(), bytes.end());
    return;
  }
  std::vector<uint8_t> block;
  block.reserve(bytes.size() + 1);
  block.push_back(0xF0);
  block.insert(block.end(), bytes.begin(), bytes.end());
  payloads_.push_back(std::move(block));
  lastSysexRef_ = int32_t(payloads_.size() - 1);
  lastSysexTick_ = tick;
  c.Events.push_back({tick, kSysexEventType, 0, 0, 0, lastSysexRef_});
}

// Stages a text at the current tick. In karaoke mode the start of a syllable also tells how the
// syllable before it ended, so that earlier text is changed afterwards.
void TSmfLoader::AddText(TStChunk& c, std::string text) {
  if (!pendingTag_.empty()) {
    text = CutChars(pendingTag_ + text, kMaxPoolTextLength);
    pendingTag_.clear();
  }
  if (text.empty()) return;
  if (kar_) {
    const char first = text[0];
    std::string* prev = lastTextRef_ >= 0 ? &texts_[size_t(lastTextRef_)] : nullptr;
    // A leading space begins a new word, a slash or backslash moves to the end of the text before,
    // and other syllables continue a word. "Hel", "lo", " world" are stored as "Hel-", "lo",
    // "world".
    if (first == ' ') {
      text.erase(0, 1);
    } else if (first == '\\' || first == '/') {
      text.erase(0, 1);
      if (prev) *prev = CutChars(*prev + first, kMaxPoolTextLength);
    } else if (first != '%' && first != '@') {
      if (prev) *prev = CutChars(*prev + '-', kMaxPoolTextLength);
    }
  }
  // prev points into this vector and is invalid once it grows, so the earlier syllable is changed
  // before this line.
  texts_.push_back(CutChars(text, kMaxPoolTextLength));
  lastTextRef_ = int32_t(texts_.size() - 1);
  c.Events.push_back({EventTick(), kTextEventType, 0, 0, 0, lastTextRef_});
  // The slot with the most texts is remembered; a tie keeps the earlier one.
  if (++textCount_ > mostTexts_) {
    mostTexts_ = textCount_;
    mostTextsSlot_ = c.Slot;
  }
}

int32_t TSmfLoader::StagedMeasure(int32_t tick) const {
  const TStMeter* m = &meters_.front();
  for (const TStMeter& x : meters_)
    if (x.Tick <= tick) m = &x;
  // In 6/8 at resolution 120 an eighth is 60 ticks and a bar 360, so tick 720 under a meter
  // starting at bar 1 lies in bar 3.
  const int32_t bar = int32_t(4.0 / m->Den * fileRes_) * m->Num;
  return m->Measure + (bar > 0 ? (tick - m->Tick) / bar : 0);
}

void TSmfLoader::AddTempo(uint32_t micros) {
  if (micros == 0) return;  // no tempo can be made of it
  // Tempos from memory are cut to whole beats per minute; those from a file keep decimals.
  const double bpm = clip_ ? std::trunc(60000000.0 / micros) : RoundTempo(60000000.0 / micros);
  if (!(bpm > 0)) return;
  const int32_t tick = EventTick();
  TStTempo& last = tempos_.back();
  if (tick == 0) {
    tempos_.front().Bpm = bpm;
    // With later tempos staged by an earlier chunk, the rate in force belongs to the last of them
    // and is left alone.
    if (tempos_.size() == 1) tps_ = bpm / 60.0 * fileRes_;
    return;
  }
  // A tempo before the last staged one is dropped, which keeps the list in order for Commit.
  if (tick < last.Tick) return;
  // The elapsed time has to grow at the old rate before tps_ changes: 240 ticks at 240 per second
  // add 1000 ms.
  segMs_ += (tick - segTick_) * 1000.0 / tps_;
  segTick_ = tick;
  tps_ = bpm / 60.0 * fileRes_;
  if (tick == last.Tick)
    last.Bpm = bpm;
  else
    tempos_.push_back({tick, bpm});
}

void TSmfLoader::AddMeter(uint8_t num, uint8_t exp) {
  // The file gives the denominator as a power of two, so 3 means 8. Large exponents get a value
  // that fails the test below instead of an overlong shift.
  uint32_t den = exp < 16 ? 1u << exp : 0x10000;
  if (clip_) {
    if (num == 0 || exp > 7) return;  // no bar can be made of it
  } else if (num >= 100 || den >= 33 || num == 0) {
    if (!timeSigWarned_ && !Quiet())
      ShowErrorBox(PS(3723) + " " + std::to_string(num) + "/" + std::to_string(den) + " " + PS(3724), PS(28));
    timeSigWarned_ = true;
    num = 4;
    den = 4;
  }
  int32_t tick = EventTick();
  // The first time signature describes bar 1 whatever its tick, so it replaces the seed.
  if (firstMeter_) {
    firstMeter_ = false;
    meters_.front() = {0, 1, num, uint8_t(den)};
    return;
  }
  TStMeter& last = meters_.back();
  // At least 1, because a very low resolution can round the beat to 0 and the next line divides by
  // this.
  const int32_t bar = std::max<int32_t>(1, int32_t(4.0 / last.Den * fileRes_) * last.Num);
  const int32_t measure = last.Measure + (tick > last.Tick ? (tick - last.Tick) / bar : 0);
  // A file's meter change is moved back to its bar line. After 4/4 at resolution 120, with 480
  // ticks to the bar, a change at 1000 belongs to bar 3 and is stored at 960.
  if (!clip_) tick = last.Tick + (measure - last.Measure) * bar;
  // A change in the same bar as the last meter lands on that meter's tick and is left out, whereas
  // in memory data the later one wins.
  if (tick <= last.Tick) {
    if (clip_) last.Num = num, last.Den = uint8_t(den);
    return;
  }
  meters_.push_back({tick, measure, num, uint8_t(den)});
}

// Skipped or read, the stated length has to be consumed, or the next delta would start inside this
// event.
void TSmfLoader::ReadMetaEvent(TSmfInput& in, TStChunk& c, uint8_t type, uint32_t len) {
  bool wanted = true;
  if (scrap_) wanted = type == 0x01 || type == 0x05 || type == 0x7F;
  // An import leaves the song's tempo, frame offset, meter and key as they are.
  if (import_ && (type == 0x51 || type == 0x54 || type == 0x58 || type == 0x59)) wanted = false;
  if (!wanted) {
    in.Skip(len);
    return;
  }
  std::vector<uint8_t> p;
  in.Bytes(len, p);
  if (in.Failed()) return;
  switch (type) {
    case 0x01:
    case 0x05:
      AddText(c, MetaText(p, 0, kMaxPoolTextLength));
      break;
    case 0x02:
      copyright_ = MetaText(p, 0, kSongCopyrightLength);
      copyrightSet_ = true;
      break;
    case 0x03:
      if (c.Name.empty()) c.Name = MetaText(p, 0, clip_ ? 28 : kTrackNameLength);
      break;
    case 0x06:
      if (markers_.size() < size_t(kMaxMarkers))
        markers_.emplace_back(EventTick(), MetaText(p, 0, kMaxMarkerNameLength));
      break;
    case 0x21:
      if (!p.empty()) {
        c.PortSet = true;
        // Ports are stored from 1, so byte 0 becomes 1 and values above 15 end at 16.
        c.Port = uint8_t(std::clamp(p[0] + 1, 1, 16));
      }
      break;
    case 0x51:
      // Microseconds per quarter, high byte first: 07 A1 20 is 500000, or 120 beats per minute.
      if (p.size() >= 3) AddTempo(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      break;
    case 0x54:
      if (p.size() >= 4) {
        // The first byte holds two things: 0x65 gives frame code 3 and hour 5.
        smpteCode_ = (p[0] >> 5) & 3;
        smpteH_ = p[0] & 0x1F;
        smpteM_ = p[1];
        smpteS_ = p[2];
        smpteF_ = p[3];
        smpteSet_ = true;
      }
      break;
    case 0x58:
      if (p.size() >= 2) AddMeter(p[0], p[1]);
      break;
    case 0x59:
      if (!p.empty()) {
        const int8_t sf = int8_t(p[0]);
        if (sf < -7 || sf > 7) break;
        const int32_t tick = EventTick();
        if (clip_ || tick == 0) {
          keySig_ = sf;
          // A change after tick 0 needs a bar number, which comes from the meters staged so far;
          // one that falls in bar 1 is dropped.
          keySet_ = true;
        } else if (const int32_t bar = StagedMeasure(tick); bar >= 2) {
          barKeys_.emplace_back(bar, sf);
        }
      }
      break;
    case 0x7F:
      ReadRecord(c, p);
      break;
    default:
      break;
  }
}

// The payload begins with a four-byte id and a two-byte record number, high byte first, with the
// record's data from index 6.
void TSmfLoader::ReadRecord(TStChunk& c, const std::vector<uint8_t>& p) {
  if (p.size() < (clip_ ? 6u : 7u)) return;
  const uint32_t id = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  if (id != kSmfRecordId) return;
  const uint16_t rec = uint16_t(p[4] << 8 | p[5]);
  if (scrap_ && rec != kSmfRecordChords) return;
  if (import_ && rec != kSmfRecordChords && rec != kSmfRecordTextTag && rec != kSmfRecordPartMarkers) return;
  switch (rec) {
    case kSmfRecordChords:
      // The song has chords of its own, so the user is asked once and the answer holds for later
      // records too. A drop keeps the song's chords without asking.
      if (import_ && !scrap_ && chordState_ != -1) {
        if (chordDecision_ == 0) {
          if (drop_)
            chordDecision_ = 2;
          else
            chordDecision_ = AskYesNoQuestion(PS(4114)) ? 1 : 2;
        }
        if (chordDecision_ == 2) return;
      }
      // Several chord records add up to one list, and an odd byte at the end is ignored. The words
      // stay scrambled until the commit.
      for (size_t i = 6; i + 1 < p.size(); i += 2) chords_.push_back(uint16_t(p[i] << 8 | p[i + 1]));
      break;
    case kSmfRecordLayout:
      if (p.size() >= 10) {
        std::memcpy(layout_, &p[6], 4);
        layoutSet_ = true;
      }
      break;
    case kSmfRecordWaveBank: {
      const std::string name = StoredFileName(MetaText(p, 6, 12));
      if (!name.empty()) {
        waveBank_ = name;
        waveSet_ = true;
      }
      break;
    }
    case kSmfRecordChannel:
      c.ChannelSet = true;
      c.Channel = p[6] > 16 ? 0 : p[6];
      break;
    case kSmfRecordTextTag:
      pendingTag_ = MetaText(p, 6, kMaxPoolTextLength);
      break;
    case kSmfRecordPartMarkers:
      if (import_ && chordState_ != -1 && chordDecision_ == 2) return;
      parts_.insert(parts_.end(), p.begin() + 6, p.end());
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Committing the staged image.

EvPntr TSmfLoader::BuildChain(TStChunk& c, EvPntr& tail, int32_t& count) {
  EvPntr head = nullptr;
  tail = nullptr;
  count = 0;
  for (const TStEvent& s : c.Events) {
    EvPntr e = SeqAllocNode();
    if (!e) {
      oom_ = true;
      break;
    }
    e->EventType = s.Type;
    e->ByteB = s.B;
    e->ByteC = s.C;
    e->TimeStamp = s.Tick;
    e->Dur = s.Dur;
    if (s.Type == kTextEventType) {
      SeqSetText(e, texts_[size_t(s.Ref)]);
    } else if (s.Type == kSysexEventType) {
      if (!SeqSetPayload(e, payloads_[size_t(s.Ref)])) {
        // This node is not linked yet, so it has to be freed here.
        FreeEvRec(e);
        oom_ = true;
        break;
      }
    }
    if (tail)
      tail->next = e;
    else
      head = e;
    tail = e;
    ++count;
  }
  if (tail) tail->next = nullptr;
  return head;
}

void TSmfLoader::ResetSongForLoad() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    SeqFreeSlot(s);
    TrackNames[s].clear();
  }
  ResetTempoMap();
  ResetMeterMap();
  ClearMarkers();
  ClearSongChordArrays();
  ClearBarChanges();
  SongCopyright.clear();
  // Commit compares the title with this text to see that the file brought none, and then uses the
  // file name.
  SongTitle = PS(474);
  SongKeySig = 0;
}

// Clears the span a dropped file's data will take in a slot: from the song
// position over the data's length in milliseconds under the song's tempo map.
void ClearDropSpan(int slot, int32_t from, int32_t lastTick) {
  // Without the hook nothing is cleared and the dropped events simply join those already there.
  if (!SongFileHooks.DeleteTimeSectionQuiet || lastTick < from) return;
  double ms;
  {
    // Each conversion needs the chase to its own tick first, so the lock spans both pairs; it is
    // released before the hook runs. The end is lastTick + 1 so that the last tick is covered.
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(from);
    const double fromMs = SegmentTicksToMsFloat(from);
    ChaseTempoSegment(lastTick + 1);
    ms = SegmentTicksToMsFloat(lastTick + 1) - fromMs;
  }
  SongFileHooks.DeleteTimeSectionQuiet(from, false, false, ms, false, false, slot);
}

// Gives one staged chunk to its slot. Port and channel are set first, so a channel stated by the
// file takes precedence over the one deduced from the events.
void TSmfLoader::PlaceChunk(TStChunk& c) {
  const int s = c.Slot;
  if (c.PortSet) Song.TrackVars->Port[s] = c.Port;
  if (c.ChannelSet) Song.TrackVars->Channel[s] = c.Channel;
  if (c.NameOnly) {
    TrackNames[s] = c.Name;
    Song.TrackVars->TrackType[s] = 1;
    return;
  }
  EvPntr tail = nullptr;
  int32_t count = 0;
  EvPntr head = BuildChain(c, tail, count);
  if (!head) return;
  if (SlotHasEvents(s)) {
    // Never replace what the slot holds: merge (a drop first clears its span).
    if (drop_) ClearDropSpan(s, songPos_, c.LastTick);
    ScratchHead = head;
    ScratchTail = tail;
    MergeScratchIntoTrack(s, false);
    // The nodes went to the merge, so the scratch pointers must not keep referring to them.
    ScratchHead = ScratchTail = nullptr;
  } else {
    Song.TrackEventHeads[s] = head;
    Song.TrackEventTails[s] = tail;
    Song.TrackEventCursors[s] = head;
  }
  // Filled in only when still 0; a chunk with several channels leaves it at 0.
  if (Song.TrackVars->Channel[s] == 0) Song.TrackVars->Channel[s] = c.Tracker == 99 ? 0 : c.Tracker;
  Song.TrackVars->TrackType[s] = 1;
  Song.TrackVars->PlayState[s] = 2;
  if (!clip_) Song.MixerTable.ExpressionOrAux4Send[s] = 127;
  TrackNames[s] = c.Name;
}

// Works from the maps to the tracks and converts last, because maps and events of a full load must
// be in one resolution when ChangeResolution runs.
void TSmfLoader::Commit() {
  if (!import_) ResetSongForLoad();
  for (int s = 1; s <= 10; ++s) {
    // An import spares those of the first ten tracks that hold events.
    if (!import_ || !SlotHasEvents(s)) {
      Song.TrackVars->Channel[s] = 0;
      Song.TrackVars->Patch[s] = -1;
    }
  }
  SongFileVars.SongFileSettings.MostTextEventsTrack = mostTextsSlot_;
  SongFileVars.SongFileSettings.MostTextEventsCount = mostTexts_;

  if (!import_) {
    // The maps, at the file's resolution.
    TempoHead->Tempo = tempos_.front().Bpm;
    // The first entry went into the head record, so new records start with the second.
    for (size_t i = 1; i < tempos_.size(); ++i) {
      TempoRec* r = AllocTempoRec();
      if (!r) {
        // The map stays valid up to here, but the flag also keeps the track chunks below from
        // being placed.
        oom_ = true;
        break;
      }
      r->Tempo = tempos_[i].Bpm;
      r->Time = tempos_[i].Tick;
      TempoTail->next = r;
      TempoTail = r;
    }
    MeterHead->Numerator = meters_.front().Num;
    MeterHead->Denominator = meters_.front().Den;
    for (size_t i = 1; i < meters_.size(); ++i) {
      MeterRec* r = AllocMeterRec();
      if (!r) {
        oom_ = true;
        break;
      }
      r->Measure = uint16_t(std::min<int32_t>(meters_[i].Measure, 65535));
      r->Time = meters_[i].Tick;
      r->Numerator = meters_[i].Num;
      r->Denominator = meters_[i].Den;
      // Meter records are linked both ways, unlike the tempo records above.
      r->last = MeterTail;
      MeterTail->next = r;
      MeterTail = r;
    }
    // Comes before the recalculation, as the ticks just stored count in this resolution.
    Song.TempoVars->PPQ = fileRes_;
    TempoMapChanged();
    RecalcTempoMapMs();
    if (keySet_) SongKeySig = keySig_;
    for (const auto& [bar, key] : barKeys_) {
      // The bar's record is read, changed and written back so that its other settings survive.
      TBarChangeRec rec = GetBarChange(bar);
      rec.KeySigChange = key;
      SetBarChange(bar, rec);
      LastKeySigChangeBar = std::max(LastKeySigChangeBar, bar);
    }
    if (smpteSet_) {
      SMPTERec->Format = smpteCode_;
      SMPTERec->FrameRate = FramesPerSecondOfCode(smpteCode_);
      SMPTERec->OffsetHours = smpteH_;
      SMPTERec->OffsetMinutes = smpteM_;
      SMPTERec->OffsetSeconds = smpteS_;
      SMPTERec->OffsetFrames = smpteF_;
      SMPTERec->OffsetInFrames =
          SMPTEToFrames(SMPTERec->FrameRate, smpteCode_, smpteH_, smpteM_, smpteS_, smpteF_);
    }
    // Applied after the offset event, so the header's frame rate wins over the one stated there.
    // The rate 29 is stored as 30 with format 2.
    if (smpte_) {
      SMPTERec->FrameRate = uint8_t(frameRate_ == 29 ? 30 : frameRate_);
      SMPTERec->Format = uint8_t(frameRate_ == 24 ? 0 : frameRate_ == 25 ? 1 : frameRate_ == 29 ? 2 : 3);
    }
    if (layoutSet_) {
      LeadSheetOptions.OptionFlag = layout_[0];
      LeadSheetOptions.NumberValue1 = layout_[1];
      LeadSheetOptions.NumberValue2 = layout_[2];
      LeadSheetOptions.Choice = layout_[3];
    }
    if (waveSet_) ProgramStartVars.WaveBankFileName = (clip_ ? FolderOfPath(CurrentSongFile) : folder_) + waveBank_;
  }
  if (copyrightSet_) SongCopyright = copyright_;
  if (titleSet_) SongTitle = CutChars(title_, kSongTitleLength);
  for (const auto& [tick, name] : markers_)
    if (!AddMarker(tick, name)) break;

  // Chords and part markers.
  if (chordDecision_ == 1) {
    // The bars with key changes stay when the chords are replaced, so their last bar is carried
    // over the clearing.
    const int32_t keySigBar = LastKeySigChangeBar;
    ClearSongChordArrays();
    LastKeySigChangeBar = keySigBar;
    const int32_t leadIn = LeadInBarCount(BarNumberOffset);
    PartMarkers[leadIn] = 1;
    LastPartMarkerBar = leadIn;
  }
  if (!chords_.empty()) {
    for (uint16_t w : chords_) {
      if (LastChordSlot + 1 >= kChordSlotCount) break;
      SongChords[++LastChordSlot] = w;
    }
    // Unscrambling starts at the beginning of the array, so it must hold nothing but the file's
    // words. That is why chords are staged only when the song had none or the user agreed to
    // replace them.
    UnscrambleBuffer(reinterpret_cast<uint8_t*>(SongChords), uint16_t((LastChordSlot + 1) * 2));
    UpdateLastChordSlot();
  }
  for (uint8_t b : parts_) {
    if (LastPartMarkerBar + 1 >= kPartMarkerCount) break;
    PartMarkers[++LastPartMarkerBar] = b;
  }

  int highest = 0;
  for (TStChunk& c : chunks_) {
    if (oom_) break;
    PlaceChunk(c);
    highest = std::max(highest, c.Slot);
  }
  // The number can grow here but not shrink.
  if (highest > 0) Song.TrackVars->LastUsedTrack = uint8_t(std::max<int>(Song.TrackVars->LastUsedTrack, highest));
  SeqRecountSong();

  if (!import_) {
    int32_t res = fileRes_;
    bool clipboardHasEvents = false;
    for (int s = 1; s <= kTrackSlotCount; ++s) clipboardHasEvents = clipboardHasEvents || SongClipboard.First[s];
    // The song clipboard's lists follow the song to the file's resolution.
    if (clipboardHasEvents && songRes_ != fileRes_) ChangeResolution(songRes_, fileRes_, true, 0);
    // The preferred resolution is tried first; if the result is not one that is kept, 480 follows.
    // A file at 100 with the option off goes straight to 480.
    if (Ini.ConvertToFavoritePPQ && res != Ini.FavoritePPQ &&
        Ini.FavoritePPQ > 0) {
      if (ChangeResolution(res, Ini.FavoritePPQ, false, 0)) res = Ini.FavoritePPQ;
    }
    // The song clipboard is converted with the song, so that it keeps matching it.
    if (!ResolutionIsKept(res, clip_) && ChangeResolution(res, 480, false, 0)) res = 480;
    Song.TempoVars->PPQ = res;
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    Song.TrackVars->UsedTrackCount = uint8_t(std::min(loaded_, 255));
  }
  if (SongFileHooks.ConvertTrackVolumeToNodes)
    for (int s = 1; s <= Song.TrackVars->LastUsedTrack && s <= kSongTrackCount; ++s) SongFileHooks.ConvertTrackVolumeToNodes(s);
  if (clip_) {
    Song.TimeVars->EndTick = maxTick_;
    ClipboardThru = 0;
  } else {
    if (SongTitle == PS(474) && !path_.empty()) SongTitle = CutChars(FileNameNoExt(FileNameOnly(path_)), kSongTitleLength);
    if (!import_ && !drop_) {
      BarNumberOffset = 0;
      MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
      SongGenerationSettings.SetFlag(1);
      SongGenerationSettings.SetChorusBeginBar(1);
      const int32_t songEnd = Song.TimeVars->EndTick, audioEnd = Song.TimeVars->AudioEndTick;
      const int32_t end = std::max(songEnd, audioEnd);
      // Two bars before the bar of the last tick, but at least 1: an end in bar 34 gives 32.
      SongGenerationSettings.SetChorusEndBar(std::max<int32_t>(1, int32_t(TickToMeasure(end)) - 2));
    }
  }
}

// Stores the chunks in the song clipboard slot by slot and leaves the song's tracks and maps
// alone. Chunks with just a name are passed over.
void TSmfLoader::CommitScrap() {
  int32_t events = 0;
  // The scrap's range runs from 0 to its last event, whatever an earlier copy left.
  ClipboardThru = 0;
  for (TStChunk& c : chunks_) {
    if (oom_ || c.NameOnly) continue;
    const int s = c.Slot;
    // The old list is released before its pointers are overwritten.
    SeqFreeChain(SongClipboard.First[s], SongClipboard.Last[s]);
    EvPntr tail = nullptr;
    int32_t count = 0;
    EvPntr head = BuildChain(c, tail, count);
    SongClipboard.First[s] = head;
    SongClipboard.Last[s] = tail;
    SongClipboard.Cursor[s] = head;
    events += count;
    if (clip_) Song.TrackVars->PlayState[s] = 2;
    ClipboardThru = std::max(ClipboardThru, c.LastTick);
  }
  ClipboardEventCount = events;
  ClipboardFrom = 0;
  ClipboardContents.TrackCount = loaded_;
  // The lists read (and their range) are converted to the song's resolution.
  if (songRes_ != fileRes_) ChangeResolution(fileRes_, songRes_, true, 0);
  if (!chords_.empty()) {
    ClipboardContents.Chords = chords_;
    SongFileVars.SongFileSettings.ClipboardChordCount = int32_t(chords_.size());
    // The byte count is passed in 16 bits, so it is capped at 65534, an even number that does not
    // split a word.
    if (chords_.size() >= 2)
      UnscrambleBuffer(reinterpret_cast<uint8_t*>(ClipboardContents.Chords.data()),
                       uint16_t(std::min<size_t>(chords_.size() * 2, 65534)));
  }
}

}  // namespace

// On failure FileName is emptied. A file that is too large or does not fit in memory gets its own
// message and leaves FileIOError at 0; other failures store their code there.
bool ReadMIDIFileBytes(std::string& FileName, std::vector<uint8_t>& data) {
  FileIOError = 0;
  data.clear();
  int code = 0;
  try {
    std::string bytes;
    const TFileRead read = ReadWholeFile(FileName, bytes, size_t(kMaxMidiFileBytes));
    if (read.TooLarge)
      code = -1;
    else if (read.Error != 0)
      code = IOCodeFromErrno(read.Error, false);
    else
      data.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    code = -1;
  }
  if (code == -1) {
    if (!SongFileQuiet()) ShowFlashMessage(8000, PS(45));
    FileName.clear();
    return false;
  }
  if (code != 0) {
    FileIOError = uint8_t(code);
    if (!SongFileQuiet()) DosError(code);
    FileName.clear();
    return false;
  }
  return true;
}

// Tests the header and looks for a track without staging or changing the song, but it can show
// messages and empties FileName on most failures.
bool MIDIDataReadable(const uint8_t* data, size_t size, std::string& FileName) {
  TSmfLoader probe(false, false, false, false, false);
  return probe.HeaderReadable(data, size, FileName);
}

void ReadMIDIFile(std::string& FileName, bool IntoScrap, bool Karaoke, bool Import, bool DragDrop) {
  SmfReaderVars.MIDIFileMultiChannel = false;
  std::vector<uint8_t> data;
  if (!ReadMIDIFileBytes(FileName, data)) return;
  ReadMIDIData(data.data(), data.size(), FileName, IntoScrap, Karaoke, Import, DragDrop);
}

void ReadMIDIData(const uint8_t* data, size_t size, std::string& FileName, bool IntoScrap, bool Karaoke, bool Import,
                  bool DragDrop) {
  TSmfLoader loader(false, IntoScrap, Karaoke, Import, DragDrop);
  // An error code set earlier is kept; otherwise an abandoned load counts as an unexpected end of
  // file.
  if (!loader.Run(data, size, FileName) && FileIOError == 0) FileIOError = FileIOPastEnd;
}

bool ReadSMFFromMemory(const uint8_t* data, size_t size, bool IntoScrap) {
  std::string name;
  ClipboardThru = 0;
  TSmfLoader loader(true, IntoScrap, false, false, false);
  const bool ok = loader.Run(data, size, name);
  // Run can succeed after committing part of damaged data, so false here does not mean that
  // nothing was changed.
  return ok && !loader.ClipboardError();
}

}  // namespace vx
