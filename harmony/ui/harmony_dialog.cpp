/*
 * Shows a modal, skinned dialog for the settings of the four-voice harmony engine, which live in
 * the global HarmonyEngine. The constructor loads that state into sliders, labels and lists, with
 * captions and list entries taken from optional text files. It sets ready_ as its last step, and
 * RunHarmonyEngineDialog gives up with 0 when that point was not reached. Slider changes pass
 * through ValueOf and Cell straight into the engine state, while list choices wait for
 * StoreSelections, which both OK and preview call. Preview narrows the engine's time range for a
 * short render, puts it back, then plays the result.
 */
#include "harmony/ui/harmony_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/language_text.h"
#include "core/message_pump.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "harmony/ui/harmony_progress.h"
#include "core/ui_services.h"
#include "harmony/harmony_engine.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace vx {

namespace {

// Being a float, this is slightly below 0.01 once widened to double, so the scaled results fall
// just short of the round decimal values.
constexpr float kHundredth = 0.01f;
// The float is slightly below 0.04, and HarmonyOctaveSnap depends on it: 100 * 0.04f stays just
// under 4 and truncates to 3. An exact 0.04 would give 4 there and a top value of 1.5 instead of
// 1.0.
constexpr float kOctaveFactor = 0.04f;

// The order is fixed: the background's paintEvent picks captions by these indexes, and the ten
// lines of the caption file replace them in the same order.
const char* const kBuiltInCaptions[10] = {"DRY\nVOICE\nLEVEL", "PAN",          "LEVEL",  "GENDER",     "PITCH",
                                          "TIMING",           "HUMANIZATION", "OCTAVE", "PORTAMENTO", "CHOIR MODE"};

// A warning box without owner and with the default caption.
void WarningMessageBox(const std::string& text, QWidget* owner = nullptr) {
  ShowMessageBox(owner, text, std::string(), MB_OK | MB_ICONEXCLAMATION);
}

// Nothing is put between the two parts, so the resource folder path has to end with a separator.
std::string SkinPath(const char* name) { return ResourceFolderPath() + "Harmony/" + name; }

// The failure text is a printf format and must hold exactly one %d, which receives ENOENT when the
// file is missing and EIO when it exists but does not load as an image. The user is warned here,
// so callers only test the returned pixmap for null.
QPixmap LoadSkin(const char* name, const char* failure) {
  QPixmap p;
  const std::string path = SkinPath(name);
  if (!p.load(QString::fromStdString(path))) {
    char text[128];
    std::snprintf(text, sizeof text, failure, QFile::exists(QString::fromStdString(path)) ? EIO : ENOENT);
    WarningMessageBox(text);
  }
  return p;
}

// Skips the leading '#' and reads the digits after it, so "#1252" gives 1252 and a line without
// digits gives 0. The line must not be empty; callers check for the '#' first.
uint16_t CodePageOfLine(const std::string& line) {
  return static_cast<uint16_t>(std::atoi(line.c_str() + 1));
}

QString Wide(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Squares the distance from the bottom, which gives finer control at low levels: position 0 is
// about 1.0, 50 about 0.25 and 100 is 0.
double HarmonyLevelValue(int p) {
  const double f = (100 - p) * static_cast<double>(kHundredth);
  return f * f;
}
// Goes back through the square root, so 0.25 gives 50. Negative values count as 0 and land on
// position 100; values above 1 stay at position 0.
int HarmonyLevelPosition(double v) {
  return 100 - std::clamp(static_cast<int>(std::sqrt(std::max(v, 0.0)) * 100), 0, 100);
}
// An exponential scale centred on 50: position 0 gives 1.33333, 50 gives 1.0 and 100 gives about
// 0.75, so equal distances from the middle are reciprocal factors.
double HarmonyGenderValue(int p) { return std::pow(1.33333, (50 - p) / 50.0); }
int HarmonyGenderPosition(double v) {
  // The logarithm has no value for zero or below, so these go to the lowest end.
  if (v <= 0) return 100;
  return 100 - std::clamp(static_cast<int>(std::log10(v) * 50 / std::log10(1.333333)) + 50, 0, 100);
}
double HarmonyLinearValue(int p) { return p * static_cast<double>(kHundredth); }
int HarmonyLinearPosition(double v) { return std::clamp(static_cast<int>(v * 100), 0, 100); }
// Leaves three results: positions 0 to 25 give 0, 26 to 75 give 0.5 and 76 to 100 give 1.0. For
// example, 60 truncates to k = 2, is lowered to 1 and returns 0.5.
double HarmonyOctaveSnap(int p) {
  int k = static_cast<int>(p * static_cast<double>(kOctaveFactor));
  // Merges the two middle quarters into one step and moves the top quarter from 3 down to 2.
  if (k >= 2) k -= 1;
  return k * 0.5;
}

bool ReadHarmonyTextFile(const std::string& name, size_t maxBytes, bool keepCodePageLines,
                         std::vector<THarmonyTextLine>& lines) {
  lines.clear();
  std::string data;
  // The program's folder, the current folder, then the folders of PATH.
  std::vector<std::string> places{ProgramFolderPath() + name, name};
  if (const char* path = std::getenv("PATH")) {
    std::string folders = path;
    for (size_t at = 0; at <= folders.size();) {
      const size_t end = std::min(folders.find(':', at), folders.size());
      // Empty PATH entries, as from "::", are passed over.
      if (end > at) places.push_back(folders.substr(at, end - at) + "/" + name);
      at = end + 1;
    }
  }
  bool found = false;
  // The first place that can be read wins; later ones are not merged in.
  for (const std::string& place : places)
    if (ReadWholeFile(place, data, 1 << 20).Ok()) {
      found = true;
      break;
    }
  if (!found) return false;
  uint16_t page = 0;
  std::string text;
  bool ended = false;  // a CR ended the line's text
  for (char c : data) {
    if (c == '\n') {
      // A code page line applies to the lines after it. It is dropped here, or, with
      // keepCodePageLines, returned as a line of its own so that the caller can see it.
      if (!text.empty() && text[0] == '#' && !keepCodePageLines) {
        page = CodePageOfLine(text);
      } else {
        // A line is stored when its '\n' arrives, together with the code page in force at that
        // moment; empty lines are stored too, so line numbers keep their meaning.
        lines.push_back({text, page});
        if (!text.empty() && text[0] == '#') page = CodePageOfLine(text);
      }
      text.clear();
      ended = false;
    } else if (c == '\r') {
      // Whatever stands between a CR and the next '\n' is ignored, which handles CR LF line ends.
      // Bytes beyond maxBytes are dropped the same way, without starting a new line.
      ended = true;
    } else if (!ended && text.size() < maxBytes) {
      text += c;
    }
  }
  return true;
}

std::u16string HarmonyTextLineWide(const THarmonyTextLine& line) {
  // Code page 0 means that no page was named, and the bytes are then read in the system's ANSI
  // code page.
  std::u16string w = line.CodePage == 0 ? Utf8ToWide(SystemAnsiToUtf8(line.Bytes)) : CodePageToWide(line.Bytes, line.CodePage);
  if (w.size() > 160) w.resize(160);
  return w;
}

// The skinned background and every caption.
class THarmonyBackground : public QWidget {
 public:
  // The captions vector needs at least ten entries, since paintEvent indexes 0 to 9 without a
  // check.
  THarmonyBackground(QWidget* parent, QPixmap skin, std::vector<QString> captions)
      : QWidget(parent), skin_(std::move(skin)), captions_(std::move(captions)) {
    SetTag(this, 101);
    setGeometry(0, 0, 630, 414);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, skin_);
    p.setPen(QColor(220, 230, 245));
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // Takes the edges left, top, right and bottom, not a width and height, and centres the caption
    // between them.
    auto at = [&](int caption, int l, int t, int r, int b) {
      p.drawText(QRect(l, t, r - l, b - t), Qt::AlignCenter, captions_[caption]);
    };
    at(0, 10, 65, 51, 109);
    // Captions 1 to 3 repeat for each voice column, 112 pixels apart; the constructor places its
    // sliders, labels and preset lists with the same step, so both must change together.
    for (int i = 0; i < 4; ++i) {
      const int dx = 112 * i;
      at(1, 90 + dx, 47, 132 + dx, 59);
      at(2, 80 + dx, 97, 142 + dx, 109);
      at(3, 80 + dx, 209, 142 + dx, 223);
    }
    at(4, 495, 95, 600, 109);
    at(5, 495, 41, 600, 55);
    at(6, 495, 25, 600, 39);
    at(7, 510, 202, 585, 216);
    at(8, 500, 149, 595, 163);
    at(9, 135, 364, 233, 378);
  }

 private:
  QPixmap skin_;
  std::vector<QString> captions_;
};

THarmonyEngineDialog::THarmonyEngineDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Brevaldi Harmony"));
  setFixedSize(630, 414);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);

  const QPixmap skin = LoadSkin("background.png", "Can't load bitmap1 - Windows error code %d");
  // Each early return in this constructor leaves ready_ unset, which keeps an incomplete dialog
  // from being shown.
  if (skin.isNull()) return;

  // Captions: an optional "#<code page>" line, then ten lines replacing the built-in ones.
  std::vector<QString> captions;
  for (const char* c : kBuiltInCaptions) captions.push_back(QString::fromLatin1(c));
  std::vector<THarmonyTextLine> lines;
  uint16_t page = 0;
  // The file is read with its code page lines kept, so a leading "#..." line arrives as lines[0]
  // and shifts the captions by one.
  if (ReadHarmonyTextFile("HNHF_UI.txt", 99, true, lines)) {
    size_t first = 0;
    if (!lines.empty() && !lines[0].Bytes.empty() && lines[0].Bytes[0] == '#') {
      page = CodePageOfLine(lines[0].Bytes);
      first = 1;
    }
    for (size_t i = 0; i < 10 && first + i < lines.size(); ++i) {
      THarmonyTextLine line = lines[first + i];
      // The page of the first line counts for all ten captions, whatever page the reader attached
      // to them.
      line.CodePage = page;
      // A caption takes one line of the file, so a backquote stands for a line break inside it.
      captions[i] = Wide(HarmonyTextLineWide(line)).replace(QLatin1Char('`'), QLatin1Char('\n'));
    }
  }
  // Created before the other child widgets, so that they are stacked above it.
  background_ = new THarmonyBackground(this, skin, captions);

  for (int i = 0; i < 4; ++i) {
    MakeSlider(kHarmonyLevelSlider + i, 98 + 112 * i, 118, 80, true);
    MakeSlider(kHarmonyGenderSlider + i, 98 + 112 * i, 230, 80, true);
    MakeSlider(kHarmonyPanSlider + i, 76 + 112 * i, 60, 70, false);
  }
  MakeSlider(kHarmonyDrySlider, 18, 118, 80, true);
  MakeSlider(kHarmonyTimingSlider, 512, 55, 70, false);
  MakeSlider(kHarmonyPitchSlider, 512, 108, 70, false);
  MakeSlider(kHarmonyPortamentoSlider, 512, 162, 70, false);
  MakeSlider(kHarmonyOctaveSlider, 512, 215, 70, false);

  auto button = [&](int id, int x, const char* face, const char* failure, const QString& tip) {
    const QPixmap pix = LoadSkin(face, failure);
    auto* b = new QPushButton(this);
    SetTag(b, id);
    b->setGeometry(x, 261, 40, 30);
    b->setIcon(QIcon(pix));
    b->setIconSize(QSize(38, 28));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    // A null result reports the missing picture; the button itself still exists as a child of the
    // dialog.
    return pix.isNull() ? nullptr : b;
  };
  ok_ = button(kHarmonyOkButton, 547, "ok.png", "Can't load bitmap2 - Windows error code %d", QStringLiteral("OK"));
  preview_ = button(kHarmonyPreviewButton, 506, "preview.png", "Can't load bitmap5 - Windows error code %d",
                    QStringLiteral("Preview"));
  if (!ok_ || !preview_) return;
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  preview_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(preview_, &QPushButton::clicked, this, [this] { RunPreview(); });

  QFont labelFont(QStringLiteral("Microsoft Sans Serif"));
  labelFont.setPixelSize(14);
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(this);
    SetTag(l, kHarmonyVoiceLabel + i);
    l->setGeometry(67 + 112 * i, 28, 93, 18);
    l->setFont(labelFont);
    l->setStyleSheet(QStringLiteral("QLabel { background: black; color: #8cc8ff; border: 1px solid #7090b0;"
                                    " padding-left: 1px; padding-right: 2px; }"));
    const QString text = QString::fromStdString(HarmonyEngine.Labels[i]);
    // The 5 pixels are the style's two borders of 1 and its paddings of 1 and 2. A label too long
    // for the rest is cut with an ellipsis and can be read in full in the tooltip.
    l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, 93 - 5));
    l->setToolTip(text);
    labels_[i] = l;
  }

  QFont listFont(QStringLiteral("Arial Unicode MS"));
  listFont.setPixelSize(15);
  listFont.setStyleHint(QFont::SansSerif);
  std::vector<QString> presets, choirModes;
  // The built-in names stand in only when the file is not found; a file that is found decides the
  // whole list, even its length.
  if (ReadHarmonyTextFile("HNHF_UI_Presets.txt", 79, false, lines))
    for (const THarmonyTextLine& l : lines) presets.push_back(Wide(HarmonyTextLineWide(l)));
  else
    for (int i = 0; i < 10; ++i) presets.push_back(QStringLiteral("Preset%1").arg(i));
  if (ReadHarmonyTextFile("HNHF_UI_Choirmodes.txt", 79, false, lines))
    for (const THarmonyTextLine& l : lines) choirModes.push_back(Wide(HarmonyTextLineWide(l)));
  else
    choirModes = {QStringLiteral("Off"), QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
  for (int i = 0; i < 5; ++i) {
    auto* c = new QComboBox(this);
    SetTag(c, kHarmonyPresetList + i);
    c->setFont(listFont);
    if (i < 4) {
      c->setGeometry(67 + 112 * i, 322, 106, 24);
      for (const QString& s : presets) c->addItem(s);
      c->view()->setMinimumWidth(140);
      // A stored index beyond the list falls back to the last entry. An empty list makes both
      // limits -1, which selects nothing.
      c->setCurrentIndex(std::clamp(HarmonyEngine.Settings.Preset[i], -1, c->count() - 1));
    } else {
      c->setGeometry(235, 360, 106, 24);
      for (const QString& s : choirModes) c->addItem(s);
      c->setCurrentIndex(std::clamp(HarmonyEngine.Settings.ChoirMode, -1, c->count() - 1));
    }
    lists_[i] = c;
  }

  // Loaded only to check the pictures and warn; the style sheet below fetches them again by path.
  const QPixmap thumbV = LoadSkin("thumb_vertical.png", "Can't load bitmap3 - Windows error code %d");
  const QPixmap thumbH = LoadSkin("thumb_horizontal.png", "Can't load bitmap4 - Windows error code %d");
  if (thumbV.isNull() || thumbH.isNull()) return;
  const QString style = QStringLiteral(
                            "QSlider::groove:vertical { background: #101820; width: 6px; border: 1px solid #506070; }"
                            "QSlider::handle:vertical { image: url(%1); height: 20px; margin: 0 -8px; }"
                            "QSlider::groove:horizontal { background: #101820; height: 6px; border: 1px solid #506070; }"
                            "QSlider::handle:horizontal { image: url(%2); width: 20px; margin: -8px 0; }")
                            .arg(QString::fromStdString(SkinPath("thumb_vertical.png")),
                                 QString::fromStdString(SkinPath("thumb_horizontal.png")));
  for (QSlider* s : sliders_) s->setStyleSheet(style);
  ready_ = true;
}

