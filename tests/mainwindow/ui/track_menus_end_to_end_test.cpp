// The Tracks window's track-type menu, node band and node dialogs as a user
// works them, in the program started through its own start-up offscreen
// (MIDI capture): nodes made, dragged, inserted and deleted with the mouse
// and keys and taken back with Edit > Undo, gain nodes heard as controller 11,
// the menu's program, type, category and volume-change items.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "core/dialog_globals.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "settings/track_services.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "notation/engine/ui/staff_drawing.h"
#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "mainwindow/child_windows.h"
#include "views/tracks/track_vu.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/aux_popup_menu.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/node_dialogs.h"
#include "views/tracks/ui/track_strip.h"

namespace vx {
namespace {

constexpr int kPPQ = 480;

std::string WriteSong(const std::filesystem::path& dir) {
  const auto csv = dir / "nodes.csv";
  const auto mid = dir / "nodes.mid";
  std::ofstream out(csv);
  out << "0, 0, Header, 1, 3, " << kPPQ << "\n1, 0, Start_track\n1, 0, Tempo, 500000\n1, 0, End_track\n";
  for (int k = 0; k < 2; ++k) {
    const int tr = k + 2;
    out << tr << ", 0, Start_track\n";
    for (int b = 0; b < 16; ++b) {
      out << tr << ", " << b * kPPQ << ", Note_on_c, " << k << ", " << 60 + k << ", 100\n";
      out << tr << ", " << b * kPPQ + 240 << ", Note_off_c, " << k << ", " << 60 + k << ", 0\n";
    }
    out << tr << ", " << 16 * kPPQ << ", End_track\n";
  }
  out << "0, 0, End_of_file\n";
  out.close();
  return std::system(("csvmidi " + csv.string() + " " + mid.string()).c_str()) == 0 ? mid.string() : std::string();
}

using Pts = std::vector<std::pair<int32_t, int>>;

Pts Controllers(int t, uint8_t number) {
  Pts out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == number) out.emplace_back(e->TimeStamp, e->ByteC);
  return out;
}

bool g_refuseUndo = false;

class TrackMenus : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vxw_trackmenus_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g_refuseUndo = false;
    MainOptions.SetByte(MainOpt::NodeDisplayType, 0);
  }
  void TearDown() override {
    g_refuseUndo = false;
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  bool Start() {
    const std::string song = WriteSong(dir);
    if (song.empty()) return false;
    MainFormServices.CommandLine = {song};
    if (!StartUp()) return false;
    tracks = TArrangerWindow::Instance;
    if (!tracks) return false;
    form->resize(1400, 900);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showMaximized();
    tracks->activateWindow();
    Settle(300);
    // Track 1 is tall enough for its node band, which shows volume nodes.
    tracks->SetNodeDisplayType(0);
    RowHeights[1] = 120;
    tracks->AdjustTrackInfoSpacing(true);
    Pump();
    return Song.TrackVars->EventCount[1] > 0;
  }

  void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      QThread::msleep(5);
    }
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), tracks->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(tracks, &e);
  }
  void Drag(QPoint from, QPoint to) {
    Send(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 4; ++i) Send(QEvent::MouseMove, from + (to - from) * i / 4);
    Send(QEvent::MouseButtonRelease, to);
    Pump();
  }
  void DoubleClick(QPoint at) {
    // A double click of its own, long after the last press and node edit.
    Arranger.LastDoubleClickTime = -1000000;
    NodeBandVars.NodeEditStartTime = -1000000;
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), tracks->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tracks, &e);
    Pump();
  }
  QRect Band() const { return FNCalcNodeWindowRect(*tracks, 1); }
  int Nodes() const { return tracks->NodeBand.Tracks[1].NodeArrayMaxIndex; }
  QPoint NodePoint(int i) const { return tracks->NodeBand.Tracks[1].NodePointArray[static_cast<size_t>(i)]; }
  void Repaint() {
    QImage lanes;
    tracks->PaintLanes(lanes);
    Pump();
  }
  // Runs the right-click menu at a point and waits until it shows.
  QMenu* RightClick(QPoint at) {
    Send(QEvent::MouseButtonPress, at, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, at, Qt::RightButton);
    Pump();
    if (tracks->NodePopupMenu->isVisible()) return tracks->NodePopupMenu;
    if (tracks->InstImagePopupMenuFrame1->isVisible()) return tracks->InstImagePopupMenuFrame1;
    return nullptr;
  }

  std::filesystem::path dir;
  TArrangerWindow* tracks = nullptr;
};

TEST_F(TrackMenus, PressOnTheDefaultLineMakesTwoNodesAndTheDragIsStoredAndUndone) {
  ASSERT_TRUE(Start());
  Song.MixerTable.Volume[1] = 100;
  Repaint();
  const int lineY = DefaultNodeLineY(*tracks, 1);
  const int x = tracks->TickToX(4 * kPPQ);
  Send(QEvent::MouseButtonPress, QPoint(x, lineY));
  ASSERT_TRUE(NodeBandVars.NodeEditing);
  EXPECT_EQ(Nodes(), 2);  // one at the song start, the one under the press
  EXPECT_EQ(NodeBandVars.NodeEditIndex, 2);
  // Dragged far below the band: clamped to its bottom, level 0.
  for (int i = 1; i <= 4; ++i) Send(QEvent::MouseMove, QPoint(x, lineY + i * 40));
  Send(QEvent::MouseButtonRelease, QPoint(x, lineY + 160));
  Pump();
  EXPECT_FALSE(NodeBandVars.NodeEditing);
  const Pts nodes = Controllers(1, kVolumeNodeController);
  ASSERT_EQ(nodes.size(), 2u);
  // The start node takes the mixer volume, as far as a pixel of the band resolves it.
  EXPECT_EQ(nodes[0].first, 0);
  EXPECT_NEAR(nodes[0].second, 100, 2);
  EXPECT_EQ(nodes[1].first, tracks->XToTick(x));
  EXPECT_EQ(nodes[1].second, 0);
  // The controller-7 ramp runs from 100 down to 0 at the node's tick.
  const Pts cc7 = Controllers(1, 7);
  ASSERT_GE(cc7.size(), 2u);
  EXPECT_EQ(cc7.front(), nodes[0]);
  EXPECT_EQ(cc7.back(), nodes[1]);
  Repaint();
  test::SaveScreenshot(tracks, "tracks_volume_envelope");
  // Edit > Undo takes the nodes and the ramp back.
  ASSERT_TRUE(form->MenuUndo->isEnabled());
  form->MenuUndo->trigger();
  Pump();
  EXPECT_TRUE(Controllers(1, kVolumeNodeController).empty());
  EXPECT_TRUE(Controllers(1, 7).empty());
  EXPECT_TRUE(unexpected.empty());
}

