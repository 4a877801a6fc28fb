// The vocal-synthesis program: the score it reads, its request and reply, and
// the built program singing a melody, checked with aubiopitch and aubioonset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "harmony/vocal_synth/vocal_synth.h"
#include "platform/paths.h"

namespace vx::vocal {
namespace {

// Gives each test a folder of its own under /tmp and deletes it with its contents afterwards, so
// that files left by one test cannot affect another.
class VocalSynthFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char tmpl[] = "/tmp/vocalsynth_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary that closes at the end of its statement, so the text is on file
  // before the path is returned. Writing the same name again replaces the old text.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + name, std::ios::binary) << text;
    return dir_ + name;
  }
  // Ends in a slash, so file names are appended to it directly.
  std::string dir_;
};

// Wraps notes in the smallest one-part, one-measure score. Divisions are ticks per quarter note,
// so with the default of 120 a duration of 120 is one quarter: 1 s at tempo 60 and 0.5 s at tempo
// 120.
std::string Score(const std::string& measures, int divisions = 120) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\"><part-list><score-part "
         "id=\"P1\"><part-name>M</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
         "<attributes><divisions>" +
         std::to_string(divisions) + "</divisions></attributes>" + measures + "</measure></part></score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int dur, const std::string& lyric = "",
                 const std::string& extra = "", int alter = 0) {
  // MusicXML fixes the order of elements within a note: a chord mark goes before the pitch, but a
  // tie goes after the duration. The prefix of extra decides where it is inserted.
  const bool tie = extra.rfind("<tie", 0) == 0;
  std::string s = "<note>" + (tie ? std::string() : extra) + "<pitch><step>" + step + "</step>";
  if (alter) s += "<alter>" + std::to_string(alter) + "</alter>";
  s += "<octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(dur) + "</duration>";
  if (tie) s += extra;
  if (!lyric.empty()) s += "<lyric><syllabic>single</syllabic><text>" + lyric + "</text></lyric>";
  return s + "</note>";
}

std::string Rest(int dur) { return "<note><rest/><duration>" + std::to_string(dur) + "</duration></note>"; }

