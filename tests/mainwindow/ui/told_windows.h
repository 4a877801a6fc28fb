#pragma once
// Which song windows a command tells, and with which message, and what the
// track sheet and the Mixer show of a track. While an
// object lives, the handles of the track sheet, the Mixer, the Bars, Tracks,
// Tempo Map, Meter Map and chord windows lead to recorders; each notes the
// message and passes it on to the window it stands for when that is open, so
// the windows go on showing what they are told.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QPalette>
#include <QTableWidget>

#include "chords/copy_chords.h"
#include "core/window_handles.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/messages.h"
#include "views/midi/ui/track_sheet.h"

namespace vx::test {

class TToldWindows {
 public:
  TToldWindows() {
    Swap(TrackSheetHandle, "track sheet");
    Swap(MixerHandle, "mixer");
    Swap(BarsWindowHandle, "bars");
    Swap(TracksWindowHandle, "tracks");
    Swap(TempoWindowHandle, "tempo map");
    Swap(MeterMapHandle, "meter map");
    Swap(CopyChordsOpts.ChordsWindowHandle, "chords");
  }
  ~TToldWindows() {
    for (const TSwap& s : swaps_) {
      if (*s.Slot == s.Recorder) *s.Slot = s.Real;
      UnregisterMessageTarget(s.Recorder);
    }
  }
  TToldWindows(const TToldWindows&) = delete;
  TToldWindows& operator=(const TToldWindows&) = delete;

  void Clear() { got_.clear(); }
  // The window was sent (or posted, once drained) that message.
  bool Told(const std::string& window, uint32_t msg) const {
    return std::find(got_.begin(), got_.end(), std::make_pair(window, msg)) != got_.end();
  }
  // Every message noted, for a failure's text.
  std::string List() const {
    std::string out;
    for (const auto& [window, msg] : got_) out += window + " WM_USER+" + std::to_string(msg - WM_USER) + "; ";
    return out.empty() ? "nothing" : out;
  }

 private:
  struct TSwap {
    HWND* Slot;
    HWND Real;
    HWND Recorder;
  };
  void Swap(HWND& slot, const std::string& name) {
    const HWND real = slot;
    const HWND recorder = RegisterMessageTarget([this, name, real](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
      got_.emplace_back(name, msg);
      return real != NullWindow && IsWindow(real) ? SendMessage(real, msg, w, l) : 0;
    });
    swaps_.push_back({&slot, real, recorder});
    slot = recorder;
  }
  std::vector<TSwap> swaps_;
  std::vector<std::pair<std::string, uint32_t>> got_;
};

// What the track sheet and the Mixer show of a track: 2 current, 1 selected,
// 0 neither (-1 when the window does not show the track).
inline int SheetShows(TTrackWindow* sheet, int t) {
  const QTableWidgetItem* item = sheet->DrawGrid1->item(t - 1, 0);
  if (!item) return -1;
  const QColor c = item->background().color();
  return c == QColor(0, 0, 128) ? 2 : c == QColor(Qt::black) ? 1 : 0;
}
inline int MixerShows(TNewMixerForm* mixer, int t) {
  TMixerStripFrame* strip = mixer->StripOfTrack(t);
  if (!strip) return -1;
  const QColor c = strip->TrackNumberLabel->palette().color(QPalette::Window);
  return c == QColor(Qt::red) ? 2 : c == QColor(Qt::yellow) ? 1 : 0;
}

}  // namespace vx::test
