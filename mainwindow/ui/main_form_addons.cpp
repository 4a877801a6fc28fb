// The add-on interface: the main window's answers to WM_USER+200 .. +260.
// Messages from another process carry numbers only: a record or text comes
// from the shared map the add-on made, a pointer in lParam is refused. Only
// the process that signed in counts as signed in, and only the user's own
// processes are answered at all.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/shared_records.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/addon_records.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/load_a_file.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/preferences_install.h"
#include "mixer/addon_launcher.h"
#include "platform/ipc.h"
#include "platform/shared_memory.h"
#include "editing/meter_edits.h"
#include "settings/ini_settings.h"
#include "transport/live_record.h"
#include "settings/port_setup.h"
#include "transport/position_displays.h"
#include "settings/program_start.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

// State shared by the whole add-on interface: whether an add-on is signed in, its process, the
// track it chose and whether MIDI capture runs. SignIn fills it and SignOutAddOn clears the
// sign-in; the event and track requests act on AddOnTrack, which stays until WM_USER+201 names
// another.
VX_CONSTINIT TAddonInterface AddonIf;
namespace {

constexpr uint32_t kFirst = WM_USER + 200;
constexpr uint32_t kLast = WM_USER + 260;

// Owns the signed-in add-on's map from sign-in to sign-out. The engine writes captured MIDI
// straight into this memory, so it may be released only after CaptureOff.
std::unique_ptr<TMemMap> ExeInfoMap;

// Also false when the song has no switches yet, so a true answer guarantees that Song.Switches may
// be dereferenced.
bool Running() { return Song.Switches && Song.Switches->ClockRunning; }

// The sender of the message being handled is this process or its signed-in add-on.
bool SignedIn() {
  // With nobody signed in even this process's own messages are refused; the sender is only
  // compared once a sign-in exists.
  if (!AddonIf.AddOnSignedIn) return false;
  const TMessageSender s = CurrentMessageSender();
  return !s.FromOtherProcess() || s.Pid == AddonIf.AddOnPid;
}

// A pointer from another process would point into that process: never used.
bool ForeignPointer(LPARAM l) { return l != 0 && CurrentMessageSender().FromOtherProcess(); }

// Opens the add-on's map; nil (after message 1972 naming it) when there is no usable one.
std::unique_ptr<TMemMap> OpenMap(const char* name, int32_t size) {
  try {
    return std::unique_ptr<TMemMap>(TMemMap::CreateFromExistingMap(name, size));
  } catch (const EMemMapException& e) {
    // Only a missing map is reported to the user; a map that exists but cannot be used gives nil
    // silently.
    if (e.NotFound) ErrorMessageBox(PS(1972) + " " + name);
    return nullptr;
  }
}

// The record of a map-or-pointer message: the map's bytes, or the in-process
// caller's record. Nil when neither can be used.
uint8_t* RecordOf(LPARAM l, const char* mapName, int32_t size, std::unique_ptr<TMemMap>& map) {
  // The caller's map variable must outlive every use of the returned pointer, because in the map
  // case the bytes belong to it. For an in-process record it stays empty, which TextFromRecord
  // uses to tell the two cases apart. The foreign-pointer test has to come before the cast.
  if (ForeignPointer(l)) return nullptr;
  if (l != 0) return reinterpret_cast<uint8_t*>(l);
  map = OpenMap(mapName, size);
  return map ? map->GetMemPtr() : nullptr;
}

bool AddOnTrackIsMidi() {
  // Tracks count from 1, so 0 is refused along with numbers above kSongTrackCount; the range is
  // tested before the number indexes TrackType.
  return AddonIf.AddOnTrack >= 1 && AddonIf.AddOnTrack <= kSongTrackCount && Song.TrackVars && Song.TrackVars->TrackType[AddonIf.AddOnTrack] == 1;
}

// Event index of AddOnTrack, counted from 0; nil past the last event.
EvPntr EventAt(int32_t index, EvPntr* previous = nullptr) {
  // The list is walked from its head, so the cost grows with the index. For index 2 the loop takes
  // two steps and previous receives event 1; for index 0 previous becomes nil. On an early nil
  // return previous is left untouched.
  if (index < 0 || !AddOnTrackIsMidi() || index >= Song.TrackVars->EventCount[AddonIf.AddOnTrack]) return nullptr;
  EvPntr e = Song.TrackEventHeads[AddonIf.AddOnTrack];
  EvPntr prev = nullptr;
  for (int32_t i = 0; e && i < index; ++i) {
    // Reaching the tail before the index ends the search, so the walk stays within this track even
    // if the count and the list disagree.
    if (e == Song.TrackEventTails[AddonIf.AddOnTrack]) return nullptr;
    prev = e;
    e = e->next;
  }
  if (previous) *previous = prev;
  return e;
}

int32_t CountMeters() {
  int32_t n = 0;
  for (MeterRec* m = MeterHead; m; m = m->next) ++n;
  return n;
}

// An index past the end runs off the list and gives nil like a negative one: with two meters, 0
// and 1 find records and 2 does not. Callers rely on nil for every bad index.
MeterRec* MeterAt(LPARAM index) {
  if (index < 0) return nullptr;
  MeterRec* m = MeterHead;
  for (LPARAM i = 0; m && i < index; ++i) m = m->next;
  return m;
}

TempoRec* TempoAt(LPARAM index) {
  if (index < 0) return nullptr;
  TempoRec* t = TempoHead;
  for (LPARAM i = 0; t && i < index; ++i) t = t->next;
  return t;
}

int32_t CountTempos() {
  int32_t n = 0;
  for (TempoRec* t = TempoHead; t; t = t->next) ++n;
  return n;
}

// The MIDI channel the add-on plays on: the track's setting, else its first
// event's channel, else by the track number.
int32_t CurrentTrackChannel() {
  const int32_t t = Song.TrackVars ? Song.TrackVars->CurrentTrack : 1;
  if (t < 1 || t > kSongTrackCount) return 1;
  if (Song.TrackVars->Channel[t] >= 1 && Song.TrackVars->Channel[t] <= 16) return Song.TrackVars->Channel[t];
  // Only channel messages carry a channel in the low four bits, counted from 0: a first event of
  // 0x93 means channel 4. Text and system events fall through to the track number.
  if (EvPntr e = Song.TrackEventHeads[t]; e && e->EventType >= 0x80 && e->EventType <= 0xEF) return (e->EventType & 0x0F) + 1;
  // Track numbers wrap around the 16 channels: track 10 gives channel 10, track 17 gives channel
  // 1.
  return ((t - 1) % 16) + 1;
}

int32_t CurrentTrackOutHandle() {
  if (!PortVars || PortVars->OutPortCount == 0 || !Song.TrackVars) return 0;
  const int32_t t = Song.TrackVars->CurrentTrack;
  // The track's port is cut to the ports that are open: port 5 with two open ports becomes 2. A
  // current track out of range uses port 1, and a port below 1 is answered with handle 0.
  const int port = std::min<int>(PortVars->OutPortCount, t >= 1 && t <= kSongTrackCount ? Song.TrackVars->Port[t] : 1);
  return port >= 1 ? static_cast<int32_t>(PortVars->OutHandle[port]) : 0;
}

void CaptureOff() {
  // The engine is told to stop only if capture was on, so calling this repeatedly, as WM_USER+33
  // followed by a sign-out does, is harmless.
  if (AddonIf.MidiCaptureOn) EnableOrDisableDLLBuffer(false, nullptr);
  AddonIf.MidiCaptureOn = false;
}

// A program that ended without signing out leaves the interface free again.
void ForgetEndedAddOn() {
  // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone proves that
  // it is gone; a permission error means it still runs. The Pid must be positive because kill
  // treats 0 and negative numbers as process groups.
  if (AddonIf.AddOnSignedIn && AddonIf.AddOnPid > 0 && kill(AddonIf.AddOnPid, 0) != 0 && errno == ESRCH) SignOutAddOn();
}

// Answers 1 on success and 0 when another add-on holds the interface or its map cannot be opened.
// The map is filled and capture started before AddOnSignedIn is set, so a failure on the way
// leaves nobody signed in.
LRESULT SignIn() {
  ForgetEndedAddOn();
  if (AddonIf.AddOnSignedIn) return 0;
  std::unique_ptr<TMemMap> map = OpenMap("VXWExeInfo", kExeInfoSize);
  if (!map) return 0;
  uint8_t* rec = map->GetMemPtr();
  // Writes the number byte by byte, lowest byte first, whatever the alignment of the offset:
  // 0x1234 becomes 34 12 00 00.
  const auto put = [rec](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put(0, static_cast<int32_t>(MainWindowHandle));
  put(4, CurrentTrackChannel());
  put(8, CurrentTrackOutHandle());
  // The chosen MIDI input starts again with its system-exclusive buffers;
  // the engine writes each entry before it moves the write index.
  RestartMidiInput();
  // The ring lies inside the add-on's map, so the engine keeps writing there after this function
  // has returned.
  EnableOrDisableDLLBuffer(true, reinterpret_cast<TCaptureRing*>(rec + kExeInfoCaptureOffset));
  AddonIf.MidiCaptureOn = true;
  rec[kExeInfoSignedOffset] = 1;
  rec[kExeInfoLanguageOffset] = LanguageCode;
  // Moving the map hands over ownership without moving the memory, so the ring's address stays
  // valid. Left in the local variable, the map would be destroyed on return while the engine still
  // writes to it.
  ExeInfoMap = std::move(map);
  AddonIf.AddOnPid = CurrentMessageSender().Pid;
  AddonIf.AddOnSignedIn = true;
  return 1;
}

// Gives an empty text both for a refused pointer and for a missing map. Callers that must tell
// these apart test ForeignPointer themselves.
std::string TextFromRecord(LPARAM l, int32_t size) {
  std::unique_ptr<TMemMap> map;
  const uint8_t* text = RecordOf(l, "VXWString", size, map);
  if (!text) return {};
  // An in-process caller's text is NUL-terminated; a map's is cut to its field.
  if (!map) return std::string(reinterpret_cast<const char*>(text)).substr(0, static_cast<size_t>(size) - 1);
  return ReadFieldText(text, static_cast<size_t>(size));
}

LRESULT DeleteEvent(int32_t index) {
  EvPntr prev = nullptr;
  EvPntr e = EventAt(index, &prev);
  if (!e) return 0;
  // A text event keeps its pool index in Dur, so the text has to be released while the node still
  // exists; UnlinkEvent frees the node.
  if (e->EventType == kTextEventType) FreePoolText(e->Dur);
  UnlinkEvent(AddonIf.AddOnTrack, e);  // frees the node and keeps the counts
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  ChaseAllTracks(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  return 1;
}

LRESULT GetEvent(LPARAM l) {
  std::unique_ptr<TMemMap> map;
  uint8_t* rec = RecordOf(l, "VXWIndexedMIDIData", kIndexedMidiDataSize, map);
  if (!rec) return 0;
  // The record serves as question and answer: Index is read from it first, and fields not set
  // below go back as they came.
  TIndexedMidiData d = ReadIndexedMidiData(rec);
  EvPntr e = EventAt(d.Index);
  if (!e) return 0;
  d.Time = e->TimeStamp;
  d.Duration = e->Dur;
  // Keeps the top byte of Message and replaces the lower three. A note with bytes 0x90, 0x3C and
  // 0x64 turns 0xAB000000 into 0xAB643C90.
  d.Message &= 0xFF000000u;
  d.Message |= e->EventType;
  // For a text event Dur is the pool index, so the text itself is looked up and sent as UTF-16,
  // and the two data bytes stay 0.
  if (e->EventType == kTextEventType) {
    const char* text = GetPoolText(e->Dur);
    d.Text = text ? QString::fromUtf8(text).toStdU16String() : std::u16string();
  } else {
    d.Message |= static_cast<uint32_t>(e->ByteB) << 8 | static_cast<uint32_t>(e->ByteC) << 16;
  }
  WriteIndexedMidiData(rec, d);
  return 1;
}

LRESULT GetTrackInfo(LPARAM l) {
  std::unique_ptr<TMemMap> map;
  uint8_t* rec = RecordOf(l, "VXWTrackInfo", kTrackInfoSize, map);
  if (!rec || !Song.TrackVars) return 0;
  const int t = AddonIf.AddOnTrack;
  TTrackInfo info;
  info.PlayState = Song.TrackVars->PlayState[t];
  info.Name = TrackNames[t];
  info.Channel = Song.TrackVars->Channel[t];
  info.Transpose = Song.TrackVars->Transpose[t];
  info.VelocityOffset = Song.TrackVars->VelocityOffset[t];
  info.Port = Song.TrackVars->Port[t];
  info.Patch = Song.TrackVars->Patch[t];
  // The stored value 255 travels as -1, and SetTrackInfo turns -1 back into 255.
  info.Bank = static_cast<int8_t>(Song.TrackVars->BankMSB[t] == 255 ? -1 : Song.TrackVars->BankMSB[t]);
  info.LoopRepeats = Song.TrackVars->LoopCount[t];
  WriteTrackInfo(rec, info);
  return 1;
}

// Each setting is checked by itself: one that is out of range keeps its old value while the others
// are still applied, and the answer is 1 all the same. An add-on that needs to know what was taken
// reads the record back with WM_USER+210.
LRESULT SetTrackInfo(LPARAM l) {
  std::unique_ptr<TMemMap> map;
  uint8_t* rec = RecordOf(l, "VXWTrackInfo", kTrackInfoSize, map);
  if (!rec || !Song.TrackVars) return 0;
  const int t = AddonIf.AddOnTrack;
  const TTrackInfo info = ReadTrackInfo(rec);
  const uint8_t old = Song.TrackVars->PlayState[t];
  // While the transport runs, a direct change between play states 0 and 2 is ignored, in either
  // direction; a change to or from 1 is still taken.
  const bool toggles = (old == 0 && info.PlayState == 2) || (old == 2 && info.PlayState == 0);
  if (info.PlayState <= 2 && !(Running() && toggles)) Song.TrackVars->PlayState[t] = info.PlayState;
  // The name is decoded before it is cut to 28, so the cut counts UTF-16 units and not bytes, and
  // a letter of several UTF-8 bytes is not split by a byte limit.
  TrackNames[t] = QString::fromUtf8(QByteArray::fromStdString(info.Name)).left(28).toStdString();
  if (info.Channel <= 16) Song.TrackVars->Channel[t] = info.Channel;
  Song.TrackVars->Transpose[t] = info.Transpose;
  Song.TrackVars->VelocityOffset[t] = info.VelocityOffset;
  if (info.Port >= 1 && info.Port <= 16) Song.TrackVars->Port[t] = info.Port;
  if (info.Patch >= -1) Song.TrackVars->Patch[t] = info.Patch;
  if (info.Bank >= -1) Song.TrackVars->BankMSB[t] = info.Bank < 0 ? 255 : static_cast<uint8_t>(info.Bank);
  // The loop count is taken only below 999 and only while the transport is stopped.
  if (info.LoopRepeats < 999 && !Running()) Song.TrackVars->LoopCount[t] = info.LoopRepeats;
  UpdatePositionDisplays(0, false);
  return 1;
}

LRESULT CurrentFileName(LPARAM l) {
  // The pointer is refused before the buffer is written; a sender in another process gets the name
  // through its VXWString map, with lParam 0.
  if (ForeignPointer(l)) return 0;
  if (l != 0) {
    // An in-process caller's buffer holds at least 256 bytes.
    WriteFieldText(reinterpret_cast<uint8_t*>(l), kFileNameTextSize, CurrentSongFile);
    return 1;
  }
  std::unique_ptr<TMemMap> map = OpenMap("VXWString", kFileNameTextSize);
  if (!map) return 0;
  WriteFieldText(map->GetMemPtr(), kFileNameTextSize, CurrentSongFile);
  return 1;
}

}  // namespace

// A node with the record's values at tick; false when no text index was free.
bool RecordToNode(const TIndexedMidiData& d, int32_t tick, EvRec& node) {
  node = EvRec{};
  // The message is packed with the status lowest: 0x00643C90 gives type 0x90, ByteB 0x3C and ByteC
  // 0x64. The top byte is not used.
  node.EventType = static_cast<uint8_t>(d.Message);
  node.ByteB = static_cast<uint8_t>(d.Message >> 8);
  node.ByteC = static_cast<uint8_t>(d.Message >> 16);
  node.TimeStamp = tick;
  node.Dur = d.Duration;
  if (node.EventType == kTextEventType) {
    std::string text = QString::fromStdU16String(d.Text).toStdString();
    // The new pool text belongs to the caller from here on: if the node is not inserted, the
    // caller must free node.Dur, or the pool entry stays taken. Index 0 means that the pool gave
    // none.
    node.Dur = AddPoolText(text);
    if (node.Dur == 0) return false;
  }
  return true;
}

// The common end of an insertion or a change. It runs after the list is final, since the song's
// end, the MIDI track count and the chase to the current tick are worked out from the events.
void EventsChanged() {
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  ChaseAllTracks(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
}

// Inserts in front of event Index (its time clamped down to that event's) or
// after the last event (its time raised to the last one's).
LRESULT InsertAddOnEvent(LPARAM l) {
  if (l == 0 || ForeignPointer(l) || !AddOnTrackIsMidi()) return 0;
  const TIndexedMidiData d = ReadIndexedMidiData(reinterpret_cast<const uint8_t*>(l));
  if (d.Index < 0) return 0;
  const int t = AddonIf.AddOnTrack;
  EvPntr head = Song.TrackEventHeads[t];
  EvPntr neighbour = nullptr;
  bool before = false;
  int32_t tick = std::clamp<int32_t>(d.Time, 0, kMaxAddOnTick);
  if (head && d.Index < Song.TrackVars->EventCount[t]) {
    EvPntr prev = nullptr;
    neighbour = EventAt(d.Index, &prev);
    if (!neighbour) return 0;
    // The list must stay in time order. With the previous event at 240 and this one at 480, a time
    // of 600 becomes 480, 300 stays, and 100 is refused by the next test.
    tick = std::min(tick, neighbour->TimeStamp);
    if (prev && tick < prev->TimeStamp) return 0;
    before = true;
  } else if (head) {
    // An index at or past the count appends. On an empty track there is no neighbour, and the
    // clamped time is used as it is.
    neighbour = Song.TrackEventTails[t];
    tick = std::max(tick, neighbour->TimeStamp);
  }
  EvRec node;
  if (!RecordToNode(d, tick, node)) return 0;
  if (!InsertEventCopy(&node, t, neighbour, before)) {
    // Nothing refers to the new text when the insertion failed, so its pool entry is given back
    // here.
    if (node.EventType == kTextEventType) FreePoolText(node.Dur);
    return 0;
  }
  EventsChanged();
  return 1;
}

// Changes event Index in place, or moves it in time order (in front of
// events at the same tick) when the record names another time.
LRESULT ModifyAddOnEvent(LPARAM l) {
  std::unique_ptr<TMemMap> map;
  const uint8_t* rec = RecordOf(l, "VXWIndexedMIDIData", kIndexedMidiDataSize, map);
  if (!rec) return 0;
  const TIndexedMidiData d = ReadIndexedMidiData(rec);
  EvPntr e = EventAt(d.Index);
  if (!e) return 0;
  const int t = AddonIf.AddOnTrack;
  const int32_t tick = std::clamp<int32_t>(d.Time, 0, kMaxAddOnTick);
  EvRec node;
  // The replacement is built before the old event is touched, so a full text pool leaves the track
  // unchanged.
  if (!RecordToNode(d, tick, node)) return 0;
  if (e->EventType == kTextEventType) FreePoolText(e->Dur);
  // At an unchanged time the node keeps its place among events of the same tick, so the add-on's
  // indexes stay valid. Any other time can shift them.
  if (tick == e->TimeStamp) {
    e->EventType = node.EventType;
    e->ByteB = node.ByteB;
    e->ByteC = node.ByteC;
    e->Dur = node.Dur;
  } else {
    UnlinkEvent(t, e);  // frees the node and keeps the counts
    // The head is read after the unlinking because the removed node may have been the head; e must
    // not be used any more. The search stops at the first event not earlier than tick: with events
    // at 0, 480 and 960, a move to 480 lands before the second, and a move to 2000 finds none and
    // appends after the tail.
    EvPntr at = Song.TrackEventHeads[t];
    while (at && at->TimeStamp < tick) at = at == Song.TrackEventTails[t] ? nullptr : at->next;
    EvPntr placed = at ? InsertEventCopy(&node, t, at, true) : InsertEventCopy(&node, t, Song.TrackEventTails[t], false);
    if (!placed && node.EventType == kTextEventType) FreePoolText(node.Dur);
  }
  EventsChanged();
  return 1;
}

// Meter and tempo edits keep the maps' derived times and the displays current.
void MeterMapEdited() {
  // The meter times are recomputed before the chase, which looks up the current tick in them.
  RecalcMeterTimes();
  ChaseMeterIndexToTick(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  Song.SongModified = true;
}

void TempoMapEdited() {
  RecalcTempoMapMs();
  TempoMapChanged();
  Song.SongModified = true;
}

LRESULT DeleteMeterAt(LPARAM index) {
  MeterRec* m = MeterAt(index);
  // The last remaining meter cannot be deleted, so the song keeps at least one; DeleteTempoAt
  // holds the same rule for tempos.
  if (!m || CountMeters() <= 1) return 0;
  DeleteMeterRecord(m);  // recomputes the meter times itself
  ChaseMeterIndexToTick(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  return 1;
}

LRESULT DeleteTempoAt(LPARAM index) {
  TempoRec* r = TempoAt(index);
  if (!r || CountTempos() <= 1) return 0;
  // The record must not be used after this call.
  DeleteTempoRecord(r);  // recomputes the tempo map's times itself
  TempoMapChanged();
  return 1;
}

// Plays an add-on's note on port 1 when asked and records it while the
// transport records onto a MIDI track.
LRESULT CreatedThisNote(WPARAM wParam, LPARAM lParam) {
  const auto m = static_cast<uint32_t>(lParam);
  const uint8_t status = static_cast<uint8_t>(m), data1 = (m >> 8) & 0xFF, data2 = (m >> 16) & 0xFF;
  // Playing does not depend on recording: the note sounds even when 0 is returned below. Status
  // 0xC0 to 0xDF, program change and channel pressure, carries one data byte and is sent with 1;
  // the rest is sent with 2.
  if (wParam == 1 && PortVars && PortVars->OutPortCount > 0)
    SendOutForMIDIPlugin(1, status, data1, data2, status >= 0xC0 && status <= 0xDF ? 1 : 2);
  const int rt = Song.TrackVars ? Song.TrackVars->RecordTrack : 0;
  // The answer is 1 only when the note went to the recorder, so 0 does not mean that it was not
  // played.
  if (!LiveRecordingActive() || rt < 1 || rt > kSongTrackCount || Song.TrackVars->TrackType[rt] != 1) return 0;
  RecordLiveMidiEvent(status, data1, data2);
  return 1;
}

void SignOutAddOn() {
  // Capture must end before the map is released, because the engine's ring lies in that memory.
  CaptureOff();
  ExeInfoMap.reset();
  AddonIf.AddOnSignedIn = false;
  AddonIf.AddOnPid = 0;
}

// True means that the add-on had at least one window to ask, not that it closed. ForgetEndedAddOn
// then notices a program that has already ended.
bool CloseAddOnWindows() {
  if (!AddonIf.AddOnSignedIn || AddonIf.AddOnPid <= 0) return false;
  bool found = false;
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Pid == AddonIf.AddOnPid) {
      found = true;
      LRESULT ignored = 0;
      IpcSendMessage(w, WM_CLOSE, 0, 0, ignored, 2000);
    }
  ForgetEndedAddOn();
  return found;
}

bool CloseSignedInAddOnProgram() {
  ForgetEndedAddOn();
  // Two close requests, each given a second to end the program.
  for (int round = 0; round < 2 && AddonIf.AddOnSignedIn; ++round) {
    // Messages are dispatched during the wait, so the add-on's own sign-out, WM_USER+241, can
    // arrive and end the loop early. Without any window there is nothing to wait for.
    if (CloseAddOnWindows()) WaitDispatchingMessages(1000);
    ForgetEndedAddOn();
  }
  if (!AddonIf.AddOnSignedIn) return true;
  // The tuner ends with the program.
  if (std::filesystem::path(Addons.CurrentAddOnPath).stem().string() == "$TUNER") {
    SignOutAddOn();
    return true;
  }
  // The add-on is still there after both rounds, so the user decides; false means that the caller
  // should not go on.
  return OKCancelMessageBox(PS(1215));
}

// The return value says whether the message belongs to this interface, and result carries the
// answer. A refused request therefore returns true with result 0, unless its case gives another
// value such as -1.
bool AddOnMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (!(msg >= kFirst && msg <= kLast) && msg != WM_USER + 33 && msg != WM_USER + 109) return false;
  // The main-window probe is answered by the window itself, which knows
  // whether it is closing down.
  if (msg == WM_USER + 259) return false;
  // Only the user's own processes are answered.
  const TMessageSender sender = CurrentMessageSender();
  // A message from another user's process is consumed with answer 0 instead of being passed on to
  // other handlers.
  if (sender.FromOtherProcess() && sender.Uid != static_cast<uint32_t>(getuid())) return true;
  TMainForm* form = MainForm();
  // S and T are taken once, before the switch, and stand for signed in and transport running in
  // every case below.
  const bool S = SignedIn();
  const bool T = Running();
  switch (msg - WM_USER) {
    case 33:
      if (!S) return true;
      // Ends only the capture; the add-on stays signed in and keeps its map.
      CaptureOff();
      result = 1;
      return true;
    case 109:
      // The posted second half of WM_USER+214 and +249. The transport may have started since the
      // posting, so both conditions are tested here again.
      if (!S || T) return true;
      if (wParam == 214) StartPlayback();
      else if (wParam == 249) StartRecording();
      return true;
    case 200: result = 1; return true;
    case 201: {
      const int t = static_cast<int>(wParam & 0xFFFF);
      // A bad track number is answered with 0 and keeps the earlier choice.
      if (S && t >= 1 && t <= kSongTrackCount) result = AddonIf.AddOnTrack = static_cast<int16_t>(t);
      return true;
    }
    case 202: if (S) result = AddonIf.AddOnTrack; return true;
    case 203: if (S && AddOnTrackIsMidi()) result = Song.TrackVars->EventCount[AddonIf.AddOnTrack]; return true;
    case 204: if (S) result = kSongTrackCount; return true;
    case 205: if (S && !T) result = DeleteEvent(static_cast<int32_t>(lParam)); return true;
    case 206:
      if (!S) return true;
      // The event edits chase the tracks but do not call RefreshAfterEdit; this request does, so
      // an add-on can make many edits and refresh once.
      RefreshAfterEdit();
      RefreshFromThruDisplays();
      if (form) form->UpdateTitleAndPunchState();
      ChaseMeterIndexToTick(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
      result = 1;
      return true;
    case 207: if (S && !T) result = InsertAddOnEvent(lParam); return true;
    case 208: if (S && !T) result = ModifyAddOnEvent(lParam); return true;
    case 209: if (S) result = GetEvent(lParam); return true;
    case 210: if (S) result = GetTrackInfo(lParam); return true;
    case 211: if (S) result = SetTrackInfo(lParam); return true;
    case 212: if (S && Song.TimeVars) result = Song.TimeVars->CurrentTick.load(); return true;
    case 213:
      if (!S || T || !Song.TimeVars || lParam < 0 || lParam > kMaxAddOnTick) return true;
      // The new tick is stored before the displays are updated, so they show the new position.
      Song.TimeVars->CurrentTick = static_cast<int32_t>(lParam);
      ChaseAllTracks(static_cast<int32_t>(lParam));
      UpdatePositionDisplays(0, false);
      result = 1;
      return true;
    case 214:
    case 249:
      // Playback needs at least one event in the song, while recording may start in an empty one.
      if (T || (msg == WM_USER + 214 && TotalEventCount <= 0)) return true;
      AddonIf.MostRecentDLLMsg = msg;
      // The start is posted, so the sender gets its answer before the transport starts. The 1 says
      // that the request was queued, not that anything plays yet.
      PostMessage(MainWindowHandle, WM_USER + 109, msg - WM_USER, 0);
      result = 1;
      return true;
    case 215:
      if (form) form->StopButtonClick();
      result = 1;
      return true;
    case 216: if (S) result = FromValue; return true;
    case 217: if (S) result = ThruValue; return true;
    // From and Thru stay song positions whatever the add-on sends.
    case 218: if (S) { FromValue = static_cast<int32_t>(std::clamp<LPARAM>(lParam, 0, kMaxAddOnTick)); result = 1; } return true;
    case 219: if (S) { ThruValue = static_cast<int32_t>(std::clamp<LPARAM>(lParam, 0, kMaxAddOnTick)); result = 1; } return true;
    case 220: {
      const int t = static_cast<int>(wParam);
      if (S && t >= 1 && t <= kSongTrackCount)
        result = IsTrackSelected(t) || (Song.TrackVars && Song.TrackVars->CurrentTrack == t) ? 1 : 0;
      return true;
    }
    case 221: if (S && Song.TempoVars) result = Song.TempoVars->PPQ; return true;
    case 222: if (S) result = CountMeters(); return true;
    case 223:
      if (S && !T) result = MeterAt(lParam) ? MeterAt(lParam)->Numerator : 0;
      return true;
    case 224:
      // 0 when not signed in; -1 while playing or for a bad index.
      if (S) result = !T && MeterAt(lParam) ? MeterAt(lParam)->Denominator : -1;
      return true;
    case 225:
      // Tick 0 is a real position, so failure has to be -1 here.
      result = S && !T && MeterAt(lParam) ? MeterAt(lParam)->Time : -1;
      return true;
    case 226:
      result = S && !T && MeterAt(lParam) ? MeterAt(lParam)->Measure : -1;
      return true;
    case 227:
      if (!S || T || wParam < 1 || wParam > 99 || !MeterAt(lParam)) return true;
      MeterAt(lParam)->Numerator = static_cast<uint8_t>(wParam);
      MeterMapEdited();
      result = 1;
      return true;
    case 228: {
      const uint8_t den = static_cast<uint8_t>(wParam);
      // Only 2, 4, 8, 16 and 32 are accepted as denominators, and only the low byte of wParam is
      // looked at.
      if (!S || T || !MeterAt(lParam) || (den != 2 && den != 4 && den != 8 && den != 16 && den != 32)) return true;
      MeterAt(lParam)->Denominator = den;
      MeterMapEdited();
      result = 1;
      return true;
    }
    case 229: {
      // The measure comes in wParam and the meter packed in lParam, numerator in bits 16 to 23 and
      // denominator in the low byte: wParam 3 with 0x00060008 puts 6/8 at measure 3.
      const auto measure = static_cast<uint16_t>(wParam);
      const auto bits = static_cast<uint32_t>(lParam);
      const uint8_t num = static_cast<uint8_t>(bits >> 16), den = static_cast<uint8_t>(bits);
      if (!S || T || measure < 1 || num < 1 || num > 99 || (den != 2 && den != 4 && den != 8 && den != 16 && den != 32))
        return true;
      if (InsertMeter(measure, num, den, false)) {
        Song.SongModified = true;
        result = 1;
      }
      return true;
    }
    case 230: if (S && !T) result = DeleteMeterAt(lParam); return true;
    case 231:
      // Rounded to a whole number, halves away from zero: 120.5 is reported as 121.
      if (S && !T && TempoAt(lParam)) result = static_cast<LRESULT>(std::lround(TempoAt(lParam)->Tempo));
      return true;
    case 232:
      if (S && !T && TempoAt(lParam)) result = TempoAt(lParam)->Time;
      return true;
    case 233:
      if (!S || T || wParam < 8 || wParam > 500 || !TempoAt(lParam)) return true;
      TempoAt(lParam)->Tempo = static_cast<double>(wParam);
      RecalcTempoMapMs();
      TempoMapChanged();
      Song.SongModified = true;
      result = 1;
      return true;
    case 234: if (S) result = CountTempos(); return true;
    case 235:
      if (!S || wParam < 8 || wParam > 500 || lParam < 0 || lParam > kMaxAddOnTick) return true;
      if (InsertTempo(static_cast<int32_t>(lParam), false, static_cast<double>(wParam))) {
        TempoMapEdited();
        result = 1;
      }
      return true;
    case 236: if (S && !T) result = DeleteTempoAt(lParam); return true;
    case 238: {
      if (!S || T || !UndoVars.UndoHistory) return true;
      std::string text = TextFromRecord(lParam, kUndoTextSize);
      // A refused pointer reads as an empty text, just as a missing map does; this test keeps the
      // former from adding an undo level.
      if (ForeignPointer(lParam)) return true;
      UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
      UndoVars.AddOnUndoText = QString::fromStdString(text).left(40).toStdString();
      result = AddUndoLevel(20, true, 0) ? 1 : 0;
      return true;
    }
    case 239:
      if (!S || T || !UndoVars.UndoHistory) return true;
      UndoVars.UndoHistory->GetUndo();
      RefreshAfterEdit();
      result = 1;
      return true;
    case 237: if (S) result = SongKeySig; return true;
    case 240:
      ErrorMessageBox(PS(1940) + " " + PS(1941));
      return true;
    case 241: {
      // Only the program that signed in (or an in-process add-on) signs out.
      if (sender.FromOtherProcess() && sender.Pid != AddonIf.AddOnPid) return true;
      // The answer is taken before the sign-out clears the flag, so it tells whether anyone was
      // signed in.
      result = AddonIf.AddOnSignedIn ? 1 : 0;
      SignOutAddOn();
      return true;
    }
    case 242: {
      if (!S || T) return true;
      const std::string name = TextFromRecord(lParam, kFileNameTextSize);
      // Without this test the empty text of a refused pointer would overwrite the song's file
      // name.
      if (ForeignPointer(lParam)) return true;
      CurrentSongFile = name;
      if (!name.empty() && form) form->MenuSaveClick();
      return true;
    }
    case 243: {
      if (!S || T) return true;
      // The name is used as given: Linux names are case-sensitive.
      const std::string name = TextFromRecord(lParam, kFileNameTextSize);
      // A missing text, a folder or a file that does not exist leaves the open song alone, with
      // answer 0.
      if (name.empty() || !std::filesystem::is_regular_file(name)) return true;
      LoadAFile(name, false, false, false);
      result = 1;
      ApplyAudioFormatChange();
      return true;
    }
    case 244: if (S) result = CurrentFileName(lParam); return true;
    case 245: result = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0; return true;
    case 246: result = T ? 1 : 0; return true;
    case 247: {
      const int port = static_cast<int>(wParam);
      result = PortVars && port >= 1 && port <= 16 ? static_cast<LRESULT>(PortVars->OutHandle[port]) : 0;
      return true;
    }
    case 248: result = PortVars ? PortVars->OutPortCount : 0; return true;
    case 250: if (S) result = CreatedThisNote(wParam, lParam); return true;
    case 254: result = Song.Switches ? Song.Switches->NotifyDelayMs.load() : 0; return true;
    case 255:
      // Any other low word is answered with 0 and leaves the ports open.
      if ((lParam & 0xFFFF) != 23) return true;
      CloseMidiPorts();
      result = 23;
      return true;
    case 256:
      if ((lParam & 0xFFFF) != 23) return true;
      // After the driver was turned off no port is open: writing the settings
      // then would replace the saved port list with an empty one, and
      // reading them back would open nothing.
      if (PortVars && (PortVars->OutPortCount > 0 || PortVars->InPortCount > 0)) WriteIniSettings();
      CloseMidiPorts();
      ReadIniSettings(false);
      return true;
    // T is true only when Song.Switches exists, so it must be tested first. Both playing and
    // stopped give 2.
    case 257: result = T && Song.Switches->Recording ? 1 : 2; return true;
    case 258: result = SignIn(); return true;
    case 260: {
      const int port = static_cast<int>(wParam);
      // The port is checked against the handle table and needs an open handle, so a number from 1
      // to 16 without one is answered with 0.
      if (!PortVars || PortVars->OutPortCount == 0 || port < 1 || port > 16 || PortVars->OutHandle[port] == 0)
        return true;
      const auto m = static_cast<uint32_t>(lParam);
      const uint8_t data2 = static_cast<uint8_t>(m >> 16);
      SendOutForMIDIPlugin(static_cast<uint8_t>(port), static_cast<uint8_t>(m), (m >> 8) & 0xFF, data2,
                           data2 != 0 ? 2 : 1);
      result = 1;
      return true;
    }
    default:
      return true;  // the interface's other numbers are answered with 0
  }
}

}  // namespace vx
