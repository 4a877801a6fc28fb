/*
 * Runs one conversion job by exchanging files with a converter, which is a separate program when a
 * usable one is found and a hook into this process otherwise. RunAudioConverter removes the old
 * reply, writes the request if asked, runs the converter with the application's windows disabled,
 * and judges the job by the new reply. The reply has one fixed name in the program folder, so jobs
 * must not overlap. CompressWaveToMP3 wraps this, picking the tool and deleting the input on
 * request.
 */
#include "songfiles/converter_client.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/converter/request_file.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_texts.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "song/tempo_map.h"

extern char** environ;

namespace vx {

uint8_t AudioBatchIsHappening = 0;
uint8_t AudioBatchIsFirstSong = 0;
TConverterClientHooks ConverterClientHooks;

namespace {

constexpr const char* kSeparateConverterName = "rulmhnx";

// Changes ASCII letters alone; other bytes, such as those of accented letters in UTF-8, stay as
// they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void Message(const std::string& text) {
  if (ConverterClientHooks.ShowMessage) ConverterClientHooks.ShowMessage(text);
  else std::fprintf(stderr, "%s\n", text.c_str());
}

void EnableApplication(bool enable) {
  if (ConverterClientHooks.EnableApplication) ConverterClientHooks.EnableApplication(enable);
}

// Gives the target of the process's exe link, or an empty string when it cannot be read. readlink
// writes no closing zero, so its return value sets the string's length.
std::string ExecutableOf(pid_t pid) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// A running copy of the separate converter is asked to close: the new job
// starts a copy of its own.
void CloseRunningConverter(const std::string& path) {
  char real[4096];
  // The exe link holds a resolved path, so the given path is resolved too before the comparison.
  // If that fails, no window is asked to close.
  if (!::realpath(path.c_str(), real)) return;
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    // A process whose executable cannot be read gives an empty string, which differs from the
    // resolved path, so it is left alone.
    if (w.Pid == ::getpid() || ExecutableOf(w.Pid) != real) continue;
    LRESULT result = 0;
    IpcSendMessage(w, WM_CLOSE, 0, 0, result);
  }
}

namespace {

// Starts the program with no arguments (no shell) and waits for its end while
// the windows stay responsive. The exit code, or -1 when it could not start.
int RunAndWait(const std::string& path) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, which lets the loop handle messages and sleep
    // 10 ms between checks.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    ProcessAllMessages();
    ::usleep(10000);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by signal 9 gives 128 + 9 = 137, outside the 1 to 31 that RunAudioConverter
  // takes as failure, so the reply decides.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The second item is written when both second names are given; one alone is ignored, and
// NumberOfInputFiles follows the same test. Without a tempo list the tempo sent is 120.
bool WriteRequest(int32_t Tool, int32_t Method, const std::string& InputFile, const std::string& OutputFile,
                  const std::string& InputFile2, const std::string& OutputFile2) {
  const bool two = !InputFile2.empty() && !OutputFile2.empty();
  conv::TConverterRequest r;
  r.Add("VXWExePath", ProgramFolderPath());
  r.Add("Tool", Tool);
  r.Add("NumberOfInputFiles", two ? 2 : 1);
  r.Add("SongSamplingRate", 44100);
  r.Add("SongBitResolution", 16);
  static const char* const kMethods[] = {"MP3", "PENDING", "STEREORENDER", "WindowsASF"};
  // Methods count from 1 and the array from 0, so method 3 picks kMethods[2], "STEREORENDER".
  if (Method >= 1 && Method <= 4) r.Add("CompressionMethod", kMethods[Method - 1]);
  r.Add("AudioBatchIsHappening", AudioBatchIsHappening);
  r.Add("AudioBatchIsFirstSong", AudioBatchIsFirstSong);
  auto item = [&r](int n, const std::string& in, const std::string& out) {
    r.AddItem("Input", n, in);
    r.AddItem("Output", n, out);
    for (const char* key : {"FileOffset", "StartFrame", "EndFrame"}) r.AddItem(key, n, 0);
    r.AddItem("TrackNumber", n, 4);
    r.AddItem("VXWTicks", n, 0);
    r.AddItem("AppendMaxMS", n, 0);
  };
  item(1, InputFile, OutputFile);
  if (two) item(2, InputFile2, OutputFile2);
  r.Add("SongTitle", SongTitle);
  r.Add("CopyRight", SongCopyright);
  r.Add("Composer", SongComposer);
  // Halves go to the even neighbour (the default rounding mode).
  r.Add("Tempo", static_cast<int64_t>(std::nearbyint(TempoHead ? TempoHead->Tempo : 120.0)));
  return r.Write();
}

}  // namespace

