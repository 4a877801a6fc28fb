/*
 * Shows short notices through the UI services' alert callbacks and keeps them in a list that is
 * saved to a file. The entry points lead to Flash, which settles the click action, shows the alert
 * and passes the text to AddToFlashMessageLog. The list is filled on first use:
 * EnsureFlashMessageLog reads the old file once, puts a session header on top, and new lines then
 * go in front. The two flags, not the list's content, tell whether that has happened.
 */
#include "core/flash_messages.h"

#include <locale.h>
#include <time.h>

#include <cstdio>
#include <fstream>

#include "core/file_system.h"
#include "core/folders.h"
#include "core/language_text.h"
#include "platform/file_io.h"
#include "core/ui_services.h"
#include "platform/paths.h"

namespace vx {

int32_t AlertActionNumber = 0;
bool AlertActionPending = false;
std::vector<std::string> FlashMessageLog;

namespace {

bool g_logLoaded = false;   // the file was read in this run
bool g_headerAdded = false; // the run header is in the list

// Counts UTF-16 units, not bytes: "é" is 1 here although it takes two bytes in UTF-8.
size_t WideLength(const std::string& s) { return Utf8ToWide(s).size(); }

// Removes one entry at most, so each insertion needs its own call. It acts on reaching the limit,
// so the list rests at 999 entries at most.
void DropOldest() {
  if (FlashMessageLog.size() >= kFlashMessageLogLimit) FlashMessageLog.pop_back();
}

void LoadLogFile() {
  std::ifstream in(FlashMessageLogPath(), std::ios::binary);
  if (!in) return;
  std::string line;
  // A file edited by hand may be longer than the log ever grows; its oldest
  // lines beyond the limit are left behind.
  while (FlashMessageLog.size() < kFlashMessageLogLimit - 1 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FlashMessageLog.push_back(line);
  }
}

void EnsureFlashMessageLog() {
  if (!g_logLoaded) {
    // Set before the attempt, so a missing file is not looked for again with each message.
    g_logLoaded = true;
    LoadLogFile();
  }
  if (!g_headerAdded) {
    g_headerAdded = true;
    // Goes in after the old lines are loaded, because the front is the newest place and the header
    // must stand above them.
    FlashMessageLog.insert(FlashMessageLog.begin(),
                           std::string("**** New Session started at") + " : " + FlashLogTimeStamp());
  }
  DropOldest();
}

void PopupShow(const std::string& text, int32_t ms, bool important) {
  auto fn = important ? UiServices.ShowImportantAlert : UiServices.ShowAlert;
  if (fn) fn(text, ms);
}

void Flash(int32_t ms, const std::string& text, bool important) {
  // Without this a plain message would inherit the click action of the alert before it.
  if (!AlertActionPending) AlertActionNumber = 0;
  if (ms == 0 || text.empty()) {
    if (UiServices.HideAlertIfDue) UiServices.HideAlertIfDue();
    return;
  }
  PopupShow(text, ms, important);
  AddToFlashMessageLog(text);
}

}  // namespace

void ShowFlashMessage(int32_t ms, const std::string& text) { Flash(ms, text, false); }

void ShowImportantFlashMessage(int32_t ms, const std::string& text) { Flash(ms, text, true); }

void ShowFlashMessageWithSimpleAction(int32_t ms, const std::string& text, int32_t action) {
  // The flag is up just for this call, to stop Flash from clearing the number. The number itself
  // remains afterwards, until a message without an action resets it.
  AlertActionPending = true;
  AlertActionNumber = action;
  ShowFlashMessage(ms, text);
  AlertActionPending = false;
}

void ShowFlashMessageWithAction(int32_t ms, const std::string& text, int32_t action) {
  AlertActionPending = true;
  AlertActionNumber = action;
  ShowImportantFlashMessage(ms, text);
  AlertActionPending = false;
}

void AddToFlashMessageLog(const std::string& text) {
  if (text.empty()) return;
  EnsureFlashMessageLog();
  FlashMessageLog.insert(FlashMessageLog.begin(), FormatFlashLogLine(text, FlashLogTimeStamp()));
  DropOldest();
}

bool SaveFlashMessageLog() {
  // The old lines must be in the list before the file is replaced, or a run without messages would
  // lose them.
  EnsureFlashMessageLog();
  EnsureFoldersInitialised();
  EnsureFolder(SettingsFolder);
  const std::string path = FlashMessageLogPath();
  std::string text;
  for (const std::string& line : FlashMessageLog) text += line + '\n';
  return WriteFileReplacing(path, text);
}

// The flags stay set, so the file is not read again. Save before calling this: a later save would
// replace the file with just what was added since.
void FreeFlashMessageLog() {
  FlashMessageLog.clear();
  FlashMessageLog.shrink_to_fit();
}

void ResetFlashMessageLog() {
  FreeFlashMessageLog();
  g_logLoaded = false;
  g_headerAdded = false;
}

std::string FlashMessageLogPath() {
  EnsureFoldersInitialised();
  return SettingsFolder + kFlashMessageLogName;
}

std::string FormatFlashLogLine(const std::string& text, const std::string& stamp) {
  // The prefix and the stamp are added only where they fit in 255 units. With a 17-unit stamp, a
  // text of 230 gives 230 + 2 + 20 = 252 and is stamped; a text of 240 would give 262 and keeps
  // only the "- ". Longer texts are not cut.
  std::string line = WideLength(text) < 253 ? "- " + text : text;
  const std::string stamped = line + " [" + stamp + "]";
  if (WideLength(stamped) <= 255) return stamped;
  return line;
}

std::string FlashLogTimeStamp() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // A locale object of its own leaves the process-wide locale untouched. If neither the user's
  // locale nor "C" can be made, the stamp is empty.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char buf[128] = {};
  size_t n = loc ? strftime_l(buf, sizeof buf, "%x %X", &local, loc) : 0;
  if (loc) freelocale(loc);
  return std::string(buf, n);
}

std::string BreakLongWords(const std::string& text, int n) {
  if (IsLanguage3Or12() || IsLanguage10Or14()) return text;
  std::u16string in = Utf8ToWide(text), out;
  out.reserve(in.size() + in.size() / (n > 0 ? n : 1));
  int count = 0;
  for (char16_t ch : in) {
    if (ch == u' ') {
      count = 0;
    } else if (++count == n + 1) {
      // The character that would exceed the run starts a new one and counts as its first: with n =
      // 3, "abcdefg" becomes "abc def g".
      out.push_back(u' ');
      count = 1;
    }
    out.push_back(ch);
  }
  return WideToUtf8(out);
}

}  // namespace vx