// The press goes where the user sees the line: the rendered window is
// searched for the envelope's colour in the band, for both kinds of nodes on
// a MIDI and on an audio row.
TEST_F(TrackMenus, PressOnTheDrawnDefaultLineMakesNodesForBothKindsOnMidiAndAudioRows) {
  ASSERT_TRUE(Start());
  // Track 4: an empty mono audio track, as tall as track 1.
  Song.TrackVars->TrackType[4] = 2;
  RowHeights[4] = 120;
  tracks->AdjustTrackInfoSpacing(true);
  Song.MixerTable.Volume[1] = Song.MixerTable.Volume[4] = 90;
  struct TCase {
    const char* What;
    int Track;
    uint8_t Kind;  // 0 volume, 1 gain
    int Level;     // of the line
  } kCases[] = {
      {"volume nodes on a MIDI row", 1, 0, 90},
      {"gain nodes on a MIDI row", 1, 1, 127},
      {"volume nodes on an audio row", 4, 0, 90},
      {"gain nodes on an audio row (0 dB)", 4, 1, 64},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    tracks->SetNodeDisplayType(c.Kind);
    Repaint();
    tracks->repaint();
    const QImage shot = test::RenderWidget(tracks);
    const QRect band = FNCalcNodeWindowRect(*tracks, c.Track);
    const int x = tracks->TickToX(4 * kPPQ);
    // The envelope's pen, or its inverse where the From/Thru range of a
    // selected track covers it.
    const QColor pen = c.Kind == 1 ? QColor(0, 255, 0) : QColor(0, 255, 255);
    const QColor inverse(255 - pen.red(), 255 - pen.green(), 255 - pen.blue());
    std::vector<int> drawn;
    for (int y = band.top(); y < band.top() + band.height(); ++y) {
      const QRgb at = shot.pixelColor(x, y).rgb();
      if (at == pen.rgb() || at == inverse.rgb()) drawn.push_back(y);
    }
    ASSERT_FALSE(drawn.empty()) << "no line drawn in the band";
    // Each row of the drawn line starts the nodes.
    for (int y : drawn) {
      Send(QEvent::MouseButtonPress, QPoint(x, y));
      EXPECT_TRUE(NodeBandVars.NodeEditing) << "press at y " << y << " of " << drawn.front() << ".." << drawn.back();
      if (!NodeBandVars.NodeEditing) {
        Send(QEvent::MouseButtonRelease, QPoint(x, y));
        continue;
      }
      EXPECT_EQ(tracks->NodeBand.Tracks[static_cast<size_t>(c.Track)].NodeArrayMaxIndex, 2);
      Send(QEvent::MouseButtonRelease, QPoint(x, y));
      Pump();
      const Pts nodes = Controllers(c.Track, c.Kind == 1 ? kGainNodeController : kVolumeNodeController);
      ASSERT_EQ(nodes.size(), 2u);
      for (const auto& n : nodes) EXPECT_NEAR(n.second, c.Level, 2) << "the nodes keep the line's level";
      form->MenuUndo->trigger();
      Pump();
      ASSERT_TRUE(Controllers(c.Track, c.Kind == 1 ? kGainNodeController : kVolumeNodeController).empty());
      Repaint();
    }
  }
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, DragsAreClampedAndNodesKeepTheirOrder) {
  ASSERT_TRUE(Start());
  InsertEvent(1, 0xB0, kVolumeNodeController, 60, 0, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 60, 2 * kPPQ, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 60, 4 * kPPQ, 0, false);
  Repaint();
  ASSERT_EQ(Nodes(), 3);
  // The middle node dragged far left and up: it stops at its predecessor's x
  // (and takes its tick) and at the band's top (127).
  const QPoint mid = NodePoint(2);
  Drag(mid, QPoint(tracks->OVULeftMargin - 200, Band().top() - 100));
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{0, 60}, {0, 127}, {4 * kPPQ, 60}}));
  EXPECT_TRUE(unexpected.empty());
}

