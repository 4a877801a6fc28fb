#pragma once
// The "Comments" window: free text that belongs to the song. The text lives
// only in the memo; saving a song asks the window for it and loading one
// hands it back, without marking the song modified. Closing only hides the
// window, so the text stays for the next save.
#include <QWidget>
#include <cstdint>
#include <string>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace vx {

// Options of the window kept in an unused stretch of the options record: the
// comment font (LOGFONT, 60 bytes) and whether the window showed at the last close.
constexpr uint32_t kOptCommentFont = 3680;
constexpr uint32_t kOptCommentsWindowShown = 3740;

class TCommentWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TCommentWindow(QWidget* parent = nullptr);
  ~TCommentWindow() override;

  // At most maxChars characters of the text.
  std::string GetComments(int maxChars) const;
  // Replaces the text; the song does not count as modified by it.
  void SetComments(const std::string& text);
  void ClearComments();
  // The font button: a font dialog, stored in the options and applied.
  void Button1Click();
  // The stored comment font becomes the window's font.
  void ApplyStoredFont();

  QPlainTextEdit* Memo1 = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool loading_ = false;
};

// The window while it exists (nullptr otherwise).
TCommentWindow* CommentWindow();
// Whether the comments window shows (the window itself, or its frame in the
// main window's client area).
bool CommentWindowVisible();
void ShowCommentWindow();

// The comments as a song file stores them (empty without the window), and a
// loaded song's comments put in, the window shown when asked and they are
// not empty.
std::string CommentWindowText();
void SetCommentWindowText(const std::string& text, bool showWindow);

}  // namespace vx
