// The song panel's style button from the program's start-up: the band-style
// list groups its styles ($$Jazz ... $$END), leaves out a style whose file is
// missing, and choosing an entry makes it the song's style.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/style_list.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/message_catalogue.h"
#include "core/ui/alerter_form.h"
#include "mainwindow/main_window_state.h"
#include "core/song_texts.h"
#include "platform/paths.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

class StylePopupEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (GeneratorProcess() > 0) ::kill(GeneratorProcess(), SIGTERM);
    GeneratorWindow = 0;
    GenBridge.HNFolder.clear();
    StyleListVars.StyleList.clear();
    ResetStylePatchTable();
    test::ProgramTest::TearDown();
  }
  // A generator folder like the one the build lays out, with its own list.
  std::string GeneratorCopy(const std::string& list) {
    const std::string folder = test::MakeTempDir("style_hn");
    fs::copy(ExecutableFolderPath() + "HN", folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::WriteFileBytes(folder + "Vivosets.txt", list);
    return folder;
  }
};

TEST_F(StylePopupEndToEnd, GroupsOfferPresentStylesAndAChoiceSetsTheSongStyle) {
  GenBridge.HNFolder = GeneratorCopy(
      "Band styles\n"
      "$$Jazz\n"
      "SWING$Medium Swing\n"
      "NOSUCH$A style that is not there\n"
      "BOSSA$Bossa Nova\n"
      "$$END\n"
      "BRISKSTD$Brisk Pop\n");
  test::WriteFileBytes(GenBridge.HNFolder + "Vivosets_User_Top.txt", "My styles\n");
  ASSERT_TRUE(StartUp());
  auto* button = form->findChild<QToolButton*>("LMDSpeedButton45");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  // Set Default > Band Styles: the button opens the band-style menu from now on.
  QAction* bandStyles = form->findChild<QAction*>("Favorites2");
  ASSERT_NE(bandStyles, nullptr);
  bandStyles->trigger();
  button->click();
  QMenu* popup = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    popup = form->findChild<QMenu*>("StylePopup");
    return popup && popup->isVisible();
  }));
  // The root: the user's top line, the list's caption, the Jazz group, a
  // style outside any group, the separator and the customize entry.
  QStringList root;
  QMenu* jazz = nullptr;
  for (QAction* a : popup->actions()) {
    root << a->text().trimmed();
    if (a->menu() && a->text() == "Jazz") jazz = a->menu();
  }
  ASSERT_GE(root.size(), 6) << root.join("|").toStdString();
  EXPECT_EQ(root[0], "My styles");
  EXPECT_EQ(root[1], "Band styles");
  EXPECT_FALSE(popup->actions()[0]->isEnabled());
  EXPECT_EQ(root[2], "Jazz");
  EXPECT_TRUE(root[3].startsWith("BRISKSTD.STY")) << root[3].toStdString();
  EXPECT_TRUE(popup->actions()[4]->isSeparator());
  ASSERT_NE(jazz, nullptr);
  QStringList styles;
  for (QAction* a : jazz->actions()) styles << a->text();
  ASSERT_EQ(styles.size(), 2) << styles.join("|").toStdString();
  EXPECT_EQ(styles[0].toStdString(), "SWING.STY       Medium Swing ");
  EXPECT_EQ(styles[1].toStdString(), "BOSSA.STY       Bossa Nova ");

  SetGenOptNumber(TGeneratorOption::AutoVivopartTempo, 0);
  jazz->actions()[1]->trigger();
  popup->close();
  EXPECT_TRUE(WaitFor([] { return SongStyle == "BOSSA.STY"; })) << SongStyle;
  // Without tempo substitution the alert offers it; a click on it switches it on.
  ASSERT_NE(AlertForm, nullptr);
  ASSERT_TRUE(AlertForm->isVisible());
  EXPECT_EQ(AlertForm->AlerterLabel1->text().toStdString(), PS(5333));
  const QPoint at(5, 5);
  QTest::mouseClick(AlertForm->AlerterLabel1, Qt::LeftButton, {}, at);
  EXPECT_EQ(GenOptNumber(TGeneratorOption::AutoVivopartTempo), 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// In debug mode the styles that cannot be offered show greyed, telling a
// style whose file is there (its Vivoparts are not) from a missing file.
TEST_F(StylePopupEndToEnd, DebugModeNamesWhatAStyleLacks) {
  GenBridge.HNFolder = GeneratorCopy("SWING$Medium Swing\nNOSUCH$Not there\nBOSSA$Bossa Nova\n");
  // SWING needs Vivopart 399, whose folder is missing; BOSSA needs none.
  std::string patches;
  for (const char* style : {"SWING.STY", "BOSSA.STY"}) {
    std::string r(207, '\0');
    r[0] = static_cast<char>(std::strlen(style));
    std::memcpy(&r[1], style, std::strlen(style));
    if (std::strcmp(style, "SWING.STY") == 0) {
      r[143] = static_cast<char>(399 & 0xFF);
      r[144] = static_cast<char>(399 >> 8);
    }
    patches += r;
  }
  test::WriteFileBytes(GenBridge.HNFolder + "STYLES/StylePatches.bin", patches);
  ASSERT_TRUE(StartUp());
  DebugMode = true;
  std::unique_ptr<QMenu> popup(form->BuildStylePopup());
  DebugMode = false;
  ASSERT_NE(popup, nullptr);
  QStringList items;
  for (QAction* a : popup->actions())
    if (!a->isSeparator()) items << a->text() + (a->isEnabled() ? "" : " [off]");
  ASSERT_GE(items.size(), 3) << items.join("|").toStdString();
  EXPECT_EQ(items[0].toStdString(), "N/A SWING.STY Vivoparts not found (Debug) [off]");
  EXPECT_EQ(items[1].toStdString(), "N/A NOSUCH.STY not found (Debug) [off]");
  EXPECT_EQ(items[2].toStdString(), "BOSSA.STY       Bossa Nova ");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The customize entry explains the user's own list files in two warning
// boxes titled "Message", naming the files.
TEST_F(StylePopupEndToEnd, CustomizeExplainsTheUserListsInWarningBoxes) {
  GenBridge.HNFolder = GeneratorCopy("Band styles\nBRISKSTD$Brisk Pop\n");
  ASSERT_TRUE(StartUp());
  QAction* bandStyles = form->findChild<QAction*>("Favorites2");
  ASSERT_NE(bandStyles, nullptr);
  bandStyles->trigger();
  auto* button = form->findChild<QToolButton*>("LMDSpeedButton45");
  ASSERT_NE(button, nullptr);
  button->click();
  QMenu* popup = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    popup = form->findChild<QMenu*>("StylePopup");
    return popup && popup->isVisible();
  }));
  struct TSeen {
    QString Title;
    QMessageBox::Icon Icon;
  };
  std::vector<TSeen> seen;
  for (int i = 0; i < 2; ++i)
    answers.push_back([&seen](QDialog* d) {
      auto* box = qobject_cast<QMessageBox*>(d);
      seen.push_back({d->windowTitle(), box ? box->icon() : QMessageBox::NoIcon});
      Press(d, QMessageBox::Ok);
    });
  popup->actions().back()->trigger();
  popup->close();
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; })) << boxes.size();
  for (const TSeen& s : seen) {
    EXPECT_EQ(s.Title.toStdString(), PS(5706));
    EXPECT_EQ(s.Icon, QMessageBox::Warning);
  }
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[boxes.size() - 2].find("Vivosets_User_Top.txt"), std::string::npos) << boxes[boxes.size() - 2];
  EXPECT_NE(boxes.back().find(PS(5481)), std::string::npos) << boxes.back();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "File Open - Style..." opens its dialog in the generator folder without
