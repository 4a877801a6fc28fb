/*
 * Holds the rows that pair a rhythm pattern with the note group that writes it, and the two
 * parsers for their text. A scan lists item lengths in slots, four to a beat, and a 0 stands for
 * one empty slot. In a group each item is offset:value, and values above 100 stand where the scan
 * has empty slots, so 108 is the rest matching the note 8. ParseScanText reads the scan notation
 * and ParseGroupText the group notation; neither keeps any state.
 */
#include "notation/engine/group_tables.h"

#include <cstdlib>
#include <cstring>

namespace vx {

// Scans here add up to 16 slots, four beats: 5 + 5 + 6 = 16.
const TGroupRow kWholeBarRows[] = {
    {"R", "0:101", nullptr, grAny},
    {"16", "0:1", nullptr, grAny},
    {"5,5,6", "T 0:2 5:2 10:2", nullptr, grTripletFeelOnly},
};
// Counted here because the header declares the array without a size, so sizeof works only beside
// the rows.
const int kWholeBarRowCount = sizeof(kWholeBarRows) / sizeof(kWholeBarRows[0]);

const TGroupRow kThreeBeatRows[] = {
    {"12", "0:2.", nullptr, grAny},
    {"R", "0:101", nullptr, grOnlyThreeBeatBar},
};
const int kThreeBeatRowCount = sizeof(kThreeBeatRows) / sizeof(kThreeBeatRows[0]);

// Scans add up to 8 slots. In "0,0,4,2" the two empty slots become the rest 108 at offset 0, the 4
// starts at offset 2 and the 2 at offset 6.
const TGroupRow kTwoBeatRows[] = {
    {"R", "0:102", nullptr, grAny},
    {"0,0,4,2", "0:108 2:4 6:8", nullptr, grAny},
    {"6,0", "0:4. 6:108", nullptr, grAny},
    {"0,0,6", "0:108 2:4.", nullptr, grAny},
    {"7,0", "0:4.. 7:116", nullptr, grAny},
    {"8", "0:2", nullptr, grAny},
    {"2,2,2,2", "0:8~ 2:8~ 4:8~ 6:8~", nullptr, grAny},
    {"2,6", "0:8 2:4.", nullptr, grAny},
    {"2,4,2", "0:8 2:4 6:8", nullptr, grAny},
    {"2,4,0,0", "0:8 2:4 6:108", nullptr, grAny},
    {"2,3,3", "T 0:4 2:4 5:4", nullptr, grTripletFeelOnly},
    {"6,1,1", "0:4. 6:16~ 7:16~", nullptr, grAny},
    {"6,2", "0:4. 6:8", nullptr, grAny},
    {"2,0,0,0,3", "T 0:4 2:104 5:4", nullptr, grTripletFeelOnly},
    {"2,3,0,0,0", "T 0:4 2:4 5:104", nullptr, grTripletFeelOnly},
    {"0,0,3,3", "T 0:104 2:4 5:4", nullptr, grTripletFeelOnly},
    {"5,3", "T 0:2 5:4", nullptr, grTripletFeelOnly},
};
const int kTwoBeatRowCount = sizeof(kTwoBeatRows) / sizeof(kTwoBeatRows[0]);

// Scans add up to 4 slots. A third column gives the same scan a second reading: "0,3" is a rest
// 116 and a dotted 8, or in triplet feel a rest 108 and a 4.
const TGroupRow kOneBeatRows[] = {
    {"R", "0:104", nullptr, grAny},
    {"0,0,0,1", "0:108. 3:16", nullptr, grAny},
    {"0,0,1,0", "0:108 2:16 3:116", nullptr, grAny},
    {"0,0,1,1", "0:108 2:16~ 3:16~", nullptr, grAny},
    {"0,1,0,0", "0:116 1:16 2:108", "T 0:108 1:8 2:108", grAny},
    {"0,1,0,1", "0:116 1:16~ 2:116 3:16~", nullptr, grAny},
    {"0,1,1,0", "0:116 1:16~ 2:16~ 3:116", nullptr, grAny},
    {"0,1,1,1", "0:116 1:16~ 2:16~ 3:16~", nullptr, grAny},
    {"1,0,0,0", "0:16 1:108.", "0:8 2:108", grAny},
    {"1,0,0,1", "0:16~ 1:116 2:116 3:16~", nullptr, grAny},
    {"1,0,1,0", "0:16~ 1:116 2:16~ 3:116", nullptr, grAny},
    {"1,0,1,1", "0:16~ 1:116 2:16~ 3:16~", nullptr, grAny},
    {"1,1,0,0", "0:16~ 1:16~ 2:108", "T 0:8 1:8 2:108", grAny},
    {"1,1,0,1", "0:16~ 1:16~ 2:116~ 3:16~", nullptr, grAny},
    {"1,1,1,0", "0:16~ 1:16~ 2:16~ 3:116", nullptr, grAny},
    {"1,1,1,1", "0:16~ 1:16~ 2:16~ 3:16~", nullptr, grAny},
    {"0,0,2", "0:108 2:8", nullptr, grAny},
    {"0,1,2", "0:116 1:16~ 2:8~", "T 0:108 1:8 2:8", grAny},
    {"1,0,2", "0:16~ 1:116 2:8~", "T 0:8 1:108 2:8", grAny},
    {"1,1,2", "0:16~ 1:16~ 2:8~", "T 0:8~ 1:8~ 2:8~", grAny},
    {"0,2,0", "0:116 1:8 3:116", nullptr, grAny},
    {"0,2,1", "0:116 1:8~ 3:16~", nullptr, grAny},
    {"1,2,0", "0:16~ 1:8~ 3:116", nullptr, grAny},
    {"1,2,1", "0:16~ 1:8~ 3:16~", nullptr, grAny},
    {"2,0,0", "0:8 2:108", nullptr, grAny},
    {"2,0,1", "0:8~ 2:116 3:16~", nullptr, grAny},
    {"2,1,0", "0:8~ 2:16~ 3:116", nullptr, grAny},
    {"2,1,1", "0:8~ 2:16~ 3:16~", nullptr, grAny},
    {"2,2", "0:8~ 2:8~", nullptr, grAny},
    {"0,3", "0:116 1:8.", "T 0:108 1:4", grAny},
    {"1,3", "0:16~ 1:8.~", "T 0:8 1:4", grAny},
    {"3,0", "0:8. 3:116", nullptr, grAny},
    {"3,1", "0:8.~ 3:16~", nullptr, grAny},
    {"4", "0:4", nullptr, grAny},
};
const int kOneBeatRowCount = sizeof(kOneBeatRows) / sizeof(kOneBeatRows[0]);

bool ParseGroupText(const char* text, TParsedGroup& out) {
  // Cleared first; after a false return it may still hold the items read before the bad one.
  out = TParsedGroup{};
  const char* p = text;
  if (p[0] == 'T' && p[1] == ' ') {
    out.Tuplet = 3;
    p += 2;
  }
  while (*p) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // The arrays hold four items, so a fifth makes the text malformed.
    if (out.Count >= 4) return false;
    char* end = nullptr;
    const long offset = std::strtol(p, &end, 10);
    if (end == p || *end != ':') return false;
    p = end + 1;
    const long value = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
    const int i = out.Count++;
    out.Offset[i] = static_cast<uint8_t>(offset);
    out.Value[i] = static_cast<int32_t>(value);
    // "0:4.." gives value 4 with two dots. Dots must come before the tilde: in "8~." the dot would
    // be read as the start of a new item and fail.
    while (*p == '.') {
      ++out.Dots[i];
      ++p;
    }
    if (*p == '~') {
      out.Beamed[i] = true;
      ++p;
    }
  }
  return out.Count > 0;
}

// The caller's lengths needs room for 17 entries. "2,4,2" stores 2, 4 and 2 and returns 3; "R"
// leaves lengths alone.
int ParseScanText(const char* text, uint8_t* lengths) {
  if (std::strcmp(text, "R") == 0) return -1;
  int n = 0;
  const char* p = text;
  while (*p && n < 17) {
    char* end = nullptr;
    lengths[n++] = static_cast<uint8_t>(std::strtol(p, &end, 10));
    p = *end == ',' ? end + 1 : end;
    // An item followed by neither a comma nor the end of the text stops the parse; what was read
    // so far still counts.
    if (end == p && *p) break;
  }
  return n;
}

}  // namespace vx
