// The built converter program, started as its callers start it: a request in
// its program folder, a fresh VXW_HOME, another current folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <functional>
#include <thread>

#include "audio/converter/request_file.h"
#include "platform/ipc.h"
#include "tests/audio/converter/converter_fixture.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

namespace vx::conv {
namespace {

const std::string kProgram = VX_BUILD_DIR "/rulmhnx";

struct TChild {
  pid_t pid = -1;
  // Waits up to the timeout; the exit code, or -1 (killed) when it did not end.
  int Wait(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
};

// env: "NAME=value" sets, a bare "NAME" removes. errPath: standard error goes there.
TChild Start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env, const std::string& errPath = std::string()) {
  TChild c;
  c.pid = ::fork();
  if (c.pid == 0) {
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    if (!errPath.empty()) {
      const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 2) < 0) _exit(125);
    }
    for (const auto& e : env) {
      if (e.find('=') == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::putenv(const_cast<char*>(e.c_str()));
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  return c;
}

class ConverterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    home = test::MakeTempDir("home");
    programFolder = home + "program/";
    ::mkdir(programFolder.c_str(), 0755);
    elsewhere = test::MakeTempDir("elsewhere");
  }
  std::string home, programFolder, elsewhere;
};

TEST_F(ConverterProgram, ConvertsFromItsProgramFolderWritesTheReplyAndExitsZero) {
  MakeWavFile(programFolder + "in.wav", 2, 44100, 16, Sine(2, 44100, 44100, 1000, 0.5));
  TConverterRequest r;
  r.Add("Tool", 1);
  r.Add("NumberOfInputFiles", 1);
  r.AddItem("Input", 1, "in.wav");  // relative names resolve against the program folder
  r.AddItem("Output", 1, "VXATMP5.WAV");
  r.Add("SongSamplingRate", 44100);
  r.Add("SongBitResolution", 24);
  ASSERT_TRUE(r.Write(programFolder));
  // A request file in the current folder is not the one read.
  test::WriteFileBytes(elsewhere + "INPUT.TXT", "Tool=7\r\n");
  TChild c = Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(c.Wait(60), 0);
  EXPECT_EQ(test::ReadFileBytes(programFolder + "OUTPUT.TXT"), "Success=TRUE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
  EXPECT_FALSE(FileExistsForTest(elsewhere + "OUTPUT.TXT"));
  for (const char* name : {"VXATMP5.WAV", "VXATMP6.wav"}) {
    const std::string out = programFolder + name;
    ASSERT_TRUE(FileExistsForTest(out)) << name;
    if (test::HaveSox()) {
      EXPECT_EQ(test::Soxi("-r", out), 44100);
      EXPECT_EQ(test::Soxi("-c", out), 1);
      EXPECT_EQ(test::Soxi("-b", out), 24);
      EXPECT_EQ(test::Soxi("-s", out), 44100);
    }
  }
  EXPECT_TRUE(FileExistsForTest(programFolder + "VXATMP5.ovu"));
}

TEST_F(ConverterProgram, ARunningCopyFoundInTheRegistryClosesWhenAsked) {
  // Long enough that the conversion is still running when the message comes.
  const int frames = 44100 * 60 * 5;
  MakeWavFile(programFolder + "long.wav", 1, 44100, 16, Sine(1, frames, 44100, 440, 0.3));
  TConverterRequest r;
  r.Add("Tool", 2);
  r.AddItem("Input", 1, "long.wav");
  r.AddItem("Output", 1, "out.wav");
  r.Add("SongSamplingRate", 48000);
  ASSERT_TRUE(r.Write(programFolder));
  TChild c = Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "QT_QPA_PLATFORM=offscreen"});
  const char* saved = std::getenv("VXW_HOME");
  const std::string savedHome = saved ? saved : "";
  ::setenv("VXW_HOME", home.c_str(), 1);
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    for (const auto& w : EnumTopLevelWindows()) {
      LRESULT result = 0;
      if (w.Title == "File Converter" && w.Pid == c.pid && IpcSendMessage(w, WM_CLOSE, 0, 0, result)) closed = true;
    }
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::setenv("VXW_HOME", savedHome.c_str(), 1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(c.Wait(60), 0);
  // Closed before the request ran, or stopped as cancelled: never a half-written output.
  if (FileExistsForTest(programFolder + "OUTPUT.TXT")) {
    EXPECT_EQ(test::ReadFileBytes(programFolder + "OUTPUT.TXT").substr(0, 15), "Success=FALSE\r\n");
  }
  EXPECT_FALSE(FileExistsForTest(programFolder + "out.wav"));
}

// With no one to answer a box (offscreen, or no display at all) a failing
// request ends the program by itself: the reply says Success=FALSE and
// carries the message, which also goes to standard error.
struct TUnattendedCase {
  const char* name;
  std::function<void(const std::string& programFolder)> prepare;
  // The messages the reply must carry, each naming its file.
  std::function<std::vector<std::string>(const std::string& programFolder)> messages;
};

std::vector<TUnattendedCase> UnattendedCases() {
  return {
      {"no request", [](const std::string&) {},
       [](const std::string& f) {
         return std::vector<std::string>{"Problem interpreting Input.txt, quitting. " + f + "INPUT.TXT"};
       }},
      {"unknown tool", [](const std::string& f) { test::WriteFileBytes(f + "INPUT.TXT", "Tool=1\r\nTool=7\r\n"); },
       [](const std::string& f) {
         return std::vector<std::string>{"Error in Input.txt file at line 2 Invalid Tool Number",
                                         "Problem interpreting Input.txt, quitting. " + f + "INPUT.TXT"};
       }},
      {"missing input file",
       [](const std::string& f) {
         TConverterRequest r;
         r.Add("Tool", 2);
         r.AddItem("Input", 1, "missing.wav");
         r.AddItem("Output", 1, "out.wav");
         ASSERT_TRUE(r.Write(f));
       },
       [](const std::string& f) { return std::vector<std::string>{"Could not open the file. " + f + "missing.wav"}; }},
      {"empty WAV",
       [](const std::string& f) {
         test::WriteFileBytes(f + "empty.wav", "");
         TConverterRequest r;
         r.Add("Tool", 1);
         r.AddItem("Input", 1, "empty.wav");
         r.AddItem("Output", 1, "out.wav");
         ASSERT_TRUE(r.Write(f));
       },
       [](const std::string& f) { return std::vector<std::string>{"Could not open the file. " + f + "empty.wav"}; }},
  };
}

class ConverterProgramUnattended : public ConverterProgram {
 protected:
  // Runs the case with the environment and checks the reply, standard error
  // and that no output was left behind.
  void RunCase(const TUnattendedCase& c, const std::vector<std::string>& env) {
    SCOPED_TRACE(c.name);
    std::remove((programFolder + "INPUT.TXT").c_str());
    std::remove((programFolder + "OUTPUT.TXT").c_str());
    c.prepare(programFolder);
    const std::string errPath = elsewhere + "stderr.txt";
    std::vector<std::string> fullEnv{"VXW_HOME=" + home};
    fullEnv.insert(fullEnv.end(), env.begin(), env.end());
    TChild child = Start(kProgram, {}, elsewhere, fullEnv, errPath);
    // The guard only: the program ends by itself as soon as the reply is written.
    ASSERT_EQ(child.Wait(60), 0) << "did not end by itself";
    std::string expected = "Success=FALSE\r\nCompressionCODEC=\r\n\r\n";
    for (const auto& m : c.messages(programFolder)) expected += "; " + m + "\r\n";
    expected += "; the end!\r\n";
    EXPECT_EQ(test::ReadFileBytes(programFolder + "OUTPUT.TXT"), expected);
    EXPECT_FALSE(ReadConverterReply(programFolder));
    const std::string err = test::ReadFileBytes(errPath);
    for (const auto& m : c.messages(programFolder)) EXPECT_NE(err.find(m), std::string::npos) << err;
    EXPECT_FALSE(FileExistsForTest(programFolder + "out.wav"));
  }
};

TEST_F(ConverterProgramUnattended, OffscreenFailingRequestsReplyFalseWithTheMessageAndEnd) {
  for (const auto& c : UnattendedCases()) RunCase(c, {"QT_QPA_PLATFORM=offscreen"});
}

TEST_F(ConverterProgramUnattended, WithoutADisplayRunsOffscreenAndReplies) {
  const auto cases = UnattendedCases();
  for (const auto& c : {cases[1], cases[2]}) RunCase(c, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
}

// Sources that hold not one audio sample are failures, whichever way they
// lack it: the reply says Success=FALSE naming the file, and no output is
// left (neither an empty WAV nor its split channel).
TEST_F(ConverterProgram, SourcesWithoutSamplesFailWithoutAnOutput) {
  const std::string fmt = test::RiffChunk("fmt ", test::FormatPayload(1, 2, 44100, 16));
  // A format chunk whose size runs past the file: the data chunk cannot be found.
  std::string hugeFmt = fmt;
  hugeFmt[4] = char(0xF0), hugeFmt[5] = char(0xFF), hugeFmt[6] = char(0xFF), hugeFmt[7] = char(0xFF);
  // An MP3 of an ID3 tag and one frame header, no audio frame after it.
  const std::string mp3 = std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string("\xFF\xFB\x90\x64", 4);
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"format size 0xFFFFFFF0", "hugefmt.wav", test::RiffWave(hugeFmt + test::RiffChunk("data", std::string(400, '\1')))},
      {"no data chunk", "nodata.wav", test::RiffWave(fmt)},
      {"empty data chunk", "nosamples.wav", test::RiffWave(fmt + test::RiffChunk("data", ""))},
      {"MP3 of headers only", "headers.mp3", mp3},
  };
  for (const auto& c : cases) {
    for (int tool : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", tool " + std::to_string(tool));
      std::remove((programFolder + "OUTPUT.TXT").c_str());
      test::WriteFileBytes(programFolder + c.file, c.bytes);
      TConverterRequest r;
      r.Add("Tool", tool);
      r.Add("NumberOfInputFiles", 1);
      r.AddItem("Input", 1, c.file);
      r.AddItem("Output", 1, "out.wav");
      r.Add("SongSamplingRate", 44100);
      r.Add("SongBitResolution", 16);
      ASSERT_TRUE(r.Write(programFolder));
      TChild child = Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "QT_QPA_PLATFORM=offscreen"});
      ASSERT_EQ(child.Wait(60), 0);
      const std::string reply = test::ReadFileBytes(programFolder + "OUTPUT.TXT");
      EXPECT_EQ(reply.substr(0, 15), "Success=FALSE\r\n") << reply;
      EXPECT_NE(reply.find(programFolder + c.file), std::string::npos) << "names the source: " << reply;
      // One message: the file's fault is not followed by a second box about it.
      size_t messages = 0;
      for (size_t at = reply.find("\r\n; "); at != std::string::npos; at = reply.find("\r\n; ", at + 1)) ++messages;
      EXPECT_EQ(messages, 2u) << "one message and the end line: " << reply;
      for (const auto& e : std::filesystem::directory_iterator(programFolder)) {
        const std::string name = e.path().filename().string();
        const bool input = std::any_of(std::begin(cases), std::end(cases), [&](const auto& k) { return name == k.file; });
        EXPECT_TRUE(input || name == "INPUT.TXT" || name == "OUTPUT.TXT") << "left behind: " << name;
      }
    }
  }
}

