#include "audiowork/editing/ui/multi_wave_player.h"
#include "audiowork/editing/ui/wave_mixer_dialog.h"

#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "audiowork/editing/multi_wave_import.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_notice.h"

namespace vx {

std::string MultiWaveFileName;
bool (*MultiWaveNewSong)() = nullptr;
void (*MultiWaveFormatChanged)() = nullptr;

namespace {
bool ClockRuns() { return Song.Switches && Song.Switches->ClockRunning; }
}  // namespace

TMultiWaveDialog::TMultiWaveDialog(QWidget* owner) : QDialog(owner), oldRate_(SongSampleRate), oldBits_(SongFileBits) {
  setObjectName("MultiWaveDialog");
  setProperty("helpContext", 49312);
  setWindowTitle(QString::fromStdString(PS(1616)));
  auto* col = new QVBoxLayout(this);
  FileLabel = new QLabel(this);
  FileLabel->setObjectName("FileLabel");
  FileLabel->setAlignment(Qt::AlignCenter);
  col->addWidget(FileLabel);
  TimeScrollBar = new QScrollBar(Qt::Horizontal, this);
  TimeScrollBar->setObjectName("TimeScrollBar");
  TimeScrollBar->setRange(0, 30000);
  TimeScrollBar->setPageStep(0);
  TimeScrollBar->setToolTip(QString::fromStdString(PSHint(4682)));
  col->addWidget(TimeScrollBar);
  // Nothing moves while the thumb is dragged; its release (or a click on
  // the bar or its arrows) moves the playing position.
  connect(TimeScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderMove) return;
    QTimer::singleShot(0, this, [this] { TimeScrollBarScroll(TimeScrollBar->value()); });
  });
  connect(TimeScrollBar, &QScrollBar::sliderReleased, this, [this] { TimeScrollBarScroll(TimeScrollBar->value()); });
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { UpdateTimeBar(); });
  Timer1->start();
  auto* row = new QHBoxLayout;
  auto button = [this, row](const char* name, const std::string& text) {
    auto* b = new QPushButton(QString::fromStdString(text), this);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
  };
  LoadButton = button("LoadButton", DesignedText(1106, "&Load...").toStdString());
  PlayButton = button("PlayButton", DesignedText(910, "&Play").toStdString());
  StopButton = button("StopButton", DesignedText(915, "&Stop").toStdString());
  ImportButton = button("ImportButton", PS(1615));
  MixButton = button("MixButton", DesignedText(1659, "&Mix...").toStdString());
  CloseButton = button("CloseButton", DesignedText(418, "Close").toStdString());
  HelpButton = button("HelpButton", DesignedText(272, "Help").toStdString());
  for (auto [b, id] : {std::pair<QPushButton*, int>{LoadButton, 4677}, {ImportButton, 4678}, {PlayButton, 4679},
                       {StopButton, 4680}, {MixButton, 4681}})
    b->setToolTip(QString::fromStdString(PSHint(id)));
  col->addLayout(row);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  connect(LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
  connect(PlayButton, &QPushButton::clicked, this, [this] { PlayButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
  connect(MixButton, &QPushButton::clicked, this, [this] { MixButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  // The file plays through the wave-device driver: a running ASIO driver
  // stops while the player is open and starts again when it closes.
  savedDriver_ = MainOptions.GetByte(MainOpt::AudioDriver);
  if (savedDriver_ == 1) {
    if (AsioDrv.AsioRunning.load()) {
      StopAsio();
      asioWasStarted_ = true;
    }
    MainOptions.SetByte(MainOpt::AudioDriver, 0);
  }
  ShowFile();
}

void TMultiWaveDialog::done(int result) {
  if (savedDriver_ == 1) {
    StopWaveFilePlayback();
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    savedDriver_ = 0;
    if (asioWasStarted_ && !AsioDrv.AsioRunning.load()) StartAsioDriver();
  }
  QDialog::done(result);
}

TMultiWaveDialog::~TMultiWaveDialog() {
  Timer1->stop();
  StopWaveFilePlayback();
  // Without an import the song keeps the format it had.
  if (!imported_) SetSongAudioFormat(oldRate_, oldBits_);
  if (savedDriver_ == 1) MainOptions.SetByte(MainOpt::AudioDriver, 1);
  // The track sheet and the Mixer show the song as the player leaves it.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
}

namespace {

// Tracks 1..n play the channels of a file of more than two: each plays, as
// a mono audio track; with fresh levels the pan is centred and the volume 100.
void SetUpChannelTracks(int32_t count, bool freshLevels) {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= std::min<int32_t>(count, kSongTrackCount); ++t) {
    if (freshLevels) {
      Song.MixerTable.Pan[t] = 64;
      Song.MixerTable.Volume[t] = 100;
    }
    Song.TrackVars->PlayState[t] = 2;
    const uint8_t old = Song.TrackVars->TrackType[t];
    Song.TrackVars->TrackType[t] = 2;
    AdjustTrackForTypeChange(t, old, 2);
  }
}

}  // namespace

void TMultiWaveDialog::ShowFile() {
  TMultiWaveFormat fmt;
  const bool readable = !MultiWaveFileName.empty() && ReadMultiWaveFormat(MultiWaveFileName, fmt);
  ImportButton->setEnabled(readable && MultiWaveImportable(fmt));
  // Only a file of more than two channels has tracks to mix.
  MultiWaveTrackCount = readable && fmt.Channels > 2 ? fmt.Channels : 0;
  MixButton->setEnabled(MultiWaveTrackCount != 0);
  if (!MultiWaveFileName.empty()) {
    setWindowTitle(QString::fromStdString(PS(1611) + MultiWaveFileName));
    FileLabel->setText("(" + QString::fromStdString(MultiWaveFileName) + ")");
  }
}

void TMultiWaveDialog::LoadButtonClick() {
  if (ClockRuns()) return;
  std::string name;
  OpenFileDialogEx("WAV", PS(986) + " (.WAV)|*.WAV", PS(987), name, this);
  if (name.empty()) return;
  MultiWaveFileName = name;
  TimeScrollBar->setValue(0);
  if (Song.TimeVars) Song.TimeVars->CurrentTick = 0;
  ShowFile();
  if (MultiWaveTrackCount > 2) SetUpChannelTracks(MultiWaveTrackCount, true);
  // The Bars and Tracks windows, the track sheet and the Mixer show the
  // tracks as the file leaves them.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
}

void TMultiWaveDialog::PlayButtonClick() {
  if (ClockRuns()) return;
  if (MultiWaveFileName.empty()) LoadButtonClick();
  TMultiWaveFormat fmt;
  if (MultiWaveFileName.empty() || !ReadMultiWaveFormat(MultiWaveFileName, fmt)) return;
  if (fmt.Channels > kMaxMultiWavePlayChannels) {
    ErrorStringMessageBox(PS(1663) + " " + std::to_string(kMaxMultiWavePlayChannels) + " " + PS(1664));
    return;
  }
  // From where the time bar stands (its end plays from the start).
  const int position = TimeScrollBar->value() >= 30000 ? 0 : TimeScrollBar->value();
  TimeScrollBar->setValue(position);
  StartWaveFilePlayback(MultiWaveFileName, StartByteOfPosition(position), true);
}

void TMultiWaveDialog::StopButtonClick() { StopWaveFilePlayback(); }

namespace {
// The file's data is being played.
bool FilePlaying() { return WaveDev.WaveFilePlayMode && WaveDev.AudioOutputActive.load() && WaveDataSize > 0; }
}  // namespace

int64_t TMultiWaveDialog::StartByteOfPosition(int position) const {
  TMultiWaveFormat fmt;
  if (MultiWaveFileName.empty() || !ReadMultiWaveFormat(MultiWaveFileName, fmt) || fmt.DataBytes <= 0) return 0;
  const int64_t frame = std::max<int64_t>(1, int64_t(fmt.Channels) * ((fmt.Bits + 7) / 8));
  const int64_t byte = static_cast<int64_t>(std::llround(double(fmt.DataBytes) * std::clamp(position, 0, 30000) / 30000.0));
  return std::min(byte, fmt.DataBytes) / frame * frame;
}

void TMultiWaveDialog::UpdateTimeBar() {
  if (TimeScrollBar->isSliderDown() || !FilePlaying()) return;
  const int64_t played = WaveDataSize - WaveDev.PlayBytesRemaining.load();
  const double f = std::clamp(double(played) / double(WaveDataSize), 0.0, 1.0);
  QSignalBlocker block(TimeScrollBar);
  TimeScrollBar->setValue(static_cast<int>(std::lround(f * 30000)));
}

void TMultiWaveDialog::TimeScrollBarScroll(int position) {
  TimeScrollBar->setValue(position);
  if (!FilePlaying()) return;
  // Playing: stop, then go on from the new place.
  StopWaveFilePlayback();
  StartWaveFilePlayback(MultiWaveFileName, StartByteOfPosition(position), true);
}

void TMultiWaveDialog::MixButtonClick() {
  TWaveMixer mixer(this);
  RunModal(&mixer);
}

void TMultiWaveDialog::ImportButtonClick() {
  if (ClockRuns()) return;
  StopWaveFilePlayback();
  if (!ImportMultiWaveFile(MultiWaveFileName)) return;
  imported_ = true;
  // The song now has the file's format: the engine and the plug-in host take it.
  if (MultiWaveFormatChanged) MultiWaveFormatChanged();
  // The Bars, Tracks and chord windows, the track sheet, the Mixer and the
  // main window show the imported tracks.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  accept();
}

void RunMultiWavePlayer() {
  if (!AskSaveChanges()) return;
  Song.SongModified = false;
  if (MultiWaveNewSong && !MultiWaveNewSong()) return;
  // A file taken in an earlier opening plays on tracks 1..n again.
  if (MultiWaveTrackCount > 2) {
    SetUpChannelTracks(MultiWaveTrackCount, false);
    NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  }
  auto* dlg = new TMultiWaveDialog();
  RunModal(dlg);
  delete dlg;
}

}  // namespace vx
