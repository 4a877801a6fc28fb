#pragma once
// The song of the loop playback tests, made in the running program: at 60
// BPM a beat lasts a second (PPQ ticks). A 3-second sweep on mono audio track
// 1 (volume 127, centre: gain 1) from the song's start; MIDI on track 3, a
// short note (key 62) at 1 s and one (key 64) from 1.5 s to 2.5 s; and the
// transport's Loop switched on for the From/Thru range 1 s to 2 s, which
// cuts the second note.
#include <QAction>
#include <QWidget>

#include <string>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "platform/devices/midi.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/audio/wav_test_helpers.h"
#include "transport/transport.h"

namespace vx::test {

struct TLoopSong {
  std::string Sweep;   // the region's source file
  int32_t Second = 0;  // ticks of a second
};

// False when the region could not be placed or the loop not switched on.
inline bool MakeLoopSong(QWidget* form, const std::string& dir, TLoopSong& song) {
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 60.0;
  Song.TempoVars->BPM = 60.0;
  song.Second = Song.TempoVars->PPQ;
  song.Sweep = dir + "sweep.wav";
  RunCapture("sox -n -r 44100 -c 1 -b 16 '" + song.Sweep + "' synth 3 sine 200-2000 gain -3");
  Song.TrackVars->TrackType[1] = 2;
  if (!InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, song.Sweep, false, false, 0, false)) return false;
  Song.TrackVars->PlayState[1] = 2;
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  Song.TrackVars->TrackType[3] = 1;
  Song.TrackVars->PlayState[3] = 2;
  Song.TrackVars->Port[3] = 1;
  Song.TrackVars->Channel[3] = 1;
  if (!InsertEvent(3, 0x90, 62, 100, song.Second, song.Second / 4, false) ||
      !InsertEvent(3, 0x90, 64, 100, song.Second * 3 / 2, song.Second, false))
    return false;
  UpdateSongEnd();
  FromValue = song.Second;
  ThruValue = 2 * song.Second;
  MainOptions.SetByte(MainOpt::LoopType, 3);
  auto* loop = form->findChild<QAction*>("Loop1");
  if (!loop) return false;
  loop->trigger();
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  return Song.LoopButtonOn;
}

}  // namespace vx::test
