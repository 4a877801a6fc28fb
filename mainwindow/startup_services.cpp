#include "mainwindow/startup_services.h"

#include <cstdlib>

#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "engine/vxseq32.h"
#include "mainwindow/reset_song.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "songfiles/seq_reader.h"

namespace vx {

namespace {

bool InitSharedRecords() {
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap()) return false;
  AssignTrackVars(TrackVars);
  AssignPortVars(PortVars);
  AssignTimeVars(TimeVars);
  AssignTempoVars(TempoVars);
  AssignSwitches(Switches);
  AssignSMPTERec(SMPTERec);
  AssignMeterVars(MeterVars);
  AssignMetroRec(MetroRec);
  AssignMetroRec2(MetroRec2);
  AssignCircBuf(CircBuf);
  AssignAllTrackPointersToEngine();
  return true;
}

bool ReadIni() { return ReadIniSettings(false); }

void Quit(int code) { std::exit(code); }

void ClearSong() {
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetTempoMap();
  ResetMeterMap();
  ResetSongData();
}

}  // namespace

void AssignAllTrackPointersToEngine() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    AssignTrackPointer(TrackEventCursors[t], TrackEventHeads[t], TrackEventTails[t], t);
  AssignTempo(TempoCursor, TempoHead, TempoTail);
  AssignMeter(MeterCursor, MeterHead, MeterTail);
}

bool LoadSongFileFresh(std::string& fileName) {
  ClearSong();
  return LoadSEQFile(fileName, false, false);
}

std::string RecoverySongPath() { return TempFolderPath() + "#RECOVER.SEQ"; }
std::string DefaultSongPath() { return ProgramFolderPath() + "$OPTIONS.SEQ"; }

TMainFormServices DefaultMainFormServices() {
  TMainFormServices s;
  s.Handshake = EngineHandshakeCalls();
  s.PassHandles = &::PassHandles;
  s.InitProgram = &InitSharedRecords;
  s.CheckCrashMarker = nullptr;
  s.DeleteCrashMarker = nullptr;
  s.LoadPatchNames = nullptr;
  s.ReadConfigFile = &ReadConfigFile;
  s.ReadIniSettings = &ReadIni;
  s.StartIdleClock = &::StartIdleClock;
  s.SendControllerChanges = &::SendControllerChanges;
  s.AssignTrackPointers = &AssignAllTrackPointersToEngine;
  s.CacheThePatches = &::CacheThePatches;
  s.LoadAFile = &LoadSongFileFresh;
  s.LoadRecoverySong = &LoadSongFileFresh;
  s.DeleteTempAudioFiles = nullptr;
  s.StartPlayback = nullptr;
  s.Terminate = &Quit;
  return s;
}

TMainFormServices MainFormServices = DefaultMainFormServices();

void ResetMainFormServices() { MainFormServices = DefaultMainFormServices(); }

}  // namespace vx