// moving the program's current folder (nor the folder File > Open remembers);
// the chosen file becomes the song's style.
TEST_F(StylePopupEndToEnd, FileOpenStyleStartsInTheGeneratorFolderAndLeavesTheCurrentFolder) {
  GenBridge.HNFolder = GeneratorCopy("Band styles\nBOSSA$Bossa Nova\n");
  ASSERT_TRUE(StartUp());
  const std::string current = CurrentFolderPath();
  const std::string remembered = LastOpenFolderOption();
  QString shownIn;
  std::string currentWhileShown;
  answers.push_back([&](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    if (!fd) {
      d->reject();
      return;
    }
    shownIn = fd->directory().absolutePath();
    currentWhileShown = CurrentFolderPath();
    fd->selectFile(QString::fromStdString(GenBridge.HNFolder + "STYLES/BOSSA.STY"));
    static_cast<QDialog*>(fd)->accept();
  });
  QAction* item = form->findChild<QAction*>("fileopenbystyle1");
  ASSERT_NE(item, nullptr);
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(shownIn, QDir(QString::fromStdString(GenBridge.HNFolder)).absolutePath());
  EXPECT_EQ(currentWhileShown, current);
  EXPECT_EQ(CurrentFolderPath(), current);
  EXPECT_EQ(LastOpenFolderOption(), remembered);
  EXPECT_EQ(SongStyle, "BOSSA.STY");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A style chosen with the mouse asks the accompaniment program for the
// style's long name. With the program answering slowly, the pop-up is chosen
// from three times in a row: each choice lands, the program keeps handling
// events while it waits, and no menu is freed while its own mouse handler
// runs (a use of freed memory, and under ASan a failed run).
TEST_F(StylePopupEndToEnd, ChosenThreeTimesWhileTheGeneratorAnswersSlowly) {
  GenBridge.HNFolder = GeneratorCopy(
      "Band styles\n"
      "$$Jazz\n"
      "SWING$Medium Swing\n"
      "BOSSA$Bossa Nova\n"
      "$$END\n");
  // Takes its time, then answers the long-name request and ends.
  test::WriteFileBytes(GenBridge.HNFolder + "hnw2",
                       "#!/bin/sh\n"
                       "sleep 0.4\n"
                       "printf 'Error=0\\r\\nMIDILongStyleName=Slow Answer\\r\\n' > \"$2HNOutput.txt\"\n");
  fs::permissions(GenBridge.HNFolder + "hnw2", fs::perms::owner_all);
  ASSERT_TRUE(StartUp());
  auto* button = form->findChild<QToolButton*>("LMDSpeedButton45");
  ASSERT_NE(button, nullptr);
  // The style button's upper part drops the band styles down.
  QAction* bandStyles = form->findChild<QAction*>("Favorites2");
  ASSERT_NE(bandStyles, nullptr);
  bandStyles->trigger();
  const char* chosen[] = {"SWING.STY", "BOSSA.STY", "SWING.STY"};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SetGenOptText(TGeneratorOption::MidiLongStyleName, "");
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    button->click();
    QMenu* popup = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      popup = form->findChild<QMenu*>("StylePopup");
      return popup && popup->isVisible();
    }));
    QMenu* jazz = nullptr;
    for (QAction* a : popup->actions())
      if (a->menu() && a->text() == "Jazz") jazz = a->menu();
    ASSERT_NE(jazz, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(jazz->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return jazz->isVisible(); }));
    QAction* style = nullptr;
    for (QAction* a : jazz->actions())
      if (a->text().startsWith(chosen[round])) style = a;
    ASSERT_NE(style, nullptr);
    // The click is handed to the menu directly: a menu freed before the
    // click returns is freed inside its own mouse handler.
    auto clicking = std::make_shared<bool>(false), freedInItsHandler = std::make_shared<bool>(false);
    for (QMenu* m : {popup, jazz})
      QObject::connect(m, &QObject::destroyed, [clicking, freedInItsHandler] {
        if (*clicking) *freedInItsHandler = true;
      });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += GenerationPending() ? 1 : 0; });
    ticker.start(5);
    *clicking = true;
    QTest::mouseClick(jazz, Qt::LeftButton, {}, jazz->actionGeometry(style).center());
    *clicking = false;
    EXPECT_TRUE(WaitFor([] { return GenOptText(TGeneratorOption::MidiLongStyleName) == "Slow Answer"; }));
    EXPECT_EQ(SongStyle, chosen[round]);
    EXPECT_FALSE(*freedInItsHandler) << "the menu was freed inside its own mouse handler";
    EXPECT_GT(ticks, 0) << "no event was handled while the program waited";
    EXPECT_TRUE(WaitFor([&] { return form->findChild<QMenu*>("StylePopup") == nullptr; })) << "the pop-up is not freed";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The choosers' wait: the main window is not enabled before it (unlike song
