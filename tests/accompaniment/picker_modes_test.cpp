// The accompaniment program's answers to the pickers: each mode from its
// request file to its reply, its choosers answered through the choice file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "accompaniment/generator/picker_modes.h"
#include "accompaniment/generator/request_run.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::gen {
namespace {

// Drives the picker modes of the accompaniment program through files in a temporary folder. Run
// writes the request, and a choice file where a chooser needs an answer, calls RunRequest and
// returns the reply without its first two lines. The first test compares those lines mode by mode.
// The other two call the catalogues and Choose directly, without a request. The sample data comes
// from the HN folder under the build directory, so expected names, numbers and tempos have to
// match what is stored there.
class PickerModesTest : public ::testing::Test {
 protected:
  std::vector<std::string> Run(const std::string& request, const std::string& choice) {
    // The table test calls Run repeatedly on one folder, so an answer left by the previous case
    // could be taken by the next chooser. With an empty choice no file exists at all, which suits
    // the modes that reply without asking.
    std::filesystem::remove(dir + "HNChoice.txt");
    if (!choice.empty()) test::WriteFileBytes(dir + "HNChoice.txt", choice);
    test::WriteFileBytes(dir + "HNInput.Txt", request);
    const TRunOutcome out = RunRequest(dir, hn, 77);
    EXPECT_TRUE(out.Ok);
    // The two lines dropped are the status and the handle, which are the same for each mode. The
    // min keeps the start iterator within a reply shorter than two lines.
    return std::vector<std::string>(out.Reply.begin() + std::min<size_t>(2, out.Reply.size()), out.Reply.end());
  }
  std::string dir = test::MakeTempDir("pickers");
  std::string hn = std::string(VX_BUILD_DIR) + "/HN/";
};

TEST_F(PickerModesTest, EachModeAnswersWithTheKeysItsPickerReads) {
  // These two bytes are the UTF-8 form of U+009B, the separator between the fields of a Vivoparts
  // line. Keeping them in a string of their own matters: written directly before "361", the hex
  // escape would swallow the digits.
  const std::string sep = "\xC2\x9B";
  struct TCase {
    const char* what;
    std::string request;
    std::string choice;
    std::vector<std::string> reply;
  };
  // Cancelling is answered differently by mode: the style chooser adds no lines, the audio drum
  // chooser sends USERCANCELLED and the soloist chooser sends -1. Answers may differ in case from
  // the listed name ("bossa nova" finds "Bossa Nova") or be a number, as with "363".
  const TCase cases[] = {
      {"a style by its file name", "Mode=MIDIStyleName\r\n", "waltz.sty\n",
       {"MIDIStyleName=WALTZ.STY", "StyleTypicalTempo=150", "MIDILongStyleName=Country Waltz", "StyleNameTimeSig=3"}},
      {"the style chooser cancelled", "Mode=MIDIStyleName\r\n", "Cancel\n", {}},
      {"the audio drum style that goes with a style", "Mode=VivobeatsStyleName\r\nMIDIStyle=SWING.STY\r\n", "",
       {"VivobeatsStyleName=Jazz Brushes", "StyleIsStraight=false", "StyleTimeSigNumerator=4"}},
      {"the Vivoparts a style plays its parts with, when asked", "Mode=VivobeatsStyleName\r\nTWWantVivopartsInfo=1\r\nMIDIStyle=BRISKSTD.STY\r\n", "",
       {"VivobeatsStyleName=Rock Straight", "StyleIsStraight=true", "StyleTimeSigNumerator=4",
        "Vivoparts=3" + sep + "361" + sep + "Acoustic Strum" + sep + "Yes"}},
      {"a style without one", "Mode=VivobeatsStyleName\r\nMIDIStyle=WALTZ.STY\r\n", "",
       {"VivobeatsStyleName=None", "StyleIsStraight=true", "StyleTimeSigNumerator=3"}},
      {"an audio drum style chosen", "Mode=VBPIcker\r\nSimpleDrums=1\r\n", "bossa nova\n",
       {"VivobeatsStyleName=Bossa Nova", "SimpleDrums=1"}},
      {"the audio drum chooser cancelled", "Mode=VBPIcker\r\n", "Cancel\n", {"VivobeatsStyleName=USERCANCELLED"}},
      {"a Vivopart by its number", "Mode=VivopartsDialog\r\nBluesy=1\r\n", "363\n",
       {"VivopartsChosenNumber=363", "Vivoparts=0" + sep + "363" + sep + "Funk Guitar", "TimeBase=0", "Blusey=1",
        "DirectInput=0", "Simple=0"}},
      {"a soloist", "Mode=GetMIDISoloistNumber\r\n", "Flute Bossa\n", {"MIDISoloistNumber=5", "MIDISoloistName=Flute Bossa"}},
      {"no soloist", "Mode=GetMIDISoloistNumber\r\n", "Cancel\n", {"MIDISoloistNumber=-1"}},
      {"a harmony", "Mode=GetMIDIHarmonyNumber\r\n", "2\n", {"MIDIHarmonyNumber=2", "MIDISoloistName=Close Trio"}},
      {"a Megalane", "Mode=GetMIDIMegalanesNumber\r\n", "Trumpet Swing\n",
       {"MIDIMegalanesNumber=6", "MIDIMegalanesName=Trumpet Swing"}},
      {"a Selfpart", "Mode=GetSelfpartsName\r\n", "Jazz\n", {"SelfpartsName=Jazz\\Options.txt"}},
      {"a loop", "Mode=GetAnyLoopName\r\n", "Conga Loop\n", {"AnyLoopName=Conga Loop"}},
      {"a long style name at once", "Mode=GetMIDILongStyleName\r\nMIDIStyle=BOSSA.STY\r\n", "",
       {"MIDILongStyleName=Bossa Nova"}},
  };
  // Whole vectors are compared, so the order of the lines counts and an extra or missing line
  // fails the case.
  for (const TCase& c : cases) EXPECT_EQ(Run(c.request, c.choice), c.reply) << c.what;
}

TEST_F(PickerModesTest, EachChooserTakesTheNextLineOfTheChoiceFile) {
  test::WriteFileBytes(dir + "HNChoice.txt", "Jazz Brushes\nRock Straight\n");
  const std::vector<TChoiceItem> drums = DrumStyleCatalogue(hn + "Drums/");
  ASSERT_GE(drums.size(), 5u);
  // The two initialisers run from left to right, so first takes line one of the choice file and
  // second takes line two.
  const int first = Choose(dir, "Vivobeats", drums), second = Choose(dir, "Vivobeats", drums);
  EXPECT_EQ(drums[static_cast<size_t>(first)].Name, "Jazz Brushes");
  EXPECT_EQ(drums[static_cast<size_t>(second)].Name, "Rock Straight");
  EXPECT_EQ(drums[static_cast<size_t>(first)].Tempo, 140);
  EXPECT_FALSE(drums[static_cast<size_t>(first)].Memo.empty());
  // Used up: a name that is not in the list, or no answer left, is Cancel.
  EXPECT_EQ(Choose(dir, "Vivobeats", drums), -1);
  // A fresh file puts an answer back, so this -1 comes from the unmatched name and not from a
  // used-up file.
  test::WriteFileBytes(dir + "HNChoice.txt", "No Such Style\n");
  EXPECT_EQ(Choose(dir, "Vivobeats", drums), -1);
}

TEST_F(PickerModesTest, TheStyleCatalogueCarriesMemosAndTypicalTempos) {
  const std::vector<TChoiceItem> styles = StyleCatalogue(hn);
  // The count is tied to the sample HN folder: adding or removing a style there means changing it
  // here.
  ASSERT_EQ(styles.size(), 8u);
  for (const TChoiceItem& s : styles) {
    EXPECT_FALSE(s.Memo.empty()) << s.Name;
    EXPECT_GT(s.Tempo, 0) << s.Name;
  }
}

}  // namespace
}  // namespace vx::gen
