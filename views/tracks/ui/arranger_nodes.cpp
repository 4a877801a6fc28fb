// The node band of the Tracks window seen from its mouse, keys and menus:
// dragging, inserting and deleting nodes, the node menu and the choice of
// the envelope shown.
#include <QAction>
#include <QComboBox>
#include <QMenu>

#include "core/dialog_globals.h"
#include "song/shared_globals.h"
#include "editing/undo_history.h"
#include "audiowork/editing/audio_undo.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/menu_texts.h"
#include "views/tracks/ui/node_dialogs.h"

namespace vx {

namespace {

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The caption depends on the envelope shown and on whether From and Thru differ, so PopupNodeMenu
// sets it anew each time the menu opens.
std::string AdjustCaption() {
  const bool range = FromValue != ThruValue;
  if (NodeDisplayType() == 1) return range ? PS(6174) : PS(6173);
  return range ? PS(5759) : PS(5758);
}

}  // namespace

// Builds the menu and one envelope list per strip, all owned by the window through Qt's parent
// link. It must run before PopupNodeMenu or SetNodeDisplayType, which use the actions without
// testing them.
void TArrangerWindow::BuildNodeMenu() {
  PaintState.Nodes = &NodeBand;
  NodePopupMenu = new QMenu(this);
  NodePopupMenu->setObjectName("NodePopupMenu");
  auto add = [this](const char* name, const std::string& text) {
    QAction* a = NodePopupMenu->addAction(QString::fromStdString(text));
    a->setObjectName(name);
    return a;
  };
  // The heading over the two envelope kinds only names them.
  add("Nodetypetodisplayedit1", PS(6184))->setEnabled(false);
  VolumeNodes1 = add("VolumeNodes1", PS(6175));
  GainNodes1 = add("GainNodes1", PS(6176));
  VolumeNodes1->setCheckable(true);
  GainNodes1->setCheckable(true);
  NodePopupMenu->addSeparator();
  Edit1 = add("Edit1", PS(5697));
  MenuDeleteNode = add("MenuDeleteNode", PS(5696));
  CleanupNodes1 = add("CleanupNodes1", PS(5698));
  EraseAllNodes1 = add("EraseAllNodes1", PS(5699));
  NodePopupMenu->addSeparator();
  Changevolumeofallnodesby1 = add("Changevolumeofallnodesby1", PS(5758));
  GainNodeentryrangeforaudiotracks1 = add("GainNodeentryrangeforaudiotracks1", PS(6185));
  for (int i = 1; i <= kMaxStrips; ++i) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString("NodeComboBox%1").arg(i));
    box->setFont(QFont("Arial"));
    box->addItem(QString::fromStdString(PS(6175)));
    box->addItem(QString::fromStdString(PS(6176)));
    box->setGeometry(-10000, -10000, 300, 22);
    box->hide();  // shown below the strip of a row tall enough for it
    // Set before the signal is connected, so that filling the list doesn't run NodeComboBoxChange.
    box->setCurrentIndex(NodeDisplayType());
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) { NodeComboBoxChange(index); });
    // Slots count from 1, as the strips do.
    ComboBoxArray[static_cast<size_t>(i)] = box;
  }
  connect(VolumeNodes1, &QAction::triggered, this, [this] { SetNodeDisplayType(0); });
  connect(GainNodes1, &QAction::triggered, this, [this] { SetNodeDisplayType(1); });
  // Edit and Delete work on the row of the last press and the node found there, while the erase,
  // cleanup and volume actions below work on the current track.
  connect(Edit1, &QAction::triggered, this, [this] {
    if (NodeBandVars.NodeUnderMouse > 0 && EditThisNode(NodeBand, WindowYPosToTrackNum(Arranger.MouseDownY), NodeBandVars.NodeUnderMouse))
      BlastTheEntireOVUScreen();
  });
  connect(MenuDeleteNode, &QAction::triggered, this, [this] {
    if (NodeBandVars.NodeUnderMouse > 0 && DeleteThisNode(NodeBand, WindowYPosToTrackNum(Arranger.MouseDownY), NodeBandVars.NodeUnderMouse))
      BlastTheEntireOVUScreen();
  });
  connect(CleanupNodes1, &QAction::triggered, this, [this] { CleanupNodes1Click(); });
  connect(EraseAllNodes1, &QAction::triggered, this, [this] {
    if (Song.TrackVars && EraseAllNodes(Song.TrackVars->CurrentTrack)) BlastTheEntireOVUScreen();
  });
  connect(Changevolumeofallnodesby1, &QAction::triggered, this, [this] {
    if (Song.TrackVars) RunNodeVolAdjustDialog(Song.TrackVars->CurrentTrack, NodeDisplayType());
    BlastTheEntireOVUScreen();
  });
  connect(GainNodeentryrangeforaudiotracks1, &QAction::triggered, this, [this] {
    if (RunGainNodeRangeDialog()) BlastTheEntireOVUScreen();
  });
}

