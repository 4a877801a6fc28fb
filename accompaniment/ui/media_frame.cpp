/*
 * Plays one audio file, or a pair in turn, in a small strip with play, pause, loop, seek and save
 * buttons. Player and transport flags are shared by all frames, and g_activeFrame names the frame
 * that used them last. AuditionThisAudioFile opens a file, which downloads it if needed and
 * decodes it to a temporary WAV, and FinishInit then seeks, plays if asked and starts the timer.
 * From there Timer1Timer drives everything: it moves the bar, notices the end of the file or of
 * the marked place, and loops or goes on to the other file. The WAV goes through the program's
 * common wave output, so the player checks that the output still holds its file before it stops it
 * or reads its position.
 */
#include "accompaniment/ui/media_frame.h"

#include <QMouseEvent>
#include <QStyle>
#include <QPalette>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "accompaniment/ui/save_download.h"
#include "accompaniment/web_routines.h"
#include "audio/base/wave_file.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/dialog_utils.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "platform/devices/audio.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_errors.h"
#include "platform/paths.h"

namespace vx {

namespace {

// The unit's player state: one audition at a time in the whole program.
TAuditionPlayer g_player;
bool g_playerCreated = false;
// True only inside AuditionThisAudioFile; TryToStopYielding has an effect only then.
bool g_auditioning = false;
// What the user asked for, not what the device does. It stays true when a file runs out, which
// lets the timer decide between looping, the next file and stopping.
bool g_playing = false;
// True while SpeedButton2Click runs. A file can then be opened, but AuditionThisAudioFile does not
// start it.
bool g_downloadBusy = false;
bool g_timerUpdating = false;
// While the user holds the bar, the timer leaves its value alone.
bool g_dragging = false;
bool g_looping = true;
bool g_stopRequest = false;
bool g_autoPlay = false;
// Bar value at the last tick. A value of 1 or more shows that playback had got going, so a stop at
// 0 means the end of the file.
int g_lastBarPosition = 0;
int32_t g_startOffset = 0, g_placeStart = 0, g_placeEnd = 0;
TMediaFrame* g_activeFrame = nullptr;  // the frame whose audition plays

bool SameText(const std::string& a, const std::string& b) { return UpperCaseChars(a) == UpperCaseChars(b); }
bool IsWebAddress(const std::string& name) { return UpperCaseChars(name).find("HTTP") != std::string::npos; }

// The extension of a name's last part, with its dot ("" when none).
std::string ExtensionOf(const std::string& name) {
  // The query is cut off before the dot is searched, else "song.mp3?v=1.2" would give ".2" instead
  // of ".mp3". A name without a slash works too, since npos + 1 is 0.
  std::string last = name.substr(name.find_last_of('/') + 1);
  last = last.substr(0, last.find_first_of("?#"));
  const size_t dot = last.find_last_of('.');
  return dot == std::string::npos ? std::string() : last.substr(dot);
}

// Decoded files of the last two names opened, so that ">" does not decode
// (or download) again.
struct TDecoded {
  std::string Name, Wav;
  std::filesystem::file_time_type Written{};  // of a local file: a changed file is decoded again
};

// Web addresses and files whose time cannot be read give the same default time. A cached download
// therefore matches by name alone.
std::filesystem::file_time_type WrittenAt(const std::string& name) {
  std::error_code ec;
  const auto t = IsWebAddress(name) ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(name, ec);
  return ec ? std::filesystem::file_time_type{} : t;
}
TDecoded g_decoded[2];
// Slots are used in turn, so opening a new file replaces the older of two and both files of a pair
// stay decoded.
int g_nextSlot = 0;

}  // namespace

// ---- the track bar ----

TCustTrackBar::TCustTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 100);
  setTickPosition(QSlider::NoTicks);
}

void TCustTrackBar::mousePressEvent(QMouseEvent* e) {
  // Sent before the base class moves the handle, so that dragging is already flagged when the
  // value changes.
  emit MouseDown();
  QSlider::mousePressEvent(e);
}

