#pragma once
// The program's MPEG-4 audio calls, reporting in timed alerts.
#include <string>

namespace vx {

// True when the conversion succeeded (its outcome is shown in an alert);
// false for a missing source, missing codecs or a failed conversion, which
// keeps the source even when DeleteSource is set.
bool ConvertToMP4WithQuickTime(const std::string& Source, const std::string& Dest, bool DeleteSource);
bool ConvertToWAVWithQuickTime(const std::string& Source, const std::string& Dest);

}  // namespace vx