// generation); the pickers that show a chooser of the generator's own say
// so while they wait, the audio drum style request does not; after the
// drum style reply the main window is disabled while the generator's
// chooser closes and then takes the foreground back.
TEST_F(StylePopupEndToEnd, ChoosersKeepTheMainWindowDisabledAndTakeTheForegroundBack) {
  GenBridge.HNFolder = GeneratorCopy("Band styles\n");
  test::WriteFileBytes(GenBridge.HNFolder + "hnw2",
                       "#!/bin/sh\n"
                       "sleep 0.2\n"
                       "printf 'Error=0\\r\\nVivobeatsStyleName=Rock\\r\\nMIDISoloistNumber=12\\r\\n' > \"$2HNOutput.txt\"\n");
  fs::permissions(GenBridge.HNFolder + "hnw2", fs::perms::owner_all);
  ASSERT_TRUE(StartUp());
  static std::vector<bool> enables;
  static int forced = 0;
  static void (*programEnable)(bool) = nullptr;
  static bool (*programForce)() = nullptr;
  programEnable = GeneratorBridgeHooks.EnableMainWindow;
  programForce = GeneratorBridgeHooks.ForceForegroundWindow;
  ASSERT_NE(programEnable, nullptr);
  ASSERT_NE(programForce, nullptr) << "start-up fills the slot";
  GeneratorBridgeHooks.EnableMainWindow = [](bool on) {
    enables.push_back(on);
    programEnable(on);
  };
  GeneratorBridgeHooks.ForceForegroundWindow = [] {
    ++forced;
    return programForce();
  };
  int waitingTicks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { waitingTicks += GenPickers.PickerWaiting ? 1 : 0; });
  ticker.start(5);
  struct TCase {
    const char* Picker;
    bool Waiting, Forced;
  } cases[] = {{"audio drum style", false, true}, {"soloist", true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Picker);
    enables.clear();
    forced = 0;
    waitingTicks = 0;
    if (c.Forced) EXPECT_EQ(GetAudioDrumStyleName("", true, false), "Rock");
    else EXPECT_EQ(GetMidiSoloistNumber(), 12);
    ASSERT_FALSE(enables.empty());
    EXPECT_FALSE(enables.front()) << "the main window was enabled before the wait";
    EXPECT_TRUE(enables.back()) << "the main window is enabled again";
    EXPECT_EQ(waitingTicks > 0, c.Waiting);
    EXPECT_FALSE(GenPickers.PickerWaiting);
    EXPECT_EQ(forced, c.Forced ? 1 : 0);
    if (c.Forced) {
      // Disabled once more while the generator's chooser closes.
      ASSERT_GE(enables.size(), 4u);
      EXPECT_EQ(std::vector<bool>(enables.end() - 2, enables.end()), (std::vector<bool>{false, true}));
    }
  }
  GeneratorBridgeHooks.EnableMainWindow = programEnable;
  GeneratorBridgeHooks.ForceForegroundWindow = programForce;
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST(StylePopupColumns, A1080PixelScreenAt96DpiHolds53ThenEvery54) {
  int counter = 0;
  std::vector<int> breaks;
  for (int item = 1; item <= 200; ++item)
    if (StartsNewColumn(counter, 1080, 96)) breaks.push_back(item);
  ASSERT_GE(breaks.size(), 3u);
  EXPECT_EQ(breaks[0], 54);  // the 54th item heads the second column: 53 in the first
  EXPECT_EQ(breaks[1] - breaks[0], 54);
  EXPECT_EQ(breaks[2] - breaks[1], 54);
}

TEST(StylePopupLines, TheLineGrammar) {
  struct TCase {
    const char* line;
    TStyleLineKind kind;
    const char* text;
    const char* file;
  };
  const TCase cases[] = {
      {"$$Jazz", TStyleLineKind::OpenGroup, "Jazz", ""},
      {"$$end", TStyleLineKind::CloseGroup, "", ""},
      {"SWING$Medium Swing", TStyleLineKind::Style, "Medium Swing", "SWING.STY"},
      {"--------", TStyleLineKind::Caption, "--------", ""},
  };
  for (const TCase& c : cases) {
    const TStyleLine l = ParseStyleLine(c.line);
    EXPECT_EQ(l.Kind, c.kind) << c.line;
    EXPECT_EQ(l.Text, c.text) << c.line;
    EXPECT_EQ(l.StyleFile, c.file) << c.line;
  }
}

}  // namespace
}  // namespace vx