void TArrangerWindow::CleanupNodes1Click() {
  if (Song.TrackVars && CleanupNodes(Song.TrackVars->CurrentTrack)) BlastTheEntireOVUScreen();
}

// Gives up a node drag without writing to the song: only the edit flag and the track's cached
// points are dropped.
void TArrangerWindow::CancelNodeEditing() {
  const int32_t t = NodeBandVars.NodeEditTrack;
  NodeBandVars.NodeEditing = false;
  if (t >= 1 && t <= 48) NodeBand.Tracks[static_cast<size_t>(t)].Clear();
  unsetCursor();
  BlastTheEntireOVUScreen();
}

void TArrangerWindow::NodeComboBoxChange(int index) {
  // SettingNodeCombos marks changes made by SetNodeDisplayType itself. Qt reports an empty choice
  // as index -1, which is ignored too.
  if (SettingNodeCombos || !Initialized || index < 0) return;
  SetNodeDisplayType(static_cast<uint8_t>(index));
  // The keys go back to the window, not to the list.
  setFocus();
}

// One setting serves all tracks. A change ends any node drag and clears the cached points of every
// track, since they belong to the envelope shown before. Any type other than 0 is stored as 1.
void TArrangerWindow::SetNodeDisplayType(uint8_t type) {
  MainOptions.SetByte(MainOpt::NodeDisplayType, type ? 1 : 0);
  NodeBandVars.NodeEditing = false;
  for (auto& a : NodeBand.Tracks) a.Clear();
  // Qt signals index changes made by code as well. Without this flag each box updated below would
  // call back into this method.
  SettingNodeCombos = true;
  Changevolumeofallnodesby1->setText(QString::fromStdString(AdjustCaption()));
  VolumeNodes1->setChecked(type == 0);
  GainNodes1->setChecked(type != 0);
  for (int i = 1; i <= kMaxStrips; ++i)
    if (QComboBox* box = ComboBoxArray[static_cast<size_t>(i)]) box->setCurrentIndex(type ? 1 : 0);
  SettingNodeCombos = false;
  BlastTheEntireOVUScreen();
}

void TArrangerWindow::PopupNodeMenu(QPoint global, bool overNode) {
  Changevolumeofallnodesby1->setText(QString::fromStdString(AdjustCaption()));
  VolumeNodes1->setChecked(NodeDisplayType() == 0);
  GainNodes1->setChecked(NodeDisplayType() == 1);
  Edit1->setEnabled(overNode);
  MenuDeleteNode->setEnabled(overNode);
  // popup returns at once and the chosen action runs later, so it relies on NodeUnderMouse and
  // MouseDownY still holding the values of this click.
  NodePopupMenu->popup(global);
}

// Returns true when the press has started a node edit, which makes FormMouseDown stop. Presses on
// the ruler or left of the lanes are turned down before any node is looked for.
bool TArrangerWindow::NodeMouseDown(int32_t x, int32_t y) {
  NodeBand.InsertedNodeIndex = 0;
  if (x < OVULeftMargin || y <= TopMargin) return false;
  const int32_t t = WindowYPosToTrackNum(y);
  DetermineIfEditingNodes(*this, NodeBand, t, x, y, false);
  if (!NodeBandVars.NodeEditing) return false;
  setCursor(Qt::PointingHandCursor);
  BlastTheEntireOVUScreen();
  return true;
}

bool TArrangerWindow::NodeMouseMove(int32_t x, int32_t y) {
  // Kept for DeleteNodeUnderMouse, which gets no coordinates of its own.
  NodeHoverX = x;
  NodeHoverY = y;
  if (NodeBandVars.NodeEditing) {
    // The offset is the whole distance from the press, not the step since the last move.
    MoveEditedNode(*this, NodeBand, x - Arranger.MouseDownX, y - Arranger.MouseDownY);
    const TTrackNodeArrays& a = NodeBand.Tracks[static_cast<size_t>(NodeBandVars.NodeEditTrack)];
    const QPoint pt = a.NodeAdjustedPointArray[static_cast<size_t>(NodeBandVars.NodeEditIndex)];
    const TNodeScale s = NodeScaleOf(*this, NodeBandVars.NodeEditTrack);
    int32_t level = s.LevelOfY(pt.y(), false);
    // Gain is shown relative to 64: a level of 70 reads 6 and one of 60 reads -4.
    if (s.AudioGain) level -= 64;
    int32_t measure = 0, beat = 0, ticks = 0;
    ATickstoTime(std::max(0, XToTick(pt.x())), measure, beat, ticks);
    char where[48];
    // Measure 5, beat 2 and tick 30 with a bar offset of 0 read 5:02:030.
    std::snprintf(where, sizeof where, "%d:%02d:%03d", measure + MainOptions.GetSmallInt(MainOpt::BarNumberOffset), beat,
                  ticks);
    SetStatusText(PS(5688) + " " + where + " | " + PS(5689) + " " + std::to_string(level));
    BlastTheEntireOVUScreen();
    return true;
  }
  // During these gestures the move is passed back, so FormMouseMove can go on with them.
  if (StartedDragging || CurrentlyHighlighting || Arranger.RowResizing) return false;
  if (y <= TopMargin || y >= LanesBottom()) return false;
  return PossiblyChangeMouseCursorForNodeEditing(x, y);
}

