/*
 * Builds and shows the About box and paints its title by hand. The constructor lays out child
 * widgets at fixed positions, with captions from the message catalogue or built-in fallbacks. The
 * title label stays hidden and only lends its font and place to paintEvent, which draws TitleText
 * there. The two page buttons go through OpenMakersPage, which either starts the browser or says
 * that no address is set.
 */
#include "mainwindow/ui/about_box.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>
#include <cstdlib>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/open_url.h"
#include "core/program_version.h"
#include "core/ui/modal_run.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/splash_screen.h"

namespace vx {

namespace {

// The catalogue is asked only for an id it holds, and an empty entry counts as missing, so the
// fallback shows in both cases. The fallback is read as Latin-1 and the catalogue text as UTF-8.
QString Text(int id, const char* fallback) {
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return s.empty() ? QString::fromLatin1(fallback) : QString::fromStdString(s);
}

}  // namespace

void OpenMakersPage(const std::string& address) {
  if (address.empty()) {
    ShowFlashMessage(7000, QObject::tr("No web address is set for this page.").toStdString());
    return;
  }
  OpenUrlInBrowser(address);  // a browser that cannot be started passes silently
}

void DrawRaisedLoweredText(QPainter& p, const QFont& font, const QRect& rect, int top, const QString& text) {
  // The painter's current brush is the background, so the caller sets it before the call.
  p.fillRect(rect, p.brush());
  const QFont saved = p.font();
  const QFontMetrics fm(font);
  // The width of one "^" is taken off because the mark is not drawn. With left 10, width 400, text
  // 260 and mark 10, x starts at 10 + (400 - 250 + 1) / 2 = 85.
  int x = rect.left() + (rect.width() - (fm.horizontalAdvance(text) - fm.horizontalAdvance('^')) + 1) / 2;
  const int bigHeight = fm.height();
  // Holds a mark for the next character only; it is cleared once that character is drawn. Of two
  // marks in a row the later one counts.
  QChar mark;
  for (QChar c : text) {
    if (c == '_' || c == '^') {
      mark = c;
      continue;
    }
    QFont f = font;
    int y = top;
    if (!mark.isNull()) {
      // The font has to be sized in points, as pointSizeF gives -1 for one sized in pixels.
      f.setPointSizeF(font.pointSizeF() * (mark == '_' ? 0.8 : 0.9));
      const int h = QFontMetrics(f).height();
      // With a full height of 30, a raised character of height 27 moves up by |216 - 300| / 20 =
      // 4, and a lowered one of height 24 moves down by |192 - 300| / 10 = 10.
      y = mark == '_' ? top + std::abs(h * 8 - bigHeight * 10) / 10 : top - std::abs(h * 8 - bigHeight * 10) / 20;
    }
    p.setFont(f);
    const int w = QFontMetrics(f).horizontalAdvance(c);
    p.save();
    // Each character is clipped to its own advance width; the save and restore around it keep the
    // clip from staying on the caller's painter.
    p.setClipRect(QRect(x, rect.top(), w, rect.height()));
    // drawText takes the baseline, while y is the top of the character, so the ascent is added.
    p.drawText(x, y + QFontMetrics(f).ascent(), QString(c));
    p.restore();
    x += w;
    mark = QChar();
  }
  p.setFont(saved);
}

TABOUTBOX::TABOUTBOX(QWidget* parent) : QDialog(parent) {
  setObjectName("ABOUTBOX");
  setWindowTitle(Text(279, "About"));
  resize(420, 400);
  // The start-up picture heads the box.
  ZR = new QLabel(this);
  ZR->setObjectName("ZR");
  ZR->setGeometry(10, 8, 400, 100);
  ZR->setAlignment(Qt::AlignCenter);
  ZR->setPixmap(StartupPicture().scaledToHeight(100, Qt::SmoothTransformation));
  TitleText = QStringLiteral("Tessarelium^\u00AE Pro Audio");
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName("TitleLabel");
  QFont titleFont = font();
  titleFont.setPointSize(18);
  titleFont.setBold(true);
  TitleLabel->setFont(titleFont);
  TitleLabel->setGeometry(10, 122, 400, 36);
  TitleLabel->setText(Text(1695, "") + TitleText);
  TitleLabel->hide();  // the title is painted with its raised mark
  auto* by = new QLabel(Text(1696, "by"), this);
  by->setObjectName("By");
  by->setGeometry(10, 168, 400, 18);
  by->setAlignment(Qt::AlignCenter);
  auto* maker = new QLabel(Text(3258, "Korvane"), this);
  maker->setObjectName("MakerLabel");
  maker->setGeometry(10, 188, 400, 18);
  maker->setAlignment(Qt::AlignCenter);
  std::string version;
  VersionTextWithRelease(version);
  VersionStatic = new QLabel(QStringLiteral("Version ") + QString::fromStdString(version), this);
  VersionStatic->setObjectName("VersionStatic");
  VersionStatic->setProperty("tag", 103);
  VersionStatic->setGeometry(10, 212, 400, 18);
  VersionStatic->setAlignment(Qt::AlignCenter);
  auto* rights = new QLabel(Text(1697, "All rights reserved."), this);
  rights->setObjectName("RightsLabel");
  rights->setGeometry(10, 236, 400, 18);
  rights->setAlignment(Qt::AlignCenter);
  auto* years = new QLabel(QStringLiteral("Copyright \u00A9 2024-2026"), this);
  years->setObjectName("YearsLabel");
  years->setGeometry(10, 260, 400, 18);
  years->setAlignment(Qt::AlignCenter);
  auto* credit = new QLabel(Text(5178, "Time stretching by the Rubber Band library."), this);
  credit->setObjectName("Label1");
  credit->setGeometry(10, 284, 400, 18);
  credit->setAlignment(Qt::AlignCenter);

  OK = new QPushButton(Text(270, "OK"), this);
  OK->setObjectName("OK");
  OK->setProperty("tag", 1);
  OK->setGeometry(160, 360, 100, 28);
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  Button1 = new QPushButton(tr("Web site"), this);
  Button1->setObjectName("Button1");
  Button1->setToolTip(Text(4200, ""));
  Button1->setGeometry(40, 320, 150, 28);
  // The address is read at the click, so a change in the settings counts even while the box is
  // open.
  connect(Button1, &QPushButton::clicked, this, [] { OpenMakersPage(ToolBarOptions.WebSiteAddress); });
  Button2 = new QPushButton(Text(3909, "Forum"), this);
  Button2->setObjectName("Button2");
  Button2->setToolTip(Text(4201, ""));
  Button2->setGeometry(230, 320, 150, 28);
  connect(Button2, &QPushButton::clicked, this, [] { OpenMakersPage(ToolBarOptions.ForumAddress); });
}

void TABOUTBOX::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  p.setBrush(palette().window());
  p.setPen(palette().windowText().color());
  DrawRaisedLoweredText(p, TitleLabel->font(), TitleLabel->geometry(), TitleLabel->y(), TitleText);
}

void ShowAboutBox(QWidget* owner) {
  // The box is on the stack and goes, with its child widgets, when the modal run returns.
  TABOUTBOX box(owner);
  RunModal(&box);
}

}  // namespace vx
