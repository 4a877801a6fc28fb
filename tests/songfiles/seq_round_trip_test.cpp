/*
 * Saves a song, wipes memory, loads the file again and compares the two states. Capture flattens
 * the global song state into a SongImage, which replaces pool references and payload blocks by
 * their contents, so that images from different loads can be compared. The other tests check how
 * audio data is stored, either copied into the song file or named by path in the recovery copy,
 * and that a clipboard survives a save and a load. SetUp is called again in mid-test to return the
 * globals to their starting state before loading.
 */
#include <cstring>

#include "core/dialog_globals.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "seq_fixture.h"
#include "song/event_payload.h"
#include "song/smpte_time.h"
#include "song/song_audio_format.h"

namespace vx::test {
namespace {

using SeqRoundTrip = SeqTest;

// Everything the file holds, as one comparable value.
struct SongImage {
  // One list for each slot, empty slots included, so an event that comes back in the wrong slot
  // shows up as a difference.
  std::vector<std::vector<SlotEv>> Events;
  std::vector<std::string> Texts;
  std::vector<std::vector<uint8_t>> Payloads;
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string>> Regions;
  std::vector<std::pair<int32_t, double>> Tempos;
  std::vector<std::tuple<int32_t, uint16_t, uint8_t, uint8_t>> Meters;
  std::vector<std::pair<int32_t, std::string>> Markers;
  std::vector<std::string> Strings;
  // Values of fixed size, joined without names or separators. A differing byte can be traced to
  // its field just by the order of the AddRaw calls in Capture, so a new field is best added at
  // the end.
  std::vector<uint8_t> Raw;
  bool operator==(const SongImage&) const = default;
};

void AddRaw(SongImage& s, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  s.Raw.insert(s.Raw.end(), b, b + n);
}

// Reads the live globals and changes none of them. Values that legitimately differ after a load
// are left out or set to 0 in the image.
SongImage Capture() {
  SongImage s;
  for (int slot = 1; slot <= kTrackSlotCount; ++slot) {
    s.Events.push_back({});
    // The walk stops at the slot's tail and does not rely on the tail's next pointer being null.
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
      SlotEv ev{e->EventType, e->TimeStamp, e->ByteB, e->ByteC, e->Dur};
      if (e->EventType == kTextEvent) {
        s.Texts.push_back(GetPoolText(e->Dur));
        // The pool reference may differ after a reload, so the text itself is compared and the
        // number is cleared.
        ev.Dur = 0;
      } else if (e->EventType == kPayloadEvent) {
        const auto* block = static_cast<const uint8_t*>(GetEventPayloadBlock(e));
        int32_t n = 0;
        // The block begins with a four-byte length, followed by that many bytes.
        std::memcpy(&n, block, 4);
        s.Payloads.emplace_back(block + 4, block + 4 + n);
        ev.B = ev.C = 0;
        ev.Dur = 0;
      } else if (e->EventType == kAudioEvent) {
        const TWaveEvent* w = GetWaveEvent(e);
        s.Regions.emplace_back(w->MS, w->FileSize, w->WaveDataSize, w->FileOffset, w->FileDataOffset, w->TempFileName);
        // Here these fields give access to the attached data, which Texts, Payloads or Regions
        // already hold by value.
        ev.B = ev.C = 0;
        ev.Dur = 0;
      }
      s.Events.back().push_back(ev);
    }
  }
  for (TempoRec* t = TempoHead; t; t = t->next) s.Tempos.emplace_back(t->Time, t->Tempo);
  for (MeterRec* m = MeterHead; m; m = m->next) s.Meters.emplace_back(m->Time, m->Measure, m->Numerator, m->Denominator);
  for (int k = 1; k <= MarkerList.Count; ++k) s.Markers.emplace_back(MarkerTick(k), MarkerName(k));
  s.Strings = {SongTitle, SongCopyright, SongComposer, SongStyle, GetLeadSheetMemoForSave(),
               SongFileVars.SongFileSettings.AudioDrumStyleName, MainOptions.GetShortString(kOptStyleFileName, kOptStyleFileNameLength)};
  for (int t = 1; t <= kTrackSlotCount; ++t) s.Strings.push_back(TrackNames[t]);
  for (int t = 1; t <= 48; ++t) {
    s.Strings.push_back(TrackSettings[t].TrackAudioCategoryUserName);
    AddRaw(s, &TrackSettings[t].TrackAudioCategory, 4);
  }
  for (int b = 1; b <= kSysexBankCount; ++b) {
    s.Strings.push_back(SongFileVars.SysexBanks[b].Name);
    AddRaw(s, &SongFileVars.SysexBanks[b].Size, 4);
    AddRaw(s, &SongFileVars.SysexBanks[b].SendOnLoad, 1);
    AddRaw(s, &SongFileVars.SysexBanks[b].Port, 1);
  }
  AddRaw(s, &SongKeySig, 1);
  AddRaw(s, TrackSourceTexts, sizeof TrackSourceTexts);
  // Track table without the counts the loader recomputes.
  TTrackVarsRec tv;
  // A copy, so that clearing the counts below does not touch the song itself.
  std::memcpy(&tv, Song.TrackVars, sizeof tv);
  for (int t = 1; t <= 96; ++t) tv.EventCount[t] = 0;
  tv.UsedTrackCount = tv.LastUsedTrack = 0;
  AddRaw(s, &tv, sizeof tv);
  // Stops in front of GeneratedMark; that field and what lies behind it are not part of the
  // comparison.
  AddRaw(s, &Song.MixerTable, offsetof(TMixerTable, GeneratedMark));
  AddRaw(s, SongChords, sizeof SongChords);
  AddRaw(s, &LastChordSlot, 4);
  AddRaw(s, ChordMarks, sizeof ChordMarks);
  AddRaw(s, ChordExceptions, sizeof ChordExceptions);
  AddRaw(s, PartMarkers, sizeof PartMarkers);
  AddRaw(s, &LastPartMarkerBar, 4);
  // The list is taken in its current order, so both images need it sorted the same way.
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    s.Strings.push_back(BarChangeList.Strings(i));
    AddRaw(s, &static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data, 90);
  }
  AddRaw(s, MetroRec, sizeof *MetroRec);
  AddRaw(s, &SongFileVars.MetronomeFileByte, 1);
  AddRaw(s, &ConfigVars.CountInBarCount, 1);
  // Flags from several records are gathered as single bytes. Their order here is fixed just by
  // this array.
  const uint8_t sw[] = {Song.Switches->ThruOn, Song.Switches->TrackSpecificThru, Song.Switches->SendSPP, Song.Switches->SendClock,
                        Song.Switches->ChaseControllers, Song.Switches->PunchOn, SongFileVars.SyncOptionByte, PortVars->SyncPort, ShowSMPTE};
  AddRaw(s, sw, sizeof sw);
  AddRaw(s, &Song.TimeVars->SPPDelay, 2);
  AddRaw(s, &Song.TimeVars->PunchIn, 4);
  AddRaw(s, &Song.TimeVars->PunchOut, 4);
  AddRaw(s, SMPTERec, sizeof *SMPTERec);
  const TLeadSheetOptions& o = LeadSheetOptions;
  AddRaw(s, &o.OptionFlag, 1);
  AddRaw(s, &o.NumberValue1, 2);
  AddRaw(s, &o.NumberValue2, 2);
  AddRaw(s, &o.Choice, 1);
  AddRaw(s, o.PrintBytes, 9);
  AddRaw(s, &o.Margin1, 8);
  AddRaw(s, &o.Margin2, 8);
  AddRaw(s, &o.PrintBarNumberOffset, 2);
  AddRaw(s, TrackHeights, sizeof TrackHeights);
  AddRaw(s, LiveWindowSections, sizeof LiveWindowSections);
  AddRaw(s, &ClickTrack, 4);
  for (uint16_t off : kMixOptionOffsets) s.Raw.push_back(MainOptions.GetByte(off));
  const int16_t barOffset = MainOptions.GetSmallInt(kOptBarNumberOffset);
  AddRaw(s, &barOffset, 2);
  AddRaw(s, &Song.TempoVars->PPQ, 4);
  AddRaw(s, &SongSampleRate, 4);
  AddRaw(s, &SongFileBits, 1);
  return s;
}

