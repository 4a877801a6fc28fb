#include "editing/ui/track_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "editing/track_operations.h"

namespace vx {

int32_t SwapTrackA = 1, SwapTrackB = 2;

TSwapTracksForm::TSwapTracksForm(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SwapTracksForm"));
  setWindowTitle(tr("Swap Tracks"));
  setProperty("helpContext", 49329);
  auto* label1 = new QLabel(QString::fromStdString(PS(1747)), this);
  label1->setObjectName(QStringLiteral("Label1"));
  label1->setGeometry(12, 15, 110, 16);
  Edit1 = new QLineEdit(QString::number(SwapTrackA), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(130, 12, 50, 21);
  label1->setBuddy(Edit1);
  auto* label2 = new QLabel(QString::fromStdString(PS(1748)), this);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setGeometry(12, 45, 110, 16);
  Edit2 = new QLineEdit(QString::number(SwapTrackB), this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(130, 42, 50, 21);
  label2->setBuddy(Edit2);
  int x = 12;
  for (auto [caption, tag] : {std::pair{"OK", 1}, std::pair{"Cancel", 2}, std::pair{"&Help", 3}}) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(tag == 1 ? "OKButton" : tag == 2 ? "CancelButton" : "HelpButton"));
    SetTag(b, tag);
    b->setGeometry(x, 78, 75, 25);
    b->setAutoDefault(false);
    x += 85;
    if (tag == 1) {
      b->setDefault(true);
      connect(b, &QPushButton::clicked, this, &QDialog::accept);
    } else if (tag == 2) {
      connect(b, &QPushButton::clicked, this, &QDialog::reject);
    }
  }
  TranslateOKCancelHelp(this);
  setFixedSize(270, 115);
}

void TSwapTracksForm::accept() {
  int32_t err = 0;
  const int32_t a = GetEditInt(Edit1, 1, kSongTrackCount, err, SwapTrackA);
  if (err != 0) return;
  const int32_t b = GetEditInt(Edit2, 1, kSongTrackCount, err, SwapTrackB);
  if (err != 0) return;
  if (a == b) {
    ShowErrorBox(PS(3464), PS(28));
    return;
  }
  SwapTrackA = a;
  SwapTrackB = b;
  TVXForm::accept();
}

bool RunSwapTracksDialog() {
  if (Switches && Switches->ClockRunning) return false;
  TSwapTracksForm dialog(MainFormWidget());
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  SwapTracks(SwapTrackA, SwapTrackB);
  SwapTracks(SwapTrackA + kSongTrackCount, SwapTrackB + kSongTrackCount);
  return true;
}

}  // namespace vx
