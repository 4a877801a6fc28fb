#include <QApplication>

#include "platform/ui/qt_message_pump.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vx::InstallQtMessagePump();
  return 0;
}
