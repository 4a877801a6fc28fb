#pragma once
// "Make Video of the Chordsheet": size (a preset or the sheet's own), frame
// rate, codec and an optional title band; starts and cancels the render by
// `vidmo`, shows its progress and offers the finished file. The render
// itself belongs to the main window (ChordVideoDialogHooks); the dialog may
// close while it runs.
#include "settings/main_options.h"
#include <functional>
#include <string>

#include "core/ui/code_built_dialogs.h"
#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TxProgressBar;

class TVidmoDialog;

struct TChordVideoDialogHooks {
  std::function<void(TVidmoDialog&)> MakeVideo;   // "OK - Render Video"
  std::function<void()> Cancel;                   // "Cancel Rendering"
  std::function<void()> ShowVideoFile;            // "Show Video File"
  std::function<void()> UploadToYoutube;          // "Upload to YouTube"
  std::function<void()> RequestCodecList;         // no list yet
  std::function<int32_t()> RenderState;           // -1 idle, 0..100 rendering
  std::function<bool()> OutputExists;
  std::function<bool()> HaveCodecList;
  // The codec items ("DIVX: mpeg4"), their hints, and the default's index.
  std::function<std::vector<std::string>()> CodecItems;
  std::function<std::string(int index)> CodecHint;
  std::function<int32_t()> DefaultCodec;
  std::function<void(int32_t& w, int32_t& h)> SheetSize;
  std::function<std::string()> Title;
  std::function<void()> HelpVideo;  // the help-video button
  std::function<std::string()> HelpVideoGlyph;  // its picture's file
  // Shown when the dialog works out the sizes it offers (developer mode).
  std::function<void()> ReportMaxSize;
};
extern TChordVideoDialogHooks ChordVideoDialogHooks;

// What the dialog's bound controls held when it last copied them, for the
// program's run.
struct TVideoDialogValues {
  bool CustomDimensions = true;
  bool IncludeTitle = false;
  std::string Width, Height, Fps, Title;
  int32_t CodecIndex = -1;
};
extern TVideoDialogValues VideoDialogValues;

class TVidmoDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TVidmoDialog(QWidget* owner);
  ~TVidmoDialog() override;
  static TVidmoDialog* Instance;

  // Brings the enabling, the sizes and the codec list up to date.
  void UpdateDisplay(QObject* sender);
  void Defaults();
  void CloseDialog();
  void SetPercent(int percent);
  // The chosen codec's handle; empty for "Auto".
  int32_t ChosenCodec() const { return chosenCodec_; }

  QCheckBox* checkCustomDimensions = nullptr;
  QCheckBox* checkTitle = nullptr;
  QComboBox* cmbPresets = nullptr;
  QComboBox* cmbCodecs = nullptr;
  QLabel *lblW = nullptr, *lblH = nullptr, *lblFPS = nullptr, *lblCodecs = nullptr;
  QLineEdit *editW = nullptr, *editH = nullptr, *editFPS = nullptr, *editTitle = nullptr;
  TxProgressBar* progBar = nullptr;
  QPushButton *btnStart = nullptr, *btnClose = nullptr, *btnCancel = nullptr, *btnExplorer = nullptr,
              *btnYoutube = nullptr, *btnDefaults = nullptr, *HelpVideoButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void StoreOptions();
  int32_t chosenCodec_ = -1;  // combo index; -1 not chosen yet
  // The dialog's controls are made and bound by the kit.
  Txplatform kit_{this};
};

// Opens the dialog (one at a time) modally.
void RunVidmoDialog(QWidget* owner);

// Its options bytes are named in settings/main_options.h.
namespace VidmoOpt = MainOpt;

}  // namespace vx
