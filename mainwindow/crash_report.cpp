/*
 * Builds a crash report in two ways. For an exception, facts about the system, modules and stacks
 * become CR LF text, which can be appended to a log file or put into a mailto link. For a fatal
 * signal, a handler writes to the log through raw system calls, lets a separate stack reader add
 * to it and then lets the signal end the process. InstallFatalSignalReport has to run before the
 * second way works: it fills the log path, process number and reader path that the handler takes
 * from globals.
 */
#include "mainwindow/crash_report.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/devices/frame_names.h"
#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace vx {

namespace {

constexpr const char* kCrLf = "\r\n";
const std::string kEleven(11, ' ');

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  // Text past 2,047 characters is cut here. DetailsHeaderText joins the exception message with +
  // instead, so that a long one stays whole.
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string Trim(const std::string& s) {
  // Quotes go along with the blanks, so the value in NAME="Some System" comes out bare.
  const size_t b = s.find_first_not_of(" \t\"");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\"\r\n");
  return s.substr(b, e - b + 1);
}

// "key : value" lines of a /proc file (the first occurrence of each key).
std::string ProcValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The trimmed key must match in full, so "cpu MHz" is found despite the tabs before its colon.
    // Further colons stay in the value.
    if (Trim(line.substr(0, colon)) == key) return Trim(line.substr(colon + 1));
  }
  return "";
}

std::string ReadText(const char* path) {
  // A file that cannot be opened gives an empty text, and every value looked up in it is then
  // empty too.
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string StampOf(int64_t ms) {
  // The fraction of a second is dropped, and the stamp is in local time.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
  return when;
}

void AppendStack(std::vector<std::string>& lines, const char* title, const TThrowStack& s) {
  lines.emplace_back(title);
  lines.push_back(Format("Stack list, generated %s", StampOf(s.TimeMs).c_str()));
  for (const std::string& l : DescribeFrames(s.Frames)) lines.push_back(l);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string r;
  for (const std::string& l : lines) r += l + kCrLf;
  return r;
}

}  // namespace

std::string CrashSeparator() { return std::string(kCrashSeparatorLength, kCrashSeparatorChar); }

std::vector<std::string> FeaturesFromCpuFlags(const std::string& flags) {
  std::vector<std::string> have;
  // The flags are compared as whole words, because a plain text search for "sse" would also hit
  // "sse2" and "ssse3".
  std::istringstream in(flags);
  for (std::string f; in >> f;) have.push_back(f);
  auto has = [&](const char* f) { return std::find(have.begin(), have.end(), f) != have.end(); };
  // The result follows the order of this table, not that of the flags. Each text brings its own
  // leading blank because the report appends them to the processor line without a separator.
  static const std::pair<const char*, const char*> kOrder[] = {
      {"mmxext", " MMXex"}, {"mmx", " MMX"},       {"sse", " SSE"},     {"sse2", " SSE2"},
      {"pni", " SSE3"},     {"ssse3", " SSSE3"},   {"sse4_1", " SSE41"}, {"sse4_2", " SSE42"},
      {"sse4a", " SSE4A"},  {"sse5", " SSE5"},     {"3dnowext", " 3DNow!ex"}, {"3dnow", " 3DNow!"},
      {"lm", " 64 bits"},   {"nx", " DEP"}};
  std::vector<std::string> r;
  for (const auto& [flag, text] : kOrder)
    if (has(flag)) r.emplace_back(text);
  return r;
}

TSystemFacts ReadSystemFacts() {
  TSystemFacts f;
  const std::string os = ReadText("/etc/os-release");
  f.SystemName = ProcValue([&] {
    std::string t = os;
    // os-release writes NAME=value, while ProcValue splits at a colon.
    std::replace(t.begin(), t.end(), '=', ':');
    return t;
  }(), "NAME");
  {
    std::string t = os;
    std::replace(t.begin(), t.end(), '=', ':');
    f.Product = ProcValue(t, "VERSION");
  }
  utsname u{};
  if (::uname(&u) == 0) {
    // A release such as "6.1.0-13" gives 6, 1 and 0, and the rest is ignored. Parts that cannot be
    // read keep the values they had.
    std::sscanf(u.release, "%d.%d.%d", &f.Major, &f.Minor, &f.Build);
    f.ServicePack = u.version;
  }
  const std::string cpu = ReadText("/proc/cpuinfo");
  f.Vendor = ProcValue(cpu, "vendor_id");
  f.ProcessorName = ProcValue(cpu, "model name");
  // /proc/cpuinfo repeats its keys for each processor, and ProcValue takes the first. A missing
  // entry becomes 0, as atof reads an empty text as 0.
  f.Mhz = static_cast<int>(std::lround(std::atof(ProcValue(cpu, "cpu MHz").c_str())));
  if (ProcValue(cpu, "fdiv_bug") == "yes") f.Features.emplace_back(" [FDIV Bug]");
  for (const std::string& s : FeaturesFromCpuFlags(ProcValue(cpu, "flags"))) f.Features.push_back(s);
  const std::string mem = ReadText("/proc/meminfo");
  const uint64_t total = std::strtoull(ProcValue(mem, "MemTotal").c_str(), nullptr, 10);
  const uint64_t avail = std::strtoull(ProcValue(mem, "MemAvailable").c_str(), nullptr, 10);
  // A missing or unreadable total parses as 0, which no running machine has, so 0 marks the memory
  // as unknown.
  f.MemoryKnown = total > 0;
  f.MemTotalMB = total / 1024;  // kB to MB
  f.MemFreeMB = avail / 1024;
  return f;
}

