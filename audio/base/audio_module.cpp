/*
 * Sets up the audio side's shared start values and offers small helpers for region records, sample
 * rounding and stop requests. The format variables must hold their values before the
 * initialisation runs, because it derives byte rates and block sizes from them. The reset
 * therefore stores the defaults first and initialises last.
 */
#include "audio/base/audio_module.h"

#include <string>

#include "audio/base/audio_time.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "platform/mmtime.h"
#include "settings/ini_variables.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAudioModuleState AudioMod;
namespace {
int g_initCount = 0;
}

void InitAudioModule() {
  if (g_initCount++ > 0) return;
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
  AudioMod.SpeedRatio = 1.0;
  AudioMod.InputStopped = 1;
  AudioClock.StreamFileBlockAlign = static_cast<uint16_t>(AudioClock.AudioChannels * (SongFileBits / 8));
  SampleAlignBytes = static_cast<uint16_t>(SongFileBits / 8);
}

void ResetAudioModule() {
  SongSampleRate = 44100;
  SongFileBits = 16;
  IOBits = 16;
  AudioClock.AudioChannels = 1;
  AudioClock.StreamIOBlockAlign = 2;
  AudioMod.AudioChannelsSetting = 2;
  AudioMod.RenderMode = 2;
  AudioMod.AudioOutputPortCount = 1;
  AudioMod.AudioInputPortCount = 1;
  AudioMod.MMEBlockBytes = 2048;
  Ini.TrackBufferBytes = 65536;
  Ini.FullDuplex = true;
  Ini.MonoInputChannel = 0;
  // Without clearing the count, the call below would return at once and leave the derived values
  // stale.
  g_initCount = 0;
  InitAudioModule();
}

TWaveEvent* GetWaveEventOf(const EvRec* event) { return GetWaveEvent(event); }

bool AllocWaveEvent(EvPntr event) {
  TWaveEvent* w = NewWaveEvent();
  if (!w) return false;
  // These three fields carry the packed handle, so they are kept to undo a failed SetEventPayload.
  const uint8_t b = event->ByteB, c = event->ByteC;
  const uint16_t dur = event->Dur;
  if (!SetEventPayload(event, w)) {
    event->ByteB = b;
    event->ByteC = c;
    event->Dur = dur;
    DisposeWaveEvent(w);
    return false;
  }
  return true;
}

int16_t RoundTwentyFourBitToShort(uint32_t sample) {
  const uint16_t high = static_cast<uint16_t>((sample >> 8) & 0xFFFF);
  // 0x123480 gives 0x1235. Adding one to 0x7FFF would wrap the loudest positive sample to -32768.
  if ((sample & 0xFF) >= 128 && high != 0xFFFF && high != 0x7FFF) return static_cast<int16_t>(high + 1);
  return static_cast<int16_t>(high);
}

void RequestTransportStop(bool keepTake) {
  // Without a ring or switches the request is dropped silently.
  if (!CircBuf || !Song.Switches) return;
  WriteNotification(*CircBuf, *Song.Switches, MainWindowHandle, static_cast<int64_t>(timeGetTime()), kNotifyAudioStop,
                    keepTake ? 1 : 0, 0);
}

}  // namespace vx