// Creates one slider of 0 to 100, sets it from the engine state and wires it to write back. The id
// decides its slot in sliders_, its engine field and its scale.
QSlider* THarmonyEngineDialog::MakeSlider(int id, int x, int y, int length, bool vertical) {
  auto* s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, this);
  SetTag(s, id);
  s->setRange(0, 100);
  s->setTickPosition(QSlider::NoTicks);
  s->setPageStep(10);
  // A vertical slider has its thumb at the top for position 0.
  if (vertical) {
    s->setInvertedAppearance(true);
    s->setInvertedControls(true);
    // The widget reaches 8 pixels past the given track at both ends: y 118 with length 80 becomes
    // y 110 with height 96.
    s->setGeometry(x, y - 8, 25, length + 16);
  } else {
    s->setGeometry(x - 8, y, length + 16, 25);
  }
  sliders_[id - kHarmonyLevelSlider] = s;
  {
    const QSignalBlocker block(s);
    s->setValue(PositionOf(id));
  }
  // Dragging writes the engine value at each move. The octave slider also writes its unsnapped
  // value here, and EndTracking replaces it on release.
  connect(s, &QSlider::sliderMoved, this, [this, id](int p) { *Cell(id) = ValueOf(id, p); });
  connect(s, &QSlider::sliderReleased, this, [this, id] { EndTracking(id); });
  connect(s, &QSlider::actionTriggered, this, [this, s, id](int action) {
    // Home and End put the centred sliders back in the middle.
    if (action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum) {
      const bool centred = (id >= kHarmonyGenderSlider && id < kHarmonyGenderSlider + 4) ||
                           (id >= kHarmonyPanSlider && id < kHarmonyPanSlider + 4) || id == kHarmonyOctaveSlider;
      if (centred) {
        // Qt sends actionTriggered after changing the slider position but before taking it over as
        // the value, so a position set here is the one that takes effect.
        s->setSliderPosition(50);
        *Cell(id) = id < kHarmonyPanSlider ? 1.0 : 0.5;
        return;
      }
    }
    // Steps of the keyboard or the wheel end at once, as a release does.
    if (action != QAbstractSlider::SliderMove) QMetaObject::invokeMethod(this, [this, id] { EndTracking(id); }, Qt::QueuedConnection);
  });
  return s;
}