// Over the envelope the pointer becomes a hand, except over a step (two
// nodes on one tick), where the envelope still counts as hit.
TEST_F(TrackMenus, TheHandShowsOverTheEnvelopeButNotOverAStep) {
  ASSERT_TRUE(Start());
  InsertEvent(1, 0xB0, kVolumeNodeController, 20, 2 * kPPQ, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 100, 2 * kPPQ, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 100, 4 * kPPQ, 0, false);
  Repaint();
  ASSERT_EQ(Nodes(), 3);
  ASSERT_EQ(NodePoint(1).x(), NodePoint(2).x());
  const QPoint step(NodePoint(1).x(), (NodePoint(1).y() + NodePoint(2).y()) / 2);
  // The level line on from the last node.
  const QPoint level(NodePoint(3).x() + 20, NodePoint(3).y());
  struct TCase {
    const char* Name;
    QPoint At;
    bool Hand;
  };
  for (const TCase& c : {TCase{"level segment", level, true}, TCase{"step", step, false}}) {
    SCOPED_TRACE(c.Name);
    tracks->unsetCursor();
    EXPECT_TRUE(NodeHoverHit(*tracks, tracks->NodeBand, 1, c.At.x(), c.At.y()));
    Send(QEvent::MouseMove, c.At);
    Pump();
    EXPECT_EQ(tracks->cursor().shape() == Qt::PointingHandCursor, c.Hand);
  }
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, DoubleClickInsertsAndDeletesAndDeleteKeyRemovesTheNodeUnderThePointer) {
  ASSERT_TRUE(Start());
  InsertEvent(1, 0xB0, kVolumeNodeController, 20, 0, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 100, 8 * kPPQ, 0, false);
  Repaint();
  ASSERT_EQ(Nodes(), 2);
  // On the envelope half way: a node at the envelope's level there.
  const int x = tracks->TickToX(4 * kPPQ);
  const QPoint a = NodePoint(1), b = NodePoint(2);
  DoubleClick(QPoint(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())));
  Pts nodes = Controllers(1, kVolumeNodeController);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_NEAR(nodes[1].second, 60, 2);
  Repaint();
  // On a node: deleted.
  DoubleClick(NodePoint(2));
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{0, 20}, {8 * kPPQ, 100}}));
  Repaint();
  // Delete with the pointer over the last node.
  Send(QEvent::MouseMove, NodePoint(2));
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(tracks, &del);
  Pump();
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{0, 20}}));
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, CleanupNodesRemovesTheInnerNodesOfTheRangeAndUndoBringsThemBack) {
  ASSERT_TRUE(Start());
  // Two straight ramps, each with a node half way along it.
  const Pts all = {{0, 20}, {2 * kPPQ, 40}, {4 * kPPQ, 60}, {12 * kPPQ, 20}, {14 * kPPQ, 40}, {16 * kPPQ, 60}};
  for (const auto& [tick, level] : all) InsertEvent(1, 0xB0, kVolumeNodeController, static_cast<uint8_t>(level), tick, 0, false);
  Repaint();
  struct Case {
    const char* name;
    int32_t from, thru;
    Pts left;
  } cases[] = {
      {"over the first ramp", 0, 6 * kPPQ, {{0, 20}, {4 * kPPQ, 60}, {12 * kPPQ, 20}, {14 * kPPQ, 40}, {16 * kPPQ, 60}}},
      {"without a range: the whole track", 0, 0, {{0, 20}, {4 * kPPQ, 60}, {12 * kPPQ, 20}, {16 * kPPQ, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FromValue = c.from;
    ThruValue = c.thru;
    // The node menu of the band (below a node-type chooser's reach).
    QMenu* menu = RightClick(QPoint(tracks->TickToX(8 * kPPQ), Band().top() + 4));
    ASSERT_EQ(menu, tracks->NodePopupMenu);
    ASSERT_TRUE(tracks->CleanupNodes1->isEnabled());
    EXPECT_EQ(tracks->CleanupNodes1->text().toStdString(), PS(5698));
    tracks->CleanupNodes1->trigger();
    menu->close();
    Pump();
    EXPECT_EQ(Controllers(1, kVolumeNodeController), c.left);
    // The volume heard follows the thinned envelope: its ramp is rebuilt from the first node.
    const Pts ramp = Controllers(1, 7);
    ASSERT_FALSE(ramp.empty());
    EXPECT_EQ(ramp.front(), c.left.front());
    ASSERT_EQ(UndoVars.GenericUndoText, PS(5684));
    form->MenuUndo->trigger();
    Pump();
    EXPECT_EQ(Controllers(1, kVolumeNodeController), all);
    Repaint();
  }
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, NodeTypeChooserOfATallRowSwitchesEveryRowAndTheMenu) {
  ASSERT_TRUE(Start());
  // Track 1's row (120 pixels) has room for its chooser below the strip;
  // track 2's (45) has not.
  QComboBox* first = tracks->ComboBoxArray[1];
  QComboBox* second = tracks->ComboBoxArray[2];
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(tracks->rect().contains(first->geometry()));
  EXPECT_EQ(first->pos(), QPoint(35, tracks->TrackNumToWindowYPos(1) + 93));
  EXPECT_FALSE(tracks->rect().intersects(second->geometry()));
  ASSERT_EQ(first->count(), 2);
  EXPECT_EQ(first->itemText(0).toStdString(), PS(6175));
  EXPECT_EQ(first->itemText(1).toStdString(), PS(6176));
  EXPECT_EQ(first->currentIndex(), 0);
  test::SaveScreenshot(tracks, "tracks_node_type_chooser");
  // Chosen as a user does: gain nodes everywhere, in the option and the menu.
  FromValue = ThruValue = 0;
  first->setCurrentIndex(1);
  Pump();
  EXPECT_EQ(MainOptions.GetByte(MainOpt::NodeDisplayType), 1);
  for (int i = 1; i <= kMaxStrips; ++i) EXPECT_EQ(tracks->ComboBoxArray[static_cast<size_t>(i)]->currentIndex(), 1) << i;
  QMenu* menu = RightClick(QPoint(tracks->TickToX(8 * kPPQ), Band().bottom() - 4));
  ASSERT_EQ(menu, tracks->NodePopupMenu);
  EXPECT_TRUE(tracks->GainNodes1->isChecked());
  EXPECT_EQ(tracks->Changevolumeofallnodesby1->text().toStdString(), PS(6173));
  // The menu's Volume Nodes turns every chooser back.
  tracks->VolumeNodes1->trigger();
  menu->close();
  Pump();
  EXPECT_EQ(MainOptions.GetByte(MainOpt::NodeDisplayType), 0);
  EXPECT_EQ(second->currentIndex(), 0);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, EscCancelsANodeDragAndDeleteLeavesTheRangeWhileANodeIsDragged) {
  ASSERT_TRUE(Start());
  const Pts nodes = {{0, 20}, {8 * kPPQ, 100}};
  for (const auto& [tick, level] : nodes) InsertEvent(1, 0xB0, kVolumeNodeController, static_cast<uint8_t>(level), tick, 0, false);
  Repaint();
  ASSERT_EQ(Nodes(), 2);
  FromValue = 0;
  ThruValue = 16 * kPPQ;
  const int32_t notes = Song.TrackVars->EventCount[1];
  const QPoint grab = NodePoint(2);
  Send(QEvent::MouseButtonPress, grab);
  ASSERT_TRUE(NodeBandVars.NodeEditing);
  // Far below the band: the node stays on its bottom edge, away from the pointer.
  const QPoint pointer = grab + QPoint(-40, 200);
  Send(QEvent::MouseMove, pointer);
  // Delete while a node is dragged leaves the range alone.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(tracks, &del);
  Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[1], notes);
  // Esc ends the drag; the release stores nothing.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(tracks, &esc);
  Pump();
  EXPECT_FALSE(NodeBandVars.NodeEditing);
  Send(QEvent::MouseButtonRelease, pointer);
  Pump();
  EXPECT_EQ(Controllers(1, kVolumeNodeController), nodes);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 16 * kPPQ);
  Repaint();
  EXPECT_EQ(NodePoint(2), grab);  // the band shows the node where it was
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, GainNodesAreHeardAsExpressionAndTheirDeletionKeepsRecordedVolume) {
  ASSERT_TRUE(Start());
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  MainOptions.SetByte(MainOpt::GainNodeOption, 0);
  tracks->SetNodeDisplayType(1);
  InsertEvent(1, 0xB0, 7, 90, 100, 0, false);  // recorded volume
  InsertEvent(1, 0xB0, kGainNodeController, 30, 0, 0, false);
  InsertEvent(1, 0xB0, kGainNodeController, 50, kPPQ / 2, 0, false);
  Song.TimeVars->CurrentTick.store(0);
  ClearCapturedMidiOut(device);
  StartPlayback();
  Settle(700);
  StopPlayback(false);
  Pump();
  std::vector<int> expression;
  for (const auto& r : CapturedMidiOut(device))
    if (r.Bytes.size() == 3 && r.Bytes[0] == 0xB0 && r.Bytes[1] == 11) expression.push_back(r.Bytes[2]);
  ASSERT_FALSE(expression.empty());
  // Level x 2: the ramp from 30 to 50 is heard from 60 to 100.
  EXPECT_NE(std::find(expression.begin(), expression.end(), 60), expression.end());
  EXPECT_NE(std::find(expression.begin(), expression.end(), 100), expression.end());
  // From the envelope's start on, nothing outside its range is sent.
  const auto from = std::find(expression.begin(), expression.end(), 60);
  for (auto it = from; it != expression.end(); ++it) EXPECT_TRUE(*it >= 60 && *it <= 100) << *it;
  // Deleting a gain node from its menu leaves the recorded volume alone.
  Repaint();
  ASSERT_EQ(Nodes(), 2);
  QMenu* menu = RightClick(NodePoint(2));
  ASSERT_EQ(menu, tracks->NodePopupMenu);
  EXPECT_TRUE(tracks->MenuDeleteNode->isEnabled());
  menu->hide();
  tracks->MenuDeleteNode->trigger();
  Pump();
  EXPECT_EQ(Controllers(1, kGainNodeController), (Pts{{0, 30}}));
  EXPECT_EQ(Controllers(1, 7), (Pts{{100, 90}}));
  tracks->SetNodeDisplayType(0);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, ARefusedUndoLevelLeavesTheNodesAsTheyAre) {
  ASSERT_TRUE(Start());
  TUndoSongPart refusing;
  refusing.Save = [](uint8_t, uint8_t) { return !g_refuseUndo; };
  RegisterUndoSongPart(refusing);
  InsertEvent(1, 0xB0, kVolumeNodeController, 20, 0, 0, false);
  InsertEvent(1, 0xB0, kVolumeNodeController, 100, 8 * kPPQ, 0, false);
  Repaint();
  g_refuseUndo = true;
  const Pts before = Controllers(1, kVolumeNodeController);
  // Delete, a drag and the adjust dialog all change nothing.
  EXPECT_FALSE(DeleteThisNode(tracks->NodeBand, 1, 2));
  Drag(NodePoint(2), NodePoint(2) + QPoint(0, 20));
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("Edit1")->setText("10");
    d->accept();
  });
  RunNodeVolAdjustDialog(1, 0);
  EXPECT_EQ(Controllers(1, kVolumeNodeController), before);
  EXPECT_TRUE(Controllers(1, 7).empty());
  g_refuseUndo = false;
  // Each refusal is the undo history's own report, once per command.
  EXPECT_EQ(unexpected.size(), 3u);
  for (const std::string& u : unexpected) EXPECT_NE(u.find("Not Enough Memory"), std::string::npos) << u;
}

