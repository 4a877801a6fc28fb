/*
 * Shows one small box at a time while playback is held back, with the main window disabled behind
 * it. ShowCountInBox creates, replaces or removes the box, and ShowCountInBeat writes the current
 * beat into it. When the user closes it, closeEvent calls CountInCancelled; when the program hides
 * it, the box is deleted without that call. g_box clears itself when the box is destroyed, while
 * g_shown is kept by hand beside it.
 */
#include "views/performance/ui/count_in_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

std::function<void()> CountInCancelled;

namespace {

QPointer<TMESSAGECANCEL> g_box;
bool g_shown = false;
// The main window's size when the box was first made.
int g_mainW = 0, g_mainH = 0;

void EnableMain(QWidget* main) {
  if (main) main->setEnabled(true);
}

}  // namespace

TMESSAGECANCEL* CountInBox() { return g_box.data(); }
bool CountInBoxShown() { return g_shown; }

TMESSAGECANCEL::TMESSAGECANCEL(QWidget* mainWindow, const QString& text, bool countIn)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), main_(mainWindow) {
  setObjectName(QStringLiteral("TMESSAGECANCEL"));
  setWindowTitle(QStringLiteral(" "));
  setAttribute(Qt::WA_DeleteOnClose);
  // Zero means not measured yet, so later boxes keep the proportions of the first one.
  if (main_ && g_mainW == 0) {
    g_mainW = std::max(300, main_->width());
    g_mainH = std::max(200, main_->height());
  }
  resize(260, 110);
  Text = new QLabel(text, this);
  Text->setObjectName(QStringLiteral("Text"));
  Text->setAlignment(Qt::AlignCenter);
  Text->setWordWrap(true);
  Text->setGeometry(10, 10, width() - 20, 40);
  NumbersLabel = new QLabel(this);
  NumbersLabel->setObjectName(QStringLiteral("NumbersLabel"));
  NumbersLabel->setAlignment(Qt::AlignCenter);
  NumbersLabel->hide();
  Cancel = new QPushButton(QString::fromStdString(PS(271)), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  Cancel->setDefault(true);
  Cancel->setGeometry((width() - 80) / 2, height() - 34, 80, 24);
  QObject::connect(Cancel, &QPushButton::clicked, this, [this] { close(); });
  if (countIn) LayOutNumbers();
}

TMESSAGECANCEL::~TMESSAGECANCEL() {
  if (g_box == this) g_shown = false;
}

void TMESSAGECANCEL::LayOutNumbers() {
  {
    // With a main window of 1200 by 800, extra is 90 and the box 200 high. The number field is 120
    // by 80 with 70 pixel text, and Cancel sits at 200 - 10 - 24 = 166.
    const int extra = g_mainH / 10 + 10;
    resize(width(), 110 + extra);
    const int w = std::max(40, g_mainW / 10);
    const int h = std::max(20, g_mainH / 10);
    NumbersLabel->setGeometry(width() / 2 - w / 2, Text->y() + Text->height() + 5, w, h);
    QFont f = NumbersLabel->font();
    f.setPixelSize(std::max(8, h - 10));
    NumbersLabel->setFont(f);
    NumbersLabel->setText(QString());
    NumbersLabel->show();
    Cancel->move((width() - Cancel->width()) / 2, height() - 10 - Cancel->height());
  }
}

void TMESSAGECANCEL::SetCountInNumber(const QString& text) {
  // A box opened without numbers gets its taller layout on the first beat. isHidden turns false
  // once show was called on the label, so this happens once.
  if (NumbersLabel->isHidden()) LayOutNumbers();
  NumbersLabel->setText(text);
}

void TMESSAGECANCEL::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (main_) main_->setEnabled(false);
  setEnabled(true);
}

void TMESSAGECANCEL::closeEvent(QCloseEvent* e) {
  // CountInCancelled may lead back to another close, and the flag keeps it from being called
  // twice.
  if (closing_) {
    QDialog::closeEvent(e);
    return;
  }
  closing_ = true;
  g_shown = false;
  if (CountInCancelled) CountInCancelled();
  EnableMain(main_);
  QDialog::closeEvent(e);
}

void ShowCountInBox(QWidget* mainWindow, bool show, const std::string& text) {
  if (!show) {
    // A hide without a box only re-enables the main window.
    g_shown = false;
    EnableMain(mainWindow);
    if (g_box) {
      TMESSAGECANCEL* box = g_box;
      g_box = nullptr;
      box->hide();
      // deleteLater waits for the event loop, so a hide that comes from within the box's own event
      // handling does not destroy it midway.
      box->deleteLater();
    }
    return;
  }
  g_shown = true;
  // A second show replaces the first box: one box at most.
  if (g_box) {
    TMESSAGECANCEL* old = g_box;
    g_box = nullptr;
    old->hide();
    old->deleteLater();
  }
  const QString shown = QString::fromStdString(text);
  const bool countIn = InCountDown() || text == "Counting Down... ";
  auto* box = new TMESSAGECANCEL(mainWindow, shown, countIn);
  g_box = box;
  if (mainWindow) {
    const QPoint c = mainWindow->mapToGlobal(mainWindow->rect().center());
    box->move(c - QPoint(box->width() / 2, box->height() / 2));
  }
  box->show();
  box->raise();
  QApplication::processEvents();
}

void ShowCountInBeat() {
  if (!g_box || !g_shown || !InCountDown() || !Song.Switches || !Song.Switches->ClockRunning.load() || !Song.TimeVars ||
      Song.Switches->SyncMode.load() != 1)
    return;
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t ticks = 0;
  // A negative position counts as tick 0.
  TickToMBT(std::max(0, Song.TimeVars->CurrentTick.load()), measure, beat, ticks);
  g_box->SetCountInNumber(QString::number(beat));
}

}  // namespace vx
