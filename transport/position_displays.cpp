/*
 * Turns the song's position, range, tempo, meter, key and title into texts in PositionDisplays,
 * then sends a notice whose bits name the parts that changed. PosDisplayVars remembers what was
 * last shown, which lets calls with onlyIfChanged return early. UpdatePositionDisplays takes the
 * position before the meter, because a stopped position chases the meter that UpdateMeterDisplay
 * then reads. The From, Thru and drag displays move that same meter chase to their own ticks;
 * RefreshFromThruDisplays brings it back to the current tick.
 */
#include "transport/position_displays.h"

#include <algorithm>
#include <cstdio>

#include "song/tempo_map.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "core/note_names.h"
#include "song/play_position.h"
#include "core/program_version.h"
#include "core/song_texts.h"
#include "song/shared_globals.h"
#include "core/time_rounding.h"
#include "core/ui_services.h"
#include "songfiles/small_files.h"
#include "platform/mmtime.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "transport/recorded_takes.h"
#include "settings/settings_hooks.h"
#include "settings/time_texts.h"
#include "song/song_notice.h"
#include "transport/transport.h"
#include "transport/transport_services.h"
#include "platform/static_init.h"

namespace vx {

TPositionDisplays PositionDisplays;
VX_CONSTINIT TPositionDisplayVars PosDisplayVars;
int64_t (*PositionDisplayClock)() = [] { return static_cast<int64_t>(timeGetTime()); };

const char* const kProductName = "Tessarelium Studio";
const char* const kProductShortName = "Tessarelium";

namespace {

constexpr int32_t kMaxTick = 16777215;
constexpr size_t kTitleChars = 255;

void Tell(uint32_t parts) {
  NotifySong(TSongChange::Position, kNoticeDisplaysChanged, static_cast<int32_t>(parts));
}

HWND RemotePartner() { return SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow; }

// EngineActive is off during the chase and then gets its earlier value back, not simply true.
// Calls made while RefreshFromThruDisplays holds it off therefore leave it off.
void ChaseMeterHeld(int32_t tick) {
  const bool was = Song.Switches->EngineActive.exchange(false);
  ChaseMeterToTick(tick);
  Song.Switches->EngineActive.store(was);
}

// Characters of a UTF-8 text.
size_t CharCount(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes (10xxxxxx) are passed over, so a two-byte letter counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The joined text is cut, so a nearly full title loses the end of the addition.
void AppendLimited(std::string& title, const std::string& more) {
  title = CutToChars(title + more, kTitleChars);
}

// From or Thru: clamp, chase, texts, remote notice and status panel.
void UpdateRangeDisplay(int32_t& value, std::string& panel, std::string& status, int msgId, uint32_t msg,
                        uint32_t part) {
  const int32_t limit = std::min(MeasureToTick(65535), kMaxTick);
  // The reference is FromValue or ThruValue itself, so the clamp changes the range and not just
  // its text: -5 becomes 0 for the whole program.
  value = std::clamp(value, 0, limit);
  ChaseMeterHeld(value);
  panel = ShowSMPTE ? TicksToSmpteText(value) : TicksToBarBeatTickText(value);
  const HWND partner = RemotePartner();
  if (partner != NullWindow) {
    uint16_t measure = 0;
    uint8_t beat = 0;
    int32_t ticks = 0;
    TickToMBT(value, measure, beat, ticks);
    // The bar goes in the upper part and the beat in the low 16 bits: bar 3, beat 2 is sent as
    // 196610.
    PostMessage(partner, msg, static_cast<WPARAM>(measure) * 65536 + beat, ticks);
  }
  status = PS(msgId) + " " + TickToClockText(value) + " (ms)";
  Tell(part);
}

}  // namespace

void ResetPositionDisplays() {
  PositionDisplays = TPositionDisplays{};
  PosDisplayVars.LastNowTick = -1;
  PosDisplayVars.LastShownTempo = -1;
  PosDisplayVars.LastShownNumerator = PosDisplayVars.LastShownDenominator = 0;
  // Zero means no refresh yet, which lets the next SMPTE update through without the 100 ms wait.
  PosDisplayVars.LastSmpteUpdate = 0;
  PosDisplayVars.TitleBusy = false;
}

void UpdateSmpteDisplay(int32_t tick) {
  const int64_t now = PositionDisplayClock();
  // At most one refresh in 100 ms: after one at 5000, a call at 5060 returns and one at 5100
  // draws. A clock that has gone back, as timeGetTime does when it wraps, draws at once; otherwise
  // the display would stand still until the old time was reached again.
  if (PosDisplayVars.LastSmpteUpdate != 0 && now - PosDisplayVars.LastSmpteUpdate < 100 && now >= PosDisplayVars.LastSmpteUpdate) return;
  // A clock reading of 0 is stored as 1, since 0 is kept for "no refresh yet".
  PosDisplayVars.LastSmpteUpdate = now == 0 ? 1 : now;
  PositionDisplays.Smpte = TicksToSmpteText(tick);
  PositionDisplays.StatusTime = PS(5518) + " " + TickToClockText(tick) + " (ms)";
  Tell(kShowSmpte);
}

void UpdateNowDisplay(bool onlyIfChanged) {
  int32_t tick = CurrentPlayTick();
  if (onlyIfChanged && tick == PosDisplayVars.LastNowTick) return;
  // Only with the clock stopped is the stored position limited and the meter chased here; during
  // play this routine leaves both alone.
  if (!Song.Switches->ClockRunning.load()) {
    const int32_t limit = MeasureToTick(64535);
    if (tick > limit) {
      Song.TimeVars->CurrentTick.store(limit);
      tick = limit;
    }
    if (Song.TimeVars->CurrentTick.load() > kMaxTick) {
      Song.TimeVars->CurrentTick.store(kMaxTick);
      tick = CurrentPlayTick();
    }
    ChaseMeterHeld(tick);
  }
  PositionDisplays.Now = TicksToBarBeatTickText(tick);
  UpdateSmpteDisplay(tick);

  const int32_t end = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  double fraction;
  if (end != 0) {
    fraction = static_cast<double>(tick) / end;
    if (end < tick && !Song.Switches->Recording.load()) tick = Song.TimeVars->EndTick;
  } else {
    // With no MIDI or audio length the slider's full width stands for 30,000 ticks, so tick 15,000
    // sits in the middle and the division by zero is avoided.
    fraction = tick / 30000.0;
  }
  // A position beyond the end holds the slider at its right stop: tick 1200 of 1000 gives 1.2, cut
  // to 1.0, which is 30,000.
  fraction = std::min(fraction, 1.0);
  uint32_t parts = kShowNow;
  // During a drag the slider value is left as it is, so playback does not pull the slider from the
  // user's hand. Without the hook it counts as not dragged.
  if (!(TransportServices.SliderDragging && TransportServices.SliderDragging())) {
    PositionDisplays.Slider = static_cast<int32_t>(RoundHalfEven(fraction * 30000.0));
    parts |= kShowSlider;
  }
  PosDisplayVars.LastNowTick = tick;
  NotifySong(TSongChange::Position, kNoticePositionShown);
  NotifySong(TSongChange::Position, kNoticeEventLocation);
  Tell(parts);
}

void UpdateFromDisplay() {
  UpdateRangeDisplay(FromValue, PositionDisplays.From, PositionDisplays.StatusFrom, 866, WM_USER + 5, kShowFrom);
}

void UpdateThruDisplay() {
  UpdateRangeDisplay(ThruValue, PositionDisplays.Thru, PositionDisplays.StatusThru, 867, WM_USER + 6, kShowThru);
}

namespace {

void ShowDragTime(int32_t tick, std::string& panel, uint32_t part) {
  // The tick is a copy, so this clamp leaves FromValue and ThruValue untouched, unlike the one in
  // UpdateRangeDisplay.
  tick = std::clamp(tick, 0, std::min(MeasureToTick(65535), kMaxTick));
  ChaseMeterHeld(tick);
  panel = CutToChars(ShowSMPTE ? TicksToSmpteText(tick) : TicksToBarBeatTickText(tick), 20);
  PositionDisplays.RangeDragShown = true;
  Tell(part);
}

}  // namespace

void ShowDragFromTime(int32_t tick) { ShowDragTime(tick, PositionDisplays.From, kShowFrom); }
void ShowDragThruTime(int32_t tick) { ShowDragTime(tick, PositionDisplays.Thru, kShowThru); }

void RefreshFromThruDisplays() {
  PositionDisplays.RangeDragShown = false;
  // Held off across both updates and the last chase, which is a plain ChaseMeterToTick and relies
  // on this.
  const bool was = Song.Switches->EngineActive.exchange(false);
  UpdateFromDisplay();
  UpdateThruDisplay();
  // UpdateThruDisplay left the meter at Thru's tick; without this chase the meter display would
  // show the meter there.
  ChaseMeterToTick(Song.TimeVars->CurrentTick.load());
  Song.Switches->EngineActive.store(was);
}

void UpdateTempoDisplay(bool onlyIfChanged) {
  const double bpm = Song.TempoVars->BPM;
  if (onlyIfChanged && bpm == PosDisplayVars.LastShownTempo) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%3.3f", bpm);
  PositionDisplays.Tempo = buf;
  PosDisplayVars.LastShownTempo = bpm;
  NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
  const HWND partner = RemotePartner();
  if (partner != NullWindow) PostMessage(partner, WM_USER + 10, static_cast<WPARAM>(RoundHalfEven(bpm)), 0);
  Tell(kShowTempo);
}

void UpdateMeterDisplay(bool onlyIfChanged) {
  uint8_t n = Song.MeterVars->Numerator, d = Song.MeterVars->Denominator;
  // A pickup bar reads as the meter of the bars after it.
  if (Song.MeterVars->MeasureOffset <= 1)
    if (const MeterRec* shown = ShownMeterAtMeasure(1)) n = shown->Numerator, d = shown->Denominator;
  // The comparison comes after the pickup bar's replacement, so the remembered meter is the one on
  // display.
  if (onlyIfChanged && n == PosDisplayVars.LastShownNumerator && d == PosDisplayVars.LastShownDenominator) return;
  PositionDisplays.Meter = std::to_string(n) + "/" + std::to_string(d);
  PosDisplayVars.LastShownNumerator = n;
  PosDisplayVars.LastShownDenominator = d;
  Tell(kShowMeter);
}

// The tick passed in is ignored; UpdateNowDisplay asks for the play tick itself. The karaoke
// notice goes out even when the three displays had nothing new.
void UpdatePositionDisplays(int32_t, bool onlyIfChanged) {
  UpdateNowDisplay(onlyIfChanged);
  UpdateTempoDisplay(onlyIfChanged);
  UpdateMeterDisplay(onlyIfChanged);
  NotifySong(TSongChange::Position, kNoticeKaraokeProgress);
}

void UpdateKeyDisplay() {
  PositionDisplays.Key = KeySignatureText(SongKeySig);
  Tell(kShowKey);
}

std::string ComposeMainTitle(const std::string& songFile, const std::string& songTitle, bool showSongTitle,
                             bool releaseFile, bool jukebox, bool loopRunning, bool recording) {
  const size_t slash = songFile.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? songFile : songFile.substr(slash + 1);
  std::string bracket = "[" + name + "]";
  // A song without a file name would give empty brackets, so a catalogue text takes their place.
  if (bracket == "[]") bracket = PS(751);
  std::string prefix;
  // A shown song title of more than 45 characters takes the short product name to save room, and
  // this goes before the release version.
  if (showSongTitle && CharCount(songTitle) > 45) {
    prefix = std::string(kProductShortName) + " - ";
  } else if (releaseFile) {
    std::string version;
    VersionTextWithRelease(version);
    prefix = std::string(kProductName) + "  (" + version + ") - ";
  } else {
    prefix = std::string(kProductName) + " - ";
  }
  std::string title = CutToChars(prefix + bracket, kTitleChars);
  if (showSongTitle && !songTitle.empty() && songTitle != PS(474)) AppendLimited(title, "     " + songTitle);
  // Jukebox wins over a running loop, and recording only chooses between the two loop texts:
  // without a loop it adds nothing.
  if (jukebox) AppendLimited(title, "     " + PS(752));
  else if (loopRunning) AppendLimited(title, "     " + PS(recording ? 4041 : 3743));
  return title;
}

void UpdateMainTitle() {
  const bool jukebox = SettingsHooks.JukeboxMode && SettingsHooks.JukeboxMode();
  PositionDisplays.Title =
      ComposeMainTitle(CurrentSongFile, SongTitle, ShowSongTitle != 0, ProgramFileExists("ShowReleaseNumber.txt"),
                       jukebox, Song.LoopMode && Song.Switches->ClockRunning.load(), Song.Switches->Recording.load());
  Tell(kShowTitle);
}

// Null composes the title anew from the song's present state; no earlier title is saved.
void ShowProgressInTitle(const char* text) {
  if (!text) {
    UpdateMainTitle();
    return;
  }
  PositionDisplays.Title = std::string(text) + "   " + PS(3744);
  Tell(kShowTitle);
}

namespace {
bool g_faultReportPending = false;
}

// The flag stays set until ShowWindowFault clears it, so a caller that got true must go on to call
// that, or later faults are refused.
bool BeginWindowFaultReport() {
  if (g_faultReportPending) return false;
  g_faultReportPending = true;
  return true;
}

void ShowWindowFault(const std::string& caption, const std::string& what) {
  const std::string title = "**" + caption + "**";
  PositionDisplays.Title = title;
  Tell(kShowTitle);
  if (UiServices.ErrorBox) UiServices.ErrorBox(what, title);
  AppendErrorLog(title + " - " + what);
  ShowProgressInTitle(nullptr);
  // Cleared last, so a window painting while the error box is open cannot begin a second report.
  g_faultReportPending = false;
}

void UpdateTitleAndPunchState() {
  PosDisplayVars.TitleBusy = true;
  UpdateMainTitle();
  UpdateKeyDisplay();
  PositionDisplays.PunchChecked = Song.Switches->PunchOn.load();
  ConfigVars.MeasureOffsetCopy = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  PositionDisplays.MeasureOffset = std::to_string(ConfigVars.MeasureOffsetCopy);
  // The punch mark and the measure offset have no bits of their own, so they travel with the title
  // and key bits. This notice is needed although both updates above sent theirs, because those
  // went out before the two fields were set.
  Tell(kShowTitle | kShowKey);
  PosDisplayVars.TitleBusy = false;
}

}  // namespace vx
