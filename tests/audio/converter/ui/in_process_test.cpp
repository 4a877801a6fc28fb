/*
 * Runs the audio converter inside the test process and checks what its caller sees. A request goes
 * out as a text file, the run processes Qt events until ConvHost.ConverterDone is 1, and the
 * outcome shows in a reply file, in message boxes or in both. The fixture's modal hook answers
 * dialogs so that runs don't wait for a user, and it records message boxes for the checks; some
 * tests swap in their own hook to inspect a form while it is open. Settings files, form pointers
 * and ConvHost are shared by the whole process, so what one test leaves there can reach the next.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/converter/codec_calls.h"
#include "audio/converter/converter_host.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/ui/codec_forms.h"
#include "audio/converter/ui/converter_forms.h"
#include "core/file_paths.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "core/ui/ui_services_install.h"
#include <QProgressBar>
#include "tests/audio/converter/converter_fixture.h"

namespace vx::conv {
namespace {

// Returns the working folder the operating system holds for the process, or an empty string when
// getcwd fails, for instance because the path and its NUL don't fit in 4096 bytes.
std::string ProcessFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

class InProcessConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    // What both programs install at start-up: message pumps and the cursor on Qt.
    InstallUiServices();
    boxes.clear();
    captions.clear();
    // The hook only queues the answer: the zero timer fires once an event loop runs, when the
    // dialog can already be open. With d as context, the call is dropped if the dialog is
    // destroyed first. Message boxes are recorded and closed through their OK button; other
    // dialogs are simply accepted.
    SetModalHook([this](QDialog* d) {
      QTimer::singleShot(0, d, [this, d] {
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
          boxes.push_back(box->text().toStdString());
          captions.push_back(box->windowTitle().toStdString());
          box->button(QMessageBox::Ok)->click();
          return;
        }
        d->accept();
      });
    });
    caller.setWindowTitle("Caller");
    caller.show();
    QGuiApplication::setApplicationDisplayName("Caller program");
    folder = test::MakeTempDir("cwd");
    ASSERT_TRUE(SetCurrentFolder(folder));
    // Taken after SetCurrentFolder, so a later comparison shows only changes made by the run.
    processFolder = ProcessFolder();
  }
  // The fixture's hook holds this, and hooks set by single tests hold references to their locals,
  // so the hook must go before another test can open a dialog.
  void TearDown() override { SetModalHook({}); }

  // The request a client writes: tool 2 on a made WAV.
  std::string WriteTool2Request(const std::string& name) {
    const std::string dir = test::MakeTempDir("ip");
    MakeWavFile(dir + "in.wav", 2, 22050, 16, Sine(2, 22050, 22050, 440, 0.5));
    TConverterRequest r;
    r.Add("Tool", 2);
    r.Add("NumberOfInputFiles", 1);
    r.AddItem("Input", 1, dir + "in.wav");
    r.AddItem("Output", 1, dir + name);
    r.Add("SongSamplingRate", 22050);
    r.Add("SongBitResolution", 16);
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(r.Write());
    return dir + name;
  }

  QWidget caller;
  std::string folder, processFolder;
  std::vector<std::string> boxes, captions;
};

TEST_F(InProcessConverter, TwoRunsInARowEachEndDoneAndRestoreTheCaller) {
  // The second pass would fail on state left by the first, such as a form pointer that was not
  // cleared or a caller still disabled.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::string out = WriteTool2Request("o" + std::to_string(run) + ".wav");
    // The caller's own idle work keeps running during the run.
    int idleTicks = 0;
    // Declared after idleTicks and so destroyed before it, which keeps the captured reference
    // valid.
    QTimer idle;
    // A zero interval fires whenever the event loop has nothing else to do, so a count above 0
    // proves that events are processed during the run.
    idle.setInterval(0);
    QObject::connect(&idle, &QTimer::timeout, [&] { ++idleTicks; });
    idle.start();
    EXPECT_TRUE(RunInProcessConverter(&caller));
    EXPECT_EQ(ConvHost.ConverterDone, 1);
    EXPECT_GT(idleTicks, 0);
    EXPECT_TRUE(caller.isEnabled());
    EXPECT_EQ(CurrentFolderPath() + "/", folder);
    EXPECT_EQ(ProcessFolder(), processFolder) << "the converter changed the process's working folder";
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "Caller program");
    EXPECT_TRUE(FileExistsForTest(out));
    EXPECT_EQ(ConverterFormsVars.ProgressForm, nullptr);
    EXPECT_EQ(ConverterFormsVars.OKBottomDlg, nullptr);
    EXPECT_TRUE(boxes.empty());
  }
}

// Drives the run by hand: the create call starts it, ConverterDone stays 0 while it works, and the
// loop processes events until the flag turns 1. A second create call in between returns false and
// must not disturb the first run, whose reply still reads as a success.
TEST_F(InProcessConverter, ASecondRunWhileOneIsActiveIsRefused) {
  WriteTool2Request("a.wav");
  ASSERT_TRUE(CreateInProcessConverter());
  EXPECT_EQ(ConvHost.ConverterDone, 0);
  EXPECT_FALSE(CreateInProcessConverter());
  while (ConvHost.ConverterDone != 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(ReadConverterReply());
  // Afterwards a new run starts again.
  WriteTool2Request("b.wav");
  EXPECT_TRUE(RunInProcessConverter(&caller));
}

TEST_F(InProcessConverter, UnreadableRequestShows3036AndWritesNoReply) {
  test::WriteFileBytes(ProgramFolderPath() + "INPUT.TXT", "Tool=7\r\n");
  // A reply left by an earlier run would make the check for a missing OUTPUT.TXT fail.
  std::remove((ProgramFolderPath() + "OUTPUT.TXT").c_str());
  EXPECT_FALSE(RunInProcessConverter(&caller));
  // The flag reaches 1 on failure too, so a caller waiting for it is released even when there is
  // no reply.
  EXPECT_EQ(ConvHost.ConverterDone, 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Error in Input.txt file at line 1 Invalid Tool Number",
                                             "Problem interpreting Input.txt, quitting. " + ProgramFolderPath() +
                                                 "INPUT.TXT"}));
  EXPECT_EQ(captions, (std::vector<std::string>{"Message", "Message"}));
  EXPECT_FALSE(FileExistsForTest(ProgramFolderPath() + "OUTPUT.TXT"));
}

TEST_F(InProcessConverter, FailingToolShowsItsFirstErrorOnlyAndRepliesFalse) {
  const std::string dir = test::MakeTempDir("ipfail");
  TConverterRequest r;
  r.Add("Tool", 2);
  // The request announces two inputs but names just one, and that file is never made. Still only
  // one box may appear.
  r.Add("NumberOfInputFiles", 2);
  r.AddItem("Input", 1, dir + "missing.aiff");
  r.AddItem("Output", 1, dir + "o.wav");
  ASSERT_TRUE(r.Write());
  EXPECT_FALSE(RunInProcessConverter(&caller));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Sorry, cannot convert the file " + dir + "missing.aiff");
  EXPECT_EQ(captions, std::vector<std::string>{"Error"});
  // Success=FALSE with its CR and LF is exactly 15 characters, so the rest of the reply may vary.
  EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
}

TEST_F(InProcessConverter, CancelOnTheProgressFormStopsWith3093) {
  const std::string dir = test::MakeTempDir("abort");
  // A minute of stereo sound, to give the 1 ms timer time to find the form before the conversion
  // ends.
  MakeWavFile(dir + "long.wav", 2, 44100, 16, Sine(2, 44100 * 60, 44100, 440, 0.5));
  TConverterRequest r;
  r.Add("Tool", 1);
  r.AddItem("Input", 1, dir + "long.wav");
  r.AddItem("Output", 1, dir + "L5.wav");
  ASSERT_TRUE(r.Write());
  // The user presses Cancel as soon as the progress form shows.
  std::string shownCaption;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The pointer can be null while no form exists. Once the caption is stored, shownCaption is no
    // longer empty and later ticks don't press Cancel again.
    if (ConverterFormsVars.ProgressForm && ConverterFormsVars.ProgressForm->isVisible() && shownCaption.empty()) {
      shownCaption = ConverterFormsVars.ProgressForm->ProgressFileLabel->text().toStdString();
      ConverterFormsVars.ProgressForm->AbortButton->click();
    }
  });
  poll.start();
  EXPECT_FALSE(RunInProcessConverter(&caller));
  EXPECT_EQ(shownCaption, "Converting " + dir + "long.wav ...");
  EXPECT_EQ(boxes, std::vector<std::string>{"User cancelled file conversion"});
  EXPECT_FALSE(FileExistsForTest(dir + "L5.wav"));
  EXPECT_FALSE(FileExistsForTest(dir + "L6.wav"));
  EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
}

TEST_F(InProcessConverter, LanguageModuleAndLanguageIni) {
  // A German module in the program folder is chosen by Language.Ini of the
  // settings folder, in any case and with the NUL the language dialog writes.
  test::WriteFileBytes(ProgramFolderPath() + "VXW2^G.lng", "3091\tDatei kann nicht umgewandelt werden\n");
  TConverterRequest r;
  r.Add("Tool", 2);
  // A bare file name: the expected message shows it completed with the program folder.
  r.AddItem("Input", 1, "nothing.xyz");
  r.AddItem("Output", 1, "o.wav");
  // The second text is joined from pieces because a plain literal converted to std::string would
  // end at its first NUL.
  for (const std::string& line : {std::string("language=german\r\n"), std::string("Language=German") + '\0' + "\n"}) {
    SCOPED_TRACE(line);
    // SetUp clears the list once per test, not once per run.
    boxes.clear();
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", line);
    ASSERT_TRUE(r.Write());
    EXPECT_FALSE(RunInProcessConverter(&caller));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Datei kann nicht umgewandelt werden " + ProgramFolderPath() + "nothing.xyz");
    EXPECT_EQ(ConvHost.XLanguage, 7);
  }
  // A name not in the table leaves English.
  boxes.clear();
  // The run before left XLanguage at 7 and the German module is still in place, so English text
  // and 0 show that the language is worked out anew for this run.
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", "LANGUAGE=Klingon\r\n");
  ASSERT_TRUE(r.Write());
  EXPECT_FALSE(RunInProcessConverter(&caller));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Sorry, cannot convert the file " + ProgramFolderPath() + "nothing.xyz");
  EXPECT_EQ(ConvHost.XLanguage, 0);
  std::remove((SettingsFolderPath() + "Language.Ini").c_str());
  std::remove((ProgramFolderPath() + "VXW2^G.lng").c_str());
}

TEST_F(InProcessConverter, ErrorDialogTextsAndPageButtons) {
  // No converter run happens here, so the test installs the services and makes the form itself.
  InstallConverterServices();
  ConverterFormsVars.OKBottomDlg = new TOKBottomDlg(nullptr);
  std::vector<std::string> labels;
  // Starting from true means the checks for false can pass only if the hook really ran.
  bool downloadEnabled = true, siteEnabled = true;
  int labelPointSize = 0;
  SetModalHook([&](QDialog* d) {
    QTimer::singleShot(0, d, [&, d] {
      auto* dlg = qobject_cast<TOKBottomDlg*>(d);
      ASSERT_NE(dlg, nullptr);
      labels = {dlg->windowTitle().toStdString(), dlg->Label1->text().toStdString(),
                dlg->DownloadWME8->text().toStdString(), dlg->OKBtn->text().toStdString()};
      downloadEnabled = dlg->DownloadWME8->isEnabled();
      siteEnabled = dlg->GoToKorvaneWebSite->isEnabled();
      labelPointSize = dlg->Label1->font().pointSize();
      dlg->OKBtn->click();
    });
  });
  ConverterServices().ShowConvErrDlg();
  EXPECT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0], "Error");
  EXPECT_NE(labels[1].find("WMA encoder"), std::string::npos);
  EXPECT_EQ(labels[2], "Download FFmpeg");
  EXPECT_EQ(labels[3], "OK");
  EXPECT_EQ(labelPointSize, 10);
  // The addresses are settings, empty by default: the page buttons have nowhere to go.
  EXPECT_FALSE(downloadEnabled);
  EXPECT_FALSE(siteEnabled);
  delete ConverterFormsVars.OKBottomDlg;
  // The pointer is global, and another test expects it to be null after a run.
  ConverterFormsVars.OKBottomDlg = nullptr;
}

// The WMA dialogs of tools 5 and 6 take the Japanese face, plain, at size 9
// under the converter's Japanese language, or the face and size the font
// settings name; other languages keep the program's font.
TEST_F(InProcessConverter, WmaDialogsTakeTheJapaneseFontUnderJapanese) {
  InstallCodecDialogs(false);
  const std::string dir = test::MakeTempDir("wmafont");
  MakeWavFile(dir + "in.wav", 2, 44100, 16, Sine(2, 4410, 44100, 440, 0.5));
  // Three rows by two tools make six runs. In the last row the ini file overrides both defaults,
  // so Noto Sans CJK JP at 9 becomes Sazanami Gothic at 12.
  struct TCase {
    const char* language;
    const char* fontIni;  // nullptr: none
    const char* family;   // nullptr: the program's own
    int pointSize;
  } cases[] = {
      {"English", nullptr, nullptr, 0},
      {"Japanese", nullptr, "Noto Sans CJK JP", 9},
      {"Japanese", "[FONTNAME]\r\nFontName=Sazanami Gothic\r\nFontSize=12\r\n", "Sazanami Gothic", 12},
  };
  const QFont programFont = QApplication::font();
  for (const auto& c : cases) {
    for (int tool : {5, 6}) {
      SCOPED_TRACE(std::string(c.language) + (c.fontIni ? " with font settings" : "") + ", tool " +
                   std::to_string(tool));
      test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("LANGUAGE=") + c.language + "\r\n");
      // The file from an earlier row must not linger, or a row without font settings would not
      // show the defaults.
      if (c.fontIni) test::WriteFileBytes(SettingsFolderPath() + "fontname.ini", c.fontIni);
      else std::remove((SettingsFolderPath() + "fontname.ini").c_str());
      TConverterRequest r;
      r.Add("Tool", tool);
      r.Add("NumberOfInputFiles", 1);
      r.AddItem("Input", 1, dir + "in.wav");
      r.AddItem("Output", 1, dir + "out.wav");
      r.Add("AudioBatchIsHappening", 1);
      r.Add("AudioBatchIsFirstSong", 1);
      ASSERT_TRUE(r.Write());
      QFont seen;
      bool shown = false;
      SetModalHook([&](QDialog* d) {
        QTimer::singleShot(0, d, [&, d] {
          // The object name tells which form the tool opened. The font is read while the dialog is
          // still open, and rejecting it then makes the run return false.
          shown = d->objectName() == (tool == 5 ? "TWMAForm" : "TWMABatchForm");
          seen = d->font();
          d->reject();
        });
      });
      EXPECT_FALSE(RunInProcessConverter(&caller));
      ASSERT_TRUE(shown);
      // Rows without a family compare only that with the program's font; size and style are left
      // unchecked.
      if (!c.family) {
        EXPECT_EQ(seen.family(), programFont.family());
        continue;
      }
      EXPECT_EQ(seen.family().toStdString(), c.family);
      EXPECT_EQ(seen.pointSize(), c.pointSize);
      EXPECT_FALSE(seen.bold() || seen.italic() || seen.underline() || seen.strikeOut());
    }
  }
  std::remove((SettingsFolderPath() + "Language.Ini").c_str());
  std::remove((SettingsFolderPath() + "fontname.ini").c_str());
  SetCodecDialogs(TCodecDialogs{});
}

// Covers an empty string, a local file, a text shaped like a command option and a script address.
// Each must be turned down with false.
TEST(BrowseTo, RefusesAddressesThatAreNotWebPages) {
  EXPECT_FALSE(BrowseTo(""));
  EXPECT_FALSE(BrowseTo("file:///etc/passwd"));
  EXPECT_FALSE(BrowseTo("--help"));
  EXPECT_FALSE(BrowseTo("javascript:alert(1)"));
}

}  // namespace
}  // namespace vx::conv