// An ASSERT in a helper leaves the helper but not the calling test. A failed insert is therefore
// reported here, and the test carries on.
void Insert(int slot, uint8_t type, uint8_t b, uint8_t c, int32_t tick, uint16_t dur) {
  ASSERT_NE(InsertEvent(slot, type, b, c, tick, dur, false), nullptr);
}

// Fields get values that differ from the defaults and mostly from their neighbours, so that a
// lost, swapped or shortened field shows up. A field added to the file format needs a value here
// and a place in Capture.
TEST_F(SeqRoundTrip, EverythingTheFileHoldsComesBackFieldByField) {
  Song.TempoVars->PPQ = 960;
  // Events of every kind.
  Insert(1, 0x90, 60, 100, 0, 200);
  // Length 40000 needs three bytes in seven-bit groups, since two reach no further than 16383. It
  // also exceeds a signed 16-bit value. The note in slot 48 uses 65535, the largest length.
  Insert(1, 0x91, 62, 90, 0, 40000);
  Insert(1, 0x80, 60, 0, 10, 0);
  Insert(1, 0xA0, 60, 33, 11, 0);
  Insert(1, 0xB0, 7, 99, 12, 0);
  Insert(1, 0xC0, 12, 0, 13, 0);
  Insert(1, 0xD0, 44, 0, 14, 0);
  Insert(1, 0xE0, 0, 64, 15, 0);
  std::string lyric = "sing-";
  EvPntr text = InsertEvent(1, kTextEvent, 0, 0, 20, 0, false);
  text->Dur = AddPoolText(lyric);
  EvPntr sysex = InsertEvent(2, kPayloadEvent, 0, 0, 30, 0, false);
  const uint8_t bytes[] = {0xF0, 0x41, 0x10, 0x42, 0xF7};
  // Nine bytes: four for the length and five for the message. SetEventPayload attaches the block
  // to the event, and the test does not free it afterwards.
  auto* block = static_cast<uint8_t*>(std::malloc(9));
  const int32_t n = 5;
  std::memcpy(block, &n, 4);
  std::memcpy(block + 4, bytes, 5);
  ASSERT_TRUE(SetEventPayload(sysex, block));
  Insert(48, 0x9F, 36, 127, 1000000, 65535);
  // Slot 60 is the partner of track 12, because 12 + 48 = 60.
  Insert(60, 0xB5, 10, 0, 5, 0);
  // Texts and the track table.
  SongTitle = "Title";
  SongCopyright = "(c) Me";
  SongComposer = "Composer";
  SongStyle = "Swing";
  SongKeySig = -3;
  TrackNames[1] = "Piano";
  // Track 7 gets a name, a patch and a category but no events. It must be written all the same, or
  // these settings would be lost.
  TrackNames[7] = "Settings only";
  Song.TrackVars->Patch[7] = 5;
  Song.TrackVars->Channel[1] = 4;
  Song.TrackVars->Transpose[1] = -12;
  Song.TrackVars->VelocityOffset[1] = 7;
  Song.TrackVars->Port[1] = 3;
  Song.TrackVars->PlayState[1] = 1;
  Song.TrackVars->LoopCount[1] = 9;
  Song.TrackVars->BankMSB[1] = 2;
  Song.TrackVars->BankLSB[1] = 3;
  // Element 0 is filled too, because the track table is compared from its first byte.
  Song.TrackVars->Channel[0] = 5;
  Song.TrackVars->Port[0] = 2;
  Song.TrackVars->Transpose[0] = 1;
  // 0 is a real category here; a track without one has -1. A writer that skipped 0 as unset would
  // fail on this line.
  TrackSettings[2].TrackAudioCategory = 0;
  TrackSettings[2].TrackAudioCategoryUserName = "Horns";
  TrackSettings[7].TrackAudioCategory = 12;
  std::memcpy(TrackSourceTexts[3], "\x05hello", 6);
  // Maps and markers.
  ASSERT_TRUE(InsertTempo(1920, false, 97.25));
  // This tempo is no whole number of microseconds per beat: 60,000,000 / 141.123 is about
  // 425161.03. It comes back exactly only if the file holds the double itself.
  ASSERT_TRUE(InsertTempo(3840, false, 141.123));
  MeterHead->Numerator = 3;
  MeterRec* m = AllocMeterRec();
  m->Measure = 5;
  // Measure and tick must agree, because the reader works out the measure from the tick. Four bars
  // of 3/4 at 960 ticks per beat are 11520 ticks, so the new meter starts in measure 5.
  m->Time = 4 * 3 * 960;
  m->Numerator = 7;
  m->Denominator = 8;
  // The record is linked by hand, so both directions and the tail have to be set.
  m->last = MeterHead;
  MeterHead->next = m;
  MeterTail = m;
  AddMarker(0, "Intro");
  AddMarker(3840, "Verse");
  // Two markers on one tick must keep their order, since the image lists them by position.
  AddMarker(3840, "Same time");
  // Chords, marks, part markers, bar changes.
  SongChords[0] = 0x0105;
  SongChords[4000] = 0x0203;
  SongChords[5000] = 0x0A11;
  // Must name the last slot in use. The chords at 0, 4000 and 5000 leave long empty stretches
  // between them, which have to come back empty.
  LastChordSlot = 5000;
  ChordMarks[1][0] = 3;
  ChordMarks[4999][1] = 1;
  ChordExceptions[4000][0] = 1;  // "b"
  ChordExceptions[5000][4] = 1;  // "s"
  PartMarkers[0] = 1;
  PartMarkers[8] = 2;
  LastPartMarkerBar = 8;
  TBarChangeRec rec;
  InitBarChangeRec(rec);
  rec.KeySigChange = 2;
  rec.RepeatNumBars = 4;
  // Too large for 16 bits, so a shortened field would show.
  rec.BarOffset_BeatOffsetmsAmount[2] = 123456;
  SetBarChange(9, rec);
  rec.SectionLetter = 3;
  // The same record is used again, so bar 2 carries the values of bar 9 plus a section letter. Bar
  // 9 is added first on purpose, out of order.
  SetBarChange(2, rec);
  // Mixer and settings.
  Song.MixerTable.Volume[1] = 90;
  Song.MixerTable.Pan[1] = 20;
  Song.MixerTable.ChorusOrAux2Send[1] = 11;
  Song.MixerTable.ReverbOrAux1Send[1] = 22;
  Song.MixerTable.ModulationOrAux3Send[1] = 33;
  Song.MixerTable.ExpressionOrAux4Send[1] = 44;
  Song.MixerTable.AuxSendBus[2][0] = 6;
  Song.MixerTable.Volume[60] = 70;
  // Consecutive values from 1 upwards, so that two options swapped in the file do not go
  // unnoticed.
  for (int i = 0; i < kMixOptionBytes; ++i) MainOptions.SetByte(kMixOptionOffsets[i], uint8_t(i + 1));
  MainOptions.SetSmallInt(kOptBarNumberOffset, -2);
  MainOptions.SetShortString(kOptStyleFileName, kOptStyleFileNameLength, "JAZZ.STY");
  MetroRec->OnRecord = true;
  MetroRec->OnPlay = false;
  MetroRec->Status = 0x99;
  MetroRec->Note = 37;
  MetroRec->Velocity = 88;
  MetroRec->Length = 12;
  MetroRec->Port = 4;
  SongFileVars.MetronomeFileByte = 6;
  ConfigVars.CountInBarCount = 2;
  Song.Switches->ThruOn = true;
  Song.Switches->SendClock = true;
  Song.Switches->PunchOn = true;
  SongFileVars.SyncOptionByte = 3;
  PortVars->SyncPort = 9;
  Song.TimeVars->SPPDelay = 300;
  Song.TimeVars->PunchIn = 1000;
  Song.TimeVars->PunchOut = 50000;
  ShowSMPTE = true;
  SMPTERec->Format = 1;
  SMPTERec->OffsetHours = 1;
  SMPTERec->OffsetMinutes = 2;
  SMPTERec->OffsetSeconds = 3;
  SMPTERec->OffsetFrames = 4;
  SMPTERec->FrameRate = SMPTERec->MTCFrameRate = 25;
  // Calculated from the same rate, format and time as the fields above, which keeps the record
  // consistent; it is compared as a whole.
  SMPTERec->OffsetInFrames = SMPTEToFrames(25, 1, 1, 2, 3, 4);
  LeadSheetOptions.OptionFlag = 1;
  LeadSheetOptions.NumberValue1 = 300;
  LeadSheetOptions.NumberValue2 = 7;
  LeadSheetOptions.Choice = 2;
  LeadSheetOptions.PrintBytes[5] = 6;
  // Both margins are exact in binary, and their eight bytes are compared one by one.
  LeadSheetOptions.Margin1 = 0.75;
  LeadSheetOptions.Margin2 = 1.25;
  LeadSheetOptions.PrintBarNumberOffset = -4;
  SetLeadSheetMemo("Memo text");
  SongFileVars.SongFileSettings.AudioDrumStyleName = "Funk";
  TrackHeights[1] = 90;
  TrackHeights[48] = 22;
  LiveWindowSections[0] = 5;
  LiveWindowSections[65 * 12 + 3] = 9;
  ClickTrack = 6;
  SongFileVars.SysexBanks[3].Name = "My bank";
  // Matches the four bytes that are written to the bank's own file below. The data lives there and
  // not in memory.
  SongFileVars.SysexBanks[3].Size = 4;
  SongFileVars.SysexBanks[3].SendOnLoad = true;
  SongFileVars.SysexBanks[3].Port = 2;
  WriteFileBytes(SysexBankFileName(3), std::string("\xF0\x01\x02\xF7", 4));
  // Static, so that the lambda can return it without capturing anything.
  static std::string comments;
  comments = "Notes about the song";
  SongFileHooks.GetComments = [] { return comments; };

  // Track 12 and its partner slot 60 share type 3. This has to be set before the capture, as the
  // types belong to the compared track table.
  Song.TrackVars->TrackType[12] = Song.TrackVars->TrackType[60] = 3;
  // Bars 9 and 2 were added out of order; sorting puts the list into a defined order before it is
  // captured.
  BarChangeList.Sort();
  const SongImage before = Capture();
  const std::string file = Path("round.SEQ");
  ASSERT_TRUE(SaveSEQFile(file, false));
  EXPECT_TRUE(Boxes.empty());

  // A different song in between, so that nothing is left over by accident.
  ResetEventLists();
  ClearTextPool();
  // Read before SetUp clears the chords, to show that the song really held one in slot 4000.
  const uint16_t chordsBefore = SongChords[4000];
  SetUp();
  // Proves that the reset took effect. Otherwise a load that does nothing would pass the
  // comparisons below.
  EXPECT_NE(Capture(), before);
  static std::string loadedComments;
  SongFileHooks.SetComments = [](const std::string& t, bool) { loadedComments = t; };
  // The load takes the name by reference and may change it, so it gets a copy.
  std::string name = file;
  ASSERT_TRUE(LoadSEQFile(name, false, false));
  EXPECT_TRUE(Boxes.empty());
  const SongImage after = Capture();
  EXPECT_EQ(after.Events, before.Events);
  EXPECT_EQ(after.Texts, before.Texts);
  EXPECT_EQ(after.Payloads, before.Payloads);
  EXPECT_EQ(after.Tempos, before.Tempos);
  EXPECT_EQ(after.Meters, before.Meters);
  EXPECT_EQ(after.Markers, before.Markers);
  EXPECT_EQ(after.Strings, before.Strings);
  // Compared inside EXPECT_TRUE so that a failure does not print the whole byte list. The loop
  // below then names the bytes that differ.
  EXPECT_TRUE(after.Raw == before.Raw);
  for (size_t i = 0; i < after.Raw.size() && i < before.Raw.size(); ++i)
    if (after.Raw[i] != before.Raw[i]) ADD_FAILURE() << "raw byte " << i << ": " << int(after.Raw[i]) << " vs " << int(before.Raw[i]);
  for (size_t i = 0; i < after.Strings.size() && i < before.Strings.size(); ++i)
    EXPECT_EQ(after.Strings[i], before.Strings[i]) << i;
  EXPECT_EQ(loadedComments, "Notes about the song");
  EXPECT_EQ(chordsBefore, 0x0203);
  EXPECT_EQ(ReadFileBytes(SysexBankFileName(3)), std::string("\xF0\x01\x02\xF7", 4));
}

