// The synthetic-vocal side of the program: the "Generate Synthetic Vocal"
// dialog's language and singer rules, its OK and Cancel, the request it
// writes, and the reply of the vocal-synthesis program read back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/message_catalogue.h"
#include "core/flash_messages.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "notation/windows/ui/vocal_synth_dialog.h"
#include "settings/main_options.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// This is a substring search, so a message may carry more text around the wanted part. It sees
// whatever was logged since the log was last cleared, which is why tests with several cases clear
// it for each one.
bool FlashedWith(const std::string& text) {
  for (const std::string& line : FlashMessageLog)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Binary mode keeps line ends exactly as written. A file that can't be opened gives an empty
// string, so a comparison with expected text then fails.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The settings, options record, flash log and reply files outlive a single dialog, so every test
// starts by putting them into a known state.
class VocalSynthDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVocalSynthDefaults();
    MainOptions.SetBool(MainOpt::VocalNoLyricsUseSyllable, false);
    MainOptions.SetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars, "la");
    FlashMessageLog.clear();
    SetModalTimeout(3000);
    std::filesystem::create_directories(VocalSynthHelperFolder());
    // Removing a file that does not exist is no error here, so this also works on the first run.
    std::filesystem::remove(VocalSynthRequestFile());
    std::filesystem::remove(VocalSynthReplyFile());
  }
  // An empty hook replaces whatever a test left behind, so it can't answer a dialog of the next
  // test.
  void TearDown() override { SetModalHook({}); }
};

// Items 0 and 4 of the singer box count as English, 1 to 3 as Japanese. Changing the language
// moves an unfitting singer to the first one that fits: from language 1 and singer 2, picking
// language 0 gives singer 0. Changing the singer never wins over the language: singer 4 picked in
// language 1 ends at 1 again.
TEST_F(VocalSynthDialogTest, LanguageAndSingerStayTogether) {
  struct Case {
    const char* name;
    int language, vocalist;  // starting items
    bool changeLanguage;     // else the vocalist is changed
    int to;
    const char* flash;
    int wantVocalist;
  } cases[] = {
      {"English picked with a Japanese singer", 1, 2, true, 0, "Vocalist is now set to English", 0},
      {"Japanese picked with an English singer", 0, 0, true, 1, "Vocalist is now set to Japnese", 1},
      {"English male picked in Japanese", 1, 1, false, 4, "Can't select English singer", 1},
      {"Japanese singer picked in English", 0, 0, false, 3, "Can't select Japanese singer", 0},
      {"English male picked in English", 0, 0, false, 4, nullptr, 4},
      {"second Japanese singer in Japanese", 1, 1, false, 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashMessageLog.clear();
    TVocalSynthDialog d;
    d.ComboBox1->setCurrentIndex(c.language);
    d.ComboBox2->setCurrentIndex(c.vocalist);
    QComboBox* box = c.changeLanguage ? d.ComboBox1 : d.ComboBox2;
    box->setCurrentIndex(c.to);
    // Qt emits activated only for a user's choice, not for setCurrentIndex. The starting items are
    // therefore set without that signal, and the pick itself has to send it by hand.
    emit box->activated(c.to);
    EXPECT_EQ(d.ComboBox2->currentIndex(), c.wantVocalist);
    if (c.flash) EXPECT_TRUE(FlashedWith(c.flash));
    else EXPECT_TRUE(FlashMessageLog.empty() || !FlashedWith("singer"));
  }
}

TEST_F(VocalSynthDialogTest, OkWritesTheRequestAndABadPitchShiftKeepsTheDialogOpen) {
  int exported = 0;
  // The export callback below captures nothing, so it reaches the local counter through this
  // static pointer.
  static int* exportedCount = nullptr;
  exportedCount = &exported;
  bool stayedOpen = false;
  // The answer is set up before RunVocalSynthDialog, because it has to act on the dialog while
  // that call is running.
  test::AnswerNextModal([&](QDialog* dlg) {
    auto* d = static_cast<TVocalSynthDialog*>(dlg);
    d->ComboBox1->setCurrentIndex(1);
    emit d->ComboBox1->activated(1);  // the first Japanese singer
    // Item 3 is still a Japanese singer, so it agrees with the language chosen above.
    d->ComboBox2->setCurrentIndex(3);
    d->Edit1->setText("-0.25");
    d->Edit2->setText("1.5");
    d->Edit3->setText("30");
    d->CheckBox1->setChecked(true);
    d->Edit4->setText("doo-bee-doo");
    // The message opens inside the click, so its answer must be ready before the button is
    // pressed.
    test::AnswerNextModal([](QDialog* box) { box->reject(); });  // the range message
    d->OKButton->click();
    // This is read before the second click, which succeeds and ends the dialog.
    stayedOpen = d->isVisible();
    d->Edit3->setText("-12");
    d->OKButton->click();
  });
  // The score export fails here, so nothing is started.
  RunVocalSynthDialog(3, [](int32_t, const std::string&) {
    ++*exportedCount;
    return false;
  });
  EXPECT_TRUE(stayedOpen);
  // A count of one shows that the refused pitch shift of 30 never reached the export.
  EXPECT_EQ(exported, 1);
  // The syllable is kept in the options record (saved with it), cut to eight characters.
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::VocalNoLyricsUseSyllable));
  EXPECT_EQ(MainOptions.GetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars), "doo-bee-");
  // A second dialog shows that the stored values are read back when one is built.
  TVocalSynthDialog again;
  EXPECT_TRUE(again.CheckBox1->isChecked());
  EXPECT_EQ(again.Edit4->text(), "doo-bee-");
  const std::string folder = VocalSynthHelperFolder();
  // The request numbers from one where the boxes number from zero: item 1 becomes Language=2 and
  // item 3 becomes Vocalist=4. The file is there although the export failed.
  EXPECT_EQ(ReadAll(VocalSynthRequestFile()),
            "XMLName=" + folder + "Sound.XML\nDesiredOutputName=" + folder +
                "sound.wav\nLanguage=2\nVocalist=4\nGenderParam=-0.25\nVibratoIntensity=1.50\nPitchShift=-12\n"
                "ParentProgramWindowHandle=" + std::to_string(MainWindowHandle) + "\n");
  EXPECT_FALSE(WaitForServerDialogShown());
}

