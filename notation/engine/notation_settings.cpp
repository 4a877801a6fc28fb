#include "notation/engine/notation_settings.h"

#include <vector>

#include "settings/ini_keys.h"
#include "settings/main_options.h"
#include "song/tempo_map.h"

namespace vx {

uint8_t QuarterNotesPerScreen = 8;
uint8_t OptionsBarsPerLine = 2;
uint8_t LeadSheetFontSize = 33;
int32_t TickOffset = 0;
int8_t NotationTranspose = 0;
uint8_t ShowBarLines = 1;
uint8_t ShowDurLines = 1;
uint8_t ShowVelLines = 0;
uint8_t EngraverSpacing = 1;
uint8_t EngraverDuringPlayback = 1;
uint8_t SnapTo = 1;
uint8_t MinimizeRests = 1;
uint8_t ClefSplit = 60;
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
uint8_t HandSplitting = 0;
uint8_t ScrollAheadEnabled = 0;
uint8_t ScrollAheadTriggerAt = 70;
uint8_t ScrollAheadAmount = 50;
uint8_t AutoDetectMicroChords = 1;
uint8_t CleanMode = 0;
uint8_t GlitchVelocity = 20;
uint8_t GlitchDurationMS = 30;

namespace {

void SetNotationDefaults() {
  QuarterNotesPerScreen = 8;
  OptionsBarsPerLine = 2;
  LeadSheetFontSize = 33;
  TickOffset = 0;
  NotationTranspose = 0;
  ShowBarLines = 1;
  ShowDurLines = 1;
  ShowVelLines = 0;
  EngraverSpacing = 1;
  EngraverDuringPlayback = 1;
  SnapTo = 1;
  MinimizeRests = 1;
  ClefSplit = 60;
  DurPercentage = 80;
  NotationInsertChannel = 1;
  NotationInsertVelocity = 127;
  DurLineColor = 0;
  PlayInsertedNotes = 1;
  HighlightPlayedNotes = 1;
  ChordVerticalPosition = 5;
  ShowTablatureSetting = 0;
  ShowKeySig = 1;
  LyricPosition = 0;
  HandSplitting = 0;
  ScrollAheadEnabled = 0;
  ScrollAheadTriggerAt = 70;
  ScrollAheadAmount = 50;
  AutoDetectMicroChords = 1;
  CleanMode = 0;
  GlitchVelocity = 20;
  GlitchDurationMS = 30;
}

const TIniKey kLeadSheetStaves = {
    .Key = "LeadSheetStavesPerPage=", .Min = 2, .Max = 20, .Fallback = 2,
    .Get = []() -> int64_t { return MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage); },
    .Set = [](int64_t x) { MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, static_cast<uint8_t>(x)); }};

const std::vector<TIniKey> kNotationKeys = {
    {.Key = "QuarterNotesPerScreen=", .Min = 1, .Max = 64, .Fallback = 4, VX_INI_VAR(uint8_t, QuarterNotesPerScreen)},
    {.Key = "OptionsBarsPerLine=", .Min = 0, .Max = 16, .Fallback = 2, VX_INI_VAR(uint8_t, OptionsBarsPerLine)},
    kLeadSheetStaves,
    {.Key = "LeadSheetFontSize=", .Min = 15, .Max = 100, .Fallback = 33, VX_INI_VAR(uint8_t, LeadSheetFontSize)},
    kLeadSheetStaves,
    {.Key = "TickOffset=", .Min = -120, .Max = 120, .Fallback = 4, VX_INI_VAR(int32_t, TickOffset)},
    {.Key = "Transpose=", .Min = -24, .Max = 24, .Fallback = 0, VX_INI_VAR(int8_t, NotationTranspose)},
    VX_INI_BYTE("ShowBarLines=", ShowBarLines, 1),
    VX_INI_BYTE("ShowDurLines=", ShowDurLines, 1),
    VX_INI_BYTE("ShowVelLines=", ShowVelLines, 0),
    VX_INI_BYTE("EngraverSpacing=", EngraverSpacing, 0),
    VX_INI_BYTE("EngraverDuringPlayback=", EngraverDuringPlayback, 0),
    VX_INI_BYTE("SnapTo=", SnapTo, 0),
    VX_INI_BYTE("MinimizeRests=", MinimizeRests, 0),
    {.Key = "ClefSplit=", .Min = 0, .Max = 127, .Fallback = 60, VX_INI_VAR(uint8_t, ClefSplit)},
    {.Key = "DurPercentage=", .Min = 1, .Max = 100, .Fallback = 80, VX_INI_VAR(uint8_t, DurPercentage)},
    {.Key = "Channel=", .Min = 1, .Max = 16, .Fallback = 1, VX_INI_VAR(uint8_t, NotationInsertChannel)},
    {.Key = "Velocity=", .Min = 0, .Max = 127, .Fallback = 127, VX_INI_VAR(uint8_t, NotationInsertVelocity)},
    VX_INI_BYTE("DurLineColor=", DurLineColor, 0),
    VX_INI_BYTE("PlayInsertedNotes=", PlayInsertedNotes, 1),
    VX_INI_BYTE("HighlightPlayedNotes=", HighlightPlayedNotes, 1),
    {.Key = "ChordVerticalPosition=", .Min = 1, .Max = 10, .Fallback = 5, VX_INI_VAR(uint8_t, ChordVerticalPosition)},
    VX_INI_BYTE("ShowTablature=", ShowTablatureSetting, 0),
    VX_INI_BYTE("ShowKeySig=", ShowKeySig, 1),
    {.Key = "LyricPosition=", .Min = -64, .Max = 64, .Fallback = 0, VX_INI_VAR(int8_t, LyricPosition)},
    VX_INI_BYTE("HandSplitting=", HandSplitting, 0),
    VX_INI_BYTE("ScrollAheadEnabled=", ScrollAheadEnabled, 0),
    {.Key = "ScrollAheadTriggerAt=", .Min = 1, .Max = 99, .Fallback = 70, VX_INI_VAR(uint8_t, ScrollAheadTriggerAt)},
    {.Key = "ScrollAheadAmount=", .Min = 1, .Max = 99, .Fallback = 50, VX_INI_VAR(uint8_t, ScrollAheadAmount)},
    VX_INI_BYTE("AutoDetectMicroChords=", AutoDetectMicroChords, 0),
    VX_INI_BYTE("CleanMode=", CleanMode, 0),
    {.Key = "ChordNoteSeparationMS=", .Min = 0, .Max = 255, .Fallback = 63, VX_INI_VAR(int32_t, ChordNoteSeparationMS)},
    {.Key = "ChordTotalSeparationMS=", .Min = 0, .Max = 255, .Fallback = 200, VX_INI_VAR(int32_t, ChordTotalSeparationMS)},
    {.Key = "GlitchVelocity=", .Min = 0, .Max = 127, .Fallback = 20, VX_INI_VAR(uint8_t, GlitchVelocity)},
    {.Key = "GlitchDurationMS=", .Min = 0, .Max = 100, .Fallback = 30, VX_INI_VAR(uint8_t, GlitchDurationMS)},
};

}  // namespace

void RegisterNotationSettings() { RegisterIniKeys(TIniOwnedSection::Notation, &kNotationKeys, SetNotationDefaults); }

}  // namespace vx
