#pragma once
// Lines of the plain-text files exchanged with helper programs: a key ending
// in "=" followed by a value, or by an entry number, "=" and a value
// ("INPUT=2=/tmp/a.wav"). These routines take such lines apart.
#include <string>

namespace vx {

// The text before the first delimiter; all of it when there is none.
std::string TextBeforeDelimiter(char delimiter, const std::string& text);
// Returns the text before the first delimiter (all of it when there is none)
// and removes that part and the delimiter from text.
std::string CutAtDelimiter(char delimiter, std::string& text);
// The number before the first "=" (0 when it does not convert); an empty part
// clears the text and gives 0; the text is otherwise unchanged.
int IntBeforeEquals(std::string& text);
// CutAtDelimiter('=') and the number of the part cut off (0 when it does not
// convert); an empty part clears the text and gives 0.
int CutIntBeforeEquals(std::string& text);
// The number written in the characters before the first "=": on success
// they and the "=" are removed. More than five characters, or a part that
// does not convert, give 0 and leave the text as it was.
int CutNumberPrefix(std::string& text);
// "TRUE" / "FALSE" in any case; anything else gives the default and sets error.
bool ParseBoolText(const std::string& text, bool defaultValue, bool& error);
// The highest track slot 1..96 holding an event; 0 when none.
int HighestUsedTrack();

// Whole-text decimal conversion (optional sign, digits only); false otherwise.
bool ParseDecimal(const std::string& text, int& value);

}  // namespace vx