// Returns a pointer into the global engine state, so a write through it counts at once. An id that
// matches no case ends at DryLevel, so the result is never null.
double* THarmonyEngineDialog::Cell(int id) const {
  THarmonySliders& v = HarmonyEngine.Sliders;
  if (id >= kHarmonyLevelSlider && id < kHarmonyLevelSlider + 4) return &v.Level[id - kHarmonyLevelSlider];
  if (id >= kHarmonyGenderSlider && id < kHarmonyGenderSlider + 4) return &v.Gender[id - kHarmonyGenderSlider];
  if (id >= kHarmonyPanSlider && id < kHarmonyPanSlider + 4) return &v.Pan[id - kHarmonyPanSlider];
  switch (id) {
    case kHarmonyPortamentoSlider: return &v.Portamento;
    case kHarmonyOctaveSlider: return &v.Octave;
    case kHarmonyTimingSlider: return &v.Timing;
    case kHarmonyPitchSlider: return &v.Pitch;
    default: return &v.DryLevel;
  }
}

// The counterpart of PositionOf; both must choose the same scale for an id: squared for the levels
// and dry level, exponential for gender, linear for the rest.
double THarmonyEngineDialog::ValueOf(int id, int p) const {
  if (id == kHarmonyDrySlider || (id >= kHarmonyLevelSlider && id < kHarmonyLevelSlider + 4)) return HarmonyLevelValue(p);
  if (id >= kHarmonyGenderSlider && id < kHarmonyGenderSlider + 4) return HarmonyGenderValue(p);
  return HarmonyLinearValue(p);
}