void TCustTrackBar::mouseReleaseEvent(QMouseEvent* e) {
  // The base class finishes first, so the receiver of MouseUp reads the final value.
  QSlider::mouseReleaseEvent(e);
  emit MouseUp();
}

// ---- the player ----

bool TAuditionPlayer::Open(const std::string& name) {
  // Must come before the fields are reset: Release compares state_ and wav_ with the running
  // output to see whether it is ours.
  Release();
  url_ = name;
  error_.clear();
  wav_.clear();
  durationMs_ = positionMs_ = 0;
  state_ = Stopped;
  std::string wav;
  for (const TDecoded& d : g_decoded) {
    std::error_code ec;
    if (!d.Name.empty() && d.Name == name && d.Written == WrittenAt(name) && std::filesystem::exists(d.Wav, ec))
      wav = d.Wav;
  }
  if (wav.empty()) {
    const std::string folder = TempFolderPath();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int slot = g_nextSlot;
    g_nextSlot = 1 - g_nextSlot;
    // Emptied before the work starts and filled only after a successful decode, so a failure
    // cannot leave an entry that a later Open would take as a hit.
    g_decoded[slot] = {};
    std::string source = name;
    if (IsWebAddress(name)) {
      source = folder + "AuditionDownload" + ExtensionOf(name);
      if (!DownloadToFile(name, source, true)) {
        error_ = PS(36891);
        url_.clear();
        return false;
      }
    }
    wav = folder + "Audition" + std::to_string(slot + 1) + ".wav";
    const int32_t r = media::DecodeFileToWav(source, wav);
    // Only the temporary download is deleted; for a local file source equals name and the user's
    // file stays.
    if (source != name) std::filesystem::remove(source, ec);
    if (r != media::kMediaOk) {
      error_ = media::MediaErrorText(r);
      if (error_.empty()) error_ = "the file cannot be decoded";
      std::filesystem::remove(wav, ec);
      // An empty url_ is how the frame recognises that nothing is open.
      url_.clear();
      return false;
    }
    g_decoded[slot] = {name, wav, WrittenAt(name)};
  }
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(wav, info) || info.SampleRate <= 0 || info.Channels == 0) {
    error_ = "the decoded file cannot be read";
    url_.clear();
    return false;
  }
  wav_ = wav;
  rate_ = info.SampleRate;
  // Bits are rounded up to whole bytes: 16-bit stereo gives 2 * 2 = 4 bytes per frame. With
  // 1,764,000 data bytes at 44100 Hz that is 441000 frames, or 10000 ms.
  blockAlign_ = std::max(1, info.Channels * ((info.Bits + 7) / 8));
  durationMs_ = static_cast<int64_t>(info.DataSize) / blockAlign_ * 1000 / rate_;
  return true;
}

bool TAuditionPlayer::StartAt(int64_t ms) {
  if (wav_.empty()) return false;
  ms = std::clamp<int64_t>(ms, 0, durationMs_);
  // The division comes before the multiplication by blockAlign_ so that the offset falls on a
  // whole frame. At 44100 Hz and 4 bytes, 1234 ms gives frame 54419 and byte 217676; a split frame
  // would mix up the channels.
  const int64_t byte = ms * rate_ / 1000 * blockAlign_;
  if (!StartWaveFilePlayback(wav_, byte)) {
    state_ = Stopped;
    positionMs_ = 0;
    return false;
  }
  state_ = Playing;
  // The device counts samples from the start of this run, so PositionMs needs the place in the
  // file where the run began.
  runStartMs_ = ms;
  return true;
}

void TAuditionPlayer::Play() {
  if (State() == Playing) return;
  // At the end of the file play starts over from 0, otherwise it resumes where Pause or a seek
  // left it.
  StartAt(positionMs_ >= durationMs_ ? 0 : positionMs_);
}

void TAuditionPlayer::Pause() {
  // Read while the output still runs, because the device position is gone after Release. The call
  // may also find that the file has ended, in which case state_ is no longer Playing and is not
  // turned into Paused.
  const int64_t at = PositionMs();
  Release();
  if (state_ == Playing) state_ = Paused;
  positionMs_ = at;
}