TEST_F(TrackMenus, NodeDialogs) {
  ASSERT_TRUE(Start());
  for (int v : {10, 61, 127}) InsertEvent(1, 0xB0, kVolumeNodeController, static_cast<uint8_t>(v), v * 10, 0, false);
  // Percent 50 halves every node (rounded to even).
  answers.push_back([](QDialog* d) {
    auto* box = d->findChild<QCheckBox*>("CheckBox1");
    if (!box->isChecked()) box->click();
    d->findChild<QLineEdit*>("Edit1")->setText("50");
    d->accept();
  });
  ASSERT_TRUE(RunNodeVolAdjustDialog(1, 0));
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{100, 5}, {610, 30}, {1270, 64}}));
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::NodeAdjustByPercent));
  // +100 without percentage stops at 127.
  answers.push_back([](QDialog* d) {
    auto* box = d->findChild<QCheckBox*>("CheckBox1");
    if (box->isChecked()) box->click();
    d->findChild<QLineEdit*>("Edit1")->setText("100");
    d->accept();
  });
  ASSERT_TRUE(RunNodeVolAdjustDialog(1, 0));
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{100, 105}, {610, 127}, {1270, 127}}));
  // The range dialog refuses equal limits and keeps the dialog open; a preset is taken.
  int shownAfterRefusal = 0;
  answers.push_back([&shownAfterRefusal](QDialog* d) {
    d->findChild<QLineEdit*>("Edit1")->setText("12");
    d->findChild<QLineEdit*>("Edit2")->setText("12");
    d->accept();
    shownAfterRefusal = d->isVisible() ? 1 : 0;
    d->findChild<QPushButton*>("Button2")->click();
    d->accept();
  });
  ASSERT_TRUE(RunGainNodeRangeDialog());
  EXPECT_EQ(shownAfterRefusal, 1);
  EXPECT_EQ(MainOptions.GetShortInt(MainOpt::GainNodeRangeMinDB), -36);
  EXPECT_EQ(MainOptions.GetShortInt(MainOpt::GainNodeRangeMaxDB), 24);
  MainOptions.SetShortInt(MainOpt::GainNodeRangeMinDB, -64);
  MainOptions.SetShortInt(MainOpt::GainNodeRangeMaxDB, 12);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, RightClickedLaneMenuSetsTheProgramHeardOnPlay) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(Start());
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  const int t = 2;
  QMenu* menu = RightClick(QPoint(tracks->TickToX(kPPQ), tracks->TrackNumToWindowYPos(t) + 10));
  ASSERT_EQ(menu, tracks->InstImagePopupMenuFrame1);
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  EXPECT_EQ(f->PopupTrackingNumber, t);
  EXPECT_EQ(f->TrackTypeItem->title().toStdString(), PS(2255) + ": " + PS(2256));
  EXPECT_TRUE(f->MIDIPortItem->menuAction()->isVisible());
  EXPECT_TRUE(f->MidiPrgItem->menuAction()->isVisible());
  EXPECT_FALSE(f->AudioPortItem->menuAction()->isVisible());
  EXPECT_FALSE(f->AudioCategoryItem->menuAction()->isVisible());
  // Items whose text the catalogue lacks show their designed captions.
  for (QAction* a : menu->actions())
    if (a->isVisible() && !a->isSeparator()) EXPECT_NE(a->text(), QStringLiteral("1")) << a->objectName().toStdString();
  test::SaveScreenshot(menu, "tracks_type_menu");
  menu->hide();
  // Channel 5, bank 2/7 and "MIDI Program" 41 from the menu: all heard on Play.
  f->MIDIChanItemsClick(5);
  f->MSBItemsClick(3);
  f->LSBItemsClick(8);
  f->ProgramItems[41]->trigger();
  EXPECT_EQ(Song.TrackVars->Patch[t], 41);
  Song.TimeVars->CurrentTick.store(0);
  ClearCapturedMidiOut(device);
  StartPlayback();
  Settle(300);
  StopPlayback(false);
  Pump();
  const std::vector<std::vector<uint8_t>> expected = {{0xB4, 0, 2}, {0xB4, 32, 7}, {0xC4, 41}};
  for (const auto& want : expected) {
    bool heard = false;
    for (const auto& r : CapturedMidiOut(device)) heard = heard || r.Bytes == want;
    EXPECT_TRUE(heard) << int(want[0]) << " " << int(want[1]);
  }
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, TypeChangesCategoriesAndChannelChoices) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(Start());
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  // A track with data keeps its type.
  f->PopupTrackingNumber = 1;
  answers.push_back([](QDialog* d) { d->accept(); });
  f->TrackTypeItemsClick(1);
  EXPECT_EQ(Song.TrackVars->TrackType[1], 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(2658)), std::string::npos);
  // An empty MIDI track becomes mono audio: port 1, aux 4 cleared; and back: expression 127.
  const int e = 5;
  Song.TrackVars->Port[e] = 3;
  Song.MixerTable.ExpressionOrAux4Send[e] = 90;
  f->PopupTrackingNumber = e;
  f->TrackTypeItemsClick(1);
  EXPECT_EQ(Song.TrackVars->TrackType[e], 2);
  EXPECT_EQ(Song.TrackVars->Port[e], 1);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[e], 0);
  f->InstImagePopupMenu->setProperty("tag", e);
  f->InstImagePopupMenuPopup();
  EXPECT_TRUE(f->AudioPortItem->menuAction()->isVisible());
  EXPECT_FALSE(f->MIDIPortItem->menuAction()->isVisible());
  EXPECT_EQ(f->TrackTypeItem->title().toStdString(), PS(2255) + ": " + PS(2257));
  // A category: the track's category and its strip's icon.
  const TTrackDisplaySettings& s = tracks->DisplaySettings;
  const auto icon = std::filesystem::path(ProgramFolder) / "VXW_Pictures" / "Audio_Pictures" / "KV_Factory_Pictures" /
                    (std::to_string(s.AudioIconLookupNumbers[3]) + ".bmp");
  std::filesystem::create_directories(icon.parent_path());
  QImage red(50, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(icon.string()), "BMP"));
  f->AudioCategoryItemsClick(3);
  EXPECT_EQ(TrackSettings[e].TrackAudioCategory, s.AudioIconLookupNumbers[3]);
  EXPECT_EQ(std::filesystem::path(TrackIconFile(e)).lexically_normal(), icon.lexically_normal());
  f->InstImagePopupMenuPopup();
  EXPECT_TRUE(f->CategoryItems[2]->isChecked());
  EXPECT_FALSE(f->GenericAudioItem->isChecked());
  f->TrackTypeItemsClick(0);
  EXPECT_EQ(Song.TrackVars->TrackType[e], 1);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[e], 127);
  // Channel, banks and "no program".
  f->MIDIChanItemsClick(10);
  f->MSBItemsClick(0);
  f->LSBItemsClick(6);
  f->MIDIPrgItemsClick(0);
  EXPECT_EQ(Song.TrackVars->Channel[e], 10);
  EXPECT_EQ(Song.TrackVars->BankMSB[e], 255);
  EXPECT_EQ(Song.TrackVars->BankLSB[e], 5);
  EXPECT_EQ(Song.TrackVars->Patch[e], -1);
  f->InstImagePopupMenuPopup();
  EXPECT_EQ(f->MidiPrgItem->title().toStdString(), PS(2275) + " ---");
  EXPECT_TRUE(f->NoProgramItem->isChecked());
  for (QMenu* g : f->ProgramGroups) EXPECT_FALSE(g->menuAction()->isChecked());
  EXPECT_TRUE(unexpected.empty());
}

