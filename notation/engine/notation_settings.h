#pragma once
// The notation window's options, kept in the settings file's
// "[Notation Window Settings]" section (also read under its older name
// "[Staff Roll Settings]"). The notation engine registers the section's keys.
#include <cstdint>

namespace vx {

extern uint8_t QuarterNotesPerScreen;
extern uint8_t OptionsBarsPerLine;
extern uint8_t LeadSheetFontSize;
extern int32_t TickOffset;
extern int8_t NotationTranspose;
extern uint8_t ShowBarLines;
extern uint8_t ShowDurLines;
extern uint8_t ShowVelLines;
extern uint8_t EngraverSpacing;
extern uint8_t EngraverDuringPlayback;
extern uint8_t SnapTo;
extern uint8_t MinimizeRests;
extern uint8_t ClefSplit;
extern uint8_t DurPercentage;
extern uint8_t NotationInsertChannel;
extern uint8_t NotationInsertVelocity;
extern uint8_t DurLineColor;
extern uint8_t PlayInsertedNotes;
extern uint8_t HighlightPlayedNotes;
extern uint8_t ChordVerticalPosition;
extern uint8_t ShowTablatureSetting;
extern uint8_t ShowKeySig;
extern int8_t LyricPosition;
extern uint8_t HandSplitting;
extern uint8_t ScrollAheadEnabled;
extern uint8_t ScrollAheadTriggerAt;
extern uint8_t ScrollAheadAmount;
extern uint8_t AutoDetectMicroChords;
extern uint8_t CleanMode;
// ChordNoteSeparationMS and ChordTotalSeparationMS live with the tempo map
// (song/tempo_map.h), which converts them.
extern uint8_t GlitchVelocity;
extern uint8_t GlitchDurationMS;


// Hands the section's keys and start values to the settings file; run once
// at start-up before the settings file is read.
void RegisterNotationSettings();

}  // namespace vx
