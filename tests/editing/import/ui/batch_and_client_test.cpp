// Batch File Conversion through its menu item and dialog, and the converter
// client that compresses a WAV to MP3 with the separate converter program or
// in process. The program's own install routine and start-up run offscreen.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "audio/converter/ui/codec_forms.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "editing/import/batch_convert.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/batch_convert_dialog.h"
#include "platform/paths.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "songfiles/converter_client.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Drives batch conversion and WAV to MP3 compression and checks the files they leave on disk. The
// fixture gives each test an input and an output folder; the dialog tests queue their answers
// first, since a handler in the queue runs only when its box opens during the action under test.
// Results are then judged from outside, by file existence, the flash message log and ffprobe, with
// a final check that no unexpected box appeared. The last test needs neither program nor fixture:
// it feeds converter output text straight to its parser.
int RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Returns ffprobe's bare values, since csv=p=0 drops the section names. The text keeps its
// trailing newline and is empty when the pipe can't be opened or ffprobe prints nothing.
std::string Probe(const std::string& file, const std::string& entries) {
  std::string text;
  if (std::FILE* p = ::popen(("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + file).c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    ::pclose(p);
  }
  return text;
}

// Gives -1 when ffprobe printed nothing, a value no real duration can match; stod stops at the
// trailing newline.
double Duration(const std::string& file) {
  const std::string d = Probe(file, "format=duration");
  return d.empty() ? -1 : std::stod(d);
}

class BatchAndClient : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    in = test::MakeTempDir("batch_in");
    out = test::MakeTempDir("batch_out");
  }
  void TearDown() override {
    // This global outlives the fixture, so a folder set by one test would otherwise still steer
    // the next.
    SeparateConverterFolder.clear();
    ProgramTest::TearDown();
  }

  void WriteMidi(const std::string& path) {
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  }

  // Fills the batch dialog and presses OK.
  void AnswerBatch(int inputIndex, int outputIndex, const std::string& suffix) {
    // The folders are read through `this` when the dialog opens, while the indexes and suffix are
    // copied now because the caller's arguments are gone by then.
    answers.push_back([this, inputIndex, outputIndex, suffix](QDialog* d) {
      auto* b = qobject_cast<TBatchConvertDialog*>(d);
      // Any other dialog that takes this answer is rejected, so the test goes on to fail in its
      // checks.
      if (!b) return d->reject();
      b->ComboBox1->setCurrentIndex(inputIndex);
      b->ComboBox2->setCurrentIndex(outputIndex);
      b->Edit1->setText(QString::fromStdString(in));
      b->Edit2->setText(QString::fromStdString(out));
      b->Edit3->setText(QString::fromStdString(suffix));
      b->OK->click();
    });
  }

  void RunBatch() {
    QAction* a = form->findChild<QAction*>("BatchConvert");
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Both paths end in a separator, as file names are appended to them directly.
  std::string in, out;
  std::vector<std::string> formats;
};

TEST_F(BatchAndClient, TwoMidiSongsBecomeSongFilesWithTheSuffixAndASecondRunNumbersThem) {
  WriteMidi(in + "one.mid");
  WriteMidi(in + "two.mid");
  ASSERT_TRUE(StartUp());
  AnswerBatch(2, 0, "_conv");  // MIDI File (.MID) -> VX Files (.SEQ)
  RunBatch();
  EXPECT_TRUE(std::filesystem::exists(out + "one_conv.SEQ"));
  EXPECT_TRUE(std::filesystem::exists(out + "two_conv.SEQ"));
  // Same input, folder and suffix again: one_conv.SEQ is already taken, so the new file has to
  // become one_conv_0.SEQ.
  AnswerBatch(2, 0, "_conv");
  RunBatch();
  EXPECT_TRUE(std::filesystem::exists(out + "one_conv_0.SEQ"));
  EXPECT_TRUE(std::filesystem::exists(out + "two_conv_0.SEQ"));
  EXPECT_EQ(BatchVars.BatchConvertRunning, 0);
  EXPECT_EQ(AudioBatchIsHappening, 0);
  // The converted song opens with the notes of the MIDI file.
  LoadAFile(out + "one_conv.SEQ", false, false, false);
  EXPECT_TRUE(LastLoadSucceeded);
  EXPECT_GT(TotalEventCount, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(BatchAndClient, AudioInputsAreSkippedForMidiOutput) {
  WriteMidi(in + "song.mid");
  ASSERT_EQ(RunQuiet("sox -n -r 44100 -b 16 -c 1 " + in + "take.wav synth 0.2 sine 440"), 0);
  ASSERT_TRUE(StartUp());
  AnswerBatch(0, 1, "");  // all types -> .MID
  RunBatch();
  std::string log;
  for (const std::string& line : FlashMessageLog) log += line + "\n";
  // The log names each input without its extension, between the opening text and its outcome: 5464
  // for the skipped wave, 5463 for the converted song.
  EXPECT_NE(log.find(PS(5462) + " take " + PS(5464)), std::string::npos) << log;
  EXPECT_NE(log.find(PS(5462) + " song " + PS(5463)), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(out + "take.MID"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The dialog refuses to close until its fields are sound, also with Cancel
// for equal types.
TEST_F(BatchAndClient, TheDialogRefusesEqualTypesForbiddenSuffixesAndMissingFolders) {
  // `ok` is passed to the close query as the way the dialog was left, true for OK and false for
  // Cancel.
  struct TCase {
    int input, output;
    std::string suffix, inFolder;
    bool ok;
    int message;  // 0 when it closes
  };
  // The two lists number their types differently: .WAV is 3 among the inputs but 2 among the
  // outputs, so {3, 2} is the equal pair and {3, 4} is not.
  const TCase cases[] = {
      {3, 2, "", "", false, 5459},       // .WAV -> .WAV, Cancel
      {3, 4, "a.b", "", true, 5460},     // full stop in the suffix
      {3, 4, "x", "/no/such/folder", true, 5457},
      {3, 4, "_ok", "", true, 0},
  };
  ASSERT_TRUE(StartUp());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.suffix + " " + std::to_string(c.input));
    TBatchConvertDialog d(form.get());
    d.ComboBox1->setCurrentIndex(c.input);
    d.ComboBox2->setCurrentIndex(c.output);
    // An empty inFolder stands for the fixture's existing input folder.
    d.Edit1->setText(QString::fromStdString(c.inFolder.empty() ? in : c.inFolder));
    d.Edit2->setText(QString::fromStdString(out));
    d.Edit3->setText(QString::fromStdString(c.suffix));
    boxes.clear();
    // Queued only for rows that expect a message, so the row that closes leaves no unused answer
    // behind.
    if (c.message) AnswerBox(QMessageBox::Ok);
    EXPECT_EQ(d.FormCloseQuery(c.ok), c.message == 0);
    for (int i = 0; i < 3; ++i) Pump();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind(PS(c.message), 0), 0u) << boxes[0];
    }
  }
  // Read after the loop, so the row that closes must stay last for its suffix to be the one
  // expected here.
  EXPECT_EQ(BatchSuffix(), "_ok");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// In process (no converter program beside the executable) the WAV becomes
// an MP3 that ffprobe reads with the WAV's duration; the converter's
// questions are answered with their defaults.
TEST_F(BatchAndClient, CompressWaveToMp3InProcessGivesAnMp3OfTheWavsDuration) {
  const std::string wav = in + "mix.wav";
  ASSERT_EQ(RunQuiet("sox -n -r 44100 -b 16 -c 2 " + wav + " synth 1.5 sine 440 sine 550"), 0);
  ASSERT_TRUE(StartUp());
  // A folder without a converter program in it makes the compression run in process.
  SeparateConverterFolder = test::MakeTempDir("no_converter");
  // The format chooser: MPEG Layer-3 at 128 kbit/s 44.1 kHz stereo.
  answers.push_back([this](QDialog* d) {
    auto* chooser = qobject_cast<conv::TACMFormatDialog*>(d);
    if (!chooser) return d->reject();
    // findText gives -1 for no match, and the chooser then keeps its current entry. The codec is
    // picked before the formats are listed, so that the list read is the one shown for that codec.
    const int codec = chooser->ComboBox1->findText("MPEG Layer-3", Qt::MatchContains);
    if (codec >= 0) chooser->ComboBox1->setCurrentIndex(codec);
    for (int i = 0; i < chooser->ComboBox2->count(); ++i)
      formats.push_back(chooser->ComboBox2->itemText(i).toStdString());
    const int format = chooser->ComboBox2->findText("44,100 Hz, 128 kBit/s, Stereo", Qt::MatchContains);
    if (format >= 0) chooser->ComboBox2->setCurrentIndex(format);
    d->accept();
  });
  const std::string mp3 = out + "inprocess.mp3";
  EXPECT_TRUE(CompressWaveToMP3(0, wav, mp3, true)) << testing::PrintToString(boxes);
  // Filled only by the chooser's handler, so an entry here shows that the format question was
  // really asked.
  ASSERT_FALSE(formats.empty());
  EXPECT_FALSE(std::filesystem::exists(wav));  // DeleteInput after success
  EXPECT_EQ(Probe(mp3, "stream=codec_name").substr(0, 3), "mp3");
  // An MP3 holds whole frames of 1152 samples, about 0.026 s at 44100 Hz, so 0.08 allows for
  // roughly three frames of padding.
  EXPECT_NEAR(Duration(mp3), 1.5, 0.08) << testing::PrintToString(formats);
}

TEST(ConverterOutput, SuccessInAnyCaseAndTheNamedOutput) {
  struct TCase {
    const char* text;
    bool success;
    const char* name;
  };
  const TCase cases[] = {
      {"Success=TRUE\r\nCompressionCODEC=MP3\r\n", true, "expected"},
      {"success=true\n", true, "expected"},
      {"Success=FALSE\r\n", false, "expected"},
      {"Success=True\r\nOUTPUT=1=/x/Other.mp3\r\n", true, "/x/Other.mp3"},
      {"output=1=/x/lower.mp3\r\n", false, "expected"},  // the key is read as written
      {"", false, "expected"},
  };
  for (const TCase& c : cases) {
    // Passed in as the default and replaced only by an OUTPUT=1= line, whose remainder becomes the
    // name: "OUTPUT=1=/x/Other.mp3" gives "/x/Other.mp3".
    std::string name = "expected";
    EXPECT_EQ(ParseConverterOutput(c.text, name), c.success) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
}

}  // namespace
}  // namespace vx
