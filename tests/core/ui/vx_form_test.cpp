/*
 * Checks how forms adapt to the program's font and language, and how the track bar paints itself.
 * A form compares the font height it was designed at with the application's default font and
 * scales its size, children and font by a fraction. The language tests switch global settings and
 * look at the form, hint and button texts or fonts that result. The track bar test renders a form
 * to an image and probes single pixels at positions worked out from the bar's rectangles.
 */
#include "core/ui/vx_form.h"

#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/track_bar.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class VXFormTest : public test::UiTest {
 protected:
  // Changes the font of the whole application; the fixture starts at 11 pixels and restores the
  // saved font afterwards.
  void SetDefaultFontPixels(int px) {
    QFont f = QApplication::font();
    f.setPixelSize(px);
    QApplication::setFont(f);
  }
};

// Needs no fixture, as only numbers go in and out. Growing gives actual over designed, 13/11.
// Shrinking need not: 20 to 16 gives 111/154, about 0.72, where 16/20 would be 0.8.
TEST(FormScale, Factors) {
  struct Case {
    int designed, actual;
    bool scaled;
    int m, d;
  } cases[] = {{11, 13, true, 13, 11}, {11, 11, false, 0, 0}, {16, 13, true, 100, 123},
               {20, 16, true, 111, 154}, {13, 16, true, 16, 13}};
  for (const auto& c : cases) {
    int m = 0, d = 0;
    EXPECT_EQ(FormScaleFactor(c.designed, c.actual, m, d), c.scaled) << c.designed << "/" << c.actual;
    // The factors are checked only when scaling is called for.
    if (c.scaled) {
      EXPECT_EQ(m, c.m);
      EXPECT_EQ(d, c.d);
    }
  }
}

TEST_F(VXFormTest, FormDesignedForSmallerFontGrows) {
  SetDefaultFontPixels(13);
  TVXForm form;
  form.resize(220, 110);
  auto* label = new QLabel("From", &form);
  label->setGeometry(11, 22, 44, 11);
  form.ApplyDesignScaling();
  // Everything is multiplied by 13/11: 220 becomes 260, 110 becomes 130, and the label's 44
  // becomes 52.
  EXPECT_EQ(form.size(), QSize(260, 130));
  EXPECT_EQ(label->geometry(), QRect(13, 26, 52, 13));
  EXPECT_EQ(form.font().pixelSize(), 13);
  form.ApplyDesignScaling();  // only once
  EXPECT_EQ(form.size(), QSize(260, 130));
}

TEST_F(VXFormTest, UnchangedAtItsOwnHeightOrWithFrameworkScaling) {
  TVXForm same;
  same.resize(200, 100);
  same.ApplyDesignScaling();
  EXPECT_EQ(same.size(), QSize(200, 100));

  SetDefaultFontPixels(13);
  TVXForm scaled;
  // With this flag set the form leaves its size and font alone, even though the default font is 13
  // pixels and its own is 11.
  scaled.SetScaled(true);
  scaled.resize(200, 100);
  scaled.ApplyDesignScaling();
  EXPECT_EQ(scaled.size(), QSize(200, 100));
  EXPECT_EQ(scaled.font().pixelSize(), 11);
}

TEST_F(VXFormTest, LargerDesignShrinksWhenFirstShown) {
  TVXForm form;
  QFont f = form.font();
  f.setPixelSize(16);
  // The form gets its own 16 pixel font before the default changes, which makes 16 the height it
  // counts as designed at.
  form.setFont(f);
  SetDefaultFontPixels(13);
  form.resize(246, 123);
  auto* b = new QPushButton("OK", &form);
  b->setGeometry(123, 100, 61, 20);
  // No explicit ApplyDesignScaling call here: showing the form is what triggers the scaling.
  form.show();
  EXPECT_EQ(form.size(), QSize(200, 100));  // 100 / 123
  // Results are rounded to the nearest pixel: 61 * 100 / 123 is 49.6 and gives 50, 100 * 100 / 123
  // is 81.3 and gives 81.
  EXPECT_EQ(b->geometry(), QRect(100, 81, 50, 16));
  EXPECT_EQ(form.font().pixelSize(), 13);
}

