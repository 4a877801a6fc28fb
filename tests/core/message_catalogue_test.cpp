/*
 * Exercises the message lookups from the id to the finished text. A lookup asks the module behind
 * LanguageDLL first, then the built-in table, and ends with "1" or an empty string for an unknown
 * id; translator and marker mode then change the result. PS and its relatives are compared as
 * strings, the Msg functions as C strings cut to a buffer size. All of this is steered by globals,
 * so the fixture puts them back around each test.
 */
#include "core/message_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/language_module.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Every test starts and ends with plain English lookups.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // The pointer is cleared without freeing anything: in these tests the module belongs to a
    // local variable of the test body, which is gone by the time TearDown runs.
    LanguageDLL = nullptr;
    TranslatorMode = MarkerMode = false;
    ActiveLanguageCode = 0;
    SystemCodePage = 1252;
  }
};

std::map<uint16_t, std::string> SourceTable() {
  std::string root = VX_FIXTURES_DIR;
  // Cuts the fixtures path back to the source root, so "/src/tests/fixtures" becomes "/src". The
  // path must contain that part; without it rfind gives npos and erase throws.
  root.erase(root.rfind("/tests/fixtures"));
  std::ifstream in(root + "/core/messages.tsv", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  TMessageTable t;
  ParseMessageTable(text.data(), text.size(), t);
  // Copying into a std::map puts the ids in ascending order, so a failing loop stops at the lowest
  // wrong id.
  return {t.begin(), t.end()};
}

TEST_F(Catalogue, AnswersEveryIdOfTheTable) {
  const auto table = SourceTable();
  // Without this floor a table file that could not be opened would give an empty map, and the loop
  // below would compare nothing.
  ASSERT_GT(table.size(), 2000u);
  EXPECT_EQ(CatalogueSize(), table.size());
  for (const auto& [id, text] : table) {
    ASSERT_EQ(PS(id), text) << "id " << id;
    // The short buffer holds 511 characters; a longer text (one memo paragraph) is cut there.
    ASSERT_EQ(std::string(MsgText(id)), text.substr(0, kMsgTextBufferChars - 1)) << "id " << id;
  }
}

// The documents quote some texts as source literals ("Can''t"); the
// catalogue holds them as shown, with one apostrophe.
TEST_F(Catalogue, NoTextKeepsADoubledApostrophe) {
  for (const auto& [id, text] : SourceTable()) EXPECT_EQ(text.find("''"), std::string::npos) << "id " << id << ": " << text;
  EXPECT_EQ(PS(5640), "ERROR:  Can't drop an audio track to a .MID file");
}

TEST_F(Catalogue, SampleTextsFromEveryPartOfTheProgram) {
  const struct {
    uint16_t id;
    const char* text;
  } cases[] = {
      {1, "File Not Found"},
      {4, "File Access Denied"},
      {1958, "(read-only file, or in use by another program)"},
      {33, "The number should be between"},
      {51, "Not Enough Memory. Quitting."},
      {474, "Untitled"},
      {2741, "Your computer crashed last time you ran Tessarelium.  Okay to restore all the default "
             "settings for a safe boot-up?"},
      {20001, "Device is already in use by another program, or possibly by the MIDI Mapper."},
      {42, "Not a Standard MIDI file."},
      {62, "Tracks"},
      {64, "Warning: no MIDI Input Driver is installed in Tessarelium. \r\n\r\n Use the Options | MIDI "
           "Devices command to select drivers."},
      {990, "Not a wave file."},
      {5427, "Batch File Conversion"},
      {2796, "Num Events = "},
      {3485, "Plectrum - Banjo"},
      {4682, "Time Scroll Bar\nThis scroll bar indicates the current time location."},
      {15116, "Group is Empty"},
      {1635, "This sets 'From' to the start of the song."},
      {2870, "Select All Notes and Graphic Events (On All Channels)"},
      {1952, "Bank for MIDI patch"},
      {1477, "Loop screen\nThis will play the current notation screen in a loop."},
      {2460, "A"},
      {2485, "Z"},
      {3638, "sus2@2"},
      {37506, "Make Video of the Chordsheet"},
      {2195, "Harmony Output Track isn't a mono audio track!"},
      {3036, "Problem interpreting Input.txt, quitting."},
      {981, "New Language will take effect the next time you run the program."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PS(c.id), c.text) << "id " << c.id;
    EXPECT_STREQ(MsgText(c.id), c.text) << "id " << c.id;
  }
}

TEST_F(Catalogue, UnknownIdGivesOneOrEmpty) {
  // The braces with uint16_t give the list one element type, which the range loop needs to deduce
  // it.
  for (uint16_t id : {uint16_t{0}, uint16_t{65000}, uint16_t{52783}}) {
    EXPECT_FALSE(CatalogueHasId(id));
    EXPECT_EQ(PS(id), "1");
    EXPECT_EQ(PS2(id), "1");
    EXPECT_EQ(PS3(id), "1");
    EXPECT_STREQ(MsgText(id), "");
    EXPECT_STREQ(MsgCaptionText(id), "");
    EXPECT_EQ(PSHint(id), "1");
  }
  // The id is taken as a 16-bit number.
  EXPECT_EQ(PS(65536 + 474), "Untitled");
}

TEST_F(Catalogue, TranslatorModePutsTheIdInPlaceOfTheFirstCharacters) {
  TranslatorMode = true;
  // The three digits take the place of "Unt", so the text keeps its length of 8.
  EXPECT_EQ(PS(474), "474itled");
  EXPECT_STREQ(MsgText(474), "474itled");
  EXPECT_EQ(PS(270), "270");                 // "OK" is shorter than the digits
  EXPECT_EQ(PS(65000), "65000");             // missing: "1" becomes the digits
  EXPECT_STREQ(MsgText(65000), "65000");
  EXPECT_STREQ(MsgCaptionText(474), "474");  // captions show the digits alone

  auto module = TLanguageModule::FromText("500\t&Open\n501\tS&ave As\n502\t&Abc\n");
  LanguageDLL = module.get();
  // "&Open" becomes "Open", and 500 then replaces "Ope".
  EXPECT_EQ(PS(500), "500n");      // "&" within the first three characters goes first
  EXPECT_EQ(PS(501), "501e As");   // "S&ave As" loses its "&", then "Sav" gives way
  EXPECT_EQ(PS(502), "502");       // "&Abc" becomes "Abc": no longer than the digits
}

TEST_F(Catalogue, MarkerModeMarksEveryTextAndYieldsToTranslatorMode) {
  MarkerMode = true;
  EXPECT_EQ(PS(474), "*Untitled");
  EXPECT_STREQ(MsgText(270), "*OK");
  EXPECT_STREQ(MsgCaptionText(28), "*Error");
  EXPECT_EQ(PS(65000), "*1");
  // MsgText has an empty string for an unknown id where PS has "1", so the marker stands alone
  // here.
  EXPECT_STREQ(MsgText(65000), "*");
  // Marker mode stays on, which shows that the digits win when both modes are set.
  TranslatorMode = true;
  EXPECT_EQ(PS(474), "474itled");
  EXPECT_STREQ(MsgCaptionText(28), "28");
}

TEST_F(Catalogue, BuffersKeepTheirCapacities) {
  const std::string longText(2000, 'x');
  auto module = TLanguageModule::FromText("600\t" + longText + "\n");
  LanguageDLL = module.get();
  EXPECT_EQ(PS(600).size(), 999u);
  EXPECT_EQ(std::string(MsgText(600)).size(), 511u);
  MarkerMode = true;
  // The marker is added after the cut and takes nothing from the text: 1 + 999 characters here,
  // and 1 + 511 for MsgText below.
  EXPECT_EQ(PS(600), "*" + std::string(999, 'x'));
  EXPECT_EQ(std::string(MsgText(600)).size(), 512u);
  MarkerMode = false;
  EXPECT_EQ(std::string(MsgAnsiText(600)).size(), 257u);
}

TEST_F(Catalogue, LanguageModuleComesFirstAndFallsBackToOwnTexts) {
  auto module = TLanguageModule::FromText("# German\n474\tUnbenannt\n270\t\n");
  ASSERT_TRUE(module);
  LanguageDLL = module.get();
  EXPECT_EQ(PS(474), "Unbenannt");
  EXPECT_EQ(PS(271), "Cancel");     // missing in the module
  // An empty translation is treated like a missing one, so a half-finished module never blanks out
  // a button.
  EXPECT_STREQ(MsgText(270), "OK"); // empty in the module
  EXPECT_EQ(PS(65000), "1");
}

TEST_F(Catalogue, MsgAnsiTextConvertsToTheSystemCodePage) {
  // The literal is split before "b" because a hex escape takes in all hex digits that follow, and
  // "\x82b" would be read as one number.
  auto module = TLanguageModule::FromText("700\tCaf\xC3\xA9\n701\t\xE3\x81\x82" "b\n");
  LanguageDLL = module.get();
  EXPECT_STREQ(MsgAnsiText(700), "Caf\xE9");
  EXPECT_STREQ(MsgAnsiText(701), "?b");  // no equivalent in 1252
  SystemCodePage = 932;
  EXPECT_STREQ(MsgAnsiText(701), "\x82\xA0" "b");

  // A long Japanese text is cut before a pair that would not fit whole.
  std::string jp;
  for (int i = 0; i < 200; ++i) jp += "\xE3\x81\x82";
  auto longModule = TLanguageModule::FromText("702\txx" + jp + "\n");
  LanguageDLL = longModule.get();
  // The limit is 257 bytes, as the test of the capacities shows. "xx" and 127 pairs make 2 + 254 =
  // 256; one more pair would need 258, so the last byte stays unused.
  EXPECT_EQ(std::string(MsgAnsiText(702)).size(), 256u);
}

TEST_F(Catalogue, HintsWrapAtBlanksBeforeSixtyCharacters) {
  std::string sentence;
  while (sentence.size() < 130) sentence += "one two six ";
  // The loop ends at 132 characters (11 times 12), and these 8 make 140. Two lines of at most 59
  // cannot hold that, hence at least three lines below.
  sentence += "end | or";
  const std::string hint = WrapHint(sentence);
  std::istringstream lines(hint);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LT(line.size(), 60u) << line;
    ++count;
  }
  EXPECT_GE(count, 3);
  EXPECT_EQ(hint.find('|'), std::string::npos);
  EXPECT_NE(hint.find("end / or"), std::string::npos);

  // A word longer than a line is broken after 60 characters.
  EXPECT_EQ(WrapHint(std::string(70, 'w')), std::string(60, 'w') + "\n " + std::string(10, 'w'));

  // With language 10 the hint comes back untouched: no wrapping, and the "|" stays.
  ActiveLanguageCode = 10;
  EXPECT_EQ(WrapHint(sentence), sentence);
  auto module = TLanguageModule::FromText("800\ta|b\n");
  LanguageDLL = module.get();
  EXPECT_EQ(PSHint(800), "a|b");
  ActiveLanguageCode = 0;
  // The same module text now has its bar turned into a slash, so the change is made at lookup and
  // depends on the active language.
  EXPECT_EQ(PSHint(800), "a/b");
}

TEST_F(Catalogue, ControlAndAcceleratorStripping) {
  auto module = TLanguageModule::FromText(
      "900\tShort\\tA much longer explanation\n901\tOne\btwo\\tthree\n902\tA&b&c\n903\tPlain\n");
  LanguageDLL = module.get();
  EXPECT_EQ(PSNoControls(900), "Short");
  // The "\b" in this text is a real backspace character, and the cut falls at that first control
  // character, before the tab.
  EXPECT_EQ(PSNoControls(901), "One");
  EXPECT_EQ(PSNoControls(903), "Plain");
  // Just the first "&" is taken out; the second one stays in the text.
  EXPECT_EQ(PSNoAccelerator(902), "Ab&c");
  EXPECT_EQ(PSNoAccelerator(903), "Plain");
}

}  // namespace
}  // namespace vx
