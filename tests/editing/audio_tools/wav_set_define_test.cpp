// The definition file of a WAV set, by recording name and line.
#include "editing/audio_tools/wav_set_define.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/note_names.h"
#include "core/song_texts.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The call returns false in every case here, even when a title is taken, so the title alone tells
// whether the entry matched.
TEST(WavSetDefine, OnlyTheSetsOwnNumberedRecordingsTakeTheirEntries) {
  const std::string dir = MakeTempDir("wavset");
  struct TCase {
    const char* first;
    const char* file;
    const char* title;  // expected
  } cases[] = {
      {"SET=ab", "AB012.WAV", "Twelve"},  // prefix compared upper-cased
      {"SET=AC", "AB012.WAV", ""},        // another set
      {"SET=AB", "AB000.WAV", ""},        // number 0
      {"SET=AB", "AB12.WAV", ""},         // two digits
      {"SET=A1", "A1012.WAV", ""},        // a digit in the prefix
      {"SET=AB", "ab012.wav", "Twelve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The file is rewritten for each case. Its second title shows that 012 picks the line numbered
    // 12 and not just the last one.
    std::ofstream(dir + "Define.txt", std::ios::binary) << c.first << "\r\nSONGTITLE=12=Twelve\r\nSONGTITLE=13=Thirteen\r\n";
    // Without this a "Twelve" left by an earlier case would remain where no title is expected.
    SongTitle.clear();
    EXPECT_FALSE(ImportWavWithDefine(dir + c.file));
    EXPECT_EQ(SongTitle, c.title);
  }
}

// Sharps count up and flats down. A minor key has the signature of its relative major: F#m that of
// A, 3 sharps.
TEST(WavSetDefine, KeyNamesAreExact) {
  struct TCase {
    const char* name;
    bool known;
    int signature;
  } cases[] = {{"C", true, 0}, {"c", false, 0}, {"Eb", true, -3}, {"G#", true, 8},
               {"F#m", true, 3}, {"Bbm", true, -5}, {"H", false, 0}};
  for (const auto& c : cases) {
    int s = 99;
    EXPECT_EQ(KeySignatureOfName(c.name, s), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(s, c.signature) << c.name;
    }
  }
  const std::string dir = MakeTempDir("wavsetkey");
  std::ofstream(dir + "Define.txt", std::ios::binary) << "SET=AB\r\nKEY=12=c\r\n";
  // A lower-case "c" is no known key, so the 2 must survive; read as C it would become 0.
  SongKeySig = 2;
  ImportWavWithDefine(dir + "AB012.WAV");
  EXPECT_EQ(SongKeySig, 2);
}

}  // namespace
}  // namespace vx::test