void TAuditionPlayer::Stop() {
  Release();
  state_ = Stopped;
  positionMs_ = 0;
}

void TAuditionPlayer::Close() {
  Stop();
  url_.clear();
  wav_.clear();
  error_.clear();
  durationMs_ = 0;
  // The decoded files are deleted as well, so the next Open has to decode, or download, again.
  for (TDecoded& d : g_decoded) {
    std::error_code ec;
    if (!d.Wav.empty()) std::filesystem::remove(d.Wav, ec);
    d = {};
  }
}

void TAuditionPlayer::Release() {
  // Stops the output only if it still plays this WAV, so a song or another file that took it over
  // goes on. state_ is left for the caller to set.
  if (state_ == Playing && WaveDev.WaveFilePlayMode.load() && WaveDev.WaveFileToPlay == wav_) StopWaveFilePlayback();
}

// More than a getter: it compares state_ with the real output and corrects it, so reading the
// state can change it to Paused or Stopped and set the position back to 0.
TAuditionPlayer::TState TAuditionPlayer::State() {
  if (state_ != Playing) return state_;
  // Tested before the end of the file, since AudioOutputActive says nothing about this audition
  // once another source owns the output. positionMs_ keeps the last value read, and Play resumes
  // from there.
  if (!WaveDev.WaveFilePlayMode.load() || WaveDev.WaveFileToPlay != wav_) {
    // The output was taken over (the song plays): the audition pauses.
    state_ = Paused;
    return state_;
  }
  if (!WaveDev.AudioOutputActive.load()) {
    // Played to the end.
    StopWaveFilePlayback();
    state_ = Stopped;
    positionMs_ = 0;
  }
  return state_;
}

int64_t TAuditionPlayer::PositionMs() {
  if (State() != Playing) return positionMs_;
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  const HWAVEOUT device = WaveDev.WaveOutHandles[0].load();
  // If the device cannot tell its position, the start of the run is the best known value.
  if (!device || waveOutGetPosition(device, &t, sizeof t) != MMSYSERR_NOERROR) return runStartMs_;
  // A run started at 5000 ms that has played 88200 samples at 44100 Hz is at 7000 ms. The cap
  // keeps it within the file.
  positionMs_ = std::min<int64_t>(durationMs_, runStartMs_ + static_cast<int64_t>(t.sample) * 1000 / rate_);
  return positionMs_;
}

void TAuditionPlayer::SetPositionMs(int64_t ms) {
  ms = std::clamp<int64_t>(ms, 0, durationMs_);
  if (State() == Playing) {
    // A running output cannot simply be moved: it is stopped and started again at the new offset.
    // When not playing, the value is just stored for the next Play.
    Release();
    StartAt(ms);
    return;
  }
  positionMs_ = ms;
}

// ---- the frame ----

TAuditionPlayer& TMediaFrame::Player() { return g_player; }
bool TMediaFrame::Playing() { return g_playing; }
bool TMediaFrame::Looping() { return g_looping; }
bool TMediaFrame::DownloadBusy() { return g_downloadBusy; }

