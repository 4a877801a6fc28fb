#include "mainwindow/ui/splash_screen.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "platform/mmtime.h"

namespace vx {

namespace {

constexpr int kSplashWidth = 480;
constexpr int kSplashPictureHeight = 260;
constexpr int kVersionStripHeight = 20;
constexpr uint32_t kSplashMinimumMs = 1500;

// The picture: a night sky, a staff with a few notes and the program's name.
void PaintStartupPicture(QPainter& p, const QFont& base) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kSplashPictureHeight);
  sky.setColorAt(0, QColor(24, 34, 64));
  sky.setColorAt(1, QColor(70, 28, 52));
  p.fillRect(0, 0, kSplashWidth, kSplashPictureHeight, sky);
  // A staff with a few notes across the picture.
  p.setPen(QPen(QColor(228, 220, 192, 90), 1));
  for (int i = 0; i < 5; ++i) p.drawLine(30, 170 + i * 10, kSplashWidth - 30, 170 + i * 10);
  p.setBrush(QColor(228, 220, 192, 150));
  p.setPen(Qt::NoPen);
  const int notes[][2] = {{90, 205}, {150, 195}, {210, 185}, {270, 190}, {330, 175}, {390, 180}};
  for (const auto& n : notes) p.drawEllipse(QPoint(n[0], n[1]), 7, 5);
  QFont title = base;
  title.setPointSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(240, 232, 204));
  p.drawText(QRect(0, 50, kSplashWidth, 60), Qt::AlignCenter, QStringLiteral("Tessarelium Pro"));
  QFont sub = base;
  sub.setPointSize(12);
  p.setFont(sub);
  p.setPen(QColor(228, 220, 192));
  p.drawText(QRect(0, 110, kSplashWidth, 30), Qt::AlignCenter, QStringLiteral("MIDI and audio sequencer"));
  p.restore();
}

// The picture and, below it, the version strip.
class TSplashWindow : public QWidget {
 public:
  TSplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSplashWidth, kSplashPictureHeight + kVersionStripHeight);
    std::string version;
    VersionTextWithRelease(version);
    VersionLine = QString::fromStdString(PS(3910) + " " + version);
    setAccessibleName(VersionLine);
  }
  QString VersionLine;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintStartupPicture(p, font());
    // The strip: dark grey, framed, the version centred 2 pixels below its top.
    const QRect strip(0, kSplashPictureHeight, kSplashWidth, kVersionStripHeight);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(strip, QColor(64, 64, 64));
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::NoBrush);
    p.drawRect(strip.adjusted(0, 0, -1, -1));
    p.setFont(font());
    p.setPen(QColor(228, 220, 192));
    p.drawText(strip.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, VersionLine);
  }
};

QPointer<TSplashWindow> g_splash;
uint32_t g_shownAt = 0;
uint32_t g_hiddenAt = 0;

void HideSplashNow() {
  if (!g_splash) return;
  g_splash->close();
  g_splash = nullptr;
  g_hiddenAt = timeGetTime();
}

}  // namespace

QPixmap StartupPicture() {
  QPixmap picture(kSplashWidth, kSplashPictureHeight);
  picture.fill(Qt::black);
  QPainter p(&picture);
  PaintStartupPicture(p, QGuiApplication::font());
  return picture;
}

void ShowSplashScreen() {
  if (g_splash) return;
  g_shownAt = timeGetTime();
  g_hiddenAt = 0;
  g_splash = new TSplashWindow;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const QRect r(area.left() + area.width() / 2 - kSplashWidth / 2,
                  area.top() + area.height() / 2 - (kSplashPictureHeight + kVersionStripHeight) / 2, kSplashWidth,
                  kSplashPictureHeight + kVersionStripHeight);
    g_splash->move(r.topLeft());
    if (r.contains(QCursor::pos())) QCursor::setPos(r.bottomRight());
  }
  g_splash->show();
  // The display maps the window in its own time and nothing is drawn before
  // it is exposed; the main window's creation that follows runs without an
  // event loop, so the picture is drawn here (for at most half a second).
  const uint32_t waitFrom = timeGetTime();
  while (g_splash && g_splash->windowHandle() && !g_splash->windowHandle()->isExposed() &&
         timeGetTime() - waitFrom < 500)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 20);
  if (g_splash) g_splash->repaint();
}

void HideSplashScreen(bool now) {
  if (!g_splash) return;
  const uint32_t shownFor = timeGetTime() - g_shownAt;
  if (now || shownFor >= kSplashMinimumMs) {
    HideSplashNow();
    return;
  }
  // The main window is mapped once the event loop runs again, over the
  // picture where no window manager keeps it on top: raised after that.
  QTimer::singleShot(0, g_splash.data(), [] {
    if (g_splash) g_splash->raise();
  });
  QTimer::singleShot(static_cast<int>(kSplashMinimumMs - shownFor), Qt::PreciseTimer, g_splash.data(), [] { HideSplashNow(); });
}

QWidget* SplashScreen() { return g_splash.data(); }
uint32_t SplashShownAt() { return g_shownAt; }
uint32_t SplashHiddenAt() { return g_hiddenAt; }

}  // namespace vx
