#include "core/ui/custom_choice_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"

namespace vx {

int CustomChoiceDialog(const std::string& text, const std::vector<std::string>& buttons, QWidget* owner) {
  QDialog d(owner ? owner : ActiveBoxOwner());
  d.setObjectName("CustomChoiceDialog");
  d.setWindowTitle(QString::fromStdString(ProgramCaption()));
  auto* layout = new QVBoxLayout(&d);
  auto* label = new QLabel(QString::fromStdString(text), &d);
  label->setWordWrap(true);
  layout->addWidget(label);
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* b = new QPushButton(QString::fromStdString(buttons[i]), &d);
    b->setObjectName(QString("ChoiceButton%1").arg(i + 1));
    b->setAutoDefault(i == 0);
    const int result = static_cast<int>(i + 1);
    QObject::connect(b, &QPushButton::clicked, &d, [&d, result] { d.done(result); });
    layout->addWidget(b);
  }
  const int r = RunModal(&d);
  return r >= 1 && r <= static_cast<int>(buttons.size()) ? r : 0;
}

}  // namespace vx