std::string SeparateConverterFolder;

std::string SeparateConverterPath() {
  // The folder must not be empty at this point, as back() is undefined on an empty string.
  std::string folder = SeparateConverterFolder.empty() ? ExecutableFolderPath() : SeparateConverterFolder;
  if (folder.back() != '/') folder += '/';
  return folder + kSeparateConverterName;
}

// Accepts lines ending in LF or CR LF. OutputName keeps the caller's value when there is no output
// line, and the last one wins when there are several.
bool ParseConverterOutput(const std::string& text, std::string& OutputName) {
  bool success = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find("OUTPUT=1=");
    // The prefix has 9 characters, so "OUTPUT=1=/tmp/a.mp3" gives "/tmp/a.mp3".
    if (at != std::string::npos) OutputName = line.substr(at + 9, 80);
    if (Upper(line).find("SUCCESS=TRUE") != std::string::npos) success = true;
    start = end + 1;
  }
  return success;
}

bool ReadConverterOutput(std::string& OutputName) {
  std::ifstream in(ProgramFolderPath() + "OUTPUT.TXT", std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseConverterOutput(text, OutputName);
}

bool RunAudioConverter(bool WriteInput, int32_t Tool, int32_t Method, const std::string& InputFile,
                       const std::string& OutputFile, const std::string& InputFile2, const std::string& OutputFile2) {
  const std::string separate = SeparateConverterPath();
  struct stat st {};
  // The separate program counts as usable when it is a regular, non-empty file this user may
  // execute; otherwise the in-process hook is needed.
  const bool useSeparate = ::stat(separate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                           ::access(separate.c_str(), X_OK) == 0;
  if (useSeparate) CloseRunningConverter(separate);
  else if (!ConverterClientHooks.RunInProcessConverter) {
    Message(PS(7234) + " " + separate);
    return false;
  }
  // Removed before the run, so that a converter that ends without a reply is not judged by the
  // reply of an earlier job.
  std::remove((ProgramFolderPath() + "OUTPUT.TXT").c_str());
  if (WriteInput && !WriteRequest(Tool, Method, InputFile, OutputFile, InputFile2, OutputFile2)) return false;
  EnableApplication(false);
  if (useSeparate) {
    const int code = RunAndWait(separate);
    EnableApplication(true);
    // A negative code means the program could not be started or waited for. Codes of 32 and above
    // go on to the reply check, as 0 does.
    if (code < 0 || (code >= 1 && code <= 31)) {
      Message(" " + PS(5503) + " " + separate + ", " + PS(5512) + " " + std::to_string(code));
      return false;
    }
  } else {
    ConverterClientHooks.RunInProcessConverter();
    EnableApplication(true);
  }
  // Starts as the requested name, so a reply without an output line passes the comparison below
  // and its success line alone decides.
  std::string outputName = OutputFile;
  const bool result = ReadConverterOutput(outputName);
  if (Upper(outputName) != Upper(OutputFile)) {
    Message(PS(5509) + " " + PS(5510) + " " + OutputFile + ", " + PS(5511) + " " + outputName);
    return false;
  }
  return result;
}

bool CompressWaveToMP3(uintptr_t Window, const std::string& InputFile, const std::string& OutputFile,
                       bool DeleteInput) {
  (void)Window;
  const bool ok = RunAudioConverter(true, AudioBatchIsHappening ? 6 : 3, 1, InputFile, OutputFile, "", "");
  // After a failure the input stays, so the conversion can be tried again.
  if (ok && DeleteInput) std::remove(InputFile.c_str());
  return ok;
}

}  // namespace vx
