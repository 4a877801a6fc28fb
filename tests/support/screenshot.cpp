/*
 * Draws widgets into images and writes them as PNG files under the build folder, creating the
 * screenshots folder when needed.
 */
#include "tests/support/screenshot.h"
#include "vx_test_paths.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace vx::test {

QImage RenderWidget(QWidget* w) {
  if (!w->isVisible()) w->show();
  // Lets pending show and layout events run first, since the image takes its size from the widget
  // afterwards.
  QApplication::processEvents();
  QImage img(w->size(), QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels.
  img.fill(Qt::transparent);
  w->render(&img);
  return img;
}

QString SaveScreenshot(QWidget* w, const QString& name) {
  QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  QString path = dir + "/" + name + ".png";
  RenderWidget(w).save(path, "PNG");
  return path;
}

QString SaveScreenshotImage(const QImage& image, const QString& name) {
  QString dir = QStringLiteral(VX_BUILD_DIR) + "/screenshots";
  QDir().mkpath(dir);
  QString path = dir + "/" + name + ".png";
  image.save(path, "PNG");
  return path;
}

}  // namespace vx::test
