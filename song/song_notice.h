#pragma once
// The song's change notice: a window subscribes when it opens and
// unsubscribes when it closes; the transport, the position displays and the
// drain of the engine's ring tell the subscribers what changed. Main thread
// only: the engine's threads post to their ring, and the ring is drained on
// the main thread, which sends the notices.
//
// A listener may unsubscribe itself or another listener, subscribe a new one
// or send a notice of its own while a notice is delivered: an unsubscribed
// listener hears nothing more, a new one hears the next notice.
#include <cstdint>
#include <functional>

namespace vx {

struct EvRec;

// What changed.
enum class TSongChange : uint8_t {
  SongReplaced,
  Tracks,
  Position,
  TransportState,
  TempoMeter,
  Mixer,
  Notes,  // a note played, recorded or received, or a control surface's message
};

// Which change, within its kind; the values it carries are named beside it.
enum TSongNoticeKind : int32_t {
  // TransportState
  kNoticeMenuEnable = 1,        // A: 1 running, 0 stopped
  kNoticePlayButton,            // A: button down
  kNoticeRecordButton,          // A: button down (also the surface light and the Mixer's button)
  kNoticeLoopButtonReset,
  kNoticeSpeedMenu,             // A: the speed in percent
  kNoticeSpeedAndPitch,         // the speed and pitch texts changed
  kNoticeGuitarCleared,
  kNoticeVideoStarted,
  kNoticeVideoStopped,
  kNoticeMediaRate,             // Value: the playback rate
  kNoticeLevelMetersReset,
  kNoticeBigClock,
  kNoticeJukeboxAdvance,        // the song ended in jukebox mode
  kNoticeWaitMessage,           // A: shown, B: text id
  kNoticeStaffMsg,              // A, B, C: WM_USER + A to the notation windows
  kNoticeLeadSheetMsg,          // A, B, C: WM_USER + A to the lead sheet windows
  // Position
  kNoticeDisplaysChanged,       // A: the parts of the position displays that changed
  kNoticePositionShown,         // the displays moved: windows that follow the position redraw
  kNoticeEventLocation,         // the edit windows follow the position
  kNoticeSurfaceDisplay,        // the control surface shows the position
  kNoticeKaraokeProgress,
  kNoticePositionTick,          // the engine reported a position
  kNoticeChordLocation,
  kNoticeLyricPassed,           // a lyric or text event was played: the lyrics windows follow
  // TempoMeter
  kNoticeTempoShown,            // Value: the tempo in BPM
  // Tracks
  kNoticePluginTrackRenamed,    // A: track
  kNoticePluginTrackRetyped,    // A: track; its plug-in group takes the type's channels
  kNoticeSongViewsChanged,      // events, tracks or lyrics changed outside the windows: every song view redraws
  // Notes
  kNoticeGuitarNote,            // A track (0: thru), B channel, C note, D velocity (0: off), Event
  kNoticeTrackLevel,            // A track, B velocity
  kNoticeRecordedNote,          // A note
  kNoticeKeyboardNote,          // A track, B status, C note, D velocity
  kNoticePianoRollNote,         // A track, B velocity (0: ended), Event
  kNoticeStepRecordInput,       // A: status + data1 x 256 + data2 x 65536
  kNoticeInputNote,             // A status, B note, C velocity
  kNoticeSurfaceInput,          // A: the message (status in the low byte)
};

struct TSongNotice {
  TSongChange What = TSongChange::Position;
  int32_t Kind = 0;
  int32_t A = 0, B = 0, C = 0, D = 0;
  double Value = 0;
  const EvRec* Event = nullptr;
};

using TSongListener = std::function<void(const TSongNotice&)>;

// A token above zero for UnsubscribeSongNotice.
int32_t SubscribeSongNotice(TSongListener listener);
// An unknown or spent token is ignored.
void UnsubscribeSongNotice(int32_t token);
// Delivers the notice to every listener, in the order they subscribed.
void NotifySong(const TSongNotice& notice);
void NotifySong(TSongChange what, int32_t kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
// The number of listeners subscribed.
int32_t SongListenerCount();

// A subscription that ends with its owner (a window's member).
class TSongNoticeSubscription {
 public:
  TSongNoticeSubscription() = default;
  explicit TSongNoticeSubscription(TSongListener listener) : Token(SubscribeSongNotice(std::move(listener))) {}
  TSongNoticeSubscription(TSongNoticeSubscription&& other) noexcept : Token(other.Token) { other.Token = 0; }
  TSongNoticeSubscription& operator=(TSongNoticeSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      Token = other.Token;
      other.Token = 0;
    }
    return *this;
  }
  TSongNoticeSubscription(const TSongNoticeSubscription&) = delete;
  TSongNoticeSubscription& operator=(const TSongNoticeSubscription&) = delete;
  ~TSongNoticeSubscription() { Reset(); }
  void Reset() {
    UnsubscribeSongNotice(Token);
    Token = 0;
  }
  bool Active() const { return Token != 0; }

 private:
  int32_t Token = 0;
};

}  // namespace vx
