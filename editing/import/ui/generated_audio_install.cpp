/*
 * Connects the beat-map and generated-audio code to the user interface by filling its hook slots
 * with functions that show messages, decode compressed files and drive a progress window.
 * InstallGeneratedAudio only stores the callbacks; the work happens when a render or a beat-map
 * source calls them. Opening, stepping and closing share one progress form, held by a QPointer
 * that turns null when the form is destroyed.
 */
#include "editing/import/ui/generated_audio_install.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio_hooks.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audio/formats/ui/wmf_routines.h"
#include "core/flash_messages.h"
#include "core/ui/code_built_dialogs.h"
#include "core/ui/progress_forms.h"
#include "core/ui_services.h"
#include "editing/import/generated_audio_track.h"
#include "editing/undo_history.h"

namespace vx {

namespace {

// Owned by the main window, which may go (and take it along) before the
// next render.
QPointer<TProgressForm>& RenderProgress() {
  static QPointer<TProgressForm> form;
  return form;
}

// Falls back to the active window when no main form exists, so the result can be null.
QWidget* MainWindowWidget() {
  QWidget* active = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("vx::TMainForm")) return w;
  return active;
}

// The extension of wavName is replaced in turn: loop.wav tries loop.wma, then loop.mp3, and the
// first file that decodes wins.
bool DecodeSibling(const std::string& wavName, int32_t startFrame, int32_t frames, TBeatMapDecoded& out) {
  std::vector<uint8_t> format;
  uint32_t bytes = 0;
  const size_t dot = wavName.find_last_of('.');
  const std::string base = dot == std::string::npos ? wavName : wavName.substr(0, dot);
  for (const char* ext : {".wma", ".mp3", ".WMA", ".MP3"}) {
    out.Samples.clear();
    if (!DecodeCompressedToMemory(base + ext, wavName, out.Samples, format, bytes, uint32_t(startFrame),
                                  uint32_t(frames), false))
      continue;
    if (format.size() < 16) return false;
    out.Channels = format[2] | (format[3] << 8);
    // The format block is little-endian: bytes 44 AC 00 00 give 44100. The cast keeps the top
    // byte's shift out of the sign bit.
    out.SampleRate = int32_t(format[4] | (format[5] << 8) | (format[6] << 16) | (uint32_t(format[7]) << 24));
    // Two bytes make one 16-bit sample, so 4000 bytes leave 2000 values.
    out.Samples.resize(bytes / 2);
    return true;
  }
  return false;
}

}  // namespace

void InstallGeneratedAudio() {
  BeatMapFlashMessage = [](const std::string& text, int32_t ms) { ShowFlashMessage(ms, text); };
  BeatMapDecodeCompressed = DecodeSibling;
  GeneratedRenderHooks.OpenProgress = [](const std::string& caption) {
    auto& form = RenderProgress();
    if (!form) form = new TProgressForm(MainWindowWidget());
    form->OpenProgress(caption);
    form->ProgressBar1->setRange(0, 100);
  };
  GeneratedRenderHooks.StepProgress = [](int32_t percent) {
    auto& form = RenderProgress();
    // Without a form nobody can have cancelled, so the render goes on.
    if (!form) return false;
    form->ProgressBar1->setValue(percent);
    // Pending clicks have to be handled before WantToAbort is read, or a Cancel would be noticed
    // one step late.
    ProcessAllMessages();
    return form->WantToAbort;
  };
  GeneratedRenderHooks.CloseProgress = [] {
    if (RenderProgress()) RenderProgress()->CloseProgress();
  };
  GeneratedRenderHooks.AskYesNo = [](const std::string& title, const std::string& text) {
    return TPopUpDialog::runYesNo(title, text) == kMrYes;
  };
  GeneratedRenderHooks.EnableMainWindow = [](bool enabled) {
    if (QWidget* w = MainWindowWidget()) w->setEnabled(enabled);
    // The progress window belongs to the main window but stays usable, so
    // that its Cancel can stop the render.
    if (!enabled && RenderProgress()) RenderProgress()->setEnabled(true);
  };
}

}  // namespace vx
