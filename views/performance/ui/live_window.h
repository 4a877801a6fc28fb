#pragma once
// The conductor window: steers a playing song by sections, choruses, loops
// and jumps back or ahead, from its buttons, QWERTY keys or MIDI notes. Most
// actions are handed to the engine as a conductor loop that takes effect at a
// jump point chosen by the timing mode; the NOW modes restart at once.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <functional>

#include "core/ui/vx_form.h"
#include "platform/messages.h"
#include "song/song_notice.h"
#include "views/performance/conductor.h"

namespace vx {

// The main window's side of the conductor.
struct TLiveWindowHooks {
  std::function<void()> Play, Stop, Panic, Rewind;
  // Moves the stopped song to a tick (tracks chased, displays updated).
  std::function<void(int32_t tick)> SetPosition;
  std::function<void(int percent)> PlayAtSpeed;
  std::function<void()> NotationWindow, LeadSheetWindow;
  std::function<void(bool next)> JukeboxSong;
  std::function<void(double bpm)> SetTempo;
  std::function<void(bool later)> TapTempo;
  std::function<int32_t()> LatencyMs;  // the audio output latency
  // The main menu's single-key shortcuts go (true) or come back (false).
  std::function<void(bool removed)> QwertyShortcuts;
  std::function<void(int step)> MasterVolumeStep;
  std::function<void()> ToggleAllMutes;
  std::function<void(int part)> ToggleAccompPart;  // its MIDI and audio track
  // Stops, goes to the chorus end of the generation settings and plays.
  std::function<void()> ChorusEndRestart;
  // The Tracks window, the mixer and the track sheet redraw play states.
  std::function<void()> RedrawTrackWindows;
  std::function<void(QWidget*)> Closing;  // the placement is recorded
  // The first open notation window's screen (first tick, length, length of
  // the screen before it); false when no notation window is open.
  std::function<bool(int32_t& start, int32_t& ticks, int32_t& prior)> NotationScreen;
};

class TLiveWindow : public TVXForm {
 public:
  explicit TLiveWindow(QWidget* owner = nullptr);
  ~TLiveWindow() override;
  static TLiveWindow* Instance;
  static TLiveWindowHooks Hooks;

  // The QWERTY dispatch (also of keys the main window forwards while playing).
  void FormKeyDown(int qtKey, Qt::KeyboardModifiers mods);
  // The MIDI-note dispatch (vel 0: a release).
  void MIDIKeyPressed(int key, int vel);
  // Shows the song's sections and chorus bars.
  void DisplaySettings();
  // Reads the bar and name edits into the song; false at a bad entry.
  bool ValidateSections();
  bool ValidateChoruses();
  // Runs a command as its button, key or note does.
  void Run(const TLiveCommand& command);
  // The timing mode an action uses (Default: the mode list's choice); the
  // second form then checks "Default" again.
  int ChangeModeNoRadioChange(bool section) const;
  int ChangeMode(bool section);
  // The mode lists' changes: stored and told to the remote-control partner.
  void ComboBox1Change();
  void ComboBox2Change();
  // The checked radio button: Default 0, the six modes 1..6.
  int RadioMode() const;
  // Hints on the controls, from the catalogue.
  void SetControlHints();

  std::array<QLineEdit*, 10> BarEdits{};
  std::array<QLineEdit*, 10> NameEdits{};
  std::array<QLineEdit*, 3> ChorusEdits{};
  std::array<QRadioButton*, 7> Radios{};
  QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
  QCheckBox *CheckBox1, *CheckBox3, *CheckBox4;
  bool OriginalEcho = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void reject() override;

 private:
  // The input's notes; a closed window only hides and keeps hearing them.
  TSongNoticeSubscription Notices;
  QPushButton* AddButton(QWidget* parent, const char* name, const QString& caption, TLiveCommand command);
  void Execute(const TLivePlan& plan);
  void RunPlanned(TLiveAction action, int arg, bool section);
  TLiveContext Context(int mode);
  bool AskCount(int32_t& count, const char* caption, int message);
  void SetMidiControl(bool on);
  void StoreSettings();
  // Tells the main window to take (handle) or give back (0) its single-key
  // shortcuts, as typing into a bar or name box begins or ends.
  void TellMainWindowKeys(bool typing);
  std::array<int32_t, kConductorSections> sectionBars_{};
  std::array<int32_t, kConductorChoruses> chorusBars_{};
};

// What the window posts to the remote-control partner program, the value in
// wParam: the section list's mode, the back/ahead list's mode, the radio mode.
constexpr uint32_t kPartnerSectionMode = WM_USER + 11;
constexpr uint32_t kPartnerBackAheadMode = WM_USER + 12;
constexpr uint32_t kPartnerRadioMode = WM_USER + 13;

// The song settings byte set when the main window has created the window.
constexpr uint32_t kConductorWindowCreated = 7803;

}  // namespace vx
