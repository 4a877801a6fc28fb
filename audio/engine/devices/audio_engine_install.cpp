#include "audio/engine/devices/audio_engine_install.h"

#include "audio/engine/asio/asio_buffers.h"
#include "audio/engine/asio/asio_driver.h"
#include "audio/engine/asio/asio_queues.h"
#include "audio/engine/audio_module.h"
#include "audio/engine/audio_time.h"
#include "audio/engine/devices/audio_ports.h"
#include "audio/engine/devices/audio_thread.h"
#include "audio/engine/devices/format_codes.h"
#include "audio/engine/devices/wave_devices.h"
#include "audio/engine/devices/wave_in_record.h"
#include "audio/engine/devices/wave_out_cycle.h"
#include "audio/engine/playback/audio_playback.h"
#include "audio/engine/playback/preload_ring.h"
#include "platform/audio.h"
#include "settings/settings_hooks.h"
#include "song/song_audio_format.h"

namespace vx {

double DriverRate() {
  double rate = 0;
  if (AsioDriver && AsioDriver->GetSampleRate(rate) == ASE_OK && rate > 0) return rate;
  return SongSampleRate;
}

void InstallAudioEngine() {
  InitAudioModule();
  // The scan says once, on its own, when there is no output device; MIDI goes on.
  waveOutGetNumDevs();
  // Completions go to the audio thread; the main window's own handling of
  // them comes with its audio side.
  CreateAudioThread();
  ListAsioDrivers(AsioDriverList);
  SetAsioSampleRateSource(&DriverRate);
  SettingsHooks.LoadAsioDriver = [](const std::string& name) {
    if (LoadAsioDriver(name) && AsioAlwaysOn()) StartAsioDriver();
  };
  InstallAudioPorts();
  InstallFormatCheck();
  InstallAudioPlayback();
  InstallWaveInRecording();
}

void ShutdownAudioEngine() {
  StopWaveIn();
  if (WaveFilePlayMode) StopWaveFilePlayback();
  else StopAudioPlayback();
  ReleaseAsioDriver();
  EndAudioThread();
}

}  // namespace vx
