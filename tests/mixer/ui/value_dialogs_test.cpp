// The value dialogs of the picture controls (the text rules, the boxes, the
// captions), the text slider's four-pixel steps, and the Mixer window's
// splitter clamps, aux and output strips.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>

#include "audioengine/track_gains.h"
#include "core/ui/controls/bmp_controls.h"
#include "core/ui/controls/custom_knob.h"
#include "core/ui/controls/pointer_move.h"
#include "core/ui/controls/slider_frames.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "mixer/mixer_buses.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/beep.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/engine/engine_fixture.h"

namespace vx {
namespace {

using ValueDialogTest = test::UiTest;

void Press(QWidget* w, Qt::MouseButton b, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
  const QPointF local(at);
  QMouseEvent e(type, local, w->mapToGlobal(local), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(ValueDialogTest, TextRulesOfTheControlsAndTheRotaryKnob) {
  using C = TValueTextCheck;
  struct Case {
    const char* text;
    int min, max;
    C controls, knob;
    int value;  // the value an Ok gives (else the start value 7 stays)
  };
  const Case cases[] = {
      {" 42 ", 0, 127, C::Ok, C::Ok, 42},
      {"4-2", 0, 127, C::BadCharacter, C::BadCharacter, 7},
      {"--5", 0, 127, C::BadCharacter, C::BadCharacter, 7},
      {"-", 0, 127, C::BadCharacter, C::NotANumber, 7},
      {"", 0, 127, C::BadCharacter, C::Ok, 7},
      {"200", 0, 127, C::OutOfRange, C::OutOfRange, 7},
      {"1 2", 0, 127, C::BadCharacter, C::NotANumber, 7},
      {"12a", 0, 100, C::BadCharacter, C::BadCharacter, 7},
      {"150", 0, 100, C::OutOfRange, C::OutOfRange, 7},
      {"-12", -12, 12, C::Ok, C::Ok, -12},
  };
  for (const Case& c : cases) {
    int v = 7;
    EXPECT_EQ(CheckValueText(c.text, c.min, c.max, v), c.controls) << c.text;
    EXPECT_EQ(v, c.controls == C::Ok ? c.value : 7) << c.text;
    v = 7;
    EXPECT_EQ(CheckKnobValueText(c.text, c.min, c.max, v), c.knob) << c.text;
    EXPECT_EQ(v, c.knob == C::Ok ? c.value : 7) << c.text;
  }
  EXPECT_EQ(ValueOutOfRangeText(0, 127), "Number is out of range. The number should be between 0 and 127.");
  EXPECT_EQ(ValueBadCharacterText(), "An invalid character was typed.");
  EXPECT_EQ(BmpEditCaption(0, 127), "Enter Setting (0 - 127)");
  EXPECT_EQ(TextSliderEditCaption(-12, 12), "Enter Setting (-12 to 12)");
  EXPECT_EQ(RotaryKnobEditCaption(0, 100), "Enter Setting (0 - 100)");
}

// Answers the value dialog: each text in turn is typed and OK pressed; a box
// that a text raises is read and closed. The last text must be accepted.
struct DialogScript {
  std::vector<QString> texts;
  QString caption;
  std::vector<QString> boxes;
  bool stayedOpenAfterBox = false;
  size_t next = 0;
  void Arm() {
    SetModalHook([this](QDialog* dlg) {
      if (auto* value = dynamic_cast<TLkbmValueEditDlg*>(dlg)) {
        caption = value->windowTitle();
        QTimer::singleShot(0, value, [this, value] { Type(value); });
      } else {
        boxes.push_back(test::BoxText(dlg));
        QTimer::singleShot(0, dlg, [dlg] { dlg->done(IDOK); });
      }
    });
  }
  void Type(TLkbmValueEditDlg* dlg) {
    while (next < texts.size()) {
      if (next > 0) stayedOpenAfterBox = dlg->isVisible();
      dlg->Edit1->setText(texts[next++]);
      dlg->OKBtn->click();
      if (!dlg->isVisible()) return;
    }
    dlg->CancelBtn->click();
  }
  ~DialogScript() { SetModalHook({}); }
};

TEST_F(ValueDialogTest, RightClickOnASliderOrKnobEntersAValueAfterTheBoxes) {
  TLkbmBmpSlider slider;
  slider.SetThumbImageList(&VolumeThumbFrames());
  slider.SetVal(10);
  int events = 0;
  slider.OnValueChanged = [&](QWidget*) { ++events; };
  const uint32_t beeps = MessageBeepCount();
  {
    DialogScript script;
    script.texts = {"4-2", "200", " 64 "};
    script.Arm();
    Press(&slider, Qt::RightButton, QPoint(5, 5));
    EXPECT_EQ(script.caption, "Enter Setting (0 - 127)");
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[0], "An invalid character was typed.");
    EXPECT_EQ(script.boxes[1], "Number is out of range. The number should be between 0 and 127.");
    EXPECT_TRUE(script.stayedOpenAfterBox);
  }
  EXPECT_EQ(slider.Val(), 64);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(MessageBeepCount(), beeps + 2);
  // Cancel changes nothing; a slider whose owner answers presses opens no dialog.
  {
    DialogScript script;
    script.Arm();
    Press(&slider, Qt::RightButton, QPoint(5, 5));
    EXPECT_FALSE(script.caption.isEmpty());
  }
  EXPECT_EQ(slider.Val(), 64);
  EXPECT_EQ(events, 1);
  int presses = 0;
  slider.OnMouseDown = [&](QMouseEvent*) { ++presses; };
  {
    DialogScript script;
    script.Arm();
    Press(&slider, Qt::RightButton, QPoint(5, 5));
    EXPECT_TRUE(script.caption.isEmpty());
  }
  EXPECT_EQ(presses, 1);
  // A knob always opens it, also with a press handler of its own.
  TLkbmBmpKnob knob;
  knob.SetImageList(&MixerKnobFrames());
  knob.SetMin(-63);
  knob.SetMax(63);
  knob.OnMouseDown = [&](QMouseEvent*) { ++presses; };
  {
    DialogScript script;
    script.texts = {"-20"};
    script.Arm();
    Press(&knob, Qt::RightButton, QPoint(5, 5));
    EXPECT_EQ(script.caption, "Enter Setting (-63 - 63)");
  }
  EXPECT_EQ(knob.Val(), -20);
  EXPECT_EQ(presses, 2);
}

TEST_F(ValueDialogTest, RotaryKnobDialogKeepsInnerSpacesOpenSilentlyAndEmptyTextClosesIt) {
  TCustomKnob knob;
  int changed = 0, finished = 0;
  knob.OnValueChanged = [&](TCustomKnob*) { ++changed; };
  knob.OnFinishedEditing = [&](TCustomKnob*) { ++finished; };
  {
    DialogScript script;
    script.texts = {"1 2", "150", "80"};
    script.Arm();
    Press(&knob, Qt::RightButton, QPoint(3, 3));
    EXPECT_EQ(script.caption, "Enter Setting (0 - 100)");
    // The inner space raised no box; the range did.
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0], "Number is out of range. The number should be between 0 and 100.");
  }
  EXPECT_EQ(knob.Value, 80);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(finished, 1);
  {
    DialogScript script;
    script.texts = {""};
    script.Arm();
    Press(&knob, Qt::RightButton, QPoint(3, 3));
    EXPECT_TRUE(script.boxes.empty());
  }
  // OK with the old value keeps it and still reports, as every OK does.
  EXPECT_EQ(knob.Value, 80);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(finished, 2);
}

TEST_F(ValueDialogTest, TextSliderStepsFourPixelsAtTheAnchor) {
  std::vector<QPoint> moves;
  SetPointerMover([&](QPoint p) { moves.push_back(p); });
  TLkbmTextSlider s;
  int events = 0;
  s.OnValueChanged = [&](QWidget*) { ++events; };
  const QPoint anchor = s.mapToGlobal(QPoint(s.width() + 4, s.height() / 2));
  const auto moveTo = [&](int globalY) {
    const QPointF local = s.mapFromGlobal(QPointF(anchor.x(), globalY));
    QMouseEvent e(QEvent::MouseMove, local, QPointF(anchor.x(), globalY), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&s, &e);
  };
  Press(&s, Qt::LeftButton, QPoint(5, 5));
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), anchor);
  EXPECT_EQ(s.cursor().shape(), Qt::SizeVerCursor);
  moveTo(anchor.y() - 10);  // 10 pixels up
  EXPECT_EQ(s.Val(), 102);
  EXPECT_EQ(s.MouseYDistance(), 2);
  EXPECT_EQ(events, 1);
  moveTo(anchor.y() - 2);  // 2 more: one step
  EXPECT_EQ(s.Val(), 103);
  EXPECT_EQ(s.MouseYDistance(), 0);
  moveTo(anchor.y() + 1000);  // far down: stops at Min
  EXPECT_EQ(s.Val(), 0);
  EXPECT_EQ(s.text(), "0");
  Press(&s, Qt::LeftButton, QPoint(5, 5), QEvent::MouseButtonRelease);
  EXPECT_NE(s.cursor().shape(), Qt::SizeVerCursor);
  SetPointerMover({});
  // Right click: the dialog with the text slider's caption.
  s.SetMin(-12);
  s.SetMax(12);
  {
    DialogScript script;
    script.texts = {"-5"};
    script.Arm();
    Press(&s, Qt::RightButton, QPoint(5, 5));
    EXPECT_EQ(script.caption, "Enter Setting (-12 to 12)");
  }
  EXPECT_EQ(s.Val(), -5);
  // Without the stand-in (offscreen) relative motion steps the same way.
  TLkbmTextSlider r;
  r.SetVal(50);
  Press(&r, Qt::LeftButton, QPoint(5, 7));
  const QPoint g = r.mapToGlobal(QPoint(5, 7));
  for (int dy : {-3, -6, -9}) {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 7 + dy), QPointF(g.x(), g.y() + dy), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&r, &e);
  }
  EXPECT_EQ(r.Val(), 52);
  EXPECT_EQ(r.MouseYDistance(), 1);
}

