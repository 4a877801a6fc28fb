// The Chord Wizard as a musician meets it: the program's own start-up
// offscreen, a MIDI file without chord symbols opened with File > Open (bass,
// block chords, melody and drums playing C, Am7, Dm7, G7 and back with one
// C/E), its chords already on the sheet when it has loaded; then the chord
// sheet's "Custom MIDI Chord Wizard..." on selected bars with a preset,
// Cancel, "Reinterpret Chords" and Ctrl+Z.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "chords/interpreter/chord_interpreter.h"
#include "chords/ui/chord_wizard_dialog.h"
#include "chords/ui/chords_view.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "songfiles/ui/smf_clipboard.h"
#include "tests/chords/interpreter/smf_builder.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

constexpr uint16_t Code(int root, int type, int slash = 0) { return uint16_t(root + 18 * slash + 256 * type); }
const uint16_t kC = Code(1, 1), kAm7 = Code(10, 19), kDm7 = Code(3, 19), kG7 = Code(8, 64), kCE = Code(1, 1, 4);
const std::vector<uint16_t> kProgression = {kC, kAm7, kDm7, kG7, kCE, kAm7, kDm7, kG7,
                                            kC, kAm7, kDm7, kG7, kCE, kAm7, kDm7, kG7};

class ChordWizardEndToEnd : public test::ProgramTest {
 protected:
  std::string WriteSong() {
    const std::string dir = test::MakeTempDir("chord_wizard_e2e");
    const std::string midi = dir + "progression.mid";
    const std::vector<uint8_t> bytes = test::ProgressionSong();
    test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
    return midi;
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Open(const std::string& file) {
    AnswerFile(file);
    Trigger("MenuOpen");
  }
  static std::vector<uint16_t> Bars(int from, int thru) {
    std::vector<uint16_t> out;
    for (int b = from; b <= thru; ++b) out.push_back(SongChords[(b - 1) * 4]);
    return out;
  }
  static bool Flashed(int id) {
    const std::string text = PS(id);
    return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump();
  }
  TChordsView* ShowSheet() {
    Trigger("WindowLauncher2");
    TChordsView* v = TChordsView::Instance;
    if (!v) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget())) {
      sub->showNormal();
      sub->resize(900, 520);
    }
    Pump();
    return v;
  }
};