// The program groups are the General MIDI families while the track's patch
// list is a GM, GS or XG list, and number ranges otherwise.
TEST_F(TrackMenus, ProgramGroupsNameTheGmFamiliesOnlyForGmLists) {
  ASSERT_TRUE(Start());
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  const int gm = FindPatchListByName("General MIDI");
  ASSERT_GT(gm, 0) << "no General MIDI list at start-up";
  const int keptDefault = Ini.DefaultPatchList;
  const struct {
    int List;
    const char* First;
    const char* Last;
  } cases[] = {{gm, "Piano", "Sound Effects"}, {0, nullptr, nullptr}};
  for (const auto& c : cases) {
    Ini.DefaultPatchList = c.List;
    PatchNameVars.TrackPatchList[2] = 0;
    f->InstImagePopupMenu->setProperty("tag", 2);
    f->InstImagePopupMenuPopup();
    const int base = GetPatchNumberBase(2);
    const std::string first = c.First ? c.First : std::to_string(base) + " - " + std::to_string(base + 7);
    const std::string last = c.Last ? c.Last : std::to_string(120 + base) + " - " + std::to_string(127 + base);
    EXPECT_EQ(f->ProgramGroups[0]->title().toStdString(), first);
    EXPECT_EQ(f->ProgramGroups[15]->title().toStdString(), last);
  }
  Ini.DefaultPatchList = keptDefault;
  EXPECT_TRUE(unexpected.empty());
}