TEST_F(ValueDialogTest, SplitterClampsKeepThePanelsInTheirRanges) {
  struct Case {
    int s, cw;
    int T, S, A, M, W;
  };
  const Case cases[] = {
      // In range: the panels follow the splitter.
      {600, 1000, 598, 600, 607, 648, 350},
      // Far right: the aux and output panels stop at 77 pixels.
      {990, 1000, 871, 873, 880, 921, 77},
      // Far left in a window 1000 wide: the bus panels stop at 581 first.
      {10, 1000, 367, 369, 376, 417, 581},
      // In one 600 wide the track panel stops at 105 pixels.
      {10, 600, 105, 107, 114, 155, 443},
      // A wide window: the aux and output panels stop at 581, then the
      // track panel at 1205 widens them again.
      {100, 2000, 1364 - 2 - 7 - 41 - 105, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TSplitPlace p = SplitterPlace(c.s, c.cw);
    if (c.S == 0) {
      // 2000 wide: W clamps to 581 (S = 1369), then T = 1367 clamps to 1205.
      EXPECT_EQ(p.T, 1205);
      EXPECT_EQ(p.S, 1207);
      EXPECT_EQ(p.W, 2000 - 2 - (1207 + 7 + 41));
      continue;
    }
    EXPECT_EQ(p.T, c.T) << c.s;
    EXPECT_EQ(p.S, c.S) << c.s;
    EXPECT_EQ(p.A, c.A) << c.s;
    EXPECT_EQ(p.M, c.M) << c.s;
    EXPECT_EQ(p.W, c.W) << c.s;
  }
  EXPECT_EQ(VisibleStripCount(1000, 50, 24), 19);
  EXPECT_EQ(VisibleStripCount(77, 36, 8), 2);
  EXPECT_EQ(VisibleStripCount(581, 36, 16), 16);
}

class MixerPanelsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitMixerTable();
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
    MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
    SetModalTimeout(3000);
  }
  void TearDown() override {
    SetModalHook({});
    EngineTest::TearDown();
  }
};