// Without a display the converter loads neither the window system's widgets
// nor the codecs for a request that needs neither (the dynamic loader's own
// list of the files it loads); the forms are a module opened only to show them.
TEST_F(ConverterProgramUnattended, OffscreenRequestLoadsNoWidgetsNorCodecs) {
  const auto cases = UnattendedCases();
  for (const auto& c : {cases[0], cases[2]}) {
    SCOPED_TRACE(c.name);
    std::remove((programFolder + "INPUT.TXT").c_str());
    std::remove((programFolder + "OUTPUT.TXT").c_str());
    c.prepare(programFolder);
    const std::string errPath = elsewhere + "loaded.txt";
    TChild child = Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "QT_QPA_PLATFORM=offscreen", "LD_DEBUG=files"},
                         errPath);
    ASSERT_EQ(child.Wait(60), 0);
    EXPECT_TRUE(FileExistsForTest(programFolder + "OUTPUT.TXT"));
    const std::string loaded = test::ReadFileBytes(errPath);
    ASSERT_NE(loaded.find("libvxplatform.so"), std::string::npos) << "the loader's list was not written";
    for (const char* lib : {"libQt6Widgets", "libQt6Gui", "librulmhnxforms", "libavcodec", "libvxmedia"})
      EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " was loaded";
  }
}

