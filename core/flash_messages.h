#pragma once
// Flash messages: notices that must not stop the user's work. Each is shown in
// the alert pop-up for a given time and written to the log of shown messages,
// "FlashMessageLog.txt" in the settings folder, newest line first.
//
// Logic code calls the entry points here; the pop-up is the UI services'
// alert (core/ui_services.h). Without a pop-up the messages are only logged.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The click action the next alert takes (0 none), and whether a caller has
// set it for the alert it is about to show.
extern int32_t AlertActionNumber;
extern bool AlertActionPending;

// The log list, newest first. Lives from the first message (or save) on.
extern std::vector<std::string> FlashMessageLog;

constexpr size_t kFlashMessageLogLimit = 1000;
constexpr const char* kFlashMessageLogName = "FlashMessageLog.txt";

// Time in milliseconds first, then the text. 0 ms or an empty text hides a
// due alert and logs nothing.
void ShowFlashMessage(int32_t ms, const std::string& text);
void ShowImportantFlashMessage(int32_t ms, const std::string& text);
void ShowFlashMessageWithSimpleAction(int32_t ms, const std::string& text, int32_t action);
void ShowFlashMessageWithAction(int32_t ms, const std::string& text, int32_t action);

// Adds the text to the log without showing it.
void AddToFlashMessageLog(const std::string& text);
// Writes the log file (through a temporary file renamed over the old one);
// false when it could not be written.
bool SaveFlashMessageLog();
// Frees the list (shutdown, after saving); the file is read once per run.
void FreeFlashMessageLog();
// Forgets the run: the next message loads the file and adds a run header
// again, as in a new program run (start-up and tests).
void ResetFlashMessageLog();

std::string FlashMessageLogPath();

// The log line of a text stamped with the given date and time text.
std::string FormatFlashLogLine(const std::string& text, const std::string& stamp);
// The current date and time in the user's short date and long time format.
std::string FlashLogTimeStamp();

// Breaks every run of more than n characters other than the space with an
// inserted space, so that long words wrap; unchanged in the languages whose
// texts have no spaces between words.
std::string BreakLongWords(const std::string& text, int n);

}  // namespace vx