// With real-time effects a track's plug-in group follows the type chosen in
// the track's menu: 1 channel for mono, 2 for stereo, none (the group freed)
// for MIDI. With "Mono Tracks can use effects in Stereo mode" ticked in the
// audio settings every audio track's group takes 2, mono ones at once.
TEST_F(TrackMenus, TypeMenuAndStereoEffectsOptionSetThePluginGroupsChannels) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(Start());
  ASSERT_NE(DXPluginHostForm, nullptr);
  MainOptions.SetBool(MainOpt::RealTimeEffects, true);
  MainOptions.SetBool(MainOpt::MonoEffectsInStereo, false);
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  const int t = 6;
  auto choose = [&](int type) {
    f->InstImagePopupMenu->setProperty("tag", t);
    f->InstImagePopupMenuPopup();
    f->TrackTypeItems[static_cast<size_t>(type - 1)]->trigger();
    Pump();
    EXPECT_EQ(Song.TrackVars->TrackType[t], type);
  };
  auto stereoEffects = [&](bool on) {
    answers.push_front([on](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) return d->reject();
      p->AudioFrame1->MonoTracksCanUseStereoEffectsCheckbox->setChecked(on);
      p->OKButton->click();
    });
    form->findChild<QAction*>("MenuTabbedPreferences")->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(MainOptions.GetBool(MainOpt::MonoEffectsInStereo), on);
  };
  choose(2);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 1);
  // A plug-in in the mono track's group; the stereo type keeps it, with 2 channels.
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(t, 0, "http://plugin.org.uk/swh-plugins/amp", ""));
  choose(3);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 2);
  EXPECT_EQ(DXPluginHostForm->GetTrackNumPlugins(t), 1);
  choose(2);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 1);
  stereoEffects(true);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 2);
  choose(3);
  choose(2);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 2) << "mono fed as stereo";
  stereoEffects(false);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 1);
  choose(1);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 0);
  EXPECT_EQ(DXPluginHostForm->GetTrackNumPlugins(t), 0) << "a MIDI track has no insert group";
  MainOptions.SetBool(MainOpt::RealTimeEffects, false);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TrackMenus, InsertVolumeChangeAtTheTimeAndOverARange) {
  ASSERT_TRUE(Start());
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  f->PopupTrackingNumber = 2;
  FromValue = ThruValue = 0;
  Song.TimeVars->CurrentTick.store(2 * kPPQ);
  Song.MixerTable.Volume[2] = 80;
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("MemoID217")->setText("64");
    d->accept();
  });
  f->InsertVolumeChangeClick();
  // The song start keeps the mixer volume; the change is on the track's channel.
  EXPECT_EQ(Controllers(2, 7), (Pts{{0, 80}, {2 * kPPQ, 64}}));
  // Over a range: the events inside go, Thru keeps the value it had.
  FromValue = kPPQ;
  ThruValue = 3 * kPPQ;
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Yes); });  // apply to the region
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("MemoID217")->setText("30");
    d->accept();
  });
  f->InsertVolumeChangeClick();
  EXPECT_EQ(Controllers(2, 7), (Pts{{0, 80}, {kPPQ, 30}, {3 * kPPQ, 80}}));
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0) EXPECT_EQ(e->EventType, 0xB1);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, AuxSendMenuRoutesASendAndDisablesBusesInUse) {
  ASSERT_TRUE(Start());
  TAuxPopupMenuFrame* aux = tracks->AuxFrame;
  for (int s = 0; s < 4; ++s) Song.MixerTable.AuxSendBus[s][47] = static_cast<uint8_t>(s + 1);
  struct Case {
    int tag, track, send;
  };
  for (const Case& c : {Case{192, 48, 4}, Case{48, 48, 1}, Case{49, 1, 2}}) {
    SCOPED_TRACE(c.tag);
    aux->AuxPopupMenu->setProperty("tag", c.tag);
    aux->AuxPopupMenuPopup();
    EXPECT_EQ(aux->PopupTrackingNumber, c.track);
    EXPECT_EQ(aux->AuxRoutingSlot, c.send);
  }
  aux->AuxPopupMenu->setProperty("tag", 192);
  aux->AuxPopupMenuPopup();
  EXPECT_TRUE(aux->AuxItems[3]->isChecked());
  EXPECT_FALSE(aux->AuxItems[0]->isEnabled());  // send 1 feeds bus 1
  EXPECT_TRUE(aux->AuxItems[5]->isEnabled());
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(aux->AuxItems[b - 1]->objectName(), QString("Aux%1").arg(b) + "1");
  aux->AuxItems[5]->trigger();
  EXPECT_EQ(Song.MixerTable.AuxSendBus[3][47], 6);
  // An audio track's send label opens the menu for its send.
  Song.TrackVars->TrackType[5] = 2;
  tracks->UpdateATrackGUI(5);
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(5);
  ASSERT_NE(strip, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), strip->FXLabel[1]->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(strip->FXLabel[1], &press);
  Pump();
  EXPECT_TRUE(aux->AuxPopupMenu->isVisible());
  EXPECT_EQ(aux->AuxPopupMenu->property("tag").toInt(), 5 + 48);
  aux->AuxPopupMenu->hide();
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(TrackMenus, AudioVolumeRightClickOpensTheVolumeAndBoostDialog) {
  ASSERT_TRUE(Start());
  Song.TrackVars->TrackType[5] = 2;
  tracks->UpdateATrackGUI(5);
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(5);
  ASSERT_NE(strip, nullptr);
  bool wasVolumeDialog = false;
  answers.push_back([&wasVolumeDialog](QDialog* d) {
    wasVolumeDialog = qobject_cast<TVOLEDITDlg*>(d) != nullptr;
    d->findChild<QLineEdit*>("MemoID217")->setText("77");
    d->accept();
  });
  strip->VolumeRightClick();
  EXPECT_TRUE(wasVolumeDialog);
  EXPECT_EQ(Song.MixerTable.Volume[5], 77);
  EXPECT_TRUE(unexpected.empty());
}

// The press that starts a double click on the envelope's line makes the
// nodes; the double click that follows within 800 ms leaves them, and a
// press right after the double click does nothing.
TEST_F(TrackMenus, ADoubleClickKeepsTheNodesItsFirstPressMade) {
  ASSERT_TRUE(Start());
  Song.MixerTable.Volume[1] = 100;
  Repaint();
  const QPoint at(tracks->TickToX(4 * kPPQ), DefaultNodeLineY(*tracks, 1));
  Send(QEvent::MouseButtonPress, at);
  Send(QEvent::MouseButtonRelease, at);
  Pump();
  ASSERT_EQ(Controllers(1, kVolumeNodeController).size(), 2u);
  Repaint();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), tracks->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &dbl);
  Send(QEvent::MouseButtonRelease, at);
  Pump();
  EXPECT_EQ(Controllers(1, kVolumeNodeController).size(), 2u) << "the double click deleted the node just made";
  EXPECT_TRUE(unexpected.empty());
}

