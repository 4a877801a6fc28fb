#pragma once
// The notation window's options, kept in the settings file's
// "[Notation Window Settings]" section (also read under its older name
// "[Staff Roll Settings]"). The notation engine registers the section's keys.
#include <cstdint>

namespace vx {

extern int32_t TickOffset;
extern uint8_t SnapTo;
extern uint8_t ClefSplit;
extern uint8_t HandSplitting;

struct TNotationSettings {
  uint8_t QuarterNotesPerScreen = 8;
  uint8_t OptionsBarsPerLine = 2;
  uint8_t LeadSheetFontSize = 33;
  int8_t NotationTranspose = 0;
  uint8_t ShowBarLines = 1;
  uint8_t ShowDurLines = 1;
  uint8_t ShowVelLines = 0;
  uint8_t EngraverSpacing = 1;
  uint8_t EngraverDuringPlayback = 1;
  uint8_t MinimizeRests = 1;
  uint8_t DurPercentage = 80;
  uint8_t NotationInsertChannel = 1;
  uint8_t NotationInsertVelocity = 127;
  uint8_t DurLineColor = 0;
  uint8_t PlayInsertedNotes = 1;
  uint8_t HighlightPlayedNotes = 1;
  uint8_t ChordVerticalPosition = 5;
  uint8_t ShowTablatureSetting = 0;
  uint8_t ShowKeySig = 1;
  int8_t LyricPosition = 0;
  uint8_t ScrollAheadEnabled = 0;
  uint8_t ScrollAheadTriggerAt = 70;
  uint8_t ScrollAheadAmount = 50;
  uint8_t AutoDetectMicroChords = 1;
  uint8_t CleanMode = 0;
  // ChordNoteSeparationMS and ChordTotalSeparationMS live with the tempo map
  // (song/tempo_map.h), which converts them.
  uint8_t GlitchVelocity = 20;
  uint8_t GlitchDurationMS = 30;
};
extern TNotationSettings NotationSet;



// Hands the section's keys and start values to the settings file; run once
// at start-up before the settings file is read.
void RegisterNotationSettings();

}  // namespace vx
