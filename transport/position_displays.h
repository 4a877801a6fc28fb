#pragma once
// The transport displays of the main window as texts: the current position
// (Now panels, SMPTE panel, time slider, status bar), the From and Thru
// panels, the tempo, meter, key and measure-offset buttons and the window
// title. The update routines fill PositionDisplays and tell the window
// through the hooks; the widgets only show what is there. Main thread only.
#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace vx {

struct TPositionDisplays {
  std::string Now;         // NowPanel and NewNowPanel
  std::string Smpte;       // SMPTEPanel
  std::string StatusTime;  // status bar panel 0
  std::string From;        // FromPanel and NewFromPanel
  std::string Thru;        // ThruPanel and NewThruPanel
  std::string StatusFrom;  // status bar panel 2
  std::string StatusThru;  // status bar panel 3
  std::string Tempo;       // TempoButton
  std::string Meter;       // MeterButton
  std::string Key;         // KeyButton
  std::string MeasureOffset;  // MeasureOffsetButton
  int32_t Slider = 0;      // LKBMTimeSLider, 0..30,000
  bool PunchChecked = false;  // MenuPunchIn
  std::string Title;       // the main window's caption
  // From and Thru show where a range being dragged would land, not the range.
  bool RangeDragShown = false;
};
extern TPositionDisplays PositionDisplays;

// Parts of the displays' fields that changed, sent with kNoticeDisplaysChanged.
enum : uint32_t {
  kShowNow = 1,
  kShowSmpte = 2,
  kShowFrom = 4,
  kShowThru = 8,
  kShowTempo = 16,
  kShowMeter = 32,
  kShowKey = 64,
  kShowTitle = 128,
  kShowSlider = 256,
};

struct TPositionDisplayVars {
  // State of the displays.
  int32_t LastNowTick = -1;
  double LastShownTempo = -1;
  uint8_t LastShownNumerator = 0;
  uint8_t LastShownDenominator = 0;
  int64_t LastSmpteUpdate = 0;
  bool TitleBusy = false;
};
extern TPositionDisplayVars PosDisplayVars;

// The clock the SMPTE refresh is measured with (ms); tests may replace it.
extern int64_t (*PositionDisplayClock)();

// Names in the title: the full and the short product name.
extern const char* const kProductName;
extern const char* const kProductShortName;

// Forgets what was shown, so that the next update redraws everything.
void ResetPositionDisplays();

void UpdateNowDisplay(bool onlyIfChanged);
void UpdateSmpteDisplay(int32_t tick);
void UpdateFromDisplay();
void UpdateThruDisplay();
void RefreshFromThruDisplays();
// The From or Thru panel shows a tick being dragged to (the range itself
// stays); RefreshFromThruDisplays shows the range again.
void ShowDragFromTime(int32_t tick);
void ShowDragThruTime(int32_t tick);
void UpdateTempoDisplay(bool onlyIfChanged);
void UpdateMeterDisplay(bool onlyIfChanged);
void UpdatePositionDisplays(int32_t ignored, bool onlyIfChanged);
void UpdateKeyDisplay();
void UpdateMainTitle();
// A non-null text shows it with "Please Wait..." as the title; null restores it.
void ShowProgressInTitle(const char* text);
void UpdateTitleAndPunchState();

// A fault while a window draws: the title shows the window's caption between
// stars while the error box shows the fault, the error log gets the line, and
// the usual title comes back. A window calls BeginWindowFaultReport in its
// paint and, when it answers true, ShowWindowFault once the paint is over (a
// box inside a paint would paint again inside it); one fault shows at a time.
bool BeginWindowFaultReport();
void ShowWindowFault(const std::string& caption, const std::string& what);

// The title for the given parts (pure; UpdateMainTitle feeds it the song's).
std::string ComposeMainTitle(const std::string& songFile, const std::string& songTitle, bool showSongTitle,
                             bool releaseFile, bool jukebox, bool loopRunning, bool recording);

}  // namespace vx