bool TArrangerWindow::PossiblyChangeMouseCursorForNodeEditing(int32_t x, int32_t y) {
  const int32_t t = WindowYPosToTrackNum(y);
  bool hand = false;
  // A hit claims the move even when the cursor stays as it is, and FormMouseMove then skips its
  // resize test.
  if (NodeHoverHit(*this, NodeBand, t, x, y, &hand)) {
    if (hand) setCursor(Qt::PointingHandCursor);
    return true;
  }
  // Only the hand is taken away; the resize cursor set by FormMouseMove must survive this call.
  if (cursor().shape() == Qt::PointingHandCursor) unsetCursor();
  return false;
}

// Commits the dragged node. The undo level, and for track types from 2 up the audio undo too, must
// succeed before FinalizeNodeChanges runs. If either is refused, the edit is dropped. True means
// the release belonged to a node edit, whether or not it was kept.
bool TArrangerWindow::NodeMouseUp() {
  if (!NodeBandVars.NodeEditing) return false;
  const int32_t t = NodeBandVars.NodeEditTrack;
  unsetCursor();
  UndoVars.GenericUndoText = PS(5687);
  const bool levelOpen = AddUndoLevel(254, false, t);
  const bool audioKept = levelOpen && (Song.TrackVars->TrackType[t] < 2 || SaveAudioTrackUndo(t));
  if (!levelOpen || !audioKept) {
    // Refused: the song keeps its nodes and the band shows them again.
    NodeBandVars.NodeEditing = false;
    NodeBand.Tracks[static_cast<size_t>(t)].Clear();
    BlastTheEntireOVUScreen();
    return true;
  }
  FinalizeNodeChanges(*this, NodeBand);
  TTrackNodeArrays& a = NodeBand.Tracks[static_cast<size_t>(t)];
  // The moved points become the base points, so the cache matches what has just been committed.
  a.NodePointArray = a.NodeAdjustedPointArray;
  NodeBandVars.NodeEditing = false;
  Song.SongModified = true;
  MainMessage(WM_USER + 101, 0, true);
  MainMessage(WM_USER + 10, 1, true);
  PostMessage(Handle(), WM_USER + 1, 0, 0);
  BlastTheEntireOVUScreen();
  return true;
}

// Deletes the node under the pointer, or else tries to start an edit there and commits it at once
// through NodeMouseUp, undo included. Does nothing during playback.
bool TArrangerWindow::NodeDoubleClick(int32_t x, int32_t y) {
  if (!Song.TrackVars || Playing()) return false;
  // The first press of this double click may have just made a node (and
  // committed it at its release): the double click leaves that node alone.
  const int64_t now = timeGetTime();
  if (now - NodeBandVars.NodeEditStartTime < 800) return true;
  // FormMouseDown ignores presses for the next 200 milliseconds, so the rest of the double click
  // starts no highlight.
  Arranger.LastDoubleClickTime = now;
  const int32_t t = WindowYPosToTrackNum(y);
  NodeBandVars.NodeEditTrack = t;
  if (IsMouseDirectlyOverANode(*this, NodeBand, t, x, y)) {
    if (DeleteThisNode(NodeBand, t, NodeBandVars.NodeUnderMouse)) BlastTheEntireOVUScreen();
    return true;
  }
  // The press point is set by hand, as the edit started below needs one and FormMouseDown may not
  // have recorded this click.
  Arranger.MouseDownX = x;
  Arranger.MouseDownY = y;
  DetermineIfEditingNodes(*this, NodeBand, t, x, y, true);
  if (!NodeBandVars.NodeEditing) return false;
  return NodeMouseUp();
}

// Works at the last hover position. It returns true whenever a node is there, even if
// DeleteThisNode refuses; the redraw comes only after a real deletion.
bool TArrangerWindow::DeleteNodeUnderMouse() {
  if (NodeHoverY <= TopMargin || Playing()) return false;
  const int32_t t = WindowYPosToTrackNum(NodeHoverY);
  if (!IsMouseDirectlyOverANode(*this, NodeBand, t, NodeHoverX, NodeHoverY)) return false;
  if (DeleteThisNode(NodeBand, t, NodeBandVars.NodeUnderMouse)) BlastTheEntireOVUScreen();
  return true;
}

}  // namespace vx