TMediaFrame::TMediaFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("MediaFrame1");
  setFixedSize(294, 32);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  auto button = [this](const char* name, int x, QStyle::StandardPixmap icon, const QString& text) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setGeometry(x, 4, 24, 24);
    if (text.isEmpty()) b->setIcon(style()->standardIcon(icon));
    else b->setText(text);
    return b;
  };
  PlayButton1 = button("PlayButton1", 4, QStyle::SP_MediaPlay, "");
  PlayButton1->setCheckable(true);
  StopButton1 = button("StopButton1", 30, QStyle::SP_MediaPause, "");
  TimeTrackBar = new TCustTrackBar(this);
  TimeTrackBar->setObjectName("TimeTrackBar");
  TimeTrackBar->setGeometry(58, 6, 136, 20);
  LoopButton = button("LoopButton", 200, QStyle::SP_BrowserReload, "");
  LoopButton->setCheckable(true);
  SpeedButton1 = button("SpeedButton1", 226, QStyle::SP_MediaPlay, ">");
  SpeedButton1->hide();
  SpeedButton2 = button("SpeedButton2", 262, QStyle::SP_ArrowDown, "");
  LoopButton->setToolTip(QString::fromStdString(WrapText60(PS(36138))));
  PlayButton1->setToolTip(QString::fromStdString(WrapText60(PS(36139))));
  StopButton1->setToolTip(QString::fromStdString(WrapText60(PS(36140))));
  TimeTrackBar->setToolTip(QString::fromStdString(WrapText60(PS(36597))));
  SpeedButton1->setToolTip(QString::fromStdString(WrapText60(PS(37758))));
  SpeedButton2->setToolTip(QString::fromStdString(WrapText60(PS(37680))));
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);

  connect(PlayButton1, &QToolButton::clicked, this, [this] {
    // A checkable button flips itself before clicked arrives; this puts it back to the real state
    // until a handler has acted.
    SetPlayDown(g_playing);  // the handlers set the button
    if (OnPlayClick) OnPlayClick();
    else PlayButton1Click();
  });
  connect(StopButton1, &QToolButton::clicked, this, [this] { StopButton1Click(); });
  connect(LoopButton, &QToolButton::clicked, this, [this] { LoopButtonClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    if (OnDownloadClick) OnDownloadClick();
    else SpeedButton2Click();
  });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(TimeTrackBar, &TCustTrackBar::MouseDown, this, [this] { TimeTrackBarMouseDown(); });
  connect(TimeTrackBar, &TCustTrackBar::MouseUp, this, [this] { TimeTrackBarMouseUp(); });
}

TMediaFrame::~TMediaFrame() {
  // The player goes with the window that showed it; the next frame opens
  // its files afresh.
  if (g_activeFrame == this || g_activeFrame == nullptr) {
    g_player.Close();
    g_playerCreated = false;
    g_playing = false;
    g_activeFrame = nullptr;
  }
}

void TMediaFrame::SetPlayDown(bool down) { PlayButton1->setChecked(down); }

void TMediaFrame::MoveBar() {
  const int64_t duration = g_player.DurationMs();
  // Position in percent for the 0 to 100 bar: 2500 of 10000 ms gives 25. A duration of 0 would
  // divide by zero and gives 0.
  const int bar = duration > 0 ? static_cast<int>(std::lround(double(g_player.PositionMs()) / double(duration) * 100)) : 0;
  TimeTrackBar->setValue(bar);
  g_lastBarPosition = bar;
}

// The lead is added only to a real offset; 0 or less means the exact start of the file.
void TMediaFrame::SeekToStart(int32_t ms) { g_player.SetPositionMs(ms <= 0 ? 0 : ms + kLeadMs); }