// What the Tracks window's strip of a track shows: 2 current, 1 selected, 0 neither.
int StripShows(TArrangerWindow* w, int t) {
  TTrkInfoCompositeFrame* s = w->StripOfTrack(t);
  if (!s) return -1;
  const QColor c = s->TrackNumberLabel->palette().color(QPalette::Window);
  return c == QColor(255, 0, 0) ? 2 : c == QColor(255, 255, 0) ? 1 : 0;
}

// The Tracks window follows a current track chosen elsewhere, and what it
// changes itself reaches the windows that show it: a highlight the chord
// sheet (and it ends the notation's note range), a port set for every track
// the Mixer's strips; a zoom step leaves the whole-song view; the first paint
// after a take forgets the take's live notes and levels.
TEST_F(TrackMenus, TheTracksWindowAndTheWindowsAroundItShowEachOthersChanges) {
  ASSERT_TRUE(Start());
  // The main window's change of the current track (as the lyrics window's
  // vocal synthesis and the audio edit window make it) tells the Tracks
  // window with WM_USER+8 alone.
  ChangeCurrentTrack(1);
  Pump();
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 1);
  ASSERT_EQ(StripShows(tracks, 1), 2);
  ChangeCurrentTrack(3);
  Pump();
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 3);
  EXPECT_EQ(StripShows(tracks, 3), 2);
  EXPECT_EQ(StripShows(tracks, 1), Song.TrackVars->Selected[1] ? 1 : 0) << "track 1 still shown as current";

  // Down in the Tracks window: the Mixer shows the new current track only,
  // and the chord sheet is told.
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]->trigger();
  Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  mixer->UpdateAllStrips();
  ASSERT_EQ(test::MixerShows(mixer, 3), 2);
  test::TToldWindows told;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(tracks, &down);
  Pump();
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 4);
  EXPECT_EQ(test::MixerShows(mixer, 4), 2);
  EXPECT_NE(test::MixerShows(mixer, 3), 2) << "the Mixer still shows track 3 current";
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();

  // Ctrl+A selects the whole current track alone: the Mixer no longer shows
  // the track selected before.
  Song.TrackVars->Selected[2] = true;
  mixer->UpdateAllStrips();
  ASSERT_EQ(test::MixerShows(mixer, 2), 1);
  QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QApplication::sendEvent(tracks, &ctrlA);
  Pump();
  EXPECT_EQ(test::MixerShows(mixer, 2), 0) << "the Mixer still shows track 2 selected";

  told.Clear();
  tracks->activateWindow();
  Settle(250);
  StaffDraw.FromThruLowNote = 60;
  StaffDraw.FromThruHighNote = 72;
  const int y = tracks->TrackNumToWindowYPos(2) + 10;
  Drag(QPoint(tracks->TickToX(kPPQ), y), QPoint(tracks->TickToX(4 * kPPQ), y));
  EXPECT_LT(FromValue, ThruValue);
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();
  EXPECT_EQ(StaffDraw.FromThruLowNote, 255);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  // Delete takes the range out of the selected tracks: the tempo map and the
  // chord sheet are told too.
  told.Clear();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(tracks, &del);
  Pump();
  EXPECT_TRUE(told.Told("tempo map", WM_USER + 1)) << told.List();
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();

  told.Clear();
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  f->PopupTrackingNumber = 2;
  Song.TrackVars->Port[2] = 3;
  f->SetAllMIDIPortsItem->trigger();
  Pump();
  EXPECT_EQ(Song.TrackVars->Port[1], 3);
  EXPECT_TRUE(told.Told("mixer", WM_USER + 1)) << told.List();

  tracks->WholeButton->click();
  ASSERT_TRUE(tracks->WholeButton->isChecked());
  tracks->ZoomInButton->click();
  EXPECT_FALSE(tracks->WholeButton->isChecked());
  EXPECT_FALSE(tracks->WholeButton->font().bold());
  tracks->WholeButton->click();
  EXPECT_TRUE(tracks->WholeButton->isChecked()) << "Z-Whole shows the whole song again";

  ASSERT_FALSE(Song.Switches->Recording.load());
  TrackVu.RecordedNoteCount = 3;
  TrackVu.RecordedLevelCount = 2;
  Repaint();
  EXPECT_EQ(TrackVu.RecordedNoteCount, 0);
  EXPECT_EQ(TrackVu.RecordedLevelCount, 0);
  EXPECT_TRUE(unexpected.empty());
}

