#include "audioengine/audio_engine_install.h"

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/preload_ring.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "audioengine/wave_out_cycle.h"
#include "platform/devices/audio.h"
#include "song/song_audio_format.h"

namespace vx {

double DriverRate() {
  double rate = 0;
  if (AsioDrv.AsioDriver && AsioDrv.AsioDriver->GetSampleRate(rate) == ASE_OK && rate > 0) return rate;
  return SongSampleRate;
}

void InstallAudioEngine() {
  InitAudioModule();
  // The scan says once, on its own, when there is no output device; MIDI goes on.
  waveOutGetNumDevs();
  ReadWaveMapperCaps();
  // Completions go to the audio thread; the main window's own handling of
  // them comes with its audio side.
  CreateAudioThread();
  ListAsioDrivers(AsioDrv.AsioDriverList);
  SetAsioSampleRateSource(&DriverRate);
  InstallAudioPorts();
  InstallFormatCheck();
  InstallWaveInRecording();
}

void LoadStoredAsioDriver(const std::string& name) {
  // "ASIO Always On" starts the driver now; one that could not be loaded
  // (no server runs) is reported by the start.
  LoadAsioDriver(name);
  if (AsioAlwaysOn()) StartAsioDriver();
}

void ShutdownAudioEngine() {
  StopWaveIn();
  if (WaveDev.WaveFilePlayMode) StopWaveFilePlayback();
  else StopAudioPlayback();
  ReleaseAsioDriver();
  EndAudioThread();
  RestoreWaveOutVolume();
}

}  // namespace vx