// A tool that may ask in a dialog (3 and 6) runs with the forms even
// offscreen, as before: the request is handed to them untouched (the format
// chooser then waits for an answer no one gives, so the run is ended here).
TEST_F(ConverterProgram, OffscreenToolThatMayAskRunsWithTheForms) {
  MakeWavFile(programFolder + "song.wav", 1, 44100, 16, Sine(1, 4410, 44100, 440, 0.3));
  TConverterRequest r;
  r.Add("Tool", 3);
  r.AddItem("Input", 1, "song.wav");
  r.AddItem("Output", 1, "out.mp3");
  r.Add("CompressionMethod", "MP3");
  ASSERT_TRUE(r.Write(programFolder));
  const std::string errPath = elsewhere + "loaded.txt";
  TChild c = Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "QT_QPA_PLATFORM=offscreen", "LD_DEBUG=files"},
                   errPath);
  bool forms = false;
  for (int i = 0; i < 600 && !forms; ++i) {
    forms = test::ReadFileBytes(errPath).find("librulmhnxforms.so") != std::string::npos;
    if (!forms) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(c.pid, SIGKILL);
  ::waitpid(c.pid, nullptr, 0);
  EXPECT_TRUE(forms);
  EXPECT_FALSE(FileExistsForTest(programFolder + "OUTPUT.TXT"));
}

