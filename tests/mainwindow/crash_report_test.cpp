// The crash report's text and files: the message as shown, the processor
// features, the log that grows by one stamped report per save, the mailto:
// address (encoded, cut with a pointer to the log, no injected fields), the
// stack recorded at a throw, and the fatal-signal report of a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "mainwindow/crash_report.h"
#include "platform/devices/frame_names.h"
#include "platform/throw_stack.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(CrashReport, MessageTable) {
  const std::pair<const char*, const char*> kCases[] = {
      {"Disk full", "Disk full."}, {"Done.", "Done."}, {"", "."}, {"two\nlines", "two\r\nlines."},
      {"already\r\nCRLF", "already\r\nCRLF."}};
  for (const auto& [in, out] : kCases) EXPECT_EQ(CompleteMessage(in), out) << in;
}

TEST(CrashReport, ProcessorFeaturesInReportOrder) {
  std::string text;
  for (const std::string& f : FeaturesFromCpuFlags("fpu nx sse2 lm sse mmx pni ssse3 sse4_2 3dnow mmxext")) text += f;
  EXPECT_EQ(text, " MMXex MMX SSE SSE2 SSE3 SSSE3 SSE42 3DNow! 64 bits DEP");
}

TEST(CrashReport, DetailsNameThreadOrAddress) {
  TCrashFacts f;
  f.ExceptionClass = "std::runtime_error";
  f.ExceptionMessage = "bad";
  f.ExceptionAddress = 0x1234;
  std::string h = DetailsHeaderText(f);
  EXPECT_NE(h.find("Exception message: bad."), std::string::npos);
  EXPECT_NE(h.find("Exception address: 0x1234"), std::string::npos);
  f.ThreadInfo = "\"Audio I/O\" (thread 77)";
  h = DetailsHeaderText(f);
  EXPECT_NE(h.find("Thread: \"Audio I/O\" (thread 77)"), std::string::npos);
  EXPECT_EQ(h.find("Exception address"), std::string::npos);
  f.IsException = false;
  f.ExceptionClass = "int";
  EXPECT_EQ(DetailsHeaderText(f).find("Exception message"), std::string::npos);
  EXPECT_EQ(ExplanationMemoText("Oops. ", f), "Oops. int.");
}

TEST(CrashReport, EachSaveAppendsOneStampedReport) {
  const std::string log = test::MakeTempDir("crashlog") + kCrashLogName;
  ASSERT_TRUE(AppendCrashReport(log, "first report"));
  ASSERT_TRUE(AppendCrashReport(log, "second report"));
  const std::string text = test::ReadFileBytes(log);
  EXPECT_EQ(Count(text, CrashSeparator()), 2u);
  EXPECT_LT(text.find("first report"), text.find("second report"));
  // A settings folder not made yet is made.
  const std::string fresh = test::MakeTempDir("crashlog2") + "settings/" + kCrashLogName;
  EXPECT_TRUE(AppendCrashReport(fresh, "r"));
  EXPECT_FALSE(AppendCrashReport("/proc/no-such-folder/" + std::string(kCrashLogName), "r"));
}

TEST(CrashReport, MailtoIsEncodedCutAndCarriesNoExtraFields) {
  const std::string url = CrashMailtoUrl("help@example.org", "A & B", "line 1\nx=y&cc=evil", "/tmp/log");
  EXPECT_EQ(url, "mailto:help@example.org?subject=A%20%26%20B&body=line%201%0Ax%3Dy%26cc%3Devil");
  EXPECT_EQ(CrashMailtoUrl("a@b.c?cc=evil@x", "s", "b", "/l"), "mailto:?subject=s&body=b")
      << "a recipient that would add fields is dropped";
  const std::string cut = CrashMailtoUrl("", "s", std::string(5000, 'r'), "/home/u/VEZAZED.IDO", 100);
  EXPECT_LT(cut.size(), 400u);
  EXPECT_NE(cut.find("%2Fhome%2Fu%2FVEZAZED.IDO"), std::string::npos) << "the cut body points to the log";
}

[[gnu::noinline]] void ThrowFromHere() { throw std::runtime_error("x"); }

TEST(CrashReport, TheStackIsRecordedAtTheThrow) {
  try {
    ThrowFromHere();
  } catch (const std::exception&) {
    const TThrowStack s = LastThrowStack();
    ASSERT_FALSE(s.Frames.empty());
    EXPECT_EQ(s.ThreadId, CurrentThreadId());
    std::string all;
    for (const std::string& l : DescribeFrames(s.Frames)) all += l + "\n";
    EXPECT_NE(all.find("ThrowFromHere"), std::string::npos) << all;
  }
}

[[gnu::noinline]] void FaultFromHere() {
  std::raise(SIGSEGV);
  asm volatile("");  // keeps the call from being the function's last
}

// The log names the faulting function with its file and line, as the
// program's debug information holds them, besides the raw addresses.
TEST(CrashReport, FatalSignalWritesTheLogAndEndsTheProgram) {
  const std::string log = test::MakeTempDir("crashsig") + kCrashLogName;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallFatalSignalReport(log);
    FaultFromHere();
    _exit(0);  // not reached: the signal ends the child
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the program ends with the signal";
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string text = test::ReadFileBytes(log);
  EXPECT_NE(text.find("Fatal signal 11: the program cannot go on and ends."), std::string::npos) << text;
  EXPECT_NE(text.find(CrashSeparator()), std::string::npos);
  const size_t resolved = text.find("Stack with files and lines:");
  ASSERT_NE(resolved, std::string::npos) << text;
  const size_t named = text.find("FaultFromHere", resolved);
  ASSERT_NE(named, std::string::npos) << text;
  const std::string line = text.substr(named, text.find('\n', named) - named);
  EXPECT_NE(line.find("crash_report_test.cpp:"), std::string::npos) << line;
}

// A child forked by the program (a plug-in probe) inherits the handler; its
// abort is logged as the helper's end, while the program goes on.
TEST(CrashReport, ForkedHelperAbortIsNotTheProgramsEnd) {
  const std::string log = test::MakeTempDir("crashhelper") + kCrashLogName;
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    InstallFatalSignalReport(log);
    const pid_t helper = fork();
    if (helper == 0) std::abort();
    int status = 0;
    waitpid(helper, &status, 0);
    _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status)) << "the program itself goes on";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the helper ends with its abort";
  const std::string text = test::ReadFileBytes(log);
  EXPECT_NE(text.find("Fatal signal 6 in helper process "), std::string::npos) << text;
  EXPECT_NE(text.find("the helper ends, the program goes on."), std::string::npos) << text;
  EXPECT_EQ(text.find("cannot go on"), std::string::npos) << text;
}

}  // namespace
}  // namespace vx