TEST_F(ChordWizardEndToEnd, AMidiFileWithoutChordsLoadsWithItsChords) {
  keepAutoInterpretSetting = true;  // the stored default: always
  const std::string midi = WriteSong();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AutoInterpretChords), 2);
  Open(midi);
  EXPECT_EQ(Bars(1, 16), kProgression);
  EXPECT_TRUE(Flashed(3402));
  EXPECT_TRUE(Flashed(3404));
  EXPECT_FALSE(Song.SongModified);
  // The chords came with the load: Edit > Undo has nothing to take back.
  QAction* undo = form->findChild<QAction*>(QStringLiteral("MenuUndo"));
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->isEnabled()) << undo->text().toStdString();
  EXPECT_FALSE(undo->text().contains(QStringLiteral("Chord Wizard"))) << undo->text().toStdString();

  // MusicXML lists them.
  const std::string xml = std::filesystem::path(midi).replace_extension(".xml").string();
  AnswerFile(xml);
  answers.push_back([](QDialog* d) { d->accept(); });  // the parts to write: the first
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(xml));
  const std::string roots = std::filesystem::path(xml).replace_extension(".roots").string();
  ASSERT_EQ(std::system(("xmllint --xpath '//harmony/root/root-step/text()' '" + xml + "' > '" + roots + "'").c_str()), 0);
  std::string steps = test::ReadFileBytes(roots);
  steps.erase(std::remove_if(steps.begin(), steps.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              steps.end());
  // C/E walks on to C/G on beat 3.
  EXPECT_EQ(steps, "CADGCCADGCADGCCADG");
  const std::string basses = std::filesystem::path(xml).replace_extension(".bass").string();
  ASSERT_EQ(std::system(("xmllint --xpath '//harmony/bass/bass-step/text()' '" + xml + "' > '" + basses + "'").c_str()), 0);
  std::string bass = test::ReadFileBytes(basses);
  EXPECT_NE(bass.find('E'), std::string::npos) << "C/E";
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordWizardEndToEnd, AskFirstAndNever) {
  const std::string midi = WriteSong();
  ASSERT_TRUE(StartUp());
  // Ask first: the question comes before anything is interpreted.
  MainOptions.SetByte(MainOpt::AutoInterpretChords, 1);
  AnswerFile(midi);
  AnswerBox(QMessageBox::Yes);
  Trigger("MenuOpen");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(3401)), std::string::npos);
  EXPECT_EQ(Bars(1, 4), std::vector<uint16_t>(kProgression.begin(), kProgression.begin() + 4));
  EXPECT_FALSE(Song.SongModified);
  // No to the question, and never: the song stays without chords.
  AnswerFile(midi);
  AnswerBox(QMessageBox::No);
  Trigger("MenuOpen");
  EXPECT_NE(boxes.back().find(PS(3401)), std::string::npos);
  EXPECT_EQ(LastChordSlot, -1);
  MainOptions.SetByte(MainOpt::AutoInterpretChords, 0);
  const size_t asked = boxes.size();
  Open(midi);
  EXPECT_EQ(LastChordSlot, -1);
  EXPECT_EQ(boxes.size(), asked + 1) << "the file dialog only";
  EXPECT_FALSE(Song.SongModified);
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordWizardEndToEnd, CustomWizardOnSelectedBarsWithRockThenCancelAndUndo) {
  keepAutoInterpretSetting = true;
  const std::string midi = WriteSong();
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_EQ(Bars(1, 16), kProgression);
  TChordsView* v = ShowSheet();
  ASSERT_NE(v, nullptr);

  // Bars 5-8 dragged.
  Mouse(v, QEvent::MouseButtonPress, v->ChordAreaPoint(5, 0.3));
  for (int b = 5; b <= 8; ++b) Mouse(v, QEvent::MouseMove, v->ChordAreaPoint(b, 0.5));
  Mouse(v, QEvent::MouseButtonRelease, v->ChordAreaPoint(8, 0.5));
  ASSERT_EQ(v->Selection.FromCell, 5);
  ASSERT_EQ(v->Selection.ThruCell, 8);
  QAction* custom = v->findChild<QAction*>("MenuCustomMIDIChordWizard");
  ASSERT_NE(custom, nullptr);

  // Cancel: nothing changes, no undo level.
  ASSERT_NE(UndoVars.UndoHistory, nullptr);
  const std::pair<int, int> levels = {UndoVars.UndoHistory->Head, UndoVars.UndoHistory->Tail};
  bool sawDialog = false;
  answers.push_back([&](QDialog* d) {
    auto* w = qobject_cast<TChordWizardDlg*>(d);
    sawDialog = w != nullptr;
    if (w) w->Button11->click();
    else d->reject();
  });
  custom->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(Bars(1, 16), kProgression);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels.first);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, levels.second);

  // Rock, then OK: only bars 5-8 change, to plain triads a bar long.
  std::string bassText, chordText, keyText;
  answers.push_back([&](QDialog* d) {
    auto* w = qobject_cast<TChordWizardDlg*>(d);
    if (!w) return d->reject();
    bassText = w->Edit1->text().toStdString();
    chordText = w->Edit2->text().toStdString();
    keyText = w->ComboBox1->currentText().toStdString();
    w->Presets[3]->click();  // Rock
    EXPECT_EQ(w->ComboBox2->currentIndex(), 2);
    EXPECT_FALSE(w->CheckBox2->isChecked());
    test::SaveScreenshot(w, "chord_wizard_dialog");
    w->Button10->click();
  });
  custom->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(bassText, "2");
  EXPECT_EQ(chordText, "3");
  EXPECT_EQ(keyText, "C  ");
  EXPECT_EQ(Bars(1, 4), std::vector<uint16_t>(kProgression.begin(), kProgression.begin() + 4));
  // What Rock reads in the whole song, taken for bars 5-8 only.
  std::vector<uint8_t> exported;
  ASSERT_TRUE(CopySMFToClipboard(false, true, &exported));
  TInterpretRequest rock;
  rock.Preset = 3;
  const TInterpretResult r = InterpretChordsFromMidi(exported.data(), int32_t(exported.size()), rock);
  ASSERT_EQ(r.Result, 1);
  EXPECT_EQ(Bars(5, 8), (std::vector<uint16_t>{r.Chords[16], r.Chords[20], r.Chords[24], r.Chords[28]}));
  EXPECT_NE(Bars(5, 8), std::vector<uint16_t>(kProgression.begin() + 4, kProgression.begin() + 8));
  EXPECT_EQ(Bars(9, 16), std::vector<uint16_t>(kProgression.begin() + 8, kProgression.end()));
  EXPECT_TRUE(Song.SongModified);

  const std::vector<uint16_t> rocked = Bars(1, 16);

  // "Reinterpret Chords": the whole song with the detected settings, no dialog.
  test::Click(v->Button2);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Bars(1, 16), kProgression);

  // Ctrl+Z takes each run back in turn.
  auto undo = [&] {
    form->activateWindow();
    v->setFocus();
    Pump();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Z, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) Pump();
  };
  undo();
  EXPECT_EQ(Bars(1, 16), rocked);
  undo();
  EXPECT_EQ(Bars(1, 16), kProgression);
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// A brass quintet exported by the notation program: it loads with chords, and
// the wizard opens on what was detected (the tuba's channel, B flat major).
TEST_F(ChordWizardEndToEnd, ARealSongOpensTheWizardWithWhatWasDetected) {
  keepAutoInterpretSetting = true;
  ASSERT_TRUE(StartUp());
  Open(VX_FIXTURES_DIR "/chords/brassed_up.mid");
  EXPECT_GE(LastChordSlot, 40);
  EXPECT_FALSE(Song.SongModified);
  const std::vector<uint16_t> before(SongChords, SongChords + 200);
  TChordsView* v = ShowSheet();
  ASSERT_NE(v, nullptr);
  QAction* custom = v->findChild<QAction*>("MenuCustomMIDIChordWizard");
  ASSERT_NE(custom, nullptr);
  std::string bassText, keyText;
  answers.push_back([&](QDialog* d) {
    auto* w = qobject_cast<TChordWizardDlg*>(d);
    if (!w) return d->reject();
    bassText = w->Edit1->text().toStdString();
    keyText = w->ComboBox1->currentText().toStdString();
    test::SaveScreenshot(w, "chord_wizard_brassed_up");
    w->Button11->click();
  });
  custom->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(bassText, "5");
  EXPECT_EQ(keyText, "Ab ");  // the concert key: the trumpet's track says Bb
  EXPECT_EQ(std::vector<uint16_t>(SongChords, SongChords + 200), before);
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

}  // namespace
}  // namespace vx
