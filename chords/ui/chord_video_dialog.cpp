/*
 * Builds and runs the dialog that sets up a video of the chord sheet and steers a render owned
 * elsewhere, reached through the callbacks in ChordVideoDialogHooks. The constructor creates the
 * controls, loads the stored options and only then connects the signals. After that, most clicks
 * end in UpdateDisplay, which asks the callbacks for the render state and codec list and sets
 * sizes and enabling from the answers. The kit copies control contents into VideoDialogValues,
 * while StoreOptions writes the choices to MainOptions on closing.
 */
#include "chords/ui/chord_video_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "chords/chord_video.h"
#include "core/dialog_utils.h"
#include "core/message_catalogue.h"
#include "core/ui/code_built_dialogs.h"
#include "core/ui/modal_run.h"
#include "settings/main_options.h"

namespace vx {

// A callback may be left empty: the code below tests each one before calling it and has a
// fallback, such as state -1 (idle) without RenderState or a size of 0 by 0 without SheetSize.
TChordVideoDialogHooks ChordVideoDialogHooks;
TVideoDialogValues VideoDialogValues;
TVidmoDialog* TVidmoDialog::Instance = nullptr;

namespace {

QString Msg(int id, const char* english) {
  return MessageIdHeld(id) ? QString::fromStdString(PS(id)) : QString::fromUtf8(english);
}

// Hints wrapped at 60 columns.
QString Wrapped(const QString& text) { return QString::fromStdString(WrapText60(text.toStdString())); }

}  // namespace

TVidmoDialog::TVidmoDialog(QWidget* owner) : TVXForm(owner) {
  Instance = this;
  setObjectName("VidmoDialog");
  setWindowTitle(Msg(37506, "Make Video of the Chordsheet"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setProperty("helpContext", 50027);
  // The layout is in fixed pixels derived from one width: clientWidth is 734, so a column cw is
  // (734 - 24) / 2 = 355 and a half column b is (355 - 8) / 2 = 173. The second column starts at
  // 371, and the edits start at half1 = 189 and half2 = 552.
  const int clientWidth = 750 - 16;
  const int cw = (clientWidth - 24) / 2, b = (cw - 8) / 2;
  const int col2 = cw + 16, half1 = cw / 2 + 12, half2 = cw + 16 + cw / 2 + 4;
  auto check = [&](const char* name, const QString& caption, int x, int y, int w, const QString& hint, bool* store) {
    QCheckBox* c = kit_.AddCheckBox(caption.toStdString(), x, y, w, 25, store);
    c->setObjectName(name);
    c->setToolTip(Wrapped(hint));
    return c;
  };
  auto label = [&](const char* name, const QString& caption, int x, int y, const QString& hint) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(name);
    // The width ends 4 pixels before half1, which suits only the first column: from x = 8 it gives
    // 189 - 8 - 4 = 177. At col2 it would be negative, so lblH and lblCodecs get their geometry
    // again after creation.
    l->setGeometry(x, y, half1 - x - 4, 25);
    l->setToolTip(Wrapped(hint));
    return l;
  };
  auto edit = [&](const char* name, int x, int y, int w, std::string* store) {
    QLineEdit* e = kit_.AddEdit(x, y, w, 25, store);
    e->setObjectName(name);
    return e;
  };
  auto button = [&](const char* name, const QString& caption, int x, int y, int w, const QString& hint) {
    auto* p = new QPushButton(caption, this);
    p->setObjectName(name);
    p->setGeometry(x, y, w, 25);
    if (!hint.isEmpty()) p->setToolTip(Wrapped(hint));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in an edit
    // could press one of them.
    p->setAutoDefault(false);
    return p;
  };
  checkCustomDimensions = check("checkCustomDimensions", Msg(37507, "Custom dimensions:"), 8, 8, cw,
                                Msg(37519, "Enable this to choose the width & height of the video."),
                                &VideoDialogValues.CustomDimensions);
  cmbPresets = new QComboBox(this);
  cmbPresets->setObjectName("cmbPresets");
  cmbPresets->setGeometry(col2, 8, cw, 25);
  if (ChordVideoDialogHooks.ReportMaxSize) ChordVideoDialogHooks.ReportMaxSize();
  // The items must come in the same order as VideoPresetSizes(), because the combo index is used
  // directly as an index into that list.
  for (const std::string& item : VideoPresetItems()) cmbPresets->addItem(QString::fromStdString(item));
  lblW = label("lblW", Msg(37508, "Width:"), 8, 41, Msg(37540, "This will be the width of the video in pixels."));
  editW = edit("editW", half1, 41, b, &VideoDialogValues.Width);
  lblH = label("lblH", Msg(37509, "Height:"), col2, 41, Msg(37541, "This will be the height of the video in pixels."));
  lblH->setGeometry(col2, 41, half2 - col2 - 4, 25);
  editH = edit("editH", half2, 41, b, &VideoDialogValues.Height);
  lblFPS = label("lblFPS", Msg(37510, "Frames Per Second:"), 8, 74, Msg(37520, "Choose frames per second (FPS)."));
  editFPS = edit("editFPS", half1, 74, b, &VideoDialogValues.Fps);
  lblCodecs = label("lblCodecs", Msg(37511, "Codec:"), col2, 74, Msg(37528, "Choose a codec, or choose Auto and let the program choose a compatible one."));
  lblCodecs->setGeometry(col2, 74, half2 - col2 - 4, 25);
  // Starts without items: "Auto" is added below as index 0 and the codecs follow when
  // UpdateDisplay finds a list, so a combo index is one higher than the codec's own index.
  cmbCodecs = kit_.AddComboBox(half2, 74, b, 25, &VideoDialogValues.CodecIndex, {});
  cmbCodecs->setObjectName("cmbCodecs");
  const int titleY = 74 + 25 + 8;
  checkTitle = check("checkTitle", Msg(37512, "Include Title:"), 8, titleY, cw,
                     Msg(37522, "If enabled, the video will have a black bar at the top containing the title below."),
                     &VideoDialogValues.IncludeTitle);
  btnDefaults = button("btnDefaults", Msg(25483, "Defaults"), col2, titleY, b, "");
  editTitle = edit("editTitle", 8, 140, half2 + b - 8 - 8, &VideoDialogValues.Title);
  progBar = new TxProgressBar(this, 8, 173, cw, 25);
  progBar->setObjectName("progBar");
  btnYoutube = button("btnYoutube", Msg(37514, "Upload to YouTube"), col2, 173, b,
                      Msg(37527, "This will show you where your video file is and open the video site, so that you can upload it."));
  btnExplorer = button("btnExplorer", Msg(37515, "Show Video File"), half2, 173, b,
                       Msg(37526, "This will show you where your video file is located."));
  btnStart = button("btnStart", Msg(37516, "OK - Render Video"), 8, 206, cw, Msg(37523, "Click to start rendering the video."));
  btnCancel = button("btnCancel", Msg(37517, "Cancel Rendering"), col2, 206, b,
                     Msg(37525, "This will cancel the rendering process."));
  btnClose = button("btnClose", Msg(37518, "Close"), half2, 206, b - 29,
                    Msg(37524, "The video will continue to render if you close the dialog."));
  HelpVideoButton = button("HelpVideoButton", "", half2 + b - 29 + 4, 206, 25,
                           Msg(36635, "Plays a help video about making a video of the chord sheet."));
  const QString glyph =
      QString::fromStdString(ChordVideoDialogHooks.HelpVideoGlyph ? ChordVideoDialogHooks.HelpVideoGlyph() : "");
  if (!glyph.isEmpty() && QFile::exists(glyph)) HelpVideoButton->setIcon(QIcon(glyph));
  else HelpVideoButton->setText("?");
  setFixedSize(750, 206 + 25 + 8);

  editTitle->setText(QString::fromStdString(ChordVideoDialogHooks.Title ? ChordVideoDialogHooks.Title() : ""));
  // The stored size picks its preset; 720p otherwise.
  cmbPresets->setCurrentIndex(1);
  const int32_t sw = MainOptions.GetInt32(VidmoOpt::VideoSizeWidth), sh = MainOptions.GetInt32(VidmoOpt::VideoSizeHeight);
  const std::vector<TVideoSize> sizes = VideoPresetSizes();
  // Both width and height must match; a stored size that fits no preset leaves index 1 selected.
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].Width == sw && sizes[i].Height == sh) cmbPresets->setCurrentIndex(static_cast<int>(i));
  cmbCodecs->addItem(Msg(32623, "Auto"));
  cmbCodecs->setCurrentIndex(0);
  const int32_t codecChoice = MainOptions.GetInt32(VidmoOpt::VideoCodecChoice);
  // The combo holds only "Auto" here, so a stored choice of 3 fails 3 < 1 and selects nothing;
  // chosenCodec_ keeps the 3 for UpdateDisplay to select once the codecs are listed. A stored 0
  // leaves chosenCodec_ at -1, which lets the default codec be taken.
  if (codecChoice != 0) {
    chosenCodec_ = codecChoice;
    cmbCodecs->setCurrentIndex(codecChoice < cmbCodecs->count() ? codecChoice : -1);
  }
  const bool custom = MainOptions.GetBool(VidmoOpt::VideoCustomSize);
  checkCustomDimensions->setChecked(custom);
  if (custom) {
    editH->setText(QString::number(sh));
    editW->setText(QString::number(sw));
  }
  checkTitle->setChecked(MainOptions.GetBool(VidmoOpt::VideoIncludeTitle));
  kit_.SetLanguage();
  // No signal is connected yet, so the assignments above ran no handler; this one call brings the
  // dialog in line with them.
  UpdateDisplay(checkCustomDimensions);
  if (ChordVideoDialogHooks.HaveCodecList && !ChordVideoDialogHooks.HaveCodecList() && ChordVideoDialogHooks.RequestCodecList)
    ChordVideoDialogHooks.RequestCodecList();

