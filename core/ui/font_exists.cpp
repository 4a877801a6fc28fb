/*
 * Looks for a font family by case-sensitive name in Qt's font database; an empty name gives false.
 */
#include "core/ui/font_exists.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace vx {

bool FontExists(const std::string& faceName) {
  const QString name = QString::fromUtf8(faceName.c_str()).left(100);
  if (name.isEmpty()) return false;
  return QFontDatabase::families().contains(name, Qt::CaseSensitive);
}

}  // namespace vx
