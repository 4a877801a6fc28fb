// The program's picture controls: setter rules, knob frames and angles,
// slider geometry and dragging, speed buttons, and the Mixer's range list.
#include "core/ui/controls/bmp_controls.h"
#include "core/ui/controls/custom_knob.h"
#include "core/ui/controls/slider_frames.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <cmath>

#include "mixer/ui/new_mixer_form.h"
#include "mixer/ui/vert_vu_meter.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

using ControlsTest = test::UiTest;

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  const QPointF local(at);
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(ControlsTest, SettersKeepMaxAboveMinAndValInside) {
  TLkbmBmpSlider s;
  int events = 0;
  s.OnValueChanged = [&](QWidget*) { ++events; };
  s.SetMin(200);
  EXPECT_EQ(s.Min(), 200);
  EXPECT_EQ(s.Max(), 201);
  EXPECT_EQ(s.Val(), 200);
  TLkbmBmpKnob k;
  k.SetMin(0);
  k.SetMax(0);
  EXPECT_EQ(k.Min(), -1);
  EXPECT_EQ(k.Max(), 0);
  k.SetMax(127);
  k.SetVal(500);
  EXPECT_EQ(k.Val(), 127);
  EXPECT_EQ(events, 0) << "setters fire no event";
}

TEST_F(ControlsTest, KnobShowsTheFrameOfItsValue) {
  TLkbmBmpKnob k;
  k.SetImageList(&MixerKnobFrames());
  ASSERT_EQ(MixerKnobFrames().AllocBy, 80);
  ASSERT_EQ(MixerKnobFrames().Size(), QSize(30, 30));
  const struct { int val, frame; } cases[] = {{0, 0}, {64, 40}, {127, 79}};
  for (const auto& c : cases) {
    k.SetVal(c.val);
    EXPECT_EQ(k.FrameIndex(), c.frame) << c.val;
    const QImage drawn = k.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage frame = MixerKnobFrames().Frames[c.frame].convertToFormat(QImage::Format_ARGB32);
    // Compare where the frame is opaque (the grab has the window colour behind it).
    int differing = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        if (qAlpha(frame.pixel(x, y)) == 255 && drawn.pixel(x, y) != frame.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << c.val;
  }
}

TEST_F(ControlsTest, KnobAnglesSweepClockwiseFromTheBottom) {
  TLkbmBmpKnob k;
  const QPoint c(100, 100);
  auto at = [&](double degFromDown) {  // positive: to the right of straight down
    const double r = qDegreesToRadians(degFromDown);
    return QPoint(c.x() + static_cast<int>(std::lround(50 * std::sin(r))),
                  c.y() + static_cast<int>(std::lround(50 * std::cos(r))));
  };
  int events = 0;
  k.OnValueChanged = [&](QWidget*) { ++events; };
  const struct { QPoint p; int val; } cases[] = {
      {QPoint(100, 40), 64}, {QPoint(100, 160), 127}, {at(-10), 0}, {at(10), 127}, {QPoint(40, 100), 29}};
  for (const auto& cs : cases) {
    k.TrackKnobTo(cs.p, c);
    EXPECT_EQ(k.Val(), cs.val) << cs.p.x() << "," << cs.p.y();
  }
  EXPECT_EQ(events, 5);
  k.TrackKnobTo(QPoint(40, 100), c);
  EXPECT_EQ(events, 5) << "an unchanged value fires nothing";
}

TEST_F(ControlsTest, SliderPressJumpsTheThumbAndDragsWithoutAThumbList) {
  TLkbmBmpSlider s;
  s.SetThumbImageList(&VolumeThumbFrames());
  s.SetSliderHeight(112);
  ASSERT_FALSE(s.IsHorzSlider());
  const int travel = 112 - VolumeThumbFrames().Size().height();
  EXPECT_DOUBLE_EQ(s.PixelMul(), travel / 127.0);
  int events = 0;
  s.OnValueChanged = [&](QWidget*) { ++events; };
  // The thumb centre goes to the press point: the bottom is the minimum.
  Mouse(&s, QEvent::MouseButtonPress, QPoint(10, 111));
  EXPECT_EQ(s.Val(), 0);
  EXPECT_EQ(events, 1);
  Mouse(&s, QEvent::MouseButtonRelease, QPoint(10, 111));
  EXPECT_EQ(s.ThumbPos(), QPoint(0, travel));
  // Without a thumb list nothing is drawn but a drag still changes the value.
  TLkbmBmpSlider bare;
  bare.SetSliderHeight(20);
  bare.SetSliderWidth(95);
  ASSERT_TRUE(bare.IsHorzSlider());
  Mouse(&bare, QEvent::MouseButtonPress, QPoint(0, 5));
  Mouse(&bare, QEvent::MouseMove, QPoint(200, 5));
  Mouse(&bare, QEvent::MouseButtonRelease, QPoint(200, 5));
  EXPECT_EQ(bare.Val(), 127);
}

// Speed buttons: only grouped ones stay down; a press toggles them at once,
// the release inside clicks; a group on one parent holds one down button;
// without AllowAllUp a down button cannot be put up.
TEST_F(ControlsTest, SpeedButtonGroupsTogglesAndClicks) {
  QWidget parent;
  TLKBMSpeedButton b("M", Qt::yellow, &parent);
  b.resize(22, 16);
  int clicks = 0, presses = 0;
  b.OnClick = [&] { ++clicks; };
  b.OnMouseDown = [&] { ++presses; };
  // Ungrouped: never down; shows down only while held inside.
  b.SetDown(true);
  EXPECT_FALSE(b.Down());
  Mouse(&b, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_FALSE(b.Down());
  EXPECT_TRUE(b.ShowsDown());
  Mouse(&b, QEvent::MouseMove, QPoint(40, 3));
  EXPECT_FALSE(b.ShowsDown()) << "the pointer left while held";
  Mouse(&b, QEvent::MouseButtonRelease, QPoint(40, 3));
  EXPECT_EQ(clicks, 0) << "released outside";
  EXPECT_EQ(presses, 1);

  // Grouped with AllowAllUp: down at the press, up at the next press.
  b.SetGroupIndex(1);
  b.SetAllowAllUp(true);
  Mouse(&b, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_TRUE(b.Down()) << "changes at the press";
  EXPECT_EQ(clicks, 0);
  Mouse(&b, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_EQ(clicks, 1);
  Mouse(&b, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_FALSE(b.Down());
  Mouse(&b, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_EQ(clicks, 2);

  // Two buttons of group 2 on one parent: pressing one releases the other;
  // a third of another group is left alone.
  TLKBMSpeedButton x("A", Qt::yellow, &parent), y("B", Qt::yellow, &parent), z("C", Qt::yellow, &parent);
  for (TLKBMSpeedButton* w : {&x, &y}) {
    w->resize(22, 16);
    w->SetGroupIndex(2);
  }
  z.SetGroupIndex(3);
  z.SetAllowAllUp(true);
  z.SetDown(true);
  x.SetDown(true);
  Mouse(&y, QEvent::MouseButtonPress, QPoint(3, 3));
  Mouse(&y, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_TRUE(y.Down());
  EXPECT_FALSE(x.Down());
  EXPECT_TRUE(z.Down());
  // AllowAllUp false: writing up to the down button is ignored, and so is a press.
  y.SetDown(false);
  EXPECT_TRUE(y.Down());
  Mouse(&y, QEvent::MouseButtonPress, QPoint(3, 3));
  Mouse(&y, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_TRUE(y.Down());
  // A disabled button takes no press and fires nothing.
  y.setEnabled(false);
  const int before = clicks;
  Mouse(&b, QEvent::MouseButtonRelease, QPoint(3, 3));
  EXPECT_EQ(clicks, before) << "a release without a press clicks nothing";
}

// A glyph of n solid frames, each w x h, in the given colours.
QImage SolidGlyph(std::vector<QColor> colours, int w, int h) {
  QImage g(w * static_cast<int>(colours.size()), h, QImage::Format_ARGB32);
  for (size_t i = 0; i < colours.size(); ++i)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) g.setPixelColor(static_cast<int>(i) * w + x, y, colours[i]);
  return g;
}

QColor Centre(QWidget& w) {
  const QImage img = w.grab().toImage();
  return img.pixelColor(img.width() / 2, img.height() / 2);
}

// A button drawing its own caption: each state's frame shows it on that
// state's face; buttons of one caption, colour and size show the same
// frames, and another caption, colour or size (a resize) its own.
TEST_F(ControlsTest, OwnCaptionGlyphsFollowCaptionColourAndSize) {
  QWidget parent;
  TLKBMSpeedButton a("M", QColor(220, 40, 40), &parent), b("M", QColor(220, 40, 40), &parent),
      other("S", QColor(220, 40, 40), &parent), green("M", QColor(40, 220, 40), &parent);
  const TButtonState states[] = {TButtonState::Up, TButtonState::Disabled, TButtonState::Down};
  for (TButtonState st : states) {
    EXPECT_EQ(a.StateFrame(st), b.StateFrame(st));
    EXPECT_NE(a.StateFrame(st), other.StateFrame(st));
    EXPECT_EQ(a.StateFrame(st).size(), QSize(22, 16));
  }
  EXPECT_NE(a.StateFrame(TButtonState::Down), green.StateFrame(TButtonState::Down));
  EXPECT_EQ(a.StateFrame(TButtonState::Up), green.StateFrame(TButtonState::Up));
  EXPECT_EQ(a.StateFrame(TButtonState::Down).pixelColor(1, 1), QColor(220, 40, 40));
  b.resize(30, 20);
  QApplication::sendPostedEvents();
  parent.show();
  QApplication::processEvents();
  EXPECT_EQ(b.StateFrame(TButtonState::Up).size(), QSize(30, 20));
  EXPECT_EQ(a.StateFrame(TButtonState::Up).size(), QSize(22, 16));
  EXPECT_EQ(b.StateFrame(TButtonState::Down).pixelColor(1, 1), QColor(220, 40, 40));
}

// The glyph is the whole look: its frame count comes from its shape, each
// state draws its frame (missing ones made from the up frame), and no face,
// border or press offset is ever drawn.
TEST_F(ControlsTest, SpeedButtonDrawsTheGlyphFrameOfItsState) {
  const struct {
    int Width, Height, Frames;
  } shapes[] = {{64, 16, 4}, {32, 16, 2}, {80, 16, 1}, {30, 16, 1}};
  TLKBMSpeedButton shape;
  for (const auto& c : shapes) {
    shape.SetGlyph(QImage(c.Width, c.Height, QImage::Format_ARGB32));
    EXPECT_EQ(shape.NumGlyphs(), c.Frames) << c.Width;
  }
  shape.SetNumGlyphs(9);
  EXPECT_EQ(shape.NumGlyphs(), 4);

  const QColor up(200, 0, 0), disabled(90, 90, 90), down(0, 160, 0), exclusive(0, 0, 200);
  QWidget parent;
  TLKBMSpeedButton b(&parent);
  b.resize(16, 16);
  b.SetGlyph(SolidGlyph({up, disabled, down, exclusive}, 16, 16));
  EXPECT_EQ(Centre(b), up);
  // Ungrouped: held inside shows the down frame, outside the up frame.
  Mouse(&b, QEvent::MouseButtonPress, QPoint(3, 3));
  EXPECT_EQ(b.State(), TButtonState::Down);
  EXPECT_EQ(Centre(b), down);
  Mouse(&b, QEvent::MouseMove, QPoint(30, 3));
  EXPECT_EQ(Centre(b), up);
  Mouse(&b, QEvent::MouseButtonRelease, QPoint(30, 3));
  // Grouped and down: the exclusive frame; disabled: the disabled frame;
  // enabled again it is exclusive once more.
  b.SetGroupIndex(1);
  b.SetAllowAllUp(true);
  b.SetDown(true);
  EXPECT_EQ(Centre(b), exclusive);
  b.setEnabled(false);
  EXPECT_EQ(Centre(b), disabled);
  b.setEnabled(true);
  EXPECT_EQ(b.State(), TButtonState::Exclusive);

  // Two frames: down and exclusive show the up frame; the disabled frame
  // is the second one.
  b.SetGlyph(SolidGlyph({up, disabled}, 16, 16));
  EXPECT_EQ(Centre(b), up) << "exclusive without its frame";
  b.setEnabled(false);
  EXPECT_EQ(Centre(b), disabled);
  b.setEnabled(true);
  // One frame: the same picture in every state but disabled, which is the
  // up frame embossed (no longer the up colour).
  b.SetGlyph(SolidGlyph({QColor(40, 40, 40)}, 16, 16));
  for (bool d : {true, false}) {
    b.SetDown(d);
    EXPECT_EQ(b.grab().toImage().pixelColor(0, 0), QColor(40, 40, 40)) << "no border, down " << d;
  }
  b.setEnabled(false);
  EXPECT_NE(Centre(b), QColor(40, 40, 40));

  // The second press of a double click toggles the grouped button like a
  // click, and the double click reports only when the button is down after
  // it. Each press-release pair clicks once.
  int doubles = 0, clicks = 0;
  b.setEnabled(true);
  b.OnDblClick = [&] { ++doubles; };
  b.OnClick = [&] { ++clicks; };
  const struct {
    bool downBefore, downAfter;
    int doubles;
  } dbl[] = {{false, true, 1}, {true, false, 0}};
  for (const auto& c : dbl) {
    b.SetDown(c.downBefore);
    doubles = clicks = 0;
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), b.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &e);
    Mouse(&b, QEvent::MouseButtonRelease, QPoint(3, 3));
    EXPECT_EQ(b.Down(), c.downAfter) << c.downBefore;
    EXPECT_EQ(doubles, c.doubles) << c.downBefore;
    EXPECT_EQ(clicks, 1) << c.downBefore;
  }
}

// Layout, Margin and Spacing place the glyph and the caption; a flat button
// is hot while the pointer is over it and fills its face only when opaque,
// not down and not hot.
TEST_F(ControlsTest, SpeedButtonLayoutAndFlatHotTracking) {
  QWidget parent;
  TLKBMSpeedButton b(&parent);
  b.resize(80, 40);
  b.SetGlyph(SolidGlyph({Qt::transparent}, 16, 12));
  // Glyph alone: centred, whatever the spacing.
  EXPECT_EQ(b.GlyphRect(), QRect((80 - 16 + 1) / 2, (40 - 12 + 1) / 2, 16, 12));
  b.SetCaption(QStringLiteral("Mute"));
  const QSize t = b.CaptionRect().size();
  ASSERT_GT(t.width(), 0);
  const int centredMargin = (80 - (16 + 4 + t.width()) + 1) / 2;
  const struct {
    TButtonLayout Layout;
    int Margin, Spacing;
    QPoint Glyph, Text;
  } cases[] = {
      {TButtonLayout::GlyphLeft, -1, 4, {centredMargin, 14}, {centredMargin + 20, (40 - t.height() + 1) / 2}},
      {TButtonLayout::GlyphRight, 2, 4, {62, 14}, {58 - t.width(), (40 - t.height() + 1) / 2}},
      {TButtonLayout::GlyphTop, 3, 1, {32, 3}, {(80 - t.width() + 1) / 2, 16}},
      {TButtonLayout::GlyphBottom, 0, 2, {32, 28}, {(80 - t.width() + 1) / 2, 26 - t.height()}},
  };
  for (const auto& c : cases) {
    b.SetLayout(c.Layout);
    b.SetMargin(c.Margin);
    b.SetSpacing(c.Spacing);
    EXPECT_EQ(b.GlyphRect().topLeft(), c.Glyph) << static_cast<int>(c.Layout);
    EXPECT_EQ(b.CaptionRect().topLeft(), c.Text) << static_cast<int>(c.Layout);
  }
  b.SetMargin(-5);
  EXPECT_EQ(b.Margin(), 0) << "a margin below -1 is ignored";

  // Hot tracking: only a flat, enabled button.
  auto enter = [&] {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&b, &e);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&b, &e);
  };
  enter();
  EXPECT_FALSE(b.MouseInControl()) << "not flat";
  leave();
  b.SetFlat(true);
  b.SetTransparent(false);
  QPalette pal = b.palette();
  pal.setColor(QPalette::Button, QColor(255, 0, 255));
  pal.setColor(QPalette::Window, QColor(0, 64, 0));
  b.setPalette(pal);
  b.setAutoFillBackground(true);
  const auto corner = [&] { return b.grab().toImage().pixelColor(1, 1); };
  EXPECT_EQ(corner(), QColor(255, 0, 255)) << "flat, opaque, not hot: the face is filled";
  enter();
  EXPECT_TRUE(b.MouseInControl());
  EXPECT_NE(corner(), QColor(255, 0, 255)) << "hot: no face";
  leave();
  EXPECT_FALSE(b.MouseInControl());
  b.setEnabled(false);
  enter();
  EXPECT_FALSE(b.MouseInControl()) << "disabled";
}

// The strip background shows the frame of its value and keeps its picture
// for a value without a frame; the vertical label writes upward from its
// left-bottom corner, twice (highlight, shadow) when disabled.
TEST_F(ControlsTest, BackerFramesAndTheVerticalLabel) {
  TLkbmBmpBacker backer;
  EXPECT_EQ(backer.Min(), 0);
  EXPECT_EQ(backer.Max(), 6);
  EXPECT_EQ(backer.size(), QSize(50, 331));
  EXPECT_EQ(backer.MaxBgImageIndx(), -1);
  backer.SetBGImageList(&StripBackgroundFrames());
  EXPECT_EQ(backer.MaxBgImageIndx(), 5);
  const auto shows = [&](int frame) {
    return backer.grab().toImage().pixelColor(25, 100) == StripBackgroundFrames().Frames[frame].pixelColor(25, 100);
  };
  for (int v : {0, 4}) {
    backer.SetVal(v);
    EXPECT_EQ(backer.ShownFrame(), v);
    EXPECT_TRUE(shows(v)) << v;
  }
  backer.SetVal(6);  // inside Min..Max, but no frame 6
  EXPECT_EQ(backer.Val(), 6);
  EXPECT_EQ(backer.ShownFrame(), 4);
  EXPECT_TRUE(shows(4)) << "the previous picture stays";

  TLkbmVertLabel label;
  EXPECT_EQ(label.size(), QSize(12, 80));
  EXPECT_EQ(label.font().family(), QStringLiteral("Arial"));
  label.resize(16, 120);
  label.setText(QStringLiteral("Piano"));
  QPalette pal = label.palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Light, Qt::yellow);
  pal.setColor(QPalette::Dark, Qt::blue);
  label.setPalette(pal);
  label.setAutoFillBackground(true);
  QFont exact = label.font();
  exact.setStyleStrategy(QFont::NoAntialias);  // every ink pixel in its pen's colour
  label.setFont(exact);
  auto inkBox = [&](QColor ink) {
    const QImage img = label.grab().toImage();
    QRect box;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == ink) box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect ink = inkBox(Qt::black);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.height(), 2 * ink.width()) << "the text runs upward";
  EXPECT_GE(ink.bottom(), 110) << "anchored at the bottom";
  EXPECT_GT(ink.top(), 40) << "a short name leaves the top empty";
  EXPECT_LE(ink.left(), 5) << "its lines grow rightward from the left edge";
  label.setEnabled(false);
  const QRect light = inkBox(Qt::yellow), dark = inkBox(Qt::blue);
  ASSERT_FALSE(light.isEmpty());
  ASSERT_FALSE(dark.isEmpty());
  EXPECT_TRUE(inkBox(Qt::black).isEmpty());
  EXPECT_EQ(light.right(), dark.right() + 1) << "the highlight pass lies one pixel right";
  EXPECT_EQ(light.bottom(), dark.bottom() + 1) << "and one pixel down";
}

// The slider frame's thumb is a flat speed button: Init places it, a drag
// on it moves it and the value with it, a press on the background jumps it,
// and it shows down from the press until the pointer next moves over it.
TEST_F(ControlsTest, SliderFrameThumbIsASpeedButtonDraggedAcrossTheFrame) {
  TBMPSliderFrame f;
  f.resize(130, 43);
  f.SetThumbSize({10, 14});
  std::vector<int> values;
  int exits = 0, rights = 0;
  f.OnRightClick = [&] { ++rights; };
  f.Init(0, 126, 64, [&] { ++exits; }, [&](int v) { values.push_back(v); });
  TLKBMSpeedButton* thumb = f.ThumbLKBMSpdBut;
  EXPECT_TRUE(thumb->Flat());
  EXPECT_EQ(thumb->GroupIndex(), 1);
  EXPECT_EQ(thumb->NumGlyphs(), 4);
  EXPECT_EQ(thumb->geometry(), QRect(61, 14, 10, 14)) << "round(64 x 120 / 126) = 61";
  EXPECT_TRUE(values.empty()) << "Init runs no callback";

  Mouse(thumb, QEvent::MouseButtonPress, QPoint(5, 7));
  EXPECT_TRUE(thumb->Down());
  EXPECT_EQ(exits, 1);
  Mouse(thumb, QEvent::MouseMove, QPoint(25, 7));  // the thumb's centre follows: left 81
  EXPECT_EQ(thumb->x(), 81);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 85);  // round(81 x 126 / 120) = round(85.05)
  EXPECT_EQ(f.Val(), 85);
  Mouse(thumb, QEvent::MouseButtonRelease, QPoint(5, 7));
  EXPECT_TRUE(thumb->Down()) << "an ordinary release leaves it down";
  QMouseEvent hover(QEvent::MouseMove, QPointF(3, 3), thumb->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(thumb, &hover);
  EXPECT_FALSE(thumb->Down());

  Mouse(&f, QEvent::MouseButtonPress, QPoint(10, 30));  // background: left 5
  EXPECT_EQ(thumb->x(), 5);
  EXPECT_EQ(f.Val(), 5);
  EXPECT_EQ(exits, 2);
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(100, 5), f.mapToGlobal(QPointF(100, 5)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&f, &right);
  EXPECT_EQ(rights, 1);
  EXPECT_EQ(f.Val(), 5) << "the owner answers a right press";
  const size_t calls = values.size();
  f.SetVal(200);
  EXPECT_EQ(f.Val(), 126);
  EXPECT_EQ(thumb->x(), 120);
  EXPECT_EQ(values.size(), calls) << "the setter runs no callback";
}

// A short meter crowds its scale: the labels give way by the fixed rule,
// "Clip", "-12" and "-24" always stay.
TEST_F(ControlsTest, CrowdedMeterScaleKeepsTheRuledLabels) {
  TVertVUMeterFrame m;
  m.resize(44, 100);
  m.Init();
  std::vector<std::string> shown;
  for (QLabel* l : m.findChildren<QLabel*>())
    if (l->isVisibleTo(&m)) shown.push_back(l->text().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"Clip", "-6", "-12", "-18", "-24"}));
  m.resize(44, 400);
  m.Init();
  int visible = 0;
  for (QLabel* l : m.findChildren<QLabel*>()) visible += l->isVisibleTo(&m);
  EXPECT_EQ(visible, 10);
}

