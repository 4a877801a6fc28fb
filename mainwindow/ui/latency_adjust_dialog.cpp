/*
 * Lets the user tune the latency by ear against a test song that repeats. The constructor saves
 * the program's loop settings and switches looping on, and done() puts them back once. Start stops
 * playback, brings in the test song unless it is already the current one, and plays it through the
 * main window. Each change of the spin box goes straight into the shared latency values, so there
 * is nothing to confirm and closing the dialog keeps the last value.
 */
#include "mainwindow/ui/latency_adjust_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/dialog_globals.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/main_form.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

// The designed caption, or its message when form texts are translated.
QString LatencyCaption(int id, const char* plain) {
  return TranslateDialogTexts ? QString::fromStdString(PS(id)) : QString::fromUtf8(plain);
}

// Auto-default is off so that a focused button does not take over the Enter key; the constructor
// makes Close the one default button.
QPushButton* DialogButton(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setGeometry(x, y, 80, 25);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The name is appended without a separator, so the folder path has to end in one. Button1Click
// compares this exact string with CurrentSongFile to tell whether the test song is loaded.
std::string LatencyAdjustSongPath() { return ProgramFolderPath() + "LatencyAdjust.SEQ"; }

TLatencyAdjustDlg::TLatencyAdjustDlg(TMainForm* mainForm) : TVXForm(nullptr), main_(mainForm) {
  setObjectName(QStringLiteral("LatencyAdjustDlg"));
  setWindowTitle(LatencyCaption(2792, "Soft Synth Latency Adjust"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(560, 330);
  auto* label = new QLabel(LatencyCaption(2788, "Soft Synth Latency MS:"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(12, 14, 150, 18);
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(0, 2000);
  SpinEdit1->setGeometry(165, 10, 80, 24);
  label->setBuddy(SpinEdit1);
  Button1 = DialogButton(this, "Button1", LatencyCaption(2789, "&Start"), 260, 10);
  Button2 = DialogButton(this, "Button2", LatencyCaption(2790, "S&top"), 350, 10);
  Button3 = DialogButton(this, "Button3", LatencyCaption(2791, "Cl&ose"), 440, 10);
  Button3->setDefault(true);
  Button4 = DialogButton(this, "Button4", LatencyCaption(272, "&Help"), 440, 290);
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setReadOnly(true);
  memo->setGeometry(12, 44, 536, 240);
  if (TranslateDialogTexts)
    memo->setPlainText(QString::fromStdString(PS(2786) + "\n\n" + PS(2787)));
  else
    memo->setPlainText(QStringLiteral(
      "This lets you adjust the latency setting for a non-DXI soft synth (e.g.  GS-WaveTable Synth) by\n"
      "ear. When you press the Start button, VX will load in a special song that contains an audio and MIDI\n"
      "track that plays quarter notes. The note of the MIDI track is a 5th higher than the note on the\n"
      "audio track.\n\n"
      "While the notes are playing, adjust the latency on the spin control until it sounds like both notes are\n"
      "played in unison. Press start again. If the song starts with the tracks lined up right away  then you\n"
      "are finished.  If not, then this means you overshot or undershot the real latency  by the length of a\n"
      "quarternote which is 500ms.  (e.g.: If the MIDI begins exactly  a quarternote early then\n"
      "the latency setting is now 500ms too high.  If the audio is heard a quarternote early than the\n"
      "latency setting is still 500ms too low.)"));
  label->setToolTip(QString::fromStdString(PSHint(4539)));
  SpinEdit1->setToolTip(QString::fromStdString(PSHint(4539)));
  Button1->setToolTip(QString::fromStdString(PSHint(4540)));
  Button2->setToolTip(QString::fromStdString(PSHint(4541)));

  // Set before valueChanged is connected, so that showing the current delay does not write it
  // back. The range limits what is shown: a stored delay of 2500 appears as 2000 but stays 2500
  // until the user changes the box. Without Song.Switches the box starts at 0.
  SpinEdit1->setValue(Song.Switches ? Song.Switches->NotifyDelayMs.load() : 0);
  // The song repeats while the dialog is open.
  TempLoopType = MainOptions.GetByte(MainOpt::LoopType);
  // Both old values have to be read before the next two lines overwrite them, because done()
  // restores from these copies.
  TempLoop = Song.LoopButtonOn;
  MainOptions.SetByte(MainOpt::LoopType, 1);
  Song.LoopButtonOn = true;

  // One number drives both delays, and it is stored while the song plays, so the user hears the
  // effect without pressing Start again. The plain setting is written even when Song.Switches is
  // null.
  connect(SpinEdit1, &QSpinBox::valueChanged, this, [](int v) {
    AudioLatencyMs = v;
    if (Song.Switches) Song.Switches->NotifyDelayMs.store(v);
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [] { StopPlayback(false); });
  // accept() ends in done(), which restores the loop settings; playback is stopped before that,
  // while the song still loops.
  connect(Button3, &QPushButton::clicked, this, [this] {
    StopPlayback(false);
    accept();
  });
  connect(Button4, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Playback stops first, whichever way the method goes on. Pressing Start again with the test song
// loaded takes the short path: no save question and no reload, just a new start from which the
// user can judge the alignment.
void TLatencyAdjustDlg::Button1Click() {
  StopPlayback(false);
  // Stopping and a new song clear the loop switch; the song repeats while
  // the dialog is open.
  const auto playLooped = [this] {
    Song.LoopButtonOn = true;
    main_->PlayButtonClick();
  };
  const std::string song = LatencyAdjustSongPath();
  if (CurrentSongFile == song) {
    playLooped();
    return;
  }
  // A refusal here leaves the user's song in place, with its modified flag untouched.
  if (!AskSaveChanges()) return;
  // The question about unsaved changes has just been answered, so the flag is cleared before New
  // runs.
  Song.SongModified = false;
  main_->MenuNewClick();
  if (!FileExistsFF(song)) {
    ErrorMessageBox(PS(2677));
    return;
  }
  // Looping is switched on only after the load, inside playLooped; set any earlier, it would be
  // lost again.
  LoadAFile(song, false, false, false);
  playLooped();
}

// Qt brings accept and reject here, so the Close button and the Escape key share this restore. The
// flag keeps a second call from overwriting loop settings that were changed after the first.
void TLatencyAdjustDlg::done(int result) {
  // However the dialog closes, the loop settings come back.
  if (!restored_) {
    MainOptions.SetByte(MainOpt::LoopType, TempLoopType);
    Song.LoopButtonOn = TempLoop;
    restored_ = true;
  }
  TVXForm::done(result);
}

// The Start button calls into the main window without a check, so the dialog is not opened when
// there is none. It lives on the stack and is destroyed when the modal run returns.
void ShowLatencyAdjust() {
  if (!MainForm()) return;
  TLatencyAdjustDlg d(MainForm());
  RunModal(&d);
}

}  // namespace vx
