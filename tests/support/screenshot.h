#pragma once
#include <QImage>
#include <QString>

class QWidget;

namespace vx::test {

// Renders a widget (shown offscreen) to an image, as the user would see it.
QImage RenderWidget(QWidget* w);

// Renders a widget and saves it as <build>/screenshots/<name>.png; returns the path.
QString SaveScreenshot(QWidget* w, const QString& name);
// Saves an image drawn by the test the same way.
QString SaveScreenshotImage(const QImage& image, const QString& name);

}  // namespace vx::test