TEST_F(ControlsTest, MeterLightsExactlyTheSegmentsOfItsLevel) {
  TVertVUMeterFrame m;
  m.resize(44, 200);
  m.Init();
  m.Levels.CalcBufLevels(16384, 32767);  // -6 dBFS left (segment 19), full scale right
  auto lit = [&](const QImage& bar, int seg) {
    const int y = m.VUBottom - m.VertSegSpacing - seg * m.VertSegSpacing + m.VertSegSize / 2;
    const QColor c = bar.pixelColor(m.VURight / 2, y);
    return std::max({c.red(), c.green(), c.blue()}) == 255;
  };
  const QImage left = m.DrawnBar(0), right = m.DrawnBar(1);
  for (int seg = 0; seg < TVUMeterLevels::kSegments; ++seg) {
    EXPECT_EQ(lit(left, seg), seg <= 19) << seg;
    EXPECT_TRUE(lit(right, seg)) << seg;
  }
  auto clipLit = [&](const QImage& bar) { return bar.pixelColor(m.VURight / 2, 1).red() == 255; };
  EXPECT_FALSE(clipLit(left));
  EXPECT_TRUE(clipLit(right));
  // Silence: the bar falls a quarter of the way; the peak segment stays lit above it.
  m.Levels.CalcBufLevels(0, 0);
  const QImage after = m.DrawnBar(0);
  EXPECT_EQ(m.Levels.LevelDisplayIndx[0], 13);
  EXPECT_TRUE(lit(after, 13));
  EXPECT_FALSE(lit(after, 14));
  EXPECT_TRUE(lit(after, 19));
}

