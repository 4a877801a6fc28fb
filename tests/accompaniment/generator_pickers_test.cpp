// What the pickers take from the accompaniment program's replies, and what
// they do when the folders are wrong.
#include <gtest/gtest.h>

#include <cstring>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_pickers.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "platform/paths.h"
#include "song/generation_settings.h"
#include "song/mixer_table.h"

namespace vx {
namespace {

using Reply = std::vector<std::string>;
using O = TGeneratorOption;
// The UTF-8 form of the single character U+009B, which separates the fields within a Vivoparts
// line. Being a std::string, it can be joined to the literals around it with +.
const std::string kSep = "\xC2\x9B";

// Reads four bytes of a track's record as a number. Tracks count from 1, the array from 0. The
// copy through memcpy is needed because offsets such as 271 are not aligned for an int32_t.
int32_t RecordInt(int track, int off) {
  int32_t v;
  std::memcpy(&v, Song.MixerTable.GeneratedTrackInfo[track - 1] + off, 4);
  return v;
}

TEST(GeneratorPickers, StyleRepliesTakeTheLastNameAndTheirValues) {
  struct TCase {
    const char* what;
    Reply reply;
    std::string result;
    int timeSig;
  };
  const TCase cases[] = {
      {"a later line wins", {"MIDIStyleName=SWING.STY", "SongFileName=/songs/MG01.STY"}, "/songs/MG01.STY", 0},
      {"the song demo gives an empty result", {"MIDIStyleName=UserWantsToPlaySongDemo"}, "", 0},
      {"nothing named keeps the buffer", {"StyleTypicalTempo=99"}, "KEEP.STY", 0},
      {"a meter", {"MIDIStyleName=WALTZ.STY", "StyleNameTimeSig=3"}, "WALTZ.STY", 3},
  };
  for (const TCase& c : cases) {
    // Starts at a value no case expects, so a 0 afterwards shows that the reader wrote it even
    // when the reply names no meter.
    int sig = -1;
    EXPECT_EQ(ReadMidiStyleReply(c.reply, "KEEP.STY", sig), c.result) << c.what;
    EXPECT_EQ(sig, c.timeSig) << c.what;
  }
  // Set by the third case. The fourth has no tempo line, so this also shows that a reply without
  // one leaves the last tempo alone.
  EXPECT_EQ(GenPickers.StyleTypicalTempo, 99);
}

TEST(GeneratorPickers, AudioDrumRepliesMapNoneAndCancelToEmpty) {
  for (const char* v : {"NONE", "none", "UserCancelled", "USERCANCELLED"})
    EXPECT_EQ(ReadAudioDrumPickerReply({std::string("VivobeatsStyleName=") + v}), "") << v;
  EXPECT_EQ(ReadAudioDrumPickerReply({"VivobeatsStyleName=Funk Shuffle"}), "Funk Shuffle");
  EXPECT_EQ(ReadAudioDrumStyleReply({"VivobeatsStyleName=None"}, false, true, false), "");
  // Forcing MIDI drums turns Vivobeats off for the song; filters are kept.
  SongGenerationSettings.SetSwitch(SongGen::AllowVivobeatsForSong, true);
  ReadAudioDrumPickerReply({"forcemididrums=true", "VBPickerFilterString=" + std::string(100, 'f'), "SimpleDrums=1",
                            "VivobeatsaColIndex=3"});
  EXPECT_FALSE(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SimpleDrumsForSong));
  // The reply carries 100 characters and 80 are kept.
  EXPECT_EQ(GenOptText(O::VBPickerFilter), std::string(80, 'f'));
  EXPECT_EQ(GenOptNumber(O::VBPickerColumn), 3);
}

TEST(GeneratorPickers, TheStyleVivopartsFillTheirParts) {
  // The song is shared by the whole program; clearing the table keeps values from earlier tests
  // from satisfying the checks.
  std::memset(&Song.MixerTable, 0, sizeof Song.MixerTable);
  const Reply reply = {"Vivoparts=2" + kSep + "363" + kSep + "Funk Guitar" + kSep + "Yes",
                       "Vivoparts=4" + kSep + "364" + kSep + "Strings" + kSep + "No", "TrackType=2,1",
                       "StyleIsStraight=false", "StyleTimeSigNumerator=3"};
  ReadAudioDrumStyleReply(reply, false, false, true);
  EXPECT_EQ(GenPickers.PartUsesVivopart[2], 1);
  EXPECT_EQ(GenPickers.PartUsesVivopart[4], 0);
  EXPECT_EQ(RecordInt(3, 0), 363) << "track of part index 2";
  EXPECT_EQ(AccTracks.PartVivopartNames[3], "Funk Guitar");
  EXPECT_EQ(GenPickers.PartTrackTypes[2], 1);
  EXPECT_EQ(GenOptNumber(O::StraightFeel), 0);
  EXPECT_EQ(GenPickers.StyleTimeSigNumerator, 3);
  // The same reply with other flags; here the number is looked for in the pickers' own array
  // instead of the track record.
  ReadAudioDrumStyleReply(reply, true, false, false);
  EXPECT_EQ(GenPickers.StyleVivopartNumbers[2], 363);
}

TEST(GeneratorPickers, TheAudioTrackPickerStoresOnlyForATrack) {
  std::memset(&Song.MixerTable, 0, sizeof Song.MixerTable);
  std::string multiple = "MultipleVP=0";
  // Number i of the list lands in byte 276 + i of the record: 1 in byte 277, and 6 in byte 282,
  // after the unreadable fifth. The leading 0 is not stored at 277.
  for (int i = 1; i <= 56; ++i) multiple += "," + std::string(i == 5 ? "x" : std::to_string(i));
  const Reply reply = {"VivopartsChosenNumber=362", "TimeBase=2", "Blusey=1", multiple};
  // No track: the number, nothing stored.
  EXPECT_EQ(ReadAudioTrackReply({"VivopartsChosenNumber=362", "TimeBase=2"}, 1, -1, false), 362);
  EXPECT_EQ(RecordInt(1, 271), 0);
  // An audio track that plays part 3 also updates the record of track 3; a
  // number that does not read makes the result -1 and keeps the others.
  Song.MixerTable.GeneratedMark[12] = 3;
  EXPECT_EQ(ReadAudioTrackReply(reply, 3, 12, false), -1);
  for (int t : {12, 3}) {
    EXPECT_EQ(RecordInt(t, 0), 362) << t;
    EXPECT_EQ(RecordInt(t, 271), 2) << t;
    EXPECT_EQ(Song.MixerTable.GeneratedTrackInfo[t - 1][276], 1) << t;
    EXPECT_EQ(Song.MixerTable.GeneratedTrackInfo[t - 1][277], 1) << t;
    EXPECT_EQ(Song.MixerTable.GeneratedTrackInfo[t - 1][277 + 5], 6) << t;
  }
  // Part mode: the part's arrays too.
  EXPECT_EQ(ReadAudioTrackReply({"VivopartsChosenNumber=361", "TimeBase=3"}, 2, 10, true), 361);
  // The part passed was 2: its number is found at index 2, its time base at index 1, so the two
  // arrays do not count alike.
  EXPECT_EQ(PartVivopartNumbers[2], 361);
  EXPECT_EQ(PartTimeBases[1], 3);
}

// The request that asks which Vivoparts a style plays its parts with, as
// song generation sends it before every generation: the style by its file
// name (and its full path when it names a folder), the folders that are
// set, the threshold, and the program's own lines with the exchange
// folder's program name.
TEST(GeneratorPickers, TheVivopartChoicesRequestLines) {
  // The options outlive the test, so both folders are put back at the end.
  const std::string keptVivo = GenOptText(O::VivopartsFolder), keptDrums = GenOptText(O::DrumsFolder);
  // These lines close the request in each case. The vectors are compared whole, so order matters
  // as much as content.
  const std::string tail[] = {"VivobeatsThreshold=3", "ProgramName=Tarnwell", "ProgramVersionNumber=1",
                              "ProgramEXEName=" + ProgramFolderPath() + "DATA/VXW.exe",
                              "WindowHandleForMessages=" + std::to_string(MainWindowHandle)};
  struct TCase {
    const char* what;
    std::string style, vivoparts, drums;
    std::vector<std::string> head;
  };
  const TCase cases[] = {
      {"a style by name, no folders set", "BRISKSTD.STY", "", "", {"TWWantVivopartsInfo=1", "MIDIStyle=BRISKSTD.STY"}},
      {"a style in a folder, both folders set", "/hn/STYLES/SWING.STY", "/vp/", "/drums/",
       {"TWWantVivopartsInfo=1", "MIDIStyle=SWING.STY", "FullPathStyleName=/hn/STYLES/SWING.STY",
        "CustomDirectoryForVivoparts=/vp/", "DrumsFolder=/drums/"}},
      {"only the Vivoparts folder", "WALTZ.STY", "/vp/", "",
       {"TWWantVivopartsInfo=1", "MIDIStyle=WALTZ.STY", "CustomDirectoryForVivoparts=/vp/"}},
  };
  for (const TCase& c : cases) {
    // An empty folder counts as not set, and its line must then be missing from the request
    // altogether.
    SetGenOptText(O::VivopartsFolder, c.vivoparts);
    SetGenOptText(O::DrumsFolder, c.drums);
    std::vector<std::string> want = c.head;
    want.insert(want.end(), std::begin(tail), std::end(tail));
    EXPECT_EQ(AudioDrumStyleRequestLines(c.style), want) << c.what;
  }
  SetGenOptText(O::VivopartsFolder, keptVivo);
  SetGenOptText(O::DrumsFolder, keptDrums);
}

TEST(GeneratorPickers, NumberPickersAndTheirFolderChecks) {
  // The old values differ from those in the reply, so the checks show that both variables were
  // written.
  int32_t n = 7;
  std::string name = "old";
  EXPECT_EQ(ReadNumberReply({"MIDISoloistNumber=4", "MIDISoloistName=Piano Ballad"}, "MIDISoloistNumber",
                            "MIDISoloistName", n, name),
            4);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(name, "Piano Ballad");
  EXPECT_EQ(ReadNumberReply({"MIDISoloistNumber=abc"}, "MIDISoloistNumber", "MIDISoloistName", n, name), -1);
  // A missing generator folder: -1 at once, the message told.
  GenBridge.HNFolder = "/nonexistent/hn/";
  // Emptied first, so that the front entry checked below comes from these calls.
  FlashMessageLog.clear();
  EXPECT_EQ(GetMidiSoloistNumber(), -1);
  EXPECT_EQ(GetMidiMegalanesNumber(), -1);
  // Reset before the ASSERT, which leaves the test on failure and would otherwise carry the false
  // folder into later tests.
  GenBridge.HNFolder.clear();
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3342)), std::string::npos) << FlashMessageLog.front();
}

}  // namespace
}  // namespace vx
