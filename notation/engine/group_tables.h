#pragma once
// The grouping tables of measure engraving: for a scan of one, two, three or
// four beats of slots, the note group (values, dots, beams, triplet mark)
// that writes it. Written in the tables' own notation and parsed once.
#include <cstdint>

namespace vx {

enum : uint8_t { grAny = 0, grTripletFeelOnly = 1, grOnlyThreeBeatBar = 2 };

struct TGroupRow {
  const char* Scan;          // item lengths "2,4,2"; "R" for a rest group
  const char* Group;         // "0:8 2:4. 6:8~"; a leading "T " marks a triplet group
  const char* TripletGroup;  // replaces Group in triplet feel; nil when none
  uint8_t Condition;
};

extern const TGroupRow kWholeBarRows[];
extern const int kWholeBarRowCount;
extern const TGroupRow kThreeBeatRows[];
extern const int kThreeBeatRowCount;
extern const TGroupRow kTwoBeatRows[];
extern const int kTwoBeatRowCount;
extern const TGroupRow kOneBeatRows[];
extern const int kOneBeatRowCount;

struct TParsedGroup {
  uint8_t Count = 0;
  uint8_t Tuplet = 0;
  uint8_t Offset[4] = {};
  int32_t Value[4] = {};
  uint8_t Dots[4] = {};
  bool Beamed[4] = {};
};
// Parses a group text; false on a malformed text.
bool ParseGroupText(const char* text, TParsedGroup& out);
// Parses a scan text into lengths (at most 17); the count, or -1 for "R".
int ParseScanText(const char* text, uint8_t* lengths);

}  // namespace vx
