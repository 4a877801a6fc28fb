#pragma once
// The symbol keys that a US keyboard gives for Shift+digit, read as their
// digits (window key tables treat "Shift+3" as "3").
#include <QtCore/qnamespace.h>

namespace vx {

// '0'..'9' for the shifted digit's symbol key; 0 for any other key.
inline int ShiftedDigitOfKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

}  // namespace vx