void TMediaFrame::AuditionThisAudioFile(const std::string& fileName, const std::string& fileName2, bool autoPlay,
                                        int32_t msOffset, int32_t msPlaceStart, int32_t msPlaceEnd,
                                        int32_t msOffset2, int32_t msPlaceStart2, int32_t msPlaceEnd2) {
  g_auditioning = true;
  g_stopRequest = false;
  g_activeFrame = this;
  if (g_playerCreated) {
    g_player.ClearErrors();
    const std::string& url = g_player.Url();
    const bool samePair = numberOfFiles_ == 2 && fileNames_[0] == fileName && fileNames_[1] == fileName2;
    // If the file is already open it is just played again, without decoding and with the old
    // offsets kept. A match on the second name counts only when this frame holds the same pair,
    // otherwise the pair has to be loaded anew.
    if (!url.empty() && (SameText(url, fileName) || (!fileName2.empty() && SameText(url, fileName2) && samePair))) {
      if (!g_downloadBusy) PlayButton1Click();
      g_auditioning = false;
      return;
    }
  }
  g_autoPlay = autoPlay;
  g_startOffset = msOffset;
  g_placeStart = msPlaceStart;
  g_placeEnd = msPlaceEnd;
  if (!fileName2.empty()) {
    // Looping would repeat the first file forever, because the timer goes on to the second only
    // when looping is off.
    LoopButton->setChecked(false);
    g_looping = false;
    numberOfFiles_ = 2;
    currentFileNum_ = 1;
    fileNames_[0] = fileName;
    fileNames_[1] = fileName2;
    startOffset_[0] = msOffset;
    placeStart_[0] = msPlaceStart;
    placeEnd_[0] = msPlaceEnd;
    startOffset_[1] = msOffset2;
    placeStart_[1] = msPlaceStart2;
    placeEnd_[1] = msPlaceEnd2;
    SpeedButton1->show();
  } else {
    numberOfFiles_ = 1;
    currentFileNum_ = 1;
    fileNames_[0] = fileName;
    fileNames_[1].clear();
    startOffset_[0] = msOffset;
    placeStart_[0] = msPlaceStart;
    placeEnd_[0] = msPlaceEnd;
    SpeedButton1->hide();
  }
  const bool opened = OpenThisFile(fileName);
  FinishInit();
  // The file is decoded before it plays, so its errors are known now.
  if (!g_downloadBusy && opened && g_player.ErrorCount() >= 1) {
    if (IsWebAddress(fileName)) ShowFlashMessage(10000, PS(36243) + fileName);
    else ShowFlashMessage(10000, PS(36244) + fileName + ". " + g_player.Error());
  }
  g_stopRequest = false;
  g_auditioning = false;
}

bool TMediaFrame::OpenThisFile(const std::string& name) {
  g_playerCreated = true;
  if (g_playing) g_player.Stop();
  // A file that cannot be read or decoded is the player's error; the frame
  // reports it once the open has finished.
  g_player.Open(name);
  // The strip turns black once a file is open in it.
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setWindowTitle(QString::fromStdString(name.substr(name.find_last_of('/') + 1)));
  return true;
}

void TMediaFrame::FinishInit() {
  // After a failed open the address is empty and nothing is played. The timer starts all the same
  // and idles while g_playing is false or the duration is 0.
  if (!g_player.Url().empty()) {
    SeekToStart(g_startOffset);
    if (g_autoPlay && !g_downloadBusy) {
      g_player.Play();
      g_playing = true;
      SetPlayDown(true);
    }
  }
  initialized_ = true;
  Timer1->start();
}

void TMediaFrame::PlayButton1Click() {
  g_activeFrame = this;
  if (g_player.State() != TAuditionPlayer::Playing) g_player.Play();
  g_playing = true;
  SetPlayDown(true);
}

void TMediaFrame::TryToStopYielding() {
  if (g_auditioning) g_stopRequest = true;
}

void TMediaFrame::StopButton1Click() {
  TryToStopYielding();
  g_playing = false;
  SetPlayDown(false);
  // Pause keeps the position, so the play button goes on from here.
  g_player.Pause();
  g_lastBarPosition = 0;
}

void TMediaFrame::SpeedButton1Click() {
  if (numberOfFiles_ < 2) {
    ShowFlashMessage(8000, "Currently only 1 file is loaded into the player");
    return;
  }
  if (g_playing) g_player.Stop();
  OpenNextFile();
}

void TMediaFrame::OpenNextFile() {
  if (numberOfFiles_ < 2) return;
  // Cleared first and set again only after the new file has started, so a failed open leaves the
  // frame idle with its button up.
  g_playing = false;
  SetPlayDown(false);
  currentFileNum_ = currentFileNum_ == 1 ? 2 : 1;
  const int i = currentFileNum_ - 1;
  g_player.Open(fileNames_[i]);
  g_startOffset = startOffset_[i];
  g_placeStart = placeStart_[i];
  g_placeEnd = placeEnd_[i];
  if (g_player.Url().empty()) return;
  SeekToStart(g_startOffset);
  g_activeFrame = this;
  g_player.Play();
  g_playing = true;
  SetPlayDown(true);
}

