/*
 * Turns the mixer table into MIDI and takes reported values back into it. A changed strip value
 * goes through SendTrackMixerChange, which sends it where the track type calls for that and,
 * during a recording, appends a move to Takes.RecordedMixerMoves. The master controls walk tracks
 * 1..48 instead, and several of these walks flag each port and channel pair so that tracks sharing
 * it do not repeat the message. Controllers reported by playback go the other way: unpacked,
 * stored in the table, then shown in the strips. MixOut holds the flags that keep such values from
 * being recorded as new moves.
 */
#include "mixer/mixer_output.h"
#include "mixer/mixer_buses.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audioengine/soft_synth_schedule.h"
#include "audioengine/track_gains.h"
#include "core/memory.h"
#include "core/message_pump.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "plugins/plugin_host_install.h"
#include "settings/settings_hooks.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/track_notice.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMixerOutput MixOut;
TMixerSysexPort MixerSysexPort{&AllocateOutBuffer, &SendSysexBuffer, &DeleteOutBuffer};

void PostMixerValueToPartner(uint32_t msg, int track, int value) {
  const HWND partner = SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow;
  if (partner != NullWindow) PostMessage(partner, msg, static_cast<WPARAM>(track), static_cast<LPARAM>(value));
}

namespace {

// One flag per (port 0..32, channel 1..16) for the master-level walks.
struct TPairFlags {
  bool f[33][17] = {};
  // Larger values are clamped to the last row or column, so a lookup cannot leave the array; ports
  // above 32 therefore share one row.
  bool& at(uint8_t port, uint8_t channel) { return f[port > 32 ? 32 : port][channel > 16 ? 16 : channel]; }
};

// Tracks 1..16 take part even when empty; tracks 17..48 need events.
bool InWalk(int t) { return t <= 16 || TrackHoldsEvents(t); }

uint8_t ControllerStatus(uint8_t channel) { return static_cast<uint8_t>(0xB0 + channel - 1); }

void SendTrackController(uint8_t port, uint8_t channel, uint8_t controller, uint8_t value) {
  // A channel past 16 would carry into the status nibble: 17 gives 0xB0 + 16 = 0xC0, a program
  // change instead of a controller. The all-tracks code 49 is dropped here too if a caller has not
  // handled it.
  if (channel < 1 || channel > 16) return;
  SendMixerShortMsg(port, ControllerStatus(channel), controller, value);
}

// The walk of the master reverb and chorus: a pair is marked only by a track
// that holds events, so an empty track does not silence a later one.
void SendAllTracksSend(const TRangeArray<uint8_t, 1, 96>& values, uint8_t controller, uint8_t level) {
  TPairFlags sent;
  for (int t = 1; t <= 48; ++t) {
    if (!InWalk(t)) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    if (sent.at(port, ch)) continue;
    if (TrackHoldsEvents(t)) sent.at(port, ch) = true;
    SendTrackController(port, ch, controller, values[t]);
    // The level is applied here to the recorded move; the message above is handed the table value
    // as it stands.
    RecordMixerMove(t, ControllerStatus(ch), controller, ScaleByLevel(level, values[t]));
  }
}

// Sends one data byte to a three-byte address as a complete 11-byte system-exclusive message.
// Without a buffer nothing is sent and the caller is not told. The port falls back to 1 while
// there are no port settings.
void SendDataSet(uint8_t model, uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data) {
  const uint8_t port = PortVars ? PortVars->SynthSysexPort : 1;
  MIDIHDR* hdr = MixerSysexPort.Allocate(port, 11);
  if (!hdr) return;
  const uint8_t msg[11] = {0xF0, 0x41, static_cast<uint8_t>(MixOut.MixerMasterSettings.DeviceId - 1), model, 0x12,
                           a1,   a2,   a3,   data, RolandChecksum(a1, a2, a3, data), 0xF7};
  std::memcpy(hdr->lpData, msg, sizeof(msg));
  if (MixerSysexPort.Send(port, hdr)) {
    // A port that never reports completion must not hang the main thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSysexDoneWaitMs);
    // The driver may still be reading the buffer until it sets the done flag, so the wait has to
    // come before the buffer is deleted.
    while (!(hdr->dwFlags.load() & MHDR_DONE) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Also reached when the send was refused, so an allocated buffer is given back either way.
  MixerSysexPort.Delete(&hdr);
}

// One row for each reverb type 0..7; SendReverbType writes column i to effect unit address 0, 0,
// i.
constexpr uint8_t kReverbParams[8][5] = {{0, 64, 80, 80, 0},  {1, 64, 56, 56, 0}, {2, 64, 64, 64, 0},
                                         {3, 64, 72, 72, 0},  {4, 64, 64, 64, 0}, {5, 64, 88, 88, 0},
                                         {6, 64, 32, 32, 40}, {7, 64, 64, 64, 32}};
// One row for each chorus type 0..7; the columns go to addresses 0, 0, 5 to 0, 0, 9, directly
// after the reverb's five.
constexpr uint8_t kChorusParams[8][5] = {{64, 0, 112, 3, 5},   {64, 5, 80, 9, 19},    {64, 8, 80, 3, 19},
                                         {64, 16, 64, 9, 16},  {64, 64, 127, 2, 24},  {64, 112, 127, 1, 5},
                                         {64, 0, 127, 0, 127}, {64, 80, 127, 0, 127}};

}  // namespace

// GeneralMidiMode and DeviceId are left as they are.
void ResetMixerMasterDefaults() {
  MixOut.MixerMasterSettings.MasterVolume = MixOut.MixerMasterSettings.MasterReverb = MixOut.MixerMasterSettings.MasterChorus = 127;
  MixOut.MixerMasterSettings.MasterPan = 0;
  MixOut.MixerMasterSettings.ReverbType = 4;
  MixOut.MixerMasterSettings.ChorusType = 2;
  MixOut.MixerMasterSettings.MasterTune = 0;
}

bool TrackHoldsEvents(int track, const TSong& song) {
  return track >= 1 && track <= kTrackSlotCount && song.TrackEventHeads[track];
}

// Gives a 1-based channel: the track's fixed channel first, then that of its first event, then one
// derived from the track number. Track 18 falls back to 17 % 16 + 1 = 2, and a first event with
// status 0x93 gives channel 4. A track that is not MIDI (type 1) takes the fallback straight away,
// whatever its Channel field says.
uint8_t TrackMidiChannel(int track, const TSong& song) {
  const uint8_t fallback = static_cast<uint8_t>((track - 1) % 16 + 1);
  if (!song.TrackVars || track < 1 || track > 96 || song.TrackVars->TrackType[track] != 1) return fallback;
  const uint8_t fixed = song.TrackVars->Channel[track];
  if (fixed >= 1 && fixed <= 16) return fixed;
  if (const EvRec* e = song.TrackEventHeads[track]) {
    // The first event's status channel; a non-channel first event keeps the fallback.
    if (e->EventType >= 0x80 && e->EventType <= 0xEF) return static_cast<uint8_t>((e->EventType & 0x0F) + 1);
  }
  return fallback;
}

bool TrackHasChannelOrEvents(int track, const TSong& song) {
  return (song.TrackVars && song.TrackVars->Channel[track] >= 1 && song.TrackVars->Channel[track] <= 16) ||
         TrackHoldsEvents(track, song);
}

void SendMixerShortMsg(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2) {
  if (port >= 1 && port <= 16) {
    SendMixerMessage(port, status, data1, data2, 2);
    return;
  }
  // Port 0 and the ports above 16 are handed to the soft synths.
  SendMixerValueToSynth(port, status, data1, data2);
}

void SendTrackVolumeCC(uint8_t port, uint8_t channel, uint8_t value) { SendTrackController(port, channel, 7, value); }
void SendTrackModulationCC(uint8_t port, uint8_t channel, uint8_t value) {
  SendTrackController(port, channel, 1, value);
}
void SendTrackExpressionCC(uint8_t port, uint8_t channel, uint8_t value) {
  SendTrackController(port, channel, 11, value);
}

void SendTrackReverb(uint8_t port, uint8_t channel, uint8_t value) {
  // For the all-tracks code the value argument is ignored, because the walk takes each track's
  // value from the table.
  if (channel == kAllTracksChannel) SendAllTracksReverb();
  else SendTrackController(port, channel, 91, value);
}

void SendTrackChorus(uint8_t port, uint8_t channel, uint8_t value) {
  if (channel == kAllTracksChannel) SendAllTracksChorus();
  else SendTrackController(port, channel, 93, value);
}

void SendTrackPan(uint8_t port, uint8_t channel, int value) {
  // Clamped before the branch, so both paths can add 64 and stay within a data byte: -64 becomes
  // 0, 0 becomes 64 and 63 becomes 127.
  if (value < -64) value = -64;
  if (value > 63) value = 63;
  if (channel == kAllTracksChannel) SendAllTracksPan(value);
  else SendTrackController(port, channel, 10, static_cast<uint8_t>(value + 64));
}

void SendAllTracksVolume() {
  TPairFlags sent;
  const uint8_t level = Song.Switches ? Song.Switches->MasterVolume.load() : 127;
  for (int t = 1; t <= 48; ++t) {
    if (!InWalk(t)) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    if (sent.at(port, ch)) continue;
    // Unlike in the reverb and chorus walk, an empty track marks its pair too, so the lowest
    // walked track on a port and channel decides the volume sent.
    sent.at(port, ch) = true;
    SendTrackVolumeCC(port, ch, Song.MixerTable.Volume[t]);
    RecordMixerMove(t, ControllerStatus(ch), 7, ScaleByLevel(level, Song.MixerTable.Volume[t]));
  }
}

void SendAllTracksReverb() {
  SendAllTracksSend(Song.MixerTable.ReverbOrAux1Send, 91, Song.Switches ? Song.Switches->MasterReverb.load() : 127);
}

void SendAllTracksChorus() {
  SendAllTracksSend(Song.MixerTable.ChorusOrAux2Send, 93, Song.Switches ? Song.Switches->MasterChorus.load() : 127);
}

// One pan value goes to every walked pair, so no table value is read. The caller keeps value
// within -64..63, as SendTrackPan does, because it is stored as a data byte and as an int8_t.
void SendAllTracksPan(int value) {
  TPairFlags sent;
  for (int t = 1; t <= 48; ++t) {
    if (!InWalk(t)) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    if (sent.at(port, ch)) continue;
    if (TrackHoldsEvents(t)) sent.at(port, ch) = true;
    SendTrackController(port, ch, 10, static_cast<uint8_t>(value + 64));
    RecordMixerMove(t, ControllerStatus(ch), 10, static_cast<uint8_t>(value + 64));
  }
  // The table takes the new pan for all 48 tracks, including the empty ones the walk passed over,
  // so later sends agree with the master control.
  for (int t = 1; t <= 48; ++t) Song.MixerTable.Pan[t] = static_cast<uint8_t>(value + 64);
  MixOut.MixerMasterSettings.MasterPan = static_cast<int8_t>(value);
}

// The argument is not used. The walk reads Song.Switches->MasterVolume, so a new level has to be
// stored there before this call.
void SendMasterVolume(uint8_t) { SendAllTracksVolume(); }

void SendMasterTune(int value) { SendMasterTuneRPN(value); }

void SendMasterTuneRPN(int value) {
  if (value < -8192) value = -8192;
  if (value > 8191) value = 8191;
  // Moves the range to 0..16383 and splits it into two 7-bit halves. No detuning, 0, becomes 8192
  // and goes out as 64 and 0; 100 becomes 8292 and goes out as 64 and 100.
  const int v = value + 8192;
  const uint8_t msb = static_cast<uint8_t>(v / 128), lsb = static_cast<uint8_t>(v % 128);
  auto sendRpn = [&](uint8_t port, uint8_t ch) {
    const uint8_t s = ControllerStatus(ch);
    // Controllers 101 and 100 select registered parameter 1, fine tuning, and must precede the
    // data entry in 6 and 38, which acts on whichever parameter is selected at that moment.
    SendMixerMessage(port, s, 101, 0, 2);
    SendMixerMessage(port, s, 100, 1, 2);
    SendMixerMessage(port, s, 6, msb, 2);
    SendMixerMessage(port, s, 38, lsb, 2);
  };
  bool marked[17] = {};
  for (int t = 1; t <= 48; ++t) {
    const bool midiWithEvents = Song.TrackVars && Song.TrackVars->TrackType[t] == 1 && TrackHoldsEvents(t);
    // Tracks 1..16 are tuned whatever their type or content; later ones only when they are MIDI
    // tracks with events.
    if (t > 16 && !midiWithEvents) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    sendRpn(port, ch);
    if (port == 1) marked[ch] = true;
  }
  // Channels of port 1 that no walked track reached are tuned as well, so all 16 channels of that
  // port end up at the same pitch.
  for (uint8_t ch = 1; ch <= 16; ++ch)
    if (!marked[ch]) sendRpn(1, ch);
}

uint8_t RolandChecksum(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data) {
  const int sum = a1 + a2 + a3 + data;
  // The four bytes and the checksum add up to a multiple of 128. For 0x40, 0x01, 0x30 and 4 the
  // sum is 117 and the result 11. The outer remainder turns 128 into 0 when the sum is already a
  // multiple, keeping the result a 7-bit byte.
  return static_cast<uint8_t>((128 - sum % 128) % 128);
}

void SendGSDataSet(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data) { SendDataSet(0x42, a1, a2, a3, data); }
void SendEffectUnitDataSet(uint8_t a1, uint8_t a2, uint8_t a3, uint8_t data) {
  SendDataSet(0x56, a1, a2, a3, data);
}

void SendReverbType(int type) {
  // Types outside the table's rows are ignored, so nothing is sent for them.
  if (type < 0 || type > 7) return;
  for (uint8_t i = 0; i < 5; ++i) SendEffectUnitDataSet(0, 0, i, kReverbParams[type][i]);
  SendGSDataSet(0x40, 0x01, 0x30, static_cast<uint8_t>(type));
}

void SendChorusType(int type) {
  if (type < 0 || type > 7) return;
  for (uint8_t i = 0; i < 5; ++i) SendEffectUnitDataSet(0, 0, static_cast<uint8_t>(5 + i), kChorusParams[type][i]);
  // Type 7 is sent as 8 here, although its parameters come from row 7.
  SendGSDataSet(0x40, 0x01, 0x38, static_cast<uint8_t>(type == 7 ? 8 : type));
}

// Keeps no pair flags: when several walked tracks share a port and channel, each sends its values
// and the highest-numbered track has the last word.
void SendAllMixerSettings() {
  for (int t = 1; t <= 48; ++t) {
    if (!InWalk(t)) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    SendTrackVolumeCC(port, ch, Song.MixerTable.Volume[t]);
    SendTrackReverb(port, ch, Song.MixerTable.ReverbOrAux1Send[t]);
    SendTrackChorus(port, ch, Song.MixerTable.ChorusOrAux2Send[t]);
    // The table holds pan as 0..127 while SendTrackPan expects -64..63, so a centred 64 is passed
    // as 0 and leaves as 64 again.
    SendTrackPan(port, ch, Song.MixerTable.Pan[t] - 64);
  }
  SendReverbType(MixOut.MixerMasterSettings.ReverbType);
  SendChorusType(MixOut.MixerMasterSettings.ChorusType);
  SendMasterTune(MixOut.MixerMasterSettings.MasterTune);
}

void SendMixerKnobSliderSettings() {
  TPairFlags sent;
  for (int t = 1; t <= 48; ++t) {
    if (!InWalk(t)) continue;
    const uint8_t port = GetTrackOutputPort(t), ch = TrackMidiChannel(t);
    if (sent.at(port, ch)) continue;
    // An empty track sends but does not claim the pair, so a later track with events can still
    // send its own values over it.
    if (TrackHoldsEvents(t)) sent.at(port, ch) = true;
    SendTrackReverb(port, ch, Song.MixerTable.ReverbOrAux1Send[t]);
    SendTrackChorus(port, ch, Song.MixerTable.ChorusOrAux2Send[t]);
    // Other track types use the modulation and expression columns as aux sends 3 and 4, so these
    // controllers go out for MIDI tracks only.
    if (Song.TrackVars->TrackType[t] == 1) {
      SendTrackModulationCC(port, ch, Song.MixerTable.ModulationOrAux3Send[t]);
      SendTrackExpressionCC(port, ch, Song.MixerTable.ExpressionOrAux4Send[t]);
      SendTrackVolumeCC(port, ch, Song.MixerTable.Volume[t]);
      SendTrackPan(port, ch, Song.MixerTable.Pan[t] - 64);
    }
    // Spaces the bursts of consecutive tracks; tracks that were skipped cost no wait.
    BusyWait(5);
  }
}

void RecordMixerMove(int track, uint8_t status, uint8_t controller, uint8_t value, TSong& song) {
  // Moves are kept only while the clock runs, a recording is on and no reported value is being
  // stored.
  if (!song.Switches || !song.Switches->ClockRunning.load() || !song.Switches->Recording.load() || !MixOut.SettingsChangedByProgram) return;
  TRecordedList& list = Takes.RecordedMixerMoves;
  // An empty list means a new take, so the tick left over from the previous one must not hold its
  // first moves back.
  if (list.Count == 0) MixOut.LastMixerMoveTick = 0;
  // Never goes below the last recorded tick, which keeps the list in time order: after a move at
  // 480, a play position of 470 is still recorded as 480.
  const int32_t tick = std::max(CurrentPlayTick(), MixOut.LastMixerMoveTick);
  MixOut.LastMixerMoveTick = tick;
  // Stops the take while memory is running short, measured against the number of moves already
  // held.
  if (MemAvailBlocks() <= list.Count) {
    StopPlayback(true, song);
    return;
  }
  auto append = [&](uint8_t s, uint8_t b, uint8_t c) {
    EvPntr e = nullptr;
    AllocEvRec(e, kEvRecSize);
    if (!e) return false;
    e->EventType = s;
    e->ByteB = b;
    e->ByteC = c;
    e->TimeStamp = tick;
    if (!list.Head) list.Head = e;
    else list.Tail->next = e;
    list.Tail = e;
    ++list.Count;
    return true;
  };
  // Each move is two records at the same tick: controller 100 carrying the track number, then the
  // move itself. The tag is needed because the status byte holds just a channel, which several
  // tracks may share. Failure of either allocation stops playback.
  if (!append(0xB0, 100, static_cast<uint8_t>(track)) || !append(status, controller, value)) StopPlayback(true, song);
}

// Acts on a value already stored in the table. The MIDI codes for reverb, chorus, modulation and
// expression send first and then fall through to the matching aux code, which only records.
void SendTrackMixerChange(int track, int code, TSong& song) {
  if (track < 1 || track > 48) return;
  const uint8_t port = GetTrackOutputPort(track), ch = TrackMidiChannel(track, song);
  const uint8_t status = ControllerStatus(ch);
  const bool midi = song.TrackVars->TrackType[track] == 1;
  switch (code) {
    case kMixPatch:
      song.SongModified = true;
      // The track pointers are reassigned only while the clock stands still.
      if (!song.Switches->ClockRunning.load()) AssignAllTrackPointers(song);
      // A soft-synth port's patch goes to its synth through the plug-in host.
      if (port > 16) SendTrackPatchToSoftSynth(track, song.TrackVars->Patch[track]);
      else SendPatch(track, song.TrackVars->Patch[track]);
      // Leaves early since a patch change is not recorded as a mixer move; the modified flag was
      // set above.
      return;
    case kMixReverb:
      SendTrackReverb(port, ch, song.MixerTable.ReverbOrAux1Send[track]);
      [[fallthrough]];
    case kMixAux1:
      RecordMixerMove(track, status, 91, song.MixerTable.ReverbOrAux1Send[track], song);
      break;
    case kMixChorus:
      SendTrackChorus(port, ch, song.MixerTable.ChorusOrAux2Send[track]);
      [[fallthrough]];
    case kMixAux2:
      RecordMixerMove(track, status, 93, song.MixerTable.ChorusOrAux2Send[track], song);
      break;
    case kMixVolume:
      if (midi) SendTrackVolumeCC(port, ch, song.MixerTable.Volume[track]);
      // An audio track's mix follows the slider while it moves.
      if (!midi && track >= 1 && track <= 48) TrackGainVars.TrackPlayVolume[track] = song.MixerTable.Volume[track];
      RecordMixerMove(track, status, 7, song.MixerTable.Volume[track], song);
      break;
    case kMixPan:
      if (midi) SendTrackPan(port, ch, song.MixerTable.Pan[track] - 64);
      RecordMixerMove(track, status, 10, song.MixerTable.Pan[track], song);
      break;
    case kMixModulation:
      SendTrackModulationCC(port, ch, song.MixerTable.ModulationOrAux3Send[track]);
      [[fallthrough]];
    case kMixAux3:
      RecordMixerMove(track, status, 1, song.MixerTable.ModulationOrAux3Send[track], song);
      break;
    case kMixExpression:
      SendTrackExpressionCC(port, ch, song.MixerTable.ExpressionOrAux4Send[track]);
      [[fallthrough]];
    case kMixAux4:
      RecordMixerMove(track, status, 11, song.MixerTable.ExpressionOrAux4Send[track], song);
      break;
    case kMixMute:
    case kMixSolo:
      if (!midi) StartMixerLatencyWait();
      break;
    default:
      // Codes without a case, such as kMixSelection, must not mark the song as modified.
      return;
  }
  song.SongModified = true;
}

namespace {

// Stores the value and returns the change code for the strips, or 0 with nothing stored for other
// controllers. The four sends are mirrored at t + 48, so track 3 also fills entry 51; volume and
// pan are stored once. The audio flag picks the aux code over the MIDI one for the same column.
int StoreIncoming(int t, uint8_t controller, uint8_t value, bool audio) {
  switch (controller) {
    case 7: Song.MixerTable.Volume[t] = value; return kMixVolume;
    case 10: Song.MixerTable.Pan[t] = value; return kMixPan;
    case 91: Song.MixerTable.ReverbOrAux1Send[t] = Song.MixerTable.ReverbOrAux1Send[t + 48] = value; return audio ? kMixAux1 : kMixReverb;
    case 93: Song.MixerTable.ChorusOrAux2Send[t] = Song.MixerTable.ChorusOrAux2Send[t + 48] = value; return audio ? kMixAux2 : kMixChorus;
    case 1: Song.MixerTable.ModulationOrAux3Send[t] = Song.MixerTable.ModulationOrAux3Send[t + 48] = value; return audio ? kMixAux3 : kMixModulation;
    case 11: Song.MixerTable.ExpressionOrAux4Send[t] = Song.MixerTable.ExpressionOrAux4Send[t + 48] = value; return audio ? kMixAux4 : kMixExpression;
    default: return 0;
  }
}

}  // namespace

TIncomingResult UpdateControllerValues(uint8_t channel, uint8_t port, uint8_t playingTrack, uint8_t controller,
                                       uint8_t value) {
  TIncomingResult r;
  // The loop below compares output ports, so a report on port 32 is first narrowed to the playing
  // track's own port if that is 17..31. With the track on port 20, the tracks on port 20 are
  // matched.
  if (port == 32 && playingTrack >= 1 && playingTrack <= 96) {
    const uint8_t own = GetTrackOutputPort(playingTrack);
    if (own >= 17 && own <= 31) port = own;
  }
  for (int t = 1; t <= 48; ++t) {
    if (GetTrackOutputPort(t) != port || TrackMidiChannel(t) != channel || !TrackHoldsEvents(t)) continue;
    // Every MIDI track with events on this port and channel takes the value, not just the one that
    // played it. Other tracks are updated by UpdateAudioTrackMixerSettings.
    if (Song.TrackVars->TrackType[t] != 1) continue;
    const int code = StoreIncoming(t, controller, value, false);
    // The code depends on the controller alone, so an unknown one can end the walk at the first
    // match with an empty result.
    if (!code) return r;
    r.Code = code;
    r.Tracks[t] = true;
  }
  return r;
}

TIncomingResult UpdateAudioTrackMixerSettings(uint8_t track, uint8_t controller, uint8_t value) {
  TIncomingResult r;
  if (track < 1 || track > 48 || !TrackHoldsEvents(track)) return r;
  r.Code = StoreIncoming(track, controller, value, true);
  r.Tracks[track] = r.Code != 0;
  return r;
}

}  // namespace vx

namespace vx {

namespace {

// The shown strips and the remote partner follow what was stored. While
// they do, neither a restart nor a latency wait may come of it.
void RefreshReported(const TIncomingResult& r, uint8_t value) {
  if (!r.Code) return;
  // The flags are cleared before the first strip is touched and set again after the last, because
  // the views may react to the new values as if the user had moved a control. The early return
  // above comes before either flag changes.
  MixOut.UserMixerChange = false;
  if (MixOut.NewMixerView) MixOut.NewMixerView->SetOkayToRestart(false);
  for (int t = 1; t <= 48; ++t) {
    if (!r.Tracks[t]) continue;
    if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUISingleValue(t, r.Code);
    if (ArrangerView) ArrangerView->UpdateATrackGUISingleValue(t, r.Code);
    // The partner gets pan as it was reported (0..127).
    if (r.Code == kMixVolume) PostMixerValueToPartner(WM_USER + 18, t, value);
    else if (r.Code == kMixPan) PostMixerValueToPartner(WM_USER + 19, t, value);
  }
  if (MixOut.NewMixerView) MixOut.NewMixerView->SetOkayToRestart(true);
  MixOut.UserMixerChange = true;
}

}  // namespace

// Unpacks wParam into channel, port and playing track from the lowest byte up, and lParam into the
// controller in its low byte and the value in bits 16..23. For example, 0x00050203 with 0x00640007
// is channel 3, port 2, track 5, controller 7, value 100. The channel is 1-based, as
// TrackMidiChannel returns it.
void MixerControllerReported(int32_t wParam, int32_t lParam) {
  const TIncomingResult r =
      UpdateControllerValues(static_cast<uint8_t>(wParam), static_cast<uint8_t>(wParam >> 8),
                             static_cast<uint8_t>(wParam >> 16), static_cast<uint8_t>(lParam),
                             static_cast<uint8_t>(lParam >> 16));
  RefreshReported(r, static_cast<uint8_t>(lParam >> 16));
}

void MixerAudioAutomationReported(int32_t wParam, int32_t lParam) {
  // While the flag is off RecordMixerMove does nothing, so a strip refresh cannot record the
  // automation a second time. The earlier state is restored rather than set to true, in case a
  // caller had already cleared it.
  const bool keep = MixOut.SettingsChangedByProgram;
  MixOut.SettingsChangedByProgram = false;
  // The track number is in the second byte of wParam here, where the MIDI report has its port.
  const TIncomingResult r = UpdateAudioTrackMixerSettings(static_cast<uint8_t>(wParam >> 8),
                                                          static_cast<uint8_t>(lParam), static_cast<uint8_t>(lParam >> 16));
  RefreshReported(r, static_cast<uint8_t>(lParam >> 16));
  MixOut.SettingsChangedByProgram = keep;
}

}  // namespace vx
