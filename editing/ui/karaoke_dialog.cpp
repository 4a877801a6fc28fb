/*
 * Builds and runs the modal dialog that assigns song tracks to the six karaoke positions. The
 * constructor fills the fields from the shared KarTrackMap, and ValidateEditControls is the path
 * by which typed values get back into it. Both the remap button and closing with accept go through
 * that check, so neither proceeds with a rejected field. The remap itself is done by
 * RemapTracksToKaraoke while the dialog stays open, so cancelling afterwards does not take it
 * back.
 */
#include "editing/ui/karaoke_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "editing/karaoke_remap.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// Picks the catalogue text for id when LanguageDLL is set, and otherwise the built-in English, so
// both must be kept in step in meaning.
QString Designed(int id, const char* english) {
  if (LanguageDLL) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

// Leaves the widget without a tooltip when no language is loaded and the catalogue lacks the id.
void Hint(QWidget* w, int id) {
  if (CatalogueHasId(static_cast<uint16_t>(id)) || LanguageDLL) w->setToolTip(QString::fromStdString(PSHint(id)));
}

// The label sits 4 pixels below y so that its 14-pixel height centres on a 21-pixel edit field
// placed at the same y.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(x, y + 4, w, 14);
  return l;
}

constexpr const char* kExplanation =
    "Karaoke (.KAR) files keep their tracks in a fixed order: 1 text such as the copyright notice, "
    "2 the lyrics, 3 the melody, 4 drums, 5 bass, 6 chords. Type the song's track for each position "
    "(empty or 0 for none) and press \"ReMap NOW!\"; the other tracks with data follow the chords "
    "track. The remap cannot be undone.";

}  // namespace

TRemapKarDlg::TRemapKarDlg(QWidget* owner, bool fromMenu, bool (*saveAsKar)())
    : TVXForm(owner), saveAsKar_(saveAsKar) {
  setObjectName(QStringLiteral("RemapKarDlg"));
  setProperty("helpContext", 49318);
  setWindowTitle(Designed(1500, "Convert Tracks to Karaoke File (.KAR)"));
  MemoID101 = new QPlainTextEdit(this);
  MemoID101->setObjectName(QStringLiteral("MemoID101"));
  MemoID101->setReadOnly(true);
  MemoID101->setPlainText(LanguageDLL ? QString::fromStdString(PS(1501) + PS(1502) + PS(1503) + PS(1513))
                                      : QString::fromUtf8(kExplanation));
  MemoID101->setGeometry(8, 8, 424, 80);
  Hint(Label(this, "ExistingTrack", Designed(1504, "Existing track"), 12, 96, 100), 4846);
  Label(this, "ArrowLabel", Designed(1505, "----->"), 150, 96, 60);
  Label(this, "toKaraokeStandard", Designed(1283, "to Karaoke Standard"), 230, 96, 180);
  const char* const mapNames[] = {"maptotrack", "maptotrack1", "maptotrack2", "maptotrack3", "maptotrack4",
                                  "MaptoTrack5"};
  const char* const karTexts[] = {"1  non-Lyrics Text (c) notice etc.", "2  Lyrics", "3  Melody", "4  Drums",
                                  "5  Bass", "6  Chords  (piano or gtr)"};
  // Row i uses consecutive ids: the last row, i = 5, lies at y = 250 and takes hint 4852 and
  // caption 1289.
  for (int i = 0; i < 6; ++i) {
    const int y = 120 + i * 26;
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("Track%1Edit").arg(i + 1));
    e->setGeometry(40, y, 40, 21);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setText(QString::number(KarTrackMap[static_cast<size_t>(i)]));
    Hint(e, 4847 + i);
    TrackEdits[static_cast<size_t>(i)] = e;
    Label(this, mapNames[i], Designed(1282, "map to track"), 90, y, 120);
    Label(this, QStringLiteral("KarLabel%1").arg(i + 1).toLatin1().constData(), Designed(1284 + i, karTexts[i]), 230,
          y, 200);
  }
  Label(this, "Label2", Designed(1290, "Note: Non-mapped tracks will be added following the Chords track."), 12, 278,
        420);
  auto button = [this](const char* name, const QString& text, int x) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 306, 82, 25);
    // Qt would otherwise let Enter in a track field press one of these buttons, which could start
    // the remap.
    b->setAutoDefault(false);
    return b;
  };
  ReMapNOW = button("ReMapNOW", Designed(1291, "ReMap NOW!"), 8);
  SaveAsKAR = button("SaveAsKAR", Designed(1292, "SaveAs .KAR..."), 94);
  Close = button("Close", QString::fromStdString(PS(1110)), 180);
  Cancel = button("Cancel", Designed(1293, "Cancel Save"), 266);
  Help = button("Help", QString::fromStdString(PS(272)), 352);
  SetTag(Close, 1);
  SetTag(Cancel, 2);
  SetTag(Help, 3);
  Hint(ReMapNOW, 4853);
  Hint(SaveAsKAR, 4854);
  connect(ReMapNOW, &QPushButton::clicked, this, [this] { ReMapNowClick(); });
  connect(SaveAsKAR, &QPushButton::clicked, this, [this] {
    if (!saveAsKar_) return;
    // The main window stays disabled while the dialog is open.
    if (QWidget* main = MainFormWidget()) main->setEnabled(false);
    saveAsKar_();
    if (QWidget* main = MainFormWidget()) main->setEnabled(true);
  });
  // accept is virtual, so this reaches the override below and its field check.
  connect(Close, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Help, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
  Cancel->setVisible(!fromMenu);
  // Stays hidden when the caller passes no save function.
  SaveAsKAR->setVisible(fromMenu && saveAsKar_);
  setFixedSize(440, 340);
}

// Collects the fields in a local map and stores it only after all six pass, so a rejected field
// leaves KarTrackMap untouched. With 3 in the first field and the rest blank, the result is {3, 0,
// 0, 0, 0, 0}.
bool TRemapKarDlg::ValidateEditControls() {
  std::array<int32_t, 6> map{};
  for (size_t i = 0; i < 6; ++i) {
    QLineEdit* e = TrackEdits[i];
    // A blank field keeps the zero from the initialisation, meaning no track for that position.
    if (e->text().trimmed().isEmpty()) continue;
    int32_t err = 0;
    map[i] = GetEditInt(e, 0, kSongTrackCount, err, 0);
    if (err) return false;
  }
  KarTrackMap = map;
  return true;
}

void TRemapKarDlg::ReMapNowClick() {
  // Refuses to rearrange the tracks while the clock is running.
  if (Song.Switches->ClockRunning.load()) {
    OKMessageBox(PS(1510));
    return;
  }
  if (!ValidateEditControls()) return;
  RemapTracksToKaraoke(KarTrackMap);
  // The fields now show 1 to 6, matching the new track order, but KarTrackMap keeps the map just
  // used until the next successful check.
  for (size_t i = 0; i < 6; ++i) TrackEdits[i]->setText(QString::number(i + 1));
}

// A rejected field keeps the dialog open.
void TRemapKarDlg::accept() {
  if (!ValidateEditControls()) return;
  TVXForm::accept();
}

// Returns true only when the dialog was accepted; KarTrackMap then holds the checked fields.
bool RunRemapKarDialog(bool fromMenu, bool (*saveAsKar)()) {
  TRemapKarDlg d(MainFormWidget(), fromMenu, saveAsKar);
  return RunModal(&d) == QDialog::Accepted;
}

}  // namespace vx