std::vector<TModuleFacts> LoadedModules() {
  std::vector<TModuleFacts> mods;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* list = static_cast<std::vector<TModuleFacts>*>(data);
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        // The main program is listed with an empty name, so its path is read from the /proc link.
        // readlink writes no closing zero, which is why the string is built from the returned
        // length.
        if (name.empty()) {
          char exe[4096];
          const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
          name = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "(program)";
        }
        list->push_back({static_cast<uintptr_t>(info->dlpi_addr), name});
        return 0;
      },
      &mods);
  std::sort(mods.begin(), mods.end(), [](const TModuleFacts& a, const TModuleFacts& b) { return a.Base < b.Base; });
  return mods;
}

std::string CompleteMessage(const std::string& message) {
  std::string r;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // Every style of line end becomes one CR LF. Of a CR LF pair the CR is skipped and the LF
    // writes both; a lone CR or LF writes both by itself.
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') r += kCrLf;
    else r += c;
  }
  // An empty message becomes a single full stop, and one that already ends with a full stop gets
  // no second.
  if (r.empty() || r.back() != '.') r += '.';
  return r;
}

std::string ExplanationMemoText(const std::string& explanation, const TCrashFacts& f) {
  // Something thrown that is not an exception has no message to show, so its class name takes that
  // place.
  return explanation + (f.IsException ? CompleteMessage(f.ExceptionMessage) : f.ExceptionClass + ".");
}

std::string DetailsHeaderText(const TCrashFacts& f) {
  std::vector<std::string> lines;
  lines.push_back(CrashSeparator());
  lines.push_back(Format("Exception log with detailed tech info. Generated on %s.", f.GeneratedOn.c_str()));
  lines.emplace_back("You may send it to the application vendor, helping them to understand what had happened.");
  lines.push_back(Format(" Application title: %s", f.AppTitle.c_str()));
  lines.push_back(Format(" Application file: %s", f.AppFile.c_str()));
  lines.push_back(CrashSeparator());
  lines.push_back(Format("Exception class: %s", f.ExceptionClass.c_str()));
  if (f.IsException) lines.push_back("Exception message: " + CompleteMessage(f.ExceptionMessage));
  // The thread text replaces the address when it is set; the two are not shown together.
  if (!f.ThreadInfo.empty()) lines.push_back(Format("Thread: %s", f.ThreadInfo.c_str()));
  else lines.push_back(Format("Exception address: %p", reinterpret_cast<void*>(f.ExceptionAddress)));
  lines.push_back(CrashSeparator());
  return Joined(lines);
}

std::string DetailedReportText(const TCrashFacts& f) {
  std::vector<std::string> lines;
  lines.push_back(Format("Main thread ID = %llu", static_cast<unsigned long long>(f.MainThreadId)));
  lines.push_back(Format("Exception thread ID = %llu", static_cast<unsigned long long>(f.ExceptionThreadId)));
  lines.push_back(CrashSeparator());
  if (!f.ExceptionStack.Frames.empty()) AppendStack(lines, "Exception stack", f.ExceptionStack);
  // The main stack hangs on its own flag, not on having frames as the exception stack does.
  if (f.MainStackTraced) AppendStack(lines, "Call stack for main thread", f.MainStack);
  const TSystemFacts& s = f.System;
  lines.push_back(Format("System   : %s %s, Version: %d.%d, Build: %x, \"%s\"", s.SystemName.c_str(),
                         s.Product.c_str(), s.Major, s.Minor, static_cast<unsigned>(s.Build), s.ServicePack.c_str()));
  std::string cpu = Format("Processor: %s, %s, %d MHz", s.Vendor.c_str(), s.ProcessorName.c_str(), s.Mhz);
  for (const std::string& feature : s.Features) cpu += feature;
  lines.push_back(cpu);
  lines.push_back(Format("Memory: %llu; free %llu", static_cast<unsigned long long>(s.MemTotalMB),
                         static_cast<unsigned long long>(s.MemFreeMB)));
  lines.push_back(Format("Display  : %dx%d pixels, %d bpp", f.ScreenWidth, f.ScreenHeight, f.ScreenDepth));
  lines.push_back(CrashSeparator());
  if (!f.Modules.empty()) {
    lines.emplace_back("List of loaded modules:");
    for (const TModuleFacts& m : f.Modules) {
      // The base is padded to at least eight hexadecimal digits, so 0x400000 appears as 00400000,
      // while a longer address keeps all its digits.
      lines.push_back(Format("[%.8llx] %s", static_cast<unsigned long long>(m.Base), m.FileName.c_str()));
      // Shared objects carry no version resource.
      lines.push_back(kEleven + "(no module version info)");
    }
    lines.push_back(CrashSeparator());
  }
  if (!f.ActiveControls.empty()) {
    lines.emplace_back("Active Controls hierarchy:");
    for (const auto& [cls, name] : f.ActiveControls) lines.push_back(Format("%s \"%s\"", cls.c_str(), name.c_str()));
    lines.push_back(CrashSeparator());
  }
  return Joined(lines);
}

