// The track menu's texts as a user with a language module meets them: the
// program starts with the module chosen; opened from a Tracks window strip the
// menu names its conversion and location items by the Tracks window's
// entries, opened from a Mixer strip by the Mixer's own; the edit commands
// end their text where the module's text gives the shortcut, and show the
// shortcut of their own.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/paths.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/track_strip.h"

namespace vx {
namespace {

class TrackMenuTexts : public test::ProgramTest {
 protected:
  void TearDown() override {
    form.reset();
    SetHResourceDLL(nullptr);
    FreeLanguageModule();
    LanguageCode = 0;
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
    std::filesystem::remove(ProgramFolderPath() + "VXWG.lng", ec);
    ProgramTest::TearDown();
  }

  // German, with a module that gives each id the text "<id>"; the edit
  // commands' texts carry a tab and a key name after it.
  void ChooseGermanModule() {
    std::ostringstream module;
    for (int id : {885, 886, 887}) module << id << "\t<" << id << ">\\tStrg+X\n";
    for (int id : {888, 3163, 3164, 3165, 3166, 3167, 3331, 3332, 3333, 3334, 3336, 5227, 5299})
      module << id << "\t<" << id << ">\n";
    EnsureFolder(ProgramFolderPath());
    EnsureFolder(SettingsFolderPath());
    test::WriteFileBytes(ProgramFolderPath() + "VXWG.lng", module.str());
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=German") + '\0' + "\n");
  }
};

TEST_F(TrackMenuTexts, TheMenuNamesItsItemsByTheWindowThatOpensIt) {
  ChooseGermanModule();
  ASSERT_TRUE(StartUp());
  ASSERT_NE(LanguageDLL, nullptr);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  QAction* launch = form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)];
  ASSERT_NE(launch, nullptr);
  launch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  tracks->show();
  mixer->show();
  SendMessage(tracks->Handle(), WM_USER + 1, 0, 0);
  SendMessage(mixer->Handle(), WM_USER + 1, 0, 0);
  for (int i = 0; i < 5; ++i) Pump();
  QMenu* menu = tracks->InstImagePopupMenuFrame1;
  ASSERT_NE(menu, nullptr);
  const auto text = [menu](const char* name) {
    QAction* a = menu->findChild<QAction*>(name);
    return a ? a->text().toStdString() : std::string("(no item)");
  };
  struct TCase {
    bool FromMixer;
    const char *Convert, *ToAudio, *Stretch, *Whole, *Time;
  };
  for (const TCase& c : {TCase{false, "<3331>", "<3332>", "<3333>", "<3334>", "<3336>"},
                         TCase{true, "<3163>", "<3164>", "<3165>", "<3166>", "<3167>"}}) {
    SCOPED_TRACE(c.FromMixer ? "from the Mixer" : "from the Tracks window");
    if (c.FromMixer) {
      TMixerStripFrame* strip = mixer->StripOfTrack(1);
      ASSERT_NE(strip, nullptr);
      ASSERT_GT(strip->height(), 285);
      QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->width() / 2, 284));
    } else {
      TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(1);
      ASSERT_NE(strip, nullptr);
      QTest::mouseClick(strip->InstrumentImage, Qt::RightButton, Qt::NoModifier, strip->InstrumentImage->rect().center());
    }
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 5000)) << "the track menu did not open";
    EXPECT_EQ(text("AutoConvertMidiTrackToWaveFile"), c.Convert);
    EXPECT_EQ(text("AutoConvertMIDITracktoAudioTrack"), c.ToAudio);
    EXPECT_EQ(text("MenuTimeStretch"), c.Stretch);
    EXPECT_EQ(text("SelectWholeTrack1"), c.Whole);
    EXPECT_EQ(text("ChangeCurrentTimeAltLeftMouseClick1"), c.Time);
    EXPECT_EQ(text("FreezeTrack"), "<5227>");
    EXPECT_EQ(text("MenuShowVivosheetNotation"), "<5299>");
    // The edit commands: the module's text up to its tab, the shortcut shown.
    const struct {
      const char* Name;
      const char* Text;
      const char* Keys;
    } edits[] = {{"TracksMenuCut", "<885>", "Ctrl+X"},
                 {"TracksMenuCopy", "<886>", "Ctrl+C"},
                 {"TracksMenuPaste", "<887>", "Ctrl+V"},
                 {"TracksMenuOneTrackPaste", "<888>", ""}};
    for (const auto& e : edits) {
      QAction* a = menu->findChild<QAction*>(e.Name);
      ASSERT_NE(a, nullptr) << e.Name;
      EXPECT_EQ(a->text().toStdString(), e.Text);
      EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(e.Keys))) << e.Name;
    }
    test::SaveScreenshot(menu, c.FromMixer ? "track_menu_texts_mixer" : "track_menu_texts_tracks");
    menu->hide();
    for (int i = 0; i < 3; ++i) Pump();
  }
  EXPECT_TRUE(unexpected.empty());
}

}  // namespace
}  // namespace vx