TEST_F(ControlsTest, RotaryKnobHalvesItsSweepAndSurvivesAZeroRange) {
  TCustomKnob k;
  k.SetMinValue(-100);
  k.SetMaxValue(100);
  EXPECT_EQ(k.CenterPos, 0);
  const int c = k.CenterX;
  const struct { int x, y, val; } cases[] = {{c, 0, 0}, {c + 10, k.CenterY + 20, 100}, {c - 10, k.CenterY + 20, -100},
                                               {c + 10, k.CenterY, 60}, {c - 10, k.CenterY, -60}};
  for (const auto& cs : cases) {
    k.TrackKnob(cs.x, cs.y);
    EXPECT_EQ(k.Value, cs.val) << cs.x << "," << cs.y;
  }
  // 20..20: the range is 0; nothing divides and the pointer stands at the minimum.
  TCustomKnob z;
  z.SetMinValue(20);
  z.SetMaxValue(20);
  z.SetMinValue(30);
  EXPECT_EQ(z.LoRange, 20);
  EXPECT_EQ(z.Range, 0);
  z.SetCurrentValue(25);
  EXPECT_EQ(z.Value, 20);
  const int16_t minX = z.LineX, minY = z.LineY;
  TCustomKnob ref;
  ref.SetCurrentValue(0);
  EXPECT_EQ(minX, ref.LineX);
  EXPECT_EQ(minY, ref.LineY);
  z.TrackKnob(0, 0);
  EXPECT_EQ(z.Value, 20);
  EXPECT_FALSE(z.grab().isNull());
}

TEST_F(ControlsTest, RangeListCoversTheFortyEightTracks) {
  EXPECT_EQ(MixerRangeItems(24), (std::vector<std::string>{"1-24", "25-48"}));
  EXPECT_EQ(MixerRangeItems(10), (std::vector<std::string>{"1-10", "11-20", "21-30", "31-40", "39-48"}));
  EXPECT_EQ(MixerRangeItems(1).size(), 48u);
}

}  // namespace
}  // namespace vx
