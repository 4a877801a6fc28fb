#pragma once
// "MultiTracks Wave File Player": auditions one multichannel WAV file through
// the audio engine without importing it, and on request splits it into one
// mono audio track per channel of a new song. The song's audio format comes
// back when the dialog closes without an import.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

namespace vx {

// The file chosen with Load; kept for the next opening.
extern std::string MultiWaveFileName;
// Starts a new song before the player opens (the main window's New); false
// when the user keeps the old song.
extern bool (*MultiWaveNewSong)();
// Applies the song's audio format to the engine and the plug-in host after
// an import gave the song the file's format.
extern void (*MultiWaveFormatChanged)();

class TMultiWaveDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TMultiWaveDialog(QWidget* owner = nullptr);
  ~TMultiWaveDialog() override;
  // Closing gives the audio driver setting back (and a stopped ASIO driver
  // starts again).
  void done(int result) override;
  QPushButton* LoadButton = nullptr;
  QPushButton* PlayButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* ImportButton = nullptr;
  QPushButton* MixButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QLabel* FileLabel = nullptr;
  QScrollBar* TimeScrollBar = nullptr;

  void LoadButtonClick();
  void PlayButtonClick();
  void StopButtonClick();
  void ImportButtonClick();
  // The mixer of the file's channels, modal over the player.
  void MixButtonClick();
  bool Imported() const { return imported_; }
  // The time bar follows playback (Timer1's tick): the share of the file's
  // data played, on a scale of 0..30000.
  void UpdateTimeBar();
  // The time bar moved by the user: playback (if running) goes on from there;
  // stopped, the next Play starts there.
  void TimeScrollBarScroll(int position);
  // The byte of the file's data where the bar's position lies.
  int64_t StartByteOfPosition(int position) const;
  QTimer* Timer1 = nullptr;

 private:
  void ShowFile();
  int32_t oldRate_;
  uint8_t oldBits_;
  bool imported_ = false;
  // The audio driver setting when the player opened (1: ASIO, which is off
  // while it is open) and whether it stopped a running ASIO driver.
  uint8_t savedDriver_ = 0;
  bool asioWasStarted_ = false;
};

// The main window's command: asks to save, starts a new song, runs the dialog.
void RunMultiWavePlayer();

}  // namespace vx
