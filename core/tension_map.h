#pragma once
// The chord-type tension table: 256 rows of 6 bytes, one row per chord type,
// giving the third, fifth, seventh, ninth, eleventh and thirteenth of the type.
// Allocated zero-filled at start-up and filled from the engine library's table.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kTensionMapRows = 256;
constexpr int kTensionMapRowBytes = 6;
constexpr int kTensionMapBytes = kTensionMapRows * kTensionMapRowBytes;  // 1,536

// Column of each tension within a row.
enum TTensionColumn : int {
  tcThird = 0,
  tcFifth = 1,
  tcSeventh = 2,
  tcNinth = 3,
  tcEleventh = 4,
  tcThirteenth = 5
};

// Fifth values: 2 flat, 3 sharp; eleventh: 3 sharp.
constexpr uint8_t kTensionFlat = 2;
constexpr uint8_t kTensionSharp = 3;

// Nil until AllocTensionMap has run.
extern uint8_t* TensionMap;

// Allocates the zero-filled block once (later calls keep it); false when
// memory is exhausted.
bool AllocTensionMap();
// The entry of a chord type's row; 0 while the map does not exist.
uint8_t TensionOf(uint8_t chordType, TTensionColumn column);
// A chord type's six entries as the chord sheet's diagnostic shows them:
// "(" and the numbers separated by "," (entry 0 reads 99; 1..5 read 0, -1,
// 1, -2, 3).
std::string TensionDiagnosticText(uint8_t chordType);

}  // namespace vx
