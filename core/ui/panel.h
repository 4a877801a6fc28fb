#pragma once
// A raised panel that shows a caption centred in it, as dialogs use for
// status texts set by tag.
#include <QFrame>
#include <QString>

namespace vx {

class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace vx