// With a display the forms are needed; when their module cannot be loaded
// the program says which file it missed and ends with a failure.
TEST_F(ConverterProgram, WithADisplayAndNoFormsModuleSaysSoAndFails) {
  const std::string empty = test::MakeTempDir("modules");
  const std::string errPath = elsewhere + "stderr.txt";
  TChild c = Start(kProgram, {}, elsewhere,
                   {"VXW_HOME=" + home, "DISPLAY=:97", "QT_QPA_PLATFORM=xcb", "VXW_MODULE_DIR=" + empty}, errPath);
  EXPECT_EQ(c.Wait(30), 1);
  const std::string err = test::ReadFileBytes(errPath);
  EXPECT_NE(err.find("librulmhnxforms.so"), std::string::npos) << err;
  EXPECT_NE(err.find(empty), std::string::npos) << err;
}

// Boxes are answered as a user would: a private X server, the box found by
// its caption and Return pressed in it.
class ConverterProgramOnScreen : public ConverterProgram {
 protected:
  void SetUp() override {
    ConverterProgram::SetUp();
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
      GTEST_SKIP() << "Xvfb or xdotool missing";
    server = test::StartPrivateXServer();
    if (server.Pid == 0) FAIL() << "Xvfb did not start";
    display = server.Display;
  }
  void TearDown() override { test::StopPrivateXServer(server); }
  std::string Xdotool(const std::string& args) {
    return test::RunCapture("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
  }
  // Waits for a window of the caption and presses Return in it; true when one came.
  bool AnswerBox(const std::string& caption) {
    for (int i = 0; i < 300; ++i) {
      const std::string w = Xdotool("search --name '^" + caption + "$'");
      if (!w.empty()) {
        const std::string id = w.substr(0, w.find('\n'));
        Xdotool("windowfocus --sync " + id + " key Return");
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  TChild StartOnScreen() {
    return Start(kProgram, {}, elsewhere, {"VXW_HOME=" + home, "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  }
  std::string display;
  test::TXServer server;
};

TEST_F(ConverterProgramOnScreen, WithoutRequestShows3036AndEndsWithoutReply) {
  TChild c = StartOnScreen();
  EXPECT_TRUE(AnswerBox("Message"));
  EXPECT_EQ(c.Wait(30), 0);
  EXPECT_FALSE(FileExistsForTest(programFolder + "OUTPUT.TXT"));
}

TEST_F(ConverterProgramOnScreen, FailingJobEndsAfterSuccessFalse) {
  TConverterRequest r;
  r.Add("Tool", 2);
  r.AddItem("Input", 1, "missing.wav");
  r.AddItem("Output", 1, "out.wav");
  ASSERT_TRUE(r.Write(programFolder));
  TChild c = StartOnScreen();
  // The running copy is entered in the window registry, where the program finds it.
  bool registered = false;
  for (int i = 0; i < 100 && !registered; ++i) {
    const char* saved = std::getenv("VXW_HOME");
    const std::string savedHome = saved ? saved : "";
    ::setenv("VXW_HOME", home.c_str(), 1);
    for (const auto& w : EnumTopLevelWindows()) registered = registered || (w.Title == "File Converter" && w.Pid == c.pid);
    ::setenv("VXW_HOME", savedHome.c_str(), 1);
    if (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(registered);
  EXPECT_TRUE(AnswerBox("Error"));  // "Could not open the file."
  EXPECT_EQ(c.Wait(30), 0);
  EXPECT_EQ(test::ReadFileBytes(programFolder + "OUTPUT.TXT"), "Success=FALSE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
  EXPECT_FALSE(FileExistsForTest(programFolder + "out.wav"));
}

}  // namespace
}  // namespace vx::conv