TEST_F(VocalSynthFolder, ScoreReadingCases) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<TSungNote> want;
  };
  // Wanted notes are start and length in seconds, MIDI pitch and syllable. In the second case the
  // rest takes 120 ticks at 120 bpm, so F sharp (65 + 1 = 66) starts at 0.5 s. In the last case
  // the position goes 240 - 120 + 240 = 360 ticks, so E starts at 3.0 s.
  const std::vector<Case> cases = {
      {"two notes at 60 bpm", "<sound tempo=\"60\"/>" + Note("C", 4, 120, "la") + Note("E", 4, 240, "lo"),
       {{0.0, 1.0, 60, "la"}, {1.0, 2.0, 64, "lo"}}},
      {"default tempo 120, sharp and rest", Rest(120) + Note("F", 4, 60, "", "", 1),
       {{0.5, 0.25, 66, ""}}},
      {"chord member left out", "<sound tempo=\"60\"/>" + Note("G", 4, 120, "a") + Note("B", 4, 120, "", "<chord/>") +
                                    Note("A", 4, 120, "b"),
       {{0.0, 1.0, 67, "a"}, {1.0, 1.0, 69, "b"}}},
      {"tied notes joined", "<sound tempo=\"60\"/>" + Note("D", 5, 120, "tie", "") + Note("D", 5, 60, "", "<tie type=\"stop\"/>"),
       {{0.0, 1.5, 74, "tie"}}},
      {"tempo change in a direction",
       "<sound tempo=\"60\"/>" + Note("C", 4, 120, "x") + "<direction><sound tempo=\"120\"/></direction>" + Note("C", 5, 120, "y"),
       {{0.0, 1.0, 60, "x"}, {1.0, 0.5, 72, "y"}}},
      {"backup and forward", "<sound tempo=\"60\"/>" + Note("C", 4, 240, "p") + "<backup><duration>120</duration></backup>" +
                                 "<forward><duration>240</duration></forward>" + Note("E", 4, 120, "q"),
       {{0.0, 2.0, 60, "p"}, {3.0, 1.0, 64, "q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TSungNote> got;
    std::string error;
    ASSERT_TRUE(ReadSungMelody(Write("s.xml", Score(c.body)), got, error)) << error;
    // Must stop here on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].Start, c.want[i].Start, 1e-9) << i;
      EXPECT_NEAR(got[i].Length, c.want[i].Length, 1e-9) << i;
      EXPECT_EQ(got[i].Pitch, c.want[i].Pitch) << i;
      EXPECT_EQ(got[i].Syllable, c.want[i].Syllable) << i;
    }
  }
}

TEST_F(VocalSynthFolder, ScoresThatAreRefusedNameTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not xml", "this is no score"},
      {"timewise", "<score-timewise><measure number=\"1\"/></score-timewise>"},
      {"only rests", Score(Rest(480))},
      {"outside entity", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY b SYSTEM \"file:///etc/passwd\">]>"
                      "<score-partwise><part><measure><note><pitch><step>C</step><octave>4</octave></pitch>"
                      "<duration>1</duration><lyric><text>&b;</text></lyric></note></measure></part></score-partwise>"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    std::vector<TSungNote> got;
    std::string error;
    const std::string file = Write("bad.xml", text);
    // Either result is accepted for this case, refusal or a melody. If the score is read, its
    // lyric must not contain "root", an account name to be expected in the file the entity points
    // to.
    if (name == "outside entity") {
      // An entity naming a file is never read into the lyric.
      if (ReadSungMelody(file, got, error)) {
        EXPECT_EQ(got.at(0).Syllable.find("root"), std::string::npos);
      }
      continue;
    }
    EXPECT_FALSE(ReadSungMelody(file, got, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

// The overrides go last because a later line replaces an earlier one with the same key. The base
// lines end in CRLF and the callers' overrides in LF, so the reader has to accept both.
std::string Request(const std::string& dir, const std::string& over = "") {
  std::string s = "XMLName=" + dir + "sound.xml\r\nDesiredOutputName=" + dir +
                  "sound.wav\r\nLanguage=1\r\nVocalist=1\r\nGenderParam=0.55\r\nVibratoIntensity=1\r\nPitchShift=0\r\n"
                  "ParentProgramWindowHandle=17\r\n";
  return s + over;
}

TEST_F(VocalSynthFolder, RequestValuesAndTheirLimits) {
  TVocalRequest r;
  std::string error;
  ASSERT_TRUE(ReadVocalRequest(Write("req.txt", Request(dir_)), r, error)) << error;
  EXPECT_EQ(r.XMLName, dir_ + "sound.xml");
  EXPECT_EQ(r.DesiredOutputName, dir_ + "sound.wav");
  EXPECT_EQ(r.Language, 1);
  EXPECT_EQ(r.Vocalist, 1);
  EXPECT_DOUBLE_EQ(r.GenderParam, 0.55);
  EXPECT_DOUBLE_EQ(r.VibratoIntensity, 1.0);
  EXPECT_EQ(r.PitchShift, 0);
  EXPECT_EQ(r.ParentWindow, 17u);
  // Later lines win, so each case overrides one value.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Language=2", true},         {"Language=3", false},         {"Vocalist=5", true},
      {"Vocalist=0", false},        {"GenderParam=-0.8", true},    {"GenderParam=0.81", false},
      {"VibratoIntensity=2", true}, {"VibratoIntensity=-1", false}, {"PitchShift=-24", true},
      {"PitchShift=25", false},     {"PitchShift=1.5", false},     {"XMLName=", false},
  };
  for (const auto& [line, ok] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ReadVocalRequest(Write("req.txt", Request(dir_, line + "\n")), r, error), ok);
    if (!ok) {
      // The message has to name the key at fault: for "PitchShift=25" the part before the equals
      // sign, "PitchShift", must appear in it.
      EXPECT_NE(error.find(line.substr(0, line.find('='))), std::string::npos) << error;
    }
  }
  EXPECT_FALSE(ReadVocalRequest(dir_ + "missing.txt", r, error));
}

TEST(VocalSynthVoices, LanguageAndVocalistPickTheVoice) {
  struct Case {
    int language, vocalist;
    const char* voice;
  } cases[] = {{1, 1, "en+f3"}, {1, 5, "en+m3"}, {2, 2, "ja+f2"}, {2, 3, "ja+f4"}, {2, 4, "ja+m2"}};
  // The language sets the part before the plus sign and the vocalist the part after it.
  for (const Case& c : cases) EXPECT_EQ(VoiceNameFor(c.language, c.vocalist), c.voice);
  EXPECT_EQ(FormatVocalReply({0, "Success", "/a/sound.wav"}), "Error=0\nErrorString=Success\nOutputName=/a/sound.wav\n");
  // An empty output name drops the whole OutputName line, so a failure reply has two lines.
  EXPECT_EQ(FormatVocalReply({3, "no voice", ""}), "Error=3\nErrorString=no voice\n");
}

// aubiopitch's frames: (time, Hz), 0 Hz when unvoiced.
std::vector<std::pair<double, double>> AubioPitch(const std::string& wav) {
  std::vector<std::pair<double, double>> frames;
  // popen starts a shell, so it can succeed even when the tool is not installed. The output is
  // then empty and so is the list, which the caller has to treat as a failure.
  FILE* p = popen(("aubiopitch -p yinfft -s -50 -i '" + wav + "'").c_str(), "r");
  if (!p) return frames;
  double t, f;
  while (std::fscanf(p, "%lf %lf", &t, &f) == 2) frames.push_back({t, f});
  pclose(p);
  return frames;
}

// Returns onset times in seconds, or an empty list if the tool cannot run. The melody test then
// fails too, because its nearest distance stays at 1e9.
std::vector<double> AubioOnsets(const std::string& wav) {
  std::vector<double> onsets;
  FILE* p = popen(("aubioonset -i '" + wav + "'").c_str(), "r");
  if (!p) return onsets;
  double t;
  while (std::fscanf(p, "%lf", &t) == 1) onsets.push_back(t);
  pclose(p);
  return onsets;
}

// A missing file gives an empty string, so the checks on its contents fail without a separate test
// for its existence.
std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Changes into the test folder first, because the program gets no arguments and finds its request,
// and leaves its reply, in the working directory. env is put before the program's path, so it can
// hold shell variable assignments. The result is the status from std::system, which the tests only
// compare with 0.
int RunProgram(const std::string& dir, const std::string& env = "") {
  const std::string program = ExecutableFolderPath() + "vocalsynth";
  return std::system(("cd '" + dir + "' && " + env + " '" + program + "' 2>/dev/null").c_str());
}

TEST_F(VocalSynthFolder, TheProgramSingsTheMelodyAtItsPitchesAndTimes) {
  // Eight notes at 100 bpm with a rest, lyrics on all but one.
  const int q = 120;
  // Step, octave, alteration, duration and lyric. The B with -1 is B flat 3, MIDI 58.
  const std::vector<std::tuple<std::string, int, int, int, std::string>> melody = {
      {"C", 4, 0, q, "do"},  {"D", 4, 0, q, "re"},   {"E", 4, 0, q, "mi"},     {"F", 4, 0, 2 * q, "fa"},
      {"G", 4, 0, q, "sol"}, {"A", 4, 0, q, ""},     {"B", 3, -1, q, "ti"},    {"C", 5, 0, 2 * q, "do"},
  };
  std::string body = "<sound tempo=\"100\"/>";
  std::vector<TSungNote> want;
  double at = 0;
  for (size_t i = 0; i < melody.size(); ++i) {
    const auto& [step, octave, alter, dur, lyric] = melody[i];
    body += Note(step, octave, dur, lyric, "", alter);
    std::vector<TSungNote> one;
    std::string error;
    // Reads each note alone to get its MIDI pitch. Start and length are worked out here instead: a
    // quarter at 100 bpm lasts 60 / 100 = 0.6 s.
    ASSERT_TRUE(ReadSungMelody(Write("one.xml", Score(Note(step, octave, dur, lyric, "", alter))), one, error));
    want.push_back({at, dur / double(q) * 0.6, one[0].Pitch, lyric});
    at += dur / double(q) * 0.6;
    // The rest after G has to go into both the score and the clock, or the later expected notes
    // would come 0.6 s early. G starts at 3.0 s, the rest at 3.6 s and A at 4.2 s.
    if (i == 4) body += Rest(q), at += 0.6;
  }
  Write("sound.xml", Score(body));
  Write("VocalSynthInputOptions.txt", Request(dir_));
  ASSERT_EQ(RunProgram(dir_), 0);
  const std::string reply = Slurp(dir_ + "VocalSynthOutput.txt");
  EXPECT_EQ(reply, "Error=0\nErrorString=Success\nOutputName=" + dir_ + "sound.wav\n");
  const std::string wav = Slurp(dir_ + "sound.wav");
  // 44 bytes is the size of a plain WAV header, so a longer file also holds samples.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(uint8_t(wav[22]), 1);                                   // mono
  // The rate is stored low byte first: 68 + 172 x 256 = 44100. The casts matter because char may
  // be signed, and 172 would then read as negative.
  EXPECT_EQ(uint8_t(wav[24]) | uint8_t(wav[25]) << 8, 44100);      // rate
  EXPECT_EQ(uint8_t(wav[34]), 16);                                  // bits

  const auto frames = AubioPitch(dir_ + "sound.wav");
  ASSERT_FALSE(frames.empty());
  int voiced = 0, close = 0;
  for (const auto& [t, hz] : frames) {
    if (hz <= 0) continue;
    // The windows of different notes do not overlap, so a frame is counted once at most. A 0.6 s
    // note starting at 0 uses the frames from 0.08 s to 0.51 s.
    for (const TSungNote& n : want) {
      // The middle of each note: past the consonant, before the breath.
      if (t < n.Start + 0.08 || t > n.Start + n.Length * 0.85) continue;
      ++voiced;
      // MIDI 69 is 440 Hz and a semitone is 100 cents, so the limit is half a semitone. For C4
      // (261.63 Hz) a frame at 266 Hz is about 29 cents off and counts as close, while an octave
      // error is 1200 cents off.
      const double cents = 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (n.Pitch - 69) / 12.0)));
      if (std::fabs(cents) <= 50.0) ++close;
    }
  }
  // Without a minimum, a handful of frames could satisfy the 80 percent check below.
  ASSERT_GT(voiced, 50);
  std::printf("%d of %d voiced frames within 50 cents\n", close, voiced);
  EXPECT_GE(close, 0.8 * voiced) << close << " of " << voiced << " voiced frames within 50 cents";

  const std::vector<double> onsets = AubioOnsets(dir_ + "sound.wav");
  for (const TSungNote& n : want) {
    double nearest = 1e9;
    // Only the distance from each note to its closest onset matters, so extra onsets inside a note
    // do no harm.
    for (double o : onsets) nearest = std::min(nearest, std::fabs(o - n.Start));
    EXPECT_LE(nearest, 0.030) << "note at " << n.Start << " s";
    std::printf("note at %.3f s: onset %.1f ms away\n", n.Start, nearest * 1000);
  }
}

TEST_F(VocalSynthFolder, FailuresEndWithAnErrorReplyAndNoResult) {
  // The score itself is valid, so each case fails only through the line its request overrides.
  Write("sound.xml", Score(Note("C", 4, 120, "la")));
  struct Case {
    const char* name;
    std::string request, env;
    int error;
  } cases[] = {
      {"score missing", Request(dir_, "XMLName=" + dir_ + "none.xml\n"), "", kErrScore},
      {"request out of range", Request(dir_, "Vocalist=9\n"), "", kErrRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each run so that the last check is about this run's result.
    std::filesystem::remove(dir_ + "sound.wav");
    Write("VocalSynthInputOptions.txt", c.request);
    EXPECT_NE(RunProgram(dir_, c.env), 0);
    const std::string reply = Slurp(dir_ + "VocalSynthOutput.txt");
    // The reply must begin with this line. The newline in the pattern keeps a longer number that
    // starts with the same digits from matching.
    EXPECT_EQ(reply.rfind("Error=" + std::to_string(c.error) + "\n", 0), 0u) << reply;
    EXPECT_EQ(reply.find("OutputName="), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "sound.wav"));
  }
}

}  // namespace
}  // namespace vx::vocal