TEST_F(VocalSynthDialogTest, CancelWritesOnlyTheScore) {
  static std::string exportedTo;
  // A static string keeps its value when the test is repeated in one process, so it is emptied
  // first.
  exportedTo.clear();
  test::AnswerNextModal([](QDialog* d) {
    auto* v = static_cast<TVocalSynthDialog*>(d);
    v->CheckBox1->setChecked(true);
    v->Edit4->setText("oo");
    v->CancelButton->click();
  });
  RunVocalSynthDialog(3, [](int32_t, const std::string& path) {
    exportedTo = path;
    // The export reports success, so the missing request below is due to Cancel and not to a
    // failed export.
    return true;
  });
  EXPECT_EQ(exportedTo, VocalSynthHelperFolder() + "Sound.XML");
  EXPECT_FALSE(std::filesystem::exists(VocalSynthRequestFile()));
  EXPECT_FALSE(WaitForServerDialogShown());
  // The ticked box and the typed "oo" are dropped, and the values from SetUp remain.
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::VocalNoLyricsUseSyllable));
  EXPECT_EQ(MainOptions.GetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars), "la");
}

TEST_F(VocalSynthDialogTest, EveryControlCarriesItsCatalogueHint) {
  TVocalSynthDialog d;
  const std::pair<QWidget*, int> hints[] = {{d.ComboBox1, 36129}, {d.ComboBox2, 36130}, {d.Edit1, 36131},
                                            {d.Edit2, 36132},     {d.Edit3, 36133},     {d.CheckBox1, 36135},
                                            {d.Edit4, 36135},     {d.Button1, 5122}};
  for (const auto& [w, id] : hints) {
    SCOPED_TRACE(id);
    // The assertion ends the test on a missing id, before its hint text is compared.
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(id));
  }
}

TEST_F(VocalSynthDialogTest, DefaultsButtonRestoresTheSettings) {
  // These are set before the dialog is built, since it takes its starting items from them. They
  // count from one: language 2 shows as item 1, singer 3 as item 2.
  VocalSynthVars.VocalSynthLanguage = 2;
  VocalSynthVars.VocalSynthVocalist = 3;
  VocalSynthVars.VocalSynthPitchShift = 7;
  TVocalSynthDialog d;
  EXPECT_EQ(d.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(d.ComboBox2->currentIndex(), 2);
  ASSERT_TRUE(CatalogueHasId(5122));
  EXPECT_EQ(d.Button1->toolTip().toStdString(), PSHint(5122));
  d.Button1->click();
  EXPECT_EQ(d.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(d.ComboBox2->currentIndex(), 0);
  EXPECT_EQ(d.Edit1->text(), "0.55");
  EXPECT_EQ(d.Edit2->text(), "1");
  EXPECT_EQ(d.Edit3->text(), "0");
}

// The error number decides whether a name is returned, and the status text is judged apart from
// it. With error 0 and the text "Partly" the name still comes back, but the message is flashed
// too.
TEST_F(VocalSynthDialogTest, RepliesOfTheProgram) {
  struct Case {
    const char* name;
    const char* reply;  // nullptr: no reply file
    const char* want;
    const char* flash;
  } cases[] = {
      {"no reply", nullptr, "", nullptr},
      {"success in lower case", "Error=0\r\nErrorString=success\r\nOutputName=/a/sound.wav\r\n", "/a/sound.wav", nullptr},
      {"error 3 with a name", "Error=3\nErrorString=voice missing\nOutputName=/a/sound.wav\n", "",
       "Error running vocalsynth: voice missing"},
      {"status text not success, error 0", "Error=0\nErrorString=Partly\nOutputName=/a/b.wav\n", "/a/b.wav",
       "Error running vocalsynth: Partly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashMessageLog.clear();
    std::filesystem::remove(VocalSynthReplyFile());
    // The temporary stream is closed at the end of this statement, so the reply is complete before
    // it is read.
    if (c.reply) std::ofstream(VocalSynthReplyFile(), std::ios::binary) << c.reply;
    EXPECT_EQ(ReadVocalSynthResult(), c.want);
    if (c.flash) EXPECT_TRUE(FlashedWith(c.flash));
    else EXPECT_FALSE(FlashedWith("Error running"));
  }
}

}  // namespace
}  // namespace vx