std::string ReportAsText(const std::string& explanationMemo, const std::string& detailsMemo) {
  std::string r = explanationMemo;
  // The explanation's last line is ended first if it is still open; the CR LF added below then
  // makes a blank line before the details.
  if (r.size() < 2 || r.compare(r.size() - 2, 2, kCrLf) != 0) r += kCrLf;
  return r + kCrLf + detailsMemo;
}

bool AppendCrashReport(const std::string& path, const std::string& reportText) {
  // A first run may not have made its settings folder yet.
  std::error_code ec;
  // A bare file name has no parent folder to make. If making the folder fails, that shows when
  // fopen fails.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  const std::string text = std::string(stamp) + kCrLf + CrashSeparator() + kCrLf + reportText + kCrLf;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a short write. The result of fclose counts as well, because
  // buffered text may reach the disk, and fail, only then.
  return std::fclose(f) == 0 && ok;
}

namespace {

std::string PercentEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    // These characters may stand in a URL as they are. The rest is encoded byte by byte: a line
    // feed becomes %0A, and a two-byte UTF-8 letter becomes two groups of three characters.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

// The recipient may only be an address: anything that could add fields to the URL is refused.
bool PlainAddress(const std::string& a) {
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7F || c == '?' || c == '&' || c == '#' || c == '%' || c == '"' || c == '<' || c == '>')
      return false;
  return true;
}

}  // namespace

std::string CrashMailtoUrl(const std::string& recipient, const std::string& subject, const std::string& body,
                           const std::string& logPath, size_t bodyLimit) {
  std::string text = body;
  // The limit counts bytes before encoding and without the notice added below. The finished link
  // can therefore be much longer, since an encoded byte takes three characters.
  if (text.size() > bodyLimit) {
    text.resize(bodyLimit);
    // Do not end inside a UTF-8 sequence.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // The loop above stops at the first byte of the last sequence, which has to go too. Bytes 61
    // C3 A9 cut after C3 leave just 61; a sequence ending exactly at the limit is dropped as well.
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    text += "\n...\n(The report is cut here; the whole report is in " + logPath + ")\n";
  }
  // A refused recipient does not stop the mail: the link opens with the field empty.
  const std::string to = PlainAddress(recipient) ? recipient : "";
  return "mailto:" + to + "?subject=" + PercentEncode(subject) + "&body=" + PercentEncode(text);
}

bool OpenMailtoUrl(const std::string& url) {
  // Searching backwards from position 0 can only match at the very start.
  if (url.rfind("mailto:", 0) != 0) return false;
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7F) return false;  // encoded: no blanks or controls remain
  // A child that starts the opener and ends at once, so no zombie of ours is left.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    std::string arg = url;
    char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
    pid_t grandchild = 0;
    const int rc = ::posix_spawnp(&grandchild, "xdg-open", nullptr, nullptr, argv, environ);
    ::_exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  // A signal may interrupt the wait before the child has ended, so only that error is tried again.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Success means that the opener was started. How it ended is not known, because only the
  // short-lived child is waited for.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// A fixed copy of the log path, so that the handler need not touch a string object.
char g_signalLog[4096];
// The program's own process: a child forked from it (a plug-in probe)
// inherits the handler, but its end is not the program's.
pid_t g_programPid = 0;
// The handler's own stack, for a fault that comes from running out of stack.
char g_altStack[256 * 1024];

// The stack reader beside the program, and what the handler hands it, made
// ready at start-up so that the handler allocates nothing.
constexpr int kReportFrames = 64;
char g_reader[4096];
char g_pidText[24];
char g_frameTexts[kReportFrames][24];
// Room for the reader's path, the process number, the log path, 64 frames and the closing null: 3
// + 64 + 1 = 68.
char* g_readerArgv[kReportFrames + 4];
char* g_readerEnv[] = {nullptr};

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    // write may take only part of the text, so the loop goes on with the rest. On an error it
    // gives up silently, as the handler has nowhere to report it.
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}
void WriteText(int fd, const char* s) { WriteAll(fd, s, std::strlen(s)); }

