#include "notation/engine/notation_settings.h"

#include <vector>

#include "settings/ini_keys.h"
#include "settings/main_options.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TNotationSettings NotationSet;
int32_t TickOffset = 0;
uint8_t SnapTo = 1;
uint8_t ClefSplit = 60;
uint8_t HandSplitting = 0;

namespace {

void SetNotationDefaults() {
  NotationSet.QuarterNotesPerScreen = 8;
  NotationSet.OptionsBarsPerLine = 2;
  NotationSet.LeadSheetFontSize = 33;
  TickOffset = 0;
  NotationSet.NotationTranspose = 0;
  NotationSet.ShowBarLines = 1;
  NotationSet.ShowDurLines = 1;
  NotationSet.ShowVelLines = 0;
  NotationSet.EngraverSpacing = 1;
  NotationSet.EngraverDuringPlayback = 1;
  SnapTo = 1;
  NotationSet.MinimizeRests = 1;
  ClefSplit = 60;
  NotationSet.DurPercentage = 80;
  NotationSet.NotationInsertChannel = 1;
  NotationSet.NotationInsertVelocity = 127;
  NotationSet.DurLineColor = 0;
  NotationSet.PlayInsertedNotes = 1;
  NotationSet.HighlightPlayedNotes = 1;
  NotationSet.ChordVerticalPosition = 5;
  NotationSet.ShowTablatureSetting = 0;
  NotationSet.ShowKeySig = 1;
  NotationSet.LyricPosition = 0;
  HandSplitting = 0;
  NotationSet.ScrollAheadEnabled = 0;
  NotationSet.ScrollAheadTriggerAt = 70;
  NotationSet.ScrollAheadAmount = 50;
  NotationSet.AutoDetectMicroChords = 1;
  NotationSet.CleanMode = 0;
  NotationSet.GlitchVelocity = 20;
  NotationSet.GlitchDurationMS = 30;
}

const TIniKey kLeadSheetStaves = {
    .Key = "LeadSheetStavesPerPage=", .Min = 2, .Max = 20, .Fallback = 2,
    .Get = []() -> int64_t { return MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage); },
    .Set = [](int64_t x) { MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, static_cast<uint8_t>(x)); }};

const std::vector<TIniKey> kNotationKeys = {
    {.Key = "QuarterNotesPerScreen=", .Min = 1, .Max = 64, .Fallback = 4, VX_INI_VAR(uint8_t, NotationSet.QuarterNotesPerScreen)},
    {.Key = "OptionsBarsPerLine=", .Min = 0, .Max = 16, .Fallback = 2, VX_INI_VAR(uint8_t, NotationSet.OptionsBarsPerLine)},
    kLeadSheetStaves,
    {.Key = "LeadSheetFontSize=", .Min = 15, .Max = 100, .Fallback = 33, VX_INI_VAR(uint8_t, NotationSet.LeadSheetFontSize)},
    kLeadSheetStaves,
    {.Key = "TickOffset=", .Min = -120, .Max = 120, .Fallback = 4, VX_INI_VAR(int32_t, TickOffset)},
    {.Key = "Transpose=", .Min = -24, .Max = 24, .Fallback = 0, VX_INI_VAR(int8_t, NotationSet.NotationTranspose)},
    VX_INI_BYTE("ShowBarLines=", NotationSet.ShowBarLines, 1),
    VX_INI_BYTE("ShowDurLines=", NotationSet.ShowDurLines, 1),
    VX_INI_BYTE("ShowVelLines=", NotationSet.ShowVelLines, 0),
    VX_INI_BYTE("EngraverSpacing=", NotationSet.EngraverSpacing, 0),
    VX_INI_BYTE("EngraverDuringPlayback=", NotationSet.EngraverDuringPlayback, 0),
    VX_INI_BYTE("SnapTo=", SnapTo, 0),
    VX_INI_BYTE("MinimizeRests=", NotationSet.MinimizeRests, 0),
    {.Key = "ClefSplit=", .Min = 0, .Max = 127, .Fallback = 60, VX_INI_VAR(uint8_t, ClefSplit)},
    {.Key = "DurPercentage=", .Min = 1, .Max = 100, .Fallback = 80, VX_INI_VAR(uint8_t, NotationSet.DurPercentage)},
    {.Key = "Channel=", .Min = 1, .Max = 16, .Fallback = 1, VX_INI_VAR(uint8_t, NotationSet.NotationInsertChannel)},
    {.Key = "Velocity=", .Min = 0, .Max = 127, .Fallback = 127, VX_INI_VAR(uint8_t, NotationSet.NotationInsertVelocity)},
    VX_INI_BYTE("DurLineColor=", NotationSet.DurLineColor, 0),
    VX_INI_BYTE("PlayInsertedNotes=", NotationSet.PlayInsertedNotes, 1),
    VX_INI_BYTE("HighlightPlayedNotes=", NotationSet.HighlightPlayedNotes, 1),
    {.Key = "ChordVerticalPosition=", .Min = 1, .Max = 10, .Fallback = 5, VX_INI_VAR(uint8_t, NotationSet.ChordVerticalPosition)},
    VX_INI_BYTE("ShowTablature=", NotationSet.ShowTablatureSetting, 0),
    VX_INI_BYTE("ShowKeySig=", NotationSet.ShowKeySig, 1),
    {.Key = "LyricPosition=", .Min = -64, .Max = 64, .Fallback = 0, VX_INI_VAR(int8_t, NotationSet.LyricPosition)},
    VX_INI_BYTE("HandSplitting=", HandSplitting, 0),
    VX_INI_BYTE("ScrollAheadEnabled=", NotationSet.ScrollAheadEnabled, 0),
    {.Key = "ScrollAheadTriggerAt=", .Min = 1, .Max = 99, .Fallback = 70, VX_INI_VAR(uint8_t, NotationSet.ScrollAheadTriggerAt)},
    {.Key = "ScrollAheadAmount=", .Min = 1, .Max = 99, .Fallback = 50, VX_INI_VAR(uint8_t, NotationSet.ScrollAheadAmount)},
    VX_INI_BYTE("AutoDetectMicroChords=", NotationSet.AutoDetectMicroChords, 0),
    VX_INI_BYTE("CleanMode=", NotationSet.CleanMode, 0),
    {.Key = "ChordNoteSeparationMS=", .Min = 0, .Max = 255, .Fallback = 63, VX_INI_VAR(int32_t, ChordNoteSeparationMS)},
    {.Key = "ChordTotalSeparationMS=", .Min = 0, .Max = 255, .Fallback = 200, VX_INI_VAR(int32_t, ChordTotalSeparationMS)},
    {.Key = "GlitchVelocity=", .Min = 0, .Max = 127, .Fallback = 20, VX_INI_VAR(uint8_t, NotationSet.GlitchVelocity)},
    {.Key = "GlitchDurationMS=", .Min = 0, .Max = 100, .Fallback = 30, VX_INI_VAR(uint8_t, NotationSet.GlitchDurationMS)},
};

}  // namespace

void RegisterNotationSettings() { RegisterIniKeys(TIniOwnedSection::Notation, &kNotationKeys, SetNotationDefaults); }

}  // namespace vx
