#pragma once
// The rules by which typed integers, reals and note names are read from the
// text of a dialog field. The windows side (core/ui/controls_by_tag.h) shows
// the messages these rules ask for; the rules themselves show nothing.
#include <cstdint>
#include <string>

namespace vx {

// Error codes of the typed-input readers. A conversion that stops at a blank
// between digits reports that blank's 1-based position instead.
constexpr int32_t InputNoError = 0;
constexpr int32_t InputInvalidChar = 1;
constexpr int32_t InputOutOfRange = 2;
constexpr int32_t InputEmpty = 3;

// Which message a reader asks for.
enum class TInputMessage { None, InvalidChar, Range };

struct TIntInput {
  int32_t Value = 0;
  int32_t Error = InputNoError;
  TInputMessage Message = TInputMessage::None;
};

// The integer rules: the text (cut to 12 characters when cut12), trimmed; only
// blanks, digits and a leading "-"; range checked; an empty text or a lone "-"
// is error 3 with the invalid-character message and value 0.
TIntInput ApplyIntRules(const std::string& text, int32_t minimum, int32_t maximum, int32_t def,
                        bool cut12 = true);

// The integer rules without any message.
int32_t ParseIntInRangeEx(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                          int32_t def);

// The rules of the event fields: the text cut to 6 characters and trimmed;
// only digits and "-"; the default on any error; never a message.
int32_t ApplyByteRules(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                       int32_t def);

struct TRealInput {
  double Value = 0;
  int32_t Error = InputNoError;
  TInputMessage Message = TInputMessage::None;
};

// The real rules: cut to 12 characters, trimmed; only "-", "." and digits;
// range checked; an empty text gives 0.
TRealInput ApplyRealRules(const std::string& text, double minimum, double maximum, double def);

// "Number is out of range. The number should be between <min> and <max>."
std::string RangeMessage(int64_t minimum, int64_t maximum);

// The note number of a note name such as "C#5" (C5 is 60), or -1. The text is
// given back cleaned: blanks removed and a blank after a letter without accidental.
int32_t ParseNoteName(std::string& text);

// ParseNoteName with an error code: -1 gives error 1 and the default.
int32_t ParseNoteText(const std::string& text, int32_t& error, int32_t def, std::string& outText);

}  // namespace vx
