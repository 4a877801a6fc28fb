#pragma once
// The modal Jukebox window: the play-list text with wild cards, the list of
// songs with its editing buttons, .JUK files, random order, the delay between
// songs and stopping between them, Start, Stop, ">" and "<", and the marks of
// the current and the next song.
#include <QStringList>
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"
#include "platform/messages.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class TJukeboxWindow : public TVXForm {
  Q_OBJECT
 public:
  explicit TJukeboxWindow(QWidget* owner);
  ~TJukeboxWindow() override;
  // The open window, nil when none.
  static TJukeboxWindow* Current();
  // Set by the main window: the transport's Stop command.
  static void (*StopTransport)();
  // Set by the main window: run when Start is about to load the first song
  // (the open song goes to the recent files; a warning when no MIDI output is open).
  static void (*StartingFirstSong)();

  QLabel* Label1 = nullptr;
  QLabel* Delay = nullptr;
  QPlainTextEdit* MemoID101 = nullptr;
  QCheckBox* RandomPlayback = nullptr;
  QLineEdit* EditID106 = nullptr;
  QPushButton* Open = nullptr;
  QPushButton* Save = nullptr;
  QPushButton* AddtoPlayList = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;
  QPushButton* PrevSongButton = nullptr;
  QPushButton* NextSongButton = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* StopButton = nullptr;
  QCheckBox* StopBetweenSongsCheckbox = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* Button1 = nullptr;  // Move Up
  QPushButton* Button2 = nullptr;  // Move Down
  QPushButton* Button3 = nullptr;  // Add Folder
  QPushButton* Button4 = nullptr;  // Delete All
  QPushButton* Button5 = nullptr;  // Make highlighted song Next Song
  QPushButton* Button6 = nullptr;  // Re-start from highlighted song

  // The list box from the song list, with the current and next marks.
  void DisplayCurrentAndNextSong(bool determine);
  // Selects the row of the song at a play position (the main window's advance).
  void SelectPlayingSong(const std::string& path);
  void StartButtonClick();
  void StopButtonClick();
  // The memo's text parsed into the list (after the selected row).
  void ParseMemo();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int result) override;

 private:
  void RefillList();
  void RefreshTitle();
  void OpenList();
  void SaveList();
  void AddFiles();
  void AddFolder();
  void MakeNext();
  void Restart();
  bool ReadDelay(uint8_t& delay);
  bool initing_ = true;
};

// "$Session.JUK" in the settings folder.
std::string JukeboxSessionFile();
// Before the jukebox loads a song over an edited one: the save question;
// Cancel keeps the song, stops the jukebox and says so (false).
bool JukeboxMayReplaceSong();
// Runs the modal window (Transport > Jukebox and the tool button).
void RunJukebox(QWidget* owner);

}  // namespace vx
