#pragma once
// The About box (Help > About), the title drawing with raised and lowered
// characters, and the opener of the maker's web pages.
#include <QDialog>
#include <string>

class QLabel;
class QPainter;
class QPushButton;

namespace vx {

// Draws the text centred in the rectangle: a character after "^" is raised
// and smaller, one after "_" lowered and smaller; the marks themselves are
// not drawn.
void DrawRaisedLoweredText(QPainter& p, const QFont& font, const QRect& rect, int top, const QString& text);

class TABOUTBOX : public QDialog {
 public:
  explicit TABOUTBOX(QWidget* parent);
  QLabel* ZR = nullptr;  // the picture
  QLabel* TitleLabel = nullptr;
  QLabel* VersionStatic = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Button1 = nullptr;  // the maker's web site
  QPushButton* Button2 = nullptr;  // the forum
  QString TitleText;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// Help > About: shows the box modally.
void ShowAboutBox(QWidget* owner);

// Opens one of the maker's web pages (an address from the settings) in the
// browser; an address not set is said so in a flash message.
void OpenMakersPage(const std::string& address);

}  // namespace vx
