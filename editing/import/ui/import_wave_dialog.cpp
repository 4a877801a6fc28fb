/*
 * Extends the base position form TMyForm2 for audio import, reusing its fields, which are looked
 * up by tag. The constructor swaps the row caption for a longer label, adds two jump buttons,
 * makes room for the text and then fits the window to the panel. OK passes through accept, which
 * closes the dialog only when ValidateFrom agrees.
 */
#include "editing/import/ui/import_wave_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"

namespace vx {

TImportWaveDlg::TImportWaveDlg(QWidget* owner, bool showSMPTE) : TMyForm2(owner, showSMPTE) {
  setObjectName(QStringLiteral("ImportWaveDlg"));
  setProperty("helpContext", 49313);
  setWindowTitle(DesignedText(1640, "Import Wave File"));
  QWidget* rowCaption = FindComponentByTag(this, 204);
  TimeLocationLabel = new QLabel(QString::fromStdString(PS(1641)), FromPanel());
  TimeLocationLabel->setObjectName(QStringLiteral("TimeLocationLabel"));
  TimeLocationLabel->setToolTip(QString::fromStdString(PS(4507)));
  if (rowCaption) {
    TimeLocationLabel->setGeometry(rowCaption->geometry());
    rowCaption->hide();
  }
  // As the label's buddy, the first field gets the focus when the caption's shortcut key is
  // pressed.
  TimeLocationLabel->setBuddy(FindComponentByTag(this, 205));
  // The bar, beat and tick fields (or the SMPTE fields) have a hint each.
  for (const auto& [tag, hint] : {std::pair{205, 4307}, std::pair{207, 4308}, std::pair{209, 4309}})
    if (QWidget* w = FindComponentByTag(this, tag)) w->setToolTip(QString::fromStdString(PS(hint)));
  StartOfSongButton = new QPushButton(QStringLiteral("<<"), FromPanel());
  StartOfSongButton->setObjectName(QStringLiteral("StartOfSongButton"));
  StartOfSongButton->setToolTip(QString::fromStdString(PS(1635)));
  StartOfSongButton->setGeometry(210, 0, 26, 21);
  StartOfBarButton = new QPushButton(QStringLiteral("<"), FromPanel());
  StartOfBarButton->setObjectName(QStringLiteral("StartOfBarButton"));
  StartOfBarButton->setToolTip(QString::fromStdString(PS(1636)));
  StartOfBarButton->setGeometry(238, 0, 26, 21);
  connect(StartOfSongButton, &QPushButton::clicked, this, [this] { StartOfSong(); });
  connect(StartOfBarButton, &QPushButton::clicked, this, [this] { StartOfBar(); });
  // The caption is wider than the row's short "From:" place: move the fields
  // and buttons right so that it is read whole.
  const int need = TimeLocationLabel->fontMetrics().horizontalAdvance(TimeLocationLabel->text().remove('&')) + 4;
  // The ampersand was left out of the measurement because it marks the shortcut and is not drawn.
  // A need of 90 against a width of 60 shifts by 30; a caption that fits moves nothing.
  if (const int shift = need - TimeLocationLabel->width(); shift > 0) {
    // This has to come after the buttons are created, so that they move too. The hidden caption
    // shares the label's left edge and stays put.
    for (QObject* o : FromPanel()->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w != TimeLocationLabel && w->x() >= TimeLocationLabel->x() + 4)
        w->move(w->x() + shift, w->y());
    TimeLocationLabel->resize(need, TimeLocationLabel->height());
    FromPanel()->resize(FromPanel()->width() + shift, FromPanel()->height());
  }
  const int h = AddOkCancelHelpRow(this, 8 + FromPanel()->height() + 12);
  // A panel 300 wide gives a window of 316; one 200 wide is held at the minimum of 270.
  setFixedSize(std::max(FromPanel()->width() + 16, 270), h);
}

void TImportWaveDlg::accept() {
  // A rejected position leaves the dialog open for correction.
  if (!ValidateFrom()) return;
  TMyForm2::accept();
}

bool RunImportWaveDialog() {
  TImportWaveDlg d(QApplication::activeWindow(), ShowSMPTE);
  return RunModal(&d) == QDialog::Accepted;
}

}  // namespace vx