int THarmonyEngineDialog::PositionOf(int id) const {
  const double v = *Cell(id);
  if (id == kHarmonyDrySlider || (id >= kHarmonyLevelSlider && id < kHarmonyLevelSlider + 4)) return HarmonyLevelPosition(v);
  if (id >= kHarmonyGenderSlider && id < kHarmonyGenderSlider + 4) return HarmonyGenderPosition(v);
  return HarmonyLinearPosition(v);
}

// Settles a slider after a release or a step. Only the octave slider also moves its thumb:
// released at 60, it stores 0.5 and jumps to 50.
void THarmonyEngineDialog::EndTracking(int id) {
  QSlider* s = Slider(id);
  const int p = s->sliderPosition();
  if (id == kHarmonyOctaveSlider) {
    const double v = HarmonyOctaveSnap(p);
    *Cell(id) = v;
    // Keeps the correction of the thumb from sending out signals of its own.
    const QSignalBlocker block(s);
    s->setValue(static_cast<int>(v * 100));
    return;
  }
  *Cell(id) = ValueOf(id, p);
}

QSlider* THarmonyEngineDialog::Slider(int id) const {
  // The slider ids must run without gaps from the level sliders to the dry slider, because the
  // offset from the first id is the array index.
  return id >= kHarmonyLevelSlider && id <= kHarmonyDrySlider ? sliders_[id - kHarmonyLevelSlider] : nullptr;
}