// An ordinary save copies the wave file's bytes into the song, so the song stands on its own. The
// recovery copy stores the path instead and leaves the audio where it is.
TEST_F(SeqRoundTrip, AudioRegionsTravelInsideTheSongOrByReferenceInTheRecoveryCopy) {
  // A region of a temporary wave file: 44 header bytes then 8 data bytes.
  const std::string wave = AudioTempFolderPath() + "#7.WAV";
  std::string waveBytes(44, 'h');
  waveBytes += "ABCDEFGH";
  WriteFileBytes(wave, waveBytes);
  Song.TrackVars->TrackType[5] = 3;
  Song.TrackVars->TrackType[53] = 3;
  // Track 5 and its partner slot 53 = 5 + 48. Each event gets its own region record and its own
  // three bytes of overview data.
  for (int slot : {5, 53}) {
    TWaveEvent* w = NewWaveEvent();
    w->MS = 1500;
    // The file size covers the header and the data, 44 + 8 = 52, and the data offset skips the
    // header.
    w->FileSize = 52;
    w->WaveDataSize = 8;
    w->FileOffset = 0;
    w->FileDataOffset = 44;
    w->TempFileName = wave;
    w->OvuSize = 3;
    ASSERT_TRUE(GlobalAllocRec(w->OvuPtr, 3));
    std::memcpy(w->OvuPtr, "ovu", 3);
    EvPntr e = InsertEvent(slot, kAudioEvent, 0, 0, 2880, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
  }
  const std::string song = Path("audio.SEQ");
  ASSERT_TRUE(SaveSEQFile(song, false));
  const std::string bytes = ReadFileBytes(song);
  // The audio bytes are copied into the song.
  const size_t at = bytes.find("hhhhABCDEFGHovu");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(bytes.find("TtRc"), std::string::npos);
  // Saving records in the region where its bytes were put. The value is copied now because the
  // region goes away with the event lists.
  const int32_t newOffset = GetWaveEvent(Song.TrackEventHeads[5])->NewOffset;
  EXPECT_EQ(bytes.substr(size_t(newOffset), 52), waveBytes);

  ResetEventLists();
  SetUp();
  std::string name = song;
  ASSERT_TRUE(LoadSEQFile(name, false, false));
  EXPECT_EQ(Song.TrackVars->TrackType[5], 3);
  EXPECT_EQ(Song.TrackVars->TrackType[53], 3);
  ASSERT_NE(Song.TrackEventHeads[53], nullptr);
  const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[5]);
  ASSERT_NE(w, nullptr);
  // After loading, the region points into the song file itself. Offsets count from the start of
  // that file, so the samples begin 44 bytes behind the copied wave.
  EXPECT_EQ(w->TempFileName, song);
  EXPECT_EQ(w->FileOffset, newOffset);
  EXPECT_EQ(w->FileDataOffset, newOffset + 44);
  EXPECT_EQ(w->MS, 1500);
  EXPECT_EQ(std::string(static_cast<const char*>(w->OvuPtr), 3), "ovu");
  EXPECT_EQ(Song.TrackEventHeads[5]->TimeStamp, 2880);

  // The recovery copy refers to the wave file instead.
  const std::string recovery = AudioTempFolderPath() + "#RECOVER.SEQ";
  // A new region that refers to the temporary wave file. The song loaded above is still in memory
  // at this point.
  TWaveEvent* mine = NewWaveEvent();
  mine->FileSize = 52;
  mine->FileDataOffset = 44;
  mine->TempFileName = wave;
  EvPntr e = InsertEvent(6, kAudioEvent, 0, 0, 0, 0, false);
  Song.TrackVars->TrackType[6] = 2;
  ASSERT_TRUE(SetEventPayload(e, mine));
  // Called just like the ordinary save; the file's name and folder make it a recovery copy.
  ASSERT_TRUE(SaveSEQFile(recovery, false));
  const std::string rec = ReadFileBytes(recovery);
  EXPECT_EQ(rec.find("ABCDEFGH"), std::string::npos);
  EXPECT_NE(rec.find(wave), std::string::npos);
  ResetEventLists();
  SetUp();
  static int built;
  // Set again here because a static keeps its value if the test is repeated in one process.
  built = 0;
  SongFileHooks.LoadOrBuildOvuFile = [](const std::string&, int64_t, int32_t, std::string& ovu) {
    ++built;
    ovu = "xyz";
    return true;
  };
  name = recovery;
  ASSERT_TRUE(LoadSEQFile(name, false, false));
  // The recovery copy supplies no overview for this wave, so the loader asks the hook for it,
  // once.
  EXPECT_EQ(built, 1);
  ASSERT_NE(Song.TrackEventHeads[6], nullptr);
  EXPECT_EQ(GetWaveEvent(Song.TrackEventHeads[6])->TempFileName, wave);
}