void TMediaFrame::LoopButtonClick() { g_looping = LoopButton->isChecked(); }

void TMediaFrame::Timer1Timer() {
  const int64_t duration = g_player.DurationMs();
  if (!g_playing || duration == 0) return;
  // The position first: reading it notices the end of the file.
  const int64_t position = g_player.PositionMs();
  const TAuditionPlayer::TState state = g_player.State();
  if (!g_dragging) {
    g_timerUpdating = true;
    const int bar = static_cast<int>(std::lround(double(position) / double(duration) * 100));
    TimeTrackBar->setValue(bar);
    // State() sets the position to 0 when the file runs out, hence bar 0 with Stopped. The last
    // bar value excludes a file that has not moved yet.
    if (bar == 0 && state == TAuditionPlayer::Stopped && g_lastBarPosition >= 1 && !g_looping) {
      // The file has ended.
      g_playing = false;
      SetPlayDown(false);
      g_lastBarPosition = 0;
      OpenNextFile();
      g_timerUpdating = false;
      return;
    }
    g_lastBarPosition = bar;
    g_timerUpdating = false;
  }
  // A place end of 0 means no limit. With an end of 8000 ms the first 50 ms tick that reads 8000
  // or more triggers, so slightly more than the place may be heard.
  const bool atPlaceEnd = state == TAuditionPlayer::Playing && g_placeEnd >= 1 && position >= g_placeEnd;
  if (g_looping) {
    if ((state == TAuditionPlayer::Stopped && position == 0) || atPlaceEnd) {
      // Stopped before the seek because SetPositionMs on a playing file restarts the output
      // itself; this way it is started once, by Play below.
      if (state != TAuditionPlayer::Stopped) g_player.Stop();
      SeekToStart(g_placeStart);
      if (!g_dragging) MoveBar();
      g_player.Play();
    }
  } else if (atPlaceEnd) {
    g_playing = false;
    SetPlayDown(false);
    g_player.Stop();
    // Leaves the position at the start of the place, so a later click on play repeats it. With a
    // pair the other file is opened instead.
    SeekToStart(g_placeStart);
    if (numberOfFiles_ == 2) OpenNextFile();
    else MoveBar();
  }
}

void TMediaFrame::TimeTrackBarMouseDown() { g_dragging = true; }

void TMediaFrame::TimeTrackBarMouseUp() {
  if (!g_playerCreated) {
    TimeTrackBar->setValue(0);
    g_dragging = false;
    return;
  }
  const int p = std::clamp(TimeTrackBar->value(), 0, 30000);
  if (g_timerUpdating) {
    g_dragging = false;
    return;
  }
  // Whole seconds, plus the lead.
  const int64_t seconds = std::llround(double(p) * double(g_player.DurationMs()) / 1000.0 / 100.0);
  const int64_t ms = p < 1 ? 0 : seconds * 1000 + kLeadMs;
  if (g_playing) {
    g_player.Stop();
    g_player.SetPositionMs(ms);
    g_activeFrame = this;
    g_player.Play();
    g_playing = true;
    SetPlayDown(true);
  } else {
    g_player.SetPositionMs(ms);
  }
  // Cleared last, so the timer does not move the bar while the seek is in progress.
  g_dragging = false;
}

void TMediaFrame::SpeedButton2Click() {
  // The destructor clears the flag on each of the returns below; a flag left set would keep later
  // auditions from starting.
  struct TBusy {
    TBusy() { g_downloadBusy = true; }
    ~TBusy() { g_downloadBusy = false; }
  } busy;
  // The host loads its selected item; it does not play while the download is busy.
  if (OnPlayClick) OnPlayClick();
  else PlayButton1Click();
  if (!g_playerCreated) return;
  // Taken after the host's handler has run, since that may have opened a different file.
  const std::string url = g_player.Url();
  if (url.empty()) return;
  if (IsWebAddress(url)) {
    if (SaveDownloadAs(url, url, true)) ShowFlashMessage(10000, PS(36893));
  } else {
    ShowFileInExplorer(url);
  }
}

}  // namespace vx