// An audio track's strip names its audio output port; a port byte above 16
// is mended from the audio track before it; ports past the open ones read as
// sub-groups when ports serve as sub-groups.
TEST_F(TrackMenus, AnAudioTracksStripNamesItsPort) {
  ASSERT_TRUE(Start());
  AsioDrv.AudioOutputPortNames[0] = "Speakers";
  AsioDrv.AudioOutputPortNames[5] = "Headphones";
  Song.TrackVars->TrackType[4] = 2;
  Song.TrackVars->Port[4] = 6;
  struct Case {
    int track, type, port;
    bool subgroups;
    int wantPort;
    std::string line;
  };
  const Case cases[] = {
      {5, 2, 1, false, 1, PS(5388) + "Speakers"},
      {5, 2, 20, false, 6, PS(5388) + "Headphones"},  // takes the audio track before it
      {3, 2, 20, false, 1, PS(5388) + "Speakers"},    // after a MIDI track
      {5, 2, 3, true, 3, PS(5388) + PS(2582) + "(3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, c.subgroups);
    Song.TrackVars->TrackType[c.track] = static_cast<uint8_t>(c.type);
    Song.TrackVars->Port[c.track] = static_cast<uint8_t>(c.port);
    tracks->UpdateATrackGUI(c.track);
    EXPECT_EQ(Song.TrackVars->Port[c.track], c.wantPort);
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(c.track);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->TrackInfoLabel->text().toStdString(), c.line);
  }
  // The track menu names a port past the open outputs as the strip does.
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  f->InstImagePopupMenu->setProperty("tag", 5);
  f->InstImagePopupMenuPopup();
  EXPECT_EQ(f->AudioPortItem->title().toStdString(), PS(2270) + " " + PS(2582) + "(3)");
  EXPECT_EQ(f->AudioPortItems[15]->text().toStdString(), PS(2582) + "(16)");
  EXPECT_EQ(f->SetAllAudioPortsItem->text().toStdString(), PS(2314) + " " + PS(2582) + "(3)");
  MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, false);
  f->InstImagePopupMenuPopup();
  EXPECT_EQ(f->AudioPortItems[0]->text().toStdString(), "Speakers");
  EXPECT_TRUE(unexpected.empty());
}

// A category whose effect preset is installed says so in the track menu:
// a factory category by its preset number, a user category by its name.
TEST_F(TrackMenus, CategoriesWithAnEffectPresetAreMarkedInTheMenu) {
  const std::filesystem::path program = ProgramFolderPath();
  const auto write = [](const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "preset";
  };
  write(program / "DX Settings" / "Factory_TGG" / "801.tgs");  // "Vocals - Female"
  write(program / "VXW_Pictures" / "Audio_Pictures" / "User_Pictures" / "Lead Vox.bmp");
  write(program / "VXW_Pictures" / "Audio_Pictures" / "User_Pictures" / "Room Mic.bmp");
  write(program / "DX Settings" / "Lead Vox.tgs");
  ASSERT_TRUE(Start());
  const TTrackDisplaySettings& s = tracks->DisplaySettings;
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  const auto caption = [f](int entry) {
    for (QAction* a : f->CategoryItems)
      if (a->property("tag").toInt() == entry) return a->text().toStdString();
    return std::string("(no item)");
  };
  ASSERT_EQ(s.AudioIconLookupNumbers[16], 801);
  EXPECT_EQ(caption(16), s.AudioIconNames[16] + " (+FX)");
  EXPECT_EQ(caption(17), s.AudioIconNames[17]);
  const int lead = s.NumFactoryAudioCategories + 1;
  ASSERT_EQ(s.AudioIconNames[lead], "Lead Vox");
  EXPECT_EQ(caption(lead), "Lead Vox (+FX)");
  EXPECT_EQ(caption(lead + 1), "Room Mic");
  Song.TrackVars->TrackType[5] = 2;
  f->InstImagePopupMenu->setProperty("tag", 5);
  f->InstImagePopupMenuPopup();
  f->CategoryGroups[3]->popup(QPoint(20, 20));
  Pump();
  test::SaveScreenshot(f->CategoryGroups[3], "track_menu_vocal_categories");
  f->CategoryGroups[3]->hide();
  EXPECT_TRUE(unexpected.empty());
}

}  // namespace
}  // namespace vx