TEST_F(VXFormTest, JapaneseInterfaceFontOnEveryFormButTheMainWindow) {
  ActiveLanguageCode = 10;
  SetJapaneseFontName(nullptr);
  EXPECT_EQ(GetJapaneseFontName(), "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
  TVXForm dialog;
  dialog.ApplyDesignScaling();
  EXPECT_EQ(dialog.font().family(), QString::fromUtf8("\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"));
  EXPECT_EQ(dialog.font().pointSize(), 9);

  TVXForm mainForm;
  // Registering the form as the main window exempts it from the Japanese face, so it keeps its 11
  // pixel font.
  SetMainFormWidget(&mainForm);
  mainForm.ApplyDesignScaling();
  EXPECT_EQ(mainForm.font().pixelSize(), 11);
  SetMainFormWidget(nullptr);

  // Without the face the form falls back to "System", and its height then comes from the 11 to 13
  // scaling instead of the fixed 9 points.
  JapaneseFontPresent = false;
  SetDefaultFontPixels(13);
  TVXForm rescaled;
  rescaled.ApplyDesignScaling();
  EXPECT_EQ(rescaled.font().family(), "System");
  EXPECT_EQ(rescaled.font().pixelSize(), 13);  // the rescaling sets the height
  ActiveLanguageCode = 0;
  JapaneseFontName.clear();
}

// Hints take the Japanese face at 9 points under the Japanese interface (or
// "System" without that face); other languages leave the hint font alone.
TEST_F(VXFormTest, HintsOfTheJapaneseInterfaceUseItsFace) {
  const QFont before = QToolTip::font();
  const bool present = JapaneseFontPresent;
  // A language other than the Japanese one, so the call must change nothing.
  ActiveLanguageCode = 12;
  ApplyHintWindowFont();
  EXPECT_EQ(QToolTip::font(), before);
  const struct {
    bool facePresent;
    QString family;
  } cases[] = {{true, QString::fromUtf8("\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF")},
               {false, QStringLiteral("System")}};
  ActiveLanguageCode = 10;
  for (const auto& c : cases) {
    JapaneseFontPresent = c.facePresent;
    ApplyHintWindowFont();
    EXPECT_EQ(QToolTip::font().family(), c.family);
    EXPECT_EQ(QToolTip::font().pointSize(), 9);
    EXPECT_FALSE(QToolTip::font().bold());
  }
  ActiveLanguageCode = 0;
  JapaneseFontPresent = present;
  // The hint font belongs to the whole application and the fixture restores only the default font,
  // so it is put back here.
  QToolTip::setFont(before);
}

TEST_F(VXFormTest, StandardButtonsTranslatedOnlyWhenAsked) {
  TVXForm form;
  auto* ok = new QPushButton("&OK", &form);
  auto* help = new QPushButton("&Help", &form);
  // The tag selects the standard text, whatever the button says: tag 1 takes catalogue entry 270,
  // tag 3 entry 272.
  SetTag(ok, 1);
  SetTag(help, 3);
  TranslateOKCancelHelp(&form);
  EXPECT_EQ(ok->text(), "&OK");
  TranslateStandardButtons = true;
  TranslateOKCancelHelp(&form);
  // The flag is global, so it is switched off again right after the one call that needs it.
  TranslateStandardButtons = false;
  EXPECT_EQ(ok->text().toStdString(), PS(270));
  EXPECT_EQ(help->text().toStdString(), PS(272));
}

TEST_F(VXFormTest, FontDialogKeepsSizeWhenAskedAndStartsFromTimes) {
  TLogFontRec lf{};
  lf.lfHeight = -20;
  // The answer must be in place before the call, because ChooseFontDialog does not return until
  // its dialog is closed.
  test::AnswerNextModal([](QDialog* d) {
    ASSERT_NE(qobject_cast<QFontDialog*>(d), nullptr);
    d->reject();
  });
  EXPECT_FALSE(ChooseFontDialog(lf, false));
  // The empty face name was filled in before the dialog opened, so it stays even though the dialog
  // was cancelled.
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(lf.lfHeight, -20);

  QFont chosen;
  test::AnswerNextModal([&chosen](QDialog* d) {
    auto* fd = qobject_cast<QFontDialog*>(d);
    // Takes whatever font the dialog offers, so the test does not depend on which fonts are
    // installed.
    chosen = fd->currentFont();
    fd->accept();
  });
  EXPECT_TRUE(ChooseFontDialog(lf, true));
  EXPECT_EQ(lf.lfHeight, -20);  // no size choice
  EXPECT_EQ(QString::fromLocal8Bit(lf.lfFaceName), chosen.family());
  EXPECT_EQ(lf.lfWeight, static_cast<int32_t>(chosen.weight()));
}

QColor PixelAt(const QImage& img, QPoint p) { return img.pixelColor(p); }

TEST_F(VXFormTest, TrackBarOwnLook) {
  TVXForm form;
  form.resize(120, 240);
  auto* bar = new TVXTrackBar(Qt::Vertical, &form);
  bar->setGeometry(10, 10, 40, 200);
  bar->setRange(0, 10);
  bar->setTickPosition(QSlider::NoTicks);
  bar->setValue(0);
  ASSERT_TRUE(bar->OwnLook());
  EXPECT_EQ(bar->ChannelRect(), QRect(10, 5, 20, 190));
  EXPECT_EQ(bar->ThumbRect(), QRect(8, 189, 24, 11));  // minimum at the bottom

  QImage img = test::RenderWidget(&form);
  test::SaveScreenshot(&form, "track_bar_own_look");
  // The bar's origin in the form: the rectangles above are in the bar's coordinates, the image in
  // the form's.
  const QPoint o(10, 10);
  EXPECT_EQ(PixelAt(img, o + QPoint(12, 100)), QColor(192, 192, 192));  // channel
  EXPECT_EQ(PixelAt(img, o + QPoint(18, 100)), QColor(64, 64, 64));     // groove, left side
  EXPECT_EQ(PixelAt(img, o + QPoint(21, 100)), QColor(223, 223, 223));  // groove, right side
  EXPECT_EQ(PixelAt(img, o + QPoint(20, 194)), QColor(Qt::black));      // thumb face
  EXPECT_EQ(PixelAt(img, o + QPoint(10, 194)), QColor(128, 128, 128));  // thumb body
  EXPECT_EQ(PixelAt(img, o + QPoint(9, 194)), QColor(Qt::white));       // raised edge
  // Ticks: 9 pixels long on both sides, at the ends and 9 between (10 steps).
  const int tickTop = 5 + 191 / 20;
  EXPECT_EQ(PixelAt(img, o + QPoint(5, tickTop)), QColor(Qt::black));
  EXPECT_EQ(PixelAt(img, o + QPoint(1, tickTop)), QColor(Qt::black));
  EXPECT_EQ(PixelAt(img, o + QPoint(35, tickTop)), QColor(Qt::black));
  EXPECT_NE(PixelAt(img, o + QPoint(5, tickTop + 1)), QColor(Qt::black));
  // Values 0 to 10 share the height in 11 parts of 17 pixels, so the tick probed next is at row 14
  // + 51 = 65.
  const int step = 191 / 11;
  EXPECT_EQ(PixelAt(img, o + QPoint(5, tickTop + 3 * step)), QColor(Qt::black));

  bar->setValue(10);
  img = test::RenderWidget(&form);
  EXPECT_EQ(PixelAt(img, o + QPoint(20, 5)), QColor(Qt::black));  // thumb at the top now
  // The thumb covered this row at value 0; now the channel shows there again.
  EXPECT_EQ(PixelAt(img, o + QPoint(12, 194)), QColor(192, 192, 192));

  // Dragging the thumb sets the value.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 100), bar->mapToGlobal(QPointF(20, 100)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // No move event is sent: a press and release at row 100, halfway down the 200 pixel bar, take
  // the value from 10 to 5.
  QApplication::sendEvent(bar, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 100), bar->mapToGlobal(QPointF(20, 100)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
  EXPECT_EQ(bar->value(), 5);

  // The same class inside a plain QWidget does not use its own look.
  QWidget plain;
  auto* other = new TVXTrackBar(Qt::Vertical, &plain);
  EXPECT_FALSE(other->OwnLook());
}

}  // namespace
}  // namespace vx