TEST_F(MixerPanelsTest, SplitterDragsWheelScrollsAndBusStripsStoreTheirLevels) {
  TNewMixerForm mixer;
  mixer.resize(1000, mixer.height());
  QApplication::processEvents();
  // The splitter dragged far right: the bus panels stop at 77 pixels (2 strips).
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(3, 10));
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(900, 10), QEvent::MouseMove);
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(900, 10), QEvent::MouseButtonRelease);
  EXPECT_EQ(mixer.AuxStripPanel->width(), 77);
  EXPECT_EQ(mixer.MasterStripPanel->width(), 77);
  EXPECT_EQ(mixer.RightAux - mixer.LeftAux + 1, 2);
  EXPECT_EQ(mixer.RightMaster - mixer.LeftMaster + 1, 2);
  // Far left (a window 600 wide): the track panel keeps 105 pixels (2 strips).
  mixer.resize(600, mixer.height());
  QApplication::processEvents();
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(3, 10));
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(-2000, 10), QEvent::MouseMove);
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(-2000, 10), QEvent::MouseButtonRelease);
  EXPECT_EQ(mixer.SplitPanel->x() - 2, 105);
  EXPECT_EQ(mixer.VisibleStrips(), 2);
  // The window widened: the output panel keeps its width.
  const int bus = mixer.AuxStripPanel->width();
  mixer.resize(1200, mixer.height());
  QApplication::processEvents();
  EXPECT_EQ(mixer.AuxStripPanel->width(), bus);

  // The wheel over the output strips scrolls them by one, over the tracks the tracks.
  // (the bus panels 300 pixels wide: 8 strips of 36)
  const int x = mixer.width() - 2 - 48 - 300 - mixer.SplitPanel->x();
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(3, 10));
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(x, 10), QEvent::MouseMove);
  Press(mixer.SplitPanel, Qt::LeftButton, QPoint(x, 10), QEvent::MouseButtonRelease);
  EXPECT_EQ(mixer.MasterStripPanel->width(), 300);
  const auto wheel = [&](QPoint at) {
    QWheelEvent e(QPointF(at), QPointF(mixer.mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&mixer, &e);
  };
  ASSERT_LT(mixer.RightMaster - mixer.LeftMaster + 1, 16);
  wheel(mixer.MasterStripPanel->geometry().center());
  EXPECT_EQ(mixer.LeftMaster, 2);
  EXPECT_EQ(mixer.LeftAux, 1);
  wheel(QPoint(10, 100));
  EXPECT_EQ(mixer.LeftTrack, 2);

  // An aux strip's knobs store into the options; the status bar names them.
  TAuxFrame* aux = mixer.StripOfAux(mixer.LeftAux);
  ASSERT_NE(aux, nullptr);
  aux->AuxSendLkbmBmpKnob->TrackKnobTo(QPoint(0, -100), QPoint(0, 0));  // straight up: the middle
  EXPECT_EQ(AuxSendLevel(aux->AuxNumber), 64);
  Press(aux->AuxSendLkbmBmpKnob, Qt::NoButton, QPoint(3, 3), QEvent::MouseMove);
  EXPECT_EQ(mixer.StatusRight->text(), "Send = 64");
  EXPECT_EQ(mixer.StatusLeft->text(), QStringLiteral("Aux%1").arg(aux->AuxNumber));

  // An output strip: a drag stores without a restart, a typed value posts one.
  TMasterFrame* out = mixer.StripOfMaster(mixer.LeftMaster);
  ASSERT_NE(out, nullptr);
  const int port = out->MasterNumber;
  Press(out->VolLkbmBmpSlider, Qt::LeftButton, QPoint(10, 100));
  Press(out->VolLkbmBmpSlider, Qt::LeftButton, QPoint(10, 100), QEvent::MouseButtonRelease);
  EXPECT_EQ(OutputPortMasterVolume(port), out->VolLkbmBmpSlider->Val());
  QApplication::processEvents();
  EXPECT_EQ(mixer.PlaybackRestarts, 0);
  {
    DialogScript script;
    script.texts = {"33"};
    script.Arm();
    Press(out->VolLkbmBmpSlider, Qt::RightButton, QPoint(5, 5));
  }
  EXPECT_EQ(OutputPortMasterVolume(port), 33);
  QApplication::processEvents();
  EXPECT_EQ(mixer.PlaybackRestarts, 1);

  // The aux output port menu sets the bus's port.
  Press(aux->OutPortLabel, Qt::LeftButton, QPoint(2, 2));
  EXPECT_EQ(mixer.AuxOutputPortMenu->property("tag").toInt(), aux->AuxNumber);
  mixer.AuxOutputPortMenu->actions()[6]->trigger();
  mixer.AuxOutputPortMenu->hide();
  EXPECT_EQ(AuxOutputPort(aux->AuxNumber), 7);
  EXPECT_EQ(aux->OutPortLabel->text(), "A7");

  // FX of a bus with real-time effects off: No leaves the button and opens nothing.
  MainOptions.SetByte(MainOpt::RealTimeEffects, 0);
  static int opened = 0;
  TNewMixerForm::ShowPluginHostOnGroup = [](int) { ++opened; };
  test::AnswerNextModal([](QDialog* d) { d->done(IDNO); });
  const bool before = aux->FXLkbmSpeedButton->Down();
  mixer.AuxOrMasterFXButtonClicked(AuxPluginGroup(aux->AuxNumber));
  EXPECT_EQ(aux->FXLkbmSpeedButton->Down(), before);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::RealTimeEffects), 0);
  EXPECT_EQ(opened, 0);
  TNewMixerForm::ShowPluginHostOnGroup = nullptr;
}

}  // namespace
}  // namespace vx