  // toggled also fires when code changes the box, as Defaults does, whereas activated fires only
  // when the user picks an item. UpdateDisplay can therefore call setCurrentIndex without running
  // itself again.
  connect(checkCustomDimensions, &QCheckBox::toggled, this, [this] { UpdateDisplay(checkCustomDimensions); });
  connect(checkTitle, &QCheckBox::toggled, this, [this] { UpdateDisplay(checkTitle); });
  connect(cmbPresets, &QComboBox::activated, this, [this] { UpdateDisplay(cmbPresets); });
  connect(cmbCodecs, &QComboBox::activated, this, [this] {
    chosenCodec_ = cmbCodecs->currentIndex();
    UpdateDisplay(cmbCodecs);
  });
  connect(btnStart, &QPushButton::clicked, this, [this] {
    // Copies the controls into VideoDialogValues first, so the values are current when MakeVideo
    // starts. UpdateDisplay then reads the new render state and switches the buttons.
    kit_.GetControlData();
    if (ChordVideoDialogHooks.MakeVideo) ChordVideoDialogHooks.MakeVideo(*this);
    UpdateDisplay(btnStart);
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    if (ChordVideoDialogHooks.Cancel) ChordVideoDialogHooks.Cancel();
    UpdateDisplay(btnCancel);
  });
  connect(btnClose, &QPushButton::clicked, this, [this] { CloseDialog(); });
  connect(HelpVideoButton, &QPushButton::clicked, this, [] {
    if (ChordVideoDialogHooks.HelpVideo) ChordVideoDialogHooks.HelpVideo();
  });
  connect(btnDefaults, &QPushButton::clicked, this, [this] { Defaults(); });
  connect(btnExplorer, &QPushButton::clicked, this, [this] {
    if (ChordVideoDialogHooks.ShowVideoFile) ChordVideoDialogHooks.ShowVideoFile();
    UpdateDisplay(btnExplorer);
  });
  connect(btnYoutube, &QPushButton::clicked, this, [this] {
    if (ChordVideoDialogHooks.UploadToYoutube) ChordVideoDialogHooks.UploadToYoutube();
    UpdateDisplay(btnYoutube);
  });
}