// Digits come lowest first and are turned round at the end: 26 in base 16 collects 'a', '1' and
// gives "1a". The do loop makes 0 come out as "0". out must hold 24 bytes, for up to 23 digits and
// the closing zero.
void FormatNumber(char* out, uint64_t v, unsigned base) {
  char rev[24];
  int n = 0;
  do {
    rev[n++] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v > 0 && n < 23);
  for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  out[n] = 0;
}

// The same stack with functions, files and lines from the debug
// information. Reading it is not safe inside a signal handler, so the stack
// reader does it from outside while the handler waits. vfork and execve touch
// neither the allocator nor its locks (a fault inside malloc holds them),
// and the reader dies with this thread. A reader that takes too long, or that
// cannot be waited for, is killed: the raw addresses remain the report.
void AppendFilesAndLines(void* const* frames, int count) {
  // An empty path means that start-up found no reader it could run.
  if (!g_reader[0] || count <= 0) return;
  int argc = 0;
  g_readerArgv[argc++] = g_reader;
  FormatNumber(g_pidText, static_cast<uint64_t>(::getpid()), 10);
  g_readerArgv[argc++] = g_pidText;
  g_readerArgv[argc++] = g_signalLog;
  for (int i = 0; i < count && i < kReportFrames; ++i) {
    FormatNumber(g_frameTexts[i], reinterpret_cast<uintptr_t>(frames[i]), 16);
    g_readerArgv[argc++] = g_frameTexts[i];
  }
  g_readerArgv[argc] = nullptr;
  // The child borrows this process's memory, and the calling thread stands still until execve or
  // _exit. The argument list must therefore be complete before this line.
  const pid_t child = ::vfork();
  if (child < 0) return;
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execve(g_reader, g_readerArgv, g_readerEnv);
    ::_exit(127);
  }
  // Up to 1,000 looks with 10 ms between them give the reader about ten seconds. WNOHANG keeps
  // each look from blocking.
  for (int waited = 0; waited < 1000; ++waited) {
    int status = 0;
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child) return;
    if (r < 0 && errno != EINTR) break;
    const struct timespec tenMs = {0, 10 * 1000 * 1000};
    ::nanosleep(&tenMs, nullptr);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // The killed reader still has to be collected, or it would stay behind as a zombie while this
  // process lives.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void OnFatalSignal(int sig) {
  // A new log is readable and writable by its owner only. If the log cannot be opened, the report
  // is skipped, but the signal is still raised again below.
  const int fd = ::open(g_signalLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char num[16];
    int n = 0, v = sig;
    char rev[16];
    // The signal number is turned into digits by hand, since the printf family is not meant for
    // use in a signal handler.
    do {
      rev[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && n < 15);
    for (int i = 0; i < n; ++i) num[i] = rev[n - 1 - i];
    num[n] = 0;
    WriteText(fd, "\r\n");
    for (int i = 0; i < kCrashSeparatorLength; ++i) WriteAll(fd, &kCrashSeparatorChar, 1);
    WriteText(fd, "\r\nFatal signal ");
    WriteText(fd, num);
    if (::getpid() == g_programPid) {
      WriteText(fd, ": the program cannot go on and ends.\r\nStack:\r\n");
    } else {
      char pid[24];
      FormatNumber(pid, static_cast<uint64_t>(::getpid()), 10);
      WriteText(fd, " in helper process ");
      WriteText(fd, pid);
      WriteText(fd, " (a plug-in probe): the helper ends, the program goes on.\r\nStack:\r\n");
    }
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    // The reader is given the log's path, not this descriptor, which is closed by now.
    AppendFilesAndLines(frames, count);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void InstallFatalSignalReport(const std::string& logPath) {
  // A path longer than the buffer is cut, but still ends with a zero.
  std::snprintf(g_signalLog, sizeof g_signalLog, "%s", logPath.c_str());
  g_programPid = ::getpid();
  const std::string reader = ExecutableFolderPath() + kStackReaderName;
  std::snprintf(g_reader, sizeof g_reader, "%s", IsExecutableFile(reader) ? reader.c_str() : "");
  // backtrace loads its unwinder on first use: do it now, not in the handler.
  void* warm[2];
  ::backtrace(warm, 2);
  // An alternate stack belongs to the thread that sets it, so this function should run on the
  // thread whose stack overflow is to be reported.
  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = &OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  // SA_ONSTACK moves the handler to the alternate stack, without which a stack overflow would
  // leave it no room to run. SA_RESETHAND brings back the default action on entry, so the same
  // fault inside the handler ends the process instead of starting another report.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace vx
