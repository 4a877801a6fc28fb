/*
 * Edits one bar marker through the shared BarMarks state, which must hold the location, beat and
 * type before the form is built. The constructor fills the controls from BarMarks; Button1, a new
 * combo choice or OK reads them back, works out the bar again and refreshes the labels and title.
 * After OK the marker is stored from BarMarks, not from the controls.
 */
#include "audiowork/editing/ui/bar_marker_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audiowork/editing/bar_markers.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

QString S(const std::string& s) { return QString::fromStdString(s); }

// Takes the catalogue text when LanguageDLL is set or the catalogue has the id, else the English
// passed in.
QString Text(int id, const char* english) {
  if (LanguageDLL || CatalogueHasId(static_cast<uint16_t>(id))) return S(PS(id));
  return QString::fromUtf8(english);
}

void Hint(QWidget* w, int id) {
  if (LanguageDLL || CatalogueHasId(static_cast<uint16_t>(id))) w->setToolTip(S(PSHint(id)));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(x, y, w, 16);
  return l;
}

}  // namespace

TBarMarker::TBarMarker(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("BarMarker"));
  setProperty("helpContext", 50018);
  const bool translated = LanguageDLL != nullptr;
  Label1 = MakeLabel(this, "Label1", translated ? S(PS(5680)) : QStringLiteral("Marker Location (ms)"), 12, 14, 150);
  EditID200 = new QLineEdit(this);
  EditID200->setObjectName(QStringLiteral("EditID200"));
  EditID200->setGeometry(170, 10, 90, 21);
  EditID200->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3 = MakeLabel(this, "Label3", translated ? S(PS(5681)) : QStringLiteral("Marker Bar/Beat"), 12, 44, 150);
  ComboBox3 = new QComboBox(this);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  ComboBox3->setGeometry(170, 40, 200, 22);
  ComboBox3->addItems({Text(5641, "Beat 1 (Bar Marker)"), Text(5642, "Beat 2 (1 beat riff)"),
                       Text(5643, "Beat 3 (Half-Bar Marker)"), Text(5644, "Beat 4 (1 beat riff)'")});
  Label6 = MakeLabel(this, "Label6", translated ? S(PS(5682)) : QStringLiteral("Marker Type"), 12, 74, 150);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(170, 70, 200, 22);
  ComboBox1->addItems({Text(5645, "Riff can begin and end here"), Text(5646, "Riff can begin here"),
                       Text(5647, "Riff can end here")});
  Button1 = new QPushButton(translated ? S(PS(5678)) : QStringLiteral("&Update"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(280, 8, 90, 25);
  Label4 = MakeLabel(this, "Label4", {}, 12, 104, 360);
  Label5 = MakeLabel(this, "Label5", {}, 12, 124, 360);
  Label2 = MakeLabel(this, "Label2", {}, 12, 144, 360);
  for (auto [w, id] : {std::pair<QWidget*, int>{EditID200, 5546}, {Label1, 5546}, {ComboBox3, 5547}, {Label3, 5547},
                       {ComboBox1, 5548}, {Label6, 5548}})
    Hint(w, id);
  const int y = 176;
  PlaceOkCancelHelpButtons(this, {"OKBtn", "CancelBtn", "HelpBtn"},
                           QString::fromUtf8(translated ? PS(272).c_str() : "&Help"), 12, y, 75, 85);
  if (translated) TranslateOKCancelHelp(this);
  setFixedSize(384, y + 37);

  EditID200->setText(QString::number(BarMarks.BarMarkerMs));
  ComboBox3->setCurrentIndex(BarMarks.BarMarkerBeat);
  ComboBox1->setCurrentIndex(BarMarks.BarMarkerType);
  // The caller sets no bar, so it is derived here before ShowBarMarkerState uses it.
  BarMarks.BarMarkerBar = BarOfMarker(BarMarks.BarMarkerMs, BarMarks.BarMarkerBeat);
  ShowBarMarkerState();
  auto update = [this] {
    if (ReadBarMarkerControls()) ShowBarMarkerState();
  };
  // Connected once the values are in place: earlier, setting ComboBox3 would run update, which
  // would copy ComboBox1's default index over BarMarkerType before that was shown.
  connect(Button1, &QPushButton::clicked, this, update);
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, update);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, update);
}

// All or nothing: an error in the location returns before BarMarks is touched, so the previous
// values stay.
bool TBarMarker::ReadBarMarkerControls() {
  int32_t err = 0;
  const int32_t ms = GetEditInt(EditID200, 0, 10000000, err, BarMarks.BarMarkerMs);
  if (err) return false;
  BarMarks.BarMarkerMs = ms;
  // currentIndex is -1 when nothing is selected; that is stored as 0, the first item.
  BarMarks.BarMarkerBeat = std::max(0, ComboBox3->currentIndex());
  BarMarks.BarMarkerType = std::max(0, ComboBox1->currentIndex());
  BarMarks.BarMarkerBar = BarOfMarker(BarMarks.BarMarkerMs, BarMarks.BarMarkerBeat);
  return true;
}

// Expects BarMarkerBar to match the location and beat already. Label2 gets the distance from that
// beat to the marker: with the beat at 2000 ms and the marker at 2100, it shows 100 ms and the
// same span in ticks.
void TBarMarker::ShowBarMarkerState() {
  const int32_t d = BarBeatMs(BarMarks.BarMarkerBar, BarMarks.BarMarkerBeat);
  // Beats are stored from 0 and shown from 1, so index 2 reads as 3.
  const std::string bar = std::to_string(BarMarks.BarMarkerBar), beat = std::to_string(BarMarks.BarMarkerBeat + 1);
  Label4->setText(S(PS(5648) + " " + bar + ", " + PS(5649) + " " + beat + " " + PS(5650) + " " + IntToStrGrouped(d) +
                    " " + PS(5651)));
  const std::string put = PS(5652) + " " + bar + ", " + PS(5653) + " " + beat;
  Label5->setText(S(put));
  setWindowTitle(S(PS(5654) + " " + put));
  int32_t ticks;
  {
    // Held just for the tempo conversion, not while the label is set.
    std::lock_guard<std::mutex> lock(TempoLock);
    ticks = MsToTicks(BarMarks.BarMarkerMs - d, false);
  }
  Label2->setText(S(PS(5655) + " " + IntToStrGrouped(BarMarks.BarMarkerMs - d) + " " + PS(5656) + IntToStrGrouped(ticks)));
}

// Reads the controls again because typing a location does not update BarMarks by itself; an
// invalid one keeps the dialog open.
void TBarMarker::accept() {
  if (!ReadBarMarkerControls()) return;
  ShowBarMarkerState();
  TVXForm::accept();
}

bool ShowBarMarkerDialog(QWidget* owner, int32_t ms, int32_t window) {
  // For ms 5000 and window 200 the range is 4800 to 5200; a window of 0 skips this.
  if (window != 0) DeleteBarMarkersInMsRange(ms - window, ms + window);
  // Set before the dialog is built, as its constructor reads them.
  BarMarks.BarMarkerMs = ms;
  BarMarks.BarMarkerBeat = 0;
  BarMarks.BarMarkerType = 0;
  TBarMarker dialog(owner);
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  SetBarMarker(BarMarks.BarMarkerMs, BarMarks.BarMarkerBar, BarMarks.BarMarkerBeat, BarMarks.BarMarkerType);
  return true;
}

}  // namespace vx