TVidmoDialog::~TVidmoDialog() {
  if (Instance == this) Instance = nullptr;
}

// The sender matters only with custom dimensions: the preset combo or the check box copies the
// preset's size into the edits, while another sender leaves a typed size alone.
void TVidmoDialog::UpdateDisplay(QObject* sender) {
  const bool custom = checkCustomDimensions->isChecked();
  if (custom) {
    if (sender == cmbPresets || sender == checkCustomDimensions) {
      const std::vector<TVideoSize> sizes = VideoPresetSizes();
      const int i = cmbPresets->currentIndex();
      if (i >= 0 && i < static_cast<int>(sizes.size())) {
        editW->setText(QString::number(sizes[static_cast<size_t>(i)].Width));
        editH->setText(QString::number(sizes[static_cast<size_t>(i)].Height));
      }
    }
  } else {
    int32_t w = 0, h = 0;
    if (ChordVideoDialogHooks.SheetSize) ChordVideoDialogHooks.SheetSize(w, h);
    editW->setText(QString::number(w));
    editH->setText(QString::number(h));
  }
  editW->setEnabled(custom);
  editH->setEnabled(custom);
  cmbPresets->setEnabled(custom);
  editTitle->setEnabled(checkTitle->isChecked());
  if (editFPS->text().isEmpty()) editFPS->setText("10");
  // A negative state means idle and 0 or more means rendering, so start and cancel are never
  // enabled together, and the finished file is offered only while idle.
  const int32_t state = ChordVideoDialogHooks.RenderState ? ChordVideoDialogHooks.RenderState() : -1;
  btnStart->setEnabled(state < 0);
  const bool exists = ChordVideoDialogHooks.OutputExists && ChordVideoDialogHooks.OutputExists();
  btnYoutube->setEnabled(btnStart->isEnabled() && exists);
  btnExplorer->setEnabled(btnStart->isEnabled() && exists);
  btnCancel->setEnabled(state >= 0);
  if (btnStart->isEnabled()) progBar->SetPercent(0);
  const bool haveList = ChordVideoDialogHooks.HaveCodecList && ChordVideoDialogHooks.HaveCodecList();
  cmbCodecs->setEnabled(haveList);
  if (haveList) {
    // A count of 1 means only "Auto" is present, so the codecs are appended once. With no earlier
    // choice the default is taken: DefaultCodec() = 2 becomes combo index 3. A choice past the end
    // of the list selects nothing.
    if (cmbCodecs->count() == 1 && ChordVideoDialogHooks.CodecItems) {
      for (const std::string& item : ChordVideoDialogHooks.CodecItems()) cmbCodecs->addItem(QString::fromStdString(item));
      if (chosenCodec_ < 0 && ChordVideoDialogHooks.DefaultCodec) chosenCodec_ = ChordVideoDialogHooks.DefaultCodec() + 1;
      cmbCodecs->setCurrentIndex(chosenCodec_ < cmbCodecs->count() ? chosenCodec_ : -1);
    }
    chosenCodec_ = cmbCodecs->currentIndex();
    // Index 0 is "Auto" and -1 is no selection; both get the same hint. CodecHint counts without
    // "Auto", hence the - 1.
    if (chosenCodec_ <= 0) cmbCodecs->setToolTip(Wrapped(Msg(37529, "Video codec not selected.")));
    else if (ChordVideoDialogHooks.CodecHint)
      cmbCodecs->setToolTip(QString::fromStdString(ChordVideoDialogHooks.CodecHint(chosenCodec_ - 1)));
  }
  kit_.GetControlData();
  MainOptions.SetInt32(VidmoOpt::VideoCodecChoice, std::max(0, cmbCodecs->currentIndex()));
}

