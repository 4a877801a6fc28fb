#pragma once
// The program's sequencer-specific records inside Standard MIDI Files: a meta
// event FF 7F whose data begin with the identifier 106 (00 00 00 6A), then a
// 16-bit big-endian record type, then the payload.
#include <cstdint>

namespace vx {

constexpr uint32_t kSmfRecordId = 106;

enum : uint16_t {
  kSmfRecordNone = 0,
  kSmfRecordChords = 1,       // chord codes, 16-bit big-endian words, scrambled
  kSmfRecordLayout = 2,       // notation page-layout bytes (read only)
  kSmfRecordWaveBank = 3,     // the wave bank file's name
  kSmfRecordChannel = 4,      // the track's forced channel
  kSmfRecordTextTag = 5,      // the tag of the next text event
  kSmfRecordPartMarkers = 6,  // part-marker bytes, one per bar
};

// At most this many chord words and part-marker bytes go into one record.
constexpr int kSmfChordWordsPerRecord = 60;
constexpr int kSmfPartMarkersPerRecord = 120;

}  // namespace vx