// With the second argument true, SaveSEQFile writes the clipboard instead of the track slots, and
// LoadSEQFile with true reads it back there.
TEST_F(SeqRoundTrip, ClipboardSaveAndScrapLoadKeepTheClipboard) {
  for (int i = 0; i < 3; ++i) InsertEvent(4, 0x90, uint8_t(60 + i), 100, 480 * i, 100, false);
  TrackNames[4] = "Copied";
  // Hand the slot's list to the clipboard.
  SongClipboard.First[4] = Song.TrackEventHeads[4];
  SongClipboard.Last[4] = Song.TrackEventTails[4];
  // The slot lets go of the list, so that the events belong to the clipboard alone.
  Song.TrackEventHeads[4] = Song.TrackEventTails[4] = nullptr;
  ClipboardFrom = 480;
  ASSERT_TRUE(InsertTempo(960, false, 100.0));
  const std::string file = Path("scrap.SEQ");
  ASSERT_TRUE(SaveSEQFile(file, true));
  const std::string bytes = ReadFileBytes(file);
  // Song chunk plus the one clipboard slot; the tempo in force at 480 first.
  EXPECT_EQ(bytes.substr(24, 2), BE(2, 2));
  // Emptied so that what is found afterwards can only come from the file.
  SongClipboard.First[4] = SongClipboard.Last[4] = nullptr;
  std::string name = file;
  ASSERT_TRUE(LoadSEQFile(name, true, false));
  ASSERT_NE(SongClipboard.First[4], nullptr);
  std::vector<int32_t> ticks;
  for (EvPntr e = SongClipboard.First[4]; e; e = e == SongClipboard.Last[4] ? nullptr : e->next) ticks.push_back(e->TimeStamp);
  // The ticks come back as they were. ClipboardFrom is 480, but the events are not shifted by it,
  // and the unchanged resolution means no scaling.
  EXPECT_EQ(ticks, (std::vector<int32_t>{0, 480, 960}));
}

}  // namespace
}  // namespace vx::test