void TVidmoDialog::Defaults() {
  cmbPresets->setEnabled(true);
  editW->setEnabled(true);
  editH->setEnabled(true);
  checkCustomDimensions->setChecked(false);
  // Picks the first real codec, index 1, when the list is there; with "Auto" alone, count() - 1 is
  // 0 and "Auto" is taken.
  cmbCodecs->setCurrentIndex(std::min(1, cmbCodecs->count() - 1));
  chosenCodec_ = cmbCodecs->currentIndex();
  cmbPresets->setCurrentIndex(1);
  editW->setText("1280");
  editH->setText("720");
  checkTitle->setChecked(false);
}

// Takes whole percent and hands the bar a fraction: 45 becomes 0.45, and 130 is clamped to 1.0.
void TVidmoDialog::SetPercent(int percent) { progBar->SetPercent(float(std::clamp(percent, 0, 100)) / 100.0f); }

void TVidmoDialog::StoreOptions() {
  MainOptions.SetInt32(VidmoOpt::VideoCodecChoice, std::max(0, cmbCodecs->currentIndex()));
  MainOptions.SetBool(VidmoOpt::VideoCustomSize, checkCustomDimensions->isChecked());
  // The size is stored as the edits show it, custom or not; toInt() gives 0 for empty or
  // non-numeric text.
  MainOptions.SetInt32(VidmoOpt::VideoSizeWidth, editW->text().toInt());
  MainOptions.SetInt32(VidmoOpt::VideoSizeHeight, editH->text().toInt());
  MainOptions.SetBool(VidmoOpt::VideoIncludeTitle, checkTitle->isChecked());
}

void TVidmoDialog::CloseDialog() {
  StoreOptions();
  done(QDialog::Rejected);
}

// Closing by the window frame does not start in CloseDialog, so the options are stored here too,
// before the base class handles the event.
void TVidmoDialog::closeEvent(QCloseEvent* e) {
  StoreOptions();
  TVXForm::closeEvent(e);
}

// An open dialog is brought to the front instead of a second one being made. Otherwise the dialog
// lives on the stack until RunModal returns, and its destructor clears Instance so that the next
// call can open a new one.
void RunVidmoDialog(QWidget* owner) {
  if (TVidmoDialog::Instance) {
    TVidmoDialog::Instance->raise();
    return;
  }
  TVidmoDialog dlg(owner);
  RunModal(&dlg);
}

}  // namespace vx
