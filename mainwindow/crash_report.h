#pragma once
// The text of the crash report and the facts it is made of: the explanation,
// the detailed report (threads and their stacks, system, processor, memory,
// display, loaded modules, active controls), the report log "VEZAZED.IDO"
// and the mailto: address that hands a report to the user's mail client.
// Nothing here sends anything anywhere.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/throw_stack.h"

namespace vx {

constexpr int kCrashSeparatorLength = 78;
constexpr char kCrashSeparatorChar = '-';
constexpr const char* kCrashLogName = "VEZAZED.IDO";
// Longest body handed to the mail client; a longer report is cut there.
constexpr size_t kMailBodyLimit = 1800;

std::string CrashSeparator();

struct TSystemFacts {
  std::string SystemName, Product, ServicePack;
  int Major = 0, Minor = 0, Build = 0;
  std::string Vendor, ProcessorName;
  int Mhz = 0;
  std::vector<std::string> Features;  // " MMX", " SSE", ... in report order
  uint64_t MemTotalMB = 0, MemFreeMB = 0;
  bool MemoryKnown = false;
};
// /etc/os-release, uname, /proc/cpuinfo and /proc/meminfo (missing parts stay empty).
TSystemFacts ReadSystemFacts();
// The processor features of a /proc/cpuinfo flags line, in report order.
std::vector<std::string> FeaturesFromCpuFlags(const std::string& flags);

struct TModuleFacts {
  uintptr_t Base = 0;
  std::string FileName;
};
// The process's loaded modules, sorted by base address.
std::vector<TModuleFacts> LoadedModules();

struct TCrashFacts {
  std::string AppTitle, AppFile;
  std::string GeneratedOn;  // date and time of the report
  bool IsException = true;  // an exception object (else another thrown value)
  std::string ExceptionClass, ExceptionMessage;
  std::string ThreadInfo;   // the thread's description when it came from one
  uintptr_t ExceptionAddress = 0;
  uint64_t MainThreadId = 0, ExceptionThreadId = 0;
  TThrowStack ExceptionStack;
  bool MainStackTraced = false;
  TThrowStack MainStack;
  TSystemFacts System;
  int ScreenWidth = 0, ScreenHeight = 0, ScreenDepth = 0;
  std::vector<TModuleFacts> Modules;
  std::vector<std::pair<std::string, std::string>> ActiveControls;  // class, name; innermost first
};

// The message with a "." added when it does not end in one, line breaks as CR LF.
std::string CompleteMessage(const std::string& message);
// The explanation memo: the explanation text, then the message (or the class name).
std::string ExplanationMemoText(const std::string& explanation, const TCrashFacts& f);
// The details memo's opening block (header, class, message, thread or address).
std::string DetailsHeaderText(const TCrashFacts& f);
// The detailed report appended after the header.
std::string DetailedReportText(const TCrashFacts& f);
// The report as text: explanation, CR LF, CR LF, details.
std::string ReportAsText(const std::string& explanationMemo, const std::string& detailsMemo);

// Appends a time stamp with a separator, then the report; false when the
// file cannot be written.
bool AppendCrashReport(const std::string& path, const std::string& reportText);

// mailto: with subject and body percent-encoded; a body over the limit is cut
// and ends with a line pointing to the log file.
std::string CrashMailtoUrl(const std::string& recipient, const std::string& subject, const std::string& body,
                           const std::string& logPath, size_t bodyLimit = kMailBodyLimit);

// Hands a mailto: address to the desktop's opener (xdg-open, one argument, no
// shell) without waiting; false when it is no mailto: address or the opener
// cannot be started.
bool OpenMailtoUrl(const std::string& url);

// The program beside this one that reads a crashed process's stack with
// files and lines.
constexpr const char* kStackReaderName = "vxw_stack";

// Fatal signals (segmentation fault, bus error, arithmetic fault, illegal
// instruction, abort) append a short report with the stack to the log using
// only async-signal-safe calls, then the stack with files and lines from the
// stack reader, and end the program with the signal.
void InstallFatalSignalReport(const std::string& logPath);

}  // namespace vx