QComboBox* THarmonyEngineDialog::List(int id) const {
  return id >= kHarmonyPresetList && id <= kHarmonyChoirList ? lists_[id - kHarmonyPresetList] : nullptr;
}

// Needs all five lists, so it may run only once the constructor has finished them. An index of -1
// is stored when nothing is selected.
void THarmonyEngineDialog::StoreSelections() {
  for (int i = 0; i < 4; ++i) HarmonyEngine.Settings.Preset[i] = lists_[i]->currentIndex();
  HarmonyEngine.Settings.ChoirMode = lists_[4]->currentIndex();
}

void THarmonyEngineDialog::OkClick() {
  StoreSelections();
  // RunHarmonyEngineDialog compares the modal result with this 1 to recognise OK.
  done(1);
}

void THarmonyEngineDialog::keyPressEvent(QKeyEvent* event) {
  // Return is OK wherever the focus is (a list or a slider would keep it).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OkClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool THarmonyEngineDialog::RunPreview() {
  // The render works from the engine state, so the current list choices have to be there first.
  StoreSelections();
  THarmonyEngineState& e = HarmonyEngine;
  SetWaitCursor(true);
  const double end = e.EndMs;
  const bool separate = e.Separate;
  const std::string output = e.OutputPath;
  // Previews at most 10 seconds: from 2000 ms with an end at 60000 the range stops at 12000, with
  // an end at 5000 it stops at 5000. If the start is not before the end, the full 10 seconds stay.
  e.EndMs = e.StartMs + 10000.0;
  if (e.StartMs < end && e.EndMs > end) e.EndMs = end;
  e.Separate = false;
  THarmonyRenderResult result;
  THarmonyProgressWindow progress(this);
  bool ok = ProcessFileToFile(result, true, &progress);
  // A render that succeeds but writes no frames is tried once more with the flag off.
  if (ok && result.FramesWritten == 0) ok = ProcessFileToFile(result, false, &progress);
  // Restored whether or not the render succeeded, and before playback, so that the preview range
  // does not stay in the engine state.
  e.EndMs = end;
  e.Separate = separate;
  if (ok) {
    // Played through the program's wave-out layer and waited for, so it is heard on the chosen device.
    if (StartWaveFilePlayback(output)) {
      // Waits until either flag goes off, handling messages between the short sleeps so that the
      // windows keep responding.
      while (WaveDev.WaveFilePlayMode.load() && WaveDev.AudioOutputActive.load()) {
        ProcessAllMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      StopWaveFilePlayback();
    }
  }
  SetWaitCursor(false);
  if (!ok) WarningMessageBox("Error previewing file", parentWidget());
  // Tells whether the render succeeded; playback has no influence on it.
  return ok;
}

// Returns 1 for OK and 0 for any other way of closing, as well as for a dialog that could not be
// built.
int RunHarmonyEngineDialog(QWidget* parent) {
  THarmonyEngineDialog dialog(parent);
  if (!dialog.Ready()) return 0;
  return RunModal(&dialog) == 1 ? 1 : 0;
}

}  // namespace vx
