// The staff view as a user meets it: the program's own start-up offscreen, a
// MIDI file with a C major scale opened from the File menu, the staff view
// opened from the Window menu on the scale's track; the grab shows two
// five-line staves and the scale's heads on their staff steps, and while the
// song plays the current-time marker moves along and the line flips to the
// next bars.
#include <QElapsedTimer>

#include <string>
#include <vector>

#include "core/event_list.h"
#include "core/shared_globals.h"
#include "mainwindow/child_windows.h"
#include "notation/engine/ui/staff_view.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// A format-0 file at 480 ticks per quarter, 240 beats a minute: four bars of
// quarter notes, the scale C4..C5 up and back down.
std::string ScaleFile() {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
  for (int n : scale) {
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});  // 480 ticks later
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string s = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
  s.append(body.begin(), body.end());
  return s;
}

bool Dark(const QImage& img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

class StaffViewEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) Pump();
  }
};

TEST_F(StaffViewEndToEnd, ShowsTheScaleAndFollowsPlayback) {
  const std::string dir = test::MakeTempDir("staff_view_e2e");
  const std::string midi = dir + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    for (EvPntr e = TrackEventHeads[t]; e && !slot; e = e == TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);

  Trigger(form->MenuStaffView);
  auto* view = form->findChild<TStaffView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TrackNumber, slot);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);
  const QImage shot = test::RenderWidget(view);
  test::SaveScreenshot(view, "staff_view");

  // Five lines per staff, seen near the right edge.
  const int x = view->width() - 12;
  for (int staff = 0; staff < 2; ++staff) {
    int lines = 0;
    bool in = false;
    for (int y = view->StaffTop[staff] - view->StaffHeight / 8; y <= view->StaffTop[staff] + view->StaffHeight + view->StaffHeight / 8; ++y) {
      const bool d = Dark(shot, x, y);
      if (d && !in) ++lines;
      in = d;
    }
    EXPECT_EQ(lines, 5) << "staff " << staff;
  }
  // The first line holds bars 1 and 2: the scale C4..C5 climbs one step a note.
  ASSERT_EQ(view->NumberOfNotes, 8);
  const int32_t bottom = view->StaffTop[0] + view->StaffHeight;
  for (int i = 1; i <= 8; ++i) {
    const NoteRec& n = view->NoteArray[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(n.StaffPosition, i - 3);
    EXPECT_EQ(n.YPosition, bottom - static_cast<int>((i - 3) * view->NoteDistance));
    EXPECT_TRUE(Dark(shot, n.XPosition, n.YPosition));
    if (i > 1) {
      EXPECT_GT(n.XPosition, view->NoteArray[i - 1].XPosition);
    }
  }

  // Playing moves the marker along the line, then the line flips to bar 3 (tick 3840).
  const int32_t marker0 = view->LineXOffset;
  form->PlayButtonClick();
  WaitFor([&] { return view->LineXOffset > marker0 + 4; });
  const int32_t marker1 = view->LineXOffset;
  EXPECT_GT(marker1, marker0);
  EXPECT_EQ(view->FirstQNoteTime, 0);
  const QImage moving = view->BackBuffer();
  EXPECT_TRUE(Dark(moving, marker1, view->HeaderH - 2));
  WaitFor([view] { return view->FirstQNoteTime != 0; });
  form->StopButtonClick();
  Pump();
  EXPECT_EQ(view->FirstQNoteTime, 3840);
  // The new line shows the scale coming down from C5.
  ASSERT_GE(view->NumberOfNotes, 1);
  EXPECT_EQ(view->NoteArray[1].NoteNumber, 72);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
