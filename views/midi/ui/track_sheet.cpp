/*
 * Shows the song's track settings as a grid and turns typing, keys and mouse actions into changes
 * of Song.TrackVars. Keys and mouse events come in through eventFilter, typed text through the
 * delegate and CommitCell; an applied cell change then goes through Changed, which redraws the row
 * and tells the other windows. Messages to the sheet arrive in the handler the constructor
 * registers. While the code itself fills rows or moves the current cell, filling_ keeps the
 * cell-change handler from taking this for the user choosing a track. Track numbers start at 1,
 * grid rows at 0.
 */
#include "views/midi/ui/track_sheet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/message_catalogue.h"
#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "editing/ui/entry_dialogs.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "audiowork/editing/audio_regions.h"
#include "transport/transport.h"
#include "setup/ui/patch_dialogs.h"
#include "song/shared_globals.h"
#include "settings/main_options.h"
#include "song/song_notice.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/midi_view_hooks.h"
#include "views/midi/ui/hot_keys_on_leave.h"
#include "views/midi/track_sheet_core.h"

namespace vx {

namespace {

// Pixel widths by column; they add up to 592, which fits the 632 pixels the constructor gives the
// window.
constexpr int kDefaultWidths[kTrackSheetColumns] = {32, 16, 16, 193, 23, 32, 32, 24, 67, 34, 32, 32, 59};
constexpr int kHeaders[kTrackSheetColumns] = {386, 1563, 387, 388, 389, 390, 391, 392, 393, 394, 1679, 395, 396};
// The Japanese interface: its texts need wider type, bank and loop columns
// and a wider window.
constexpr uint8_t kJapanese = 10;
// The sum of the extra widths in SetJapaneseFieldWidths, 24 + 7 + 8; change them together.
constexpr int kJapaneseExtraFormWidth = 39;
constexpr int kHints[kTrackSheetColumns] = {1943, 1944, 1945, 1946, 1947, 1948, 1949, 1950, 1951, 1952, 1953, 1954, 1955};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The track-type pictures: a MIDI socket, one wave, two waves.
QPixmap TypePicture(int type) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (type == 1) {
    p.setPen(QPen(Qt::black, 1.2));
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    p.setBrush(Qt::black);
    for (QPointF d : {QPointF(4, 7), QPointF(7, 4.5), QPointF(10, 7), QPointF(5, 9.5), QPointF(9, 9.5)})
      p.drawEllipse(d, 0.9, 0.9);
  } else {
    auto wave = [&](double y, QColor c) {
      QPainterPath path(QPointF(1, y));
      // A jagged line around y: two points up, two points down, with each x divisible by 3
      // flattened to 0.4 of the swing. For y = 7, x = 1 lands on 4.5 and x = 3 on 8.
      for (int x = 1; x <= 13; ++x) path.lineTo(x, y + ((x % 4 < 2) ? -2.5 : 2.5) * (x % 3 ? 1 : 0.4));
      p.setPen(QPen(c, 1.2));
      p.drawPath(path);
    };
    // Type values other than 1 and 2 end in the two-wave picture.
    if (type == 2) wave(7, QColor(0, 96, 0));
    else {
      wave(4, QColor(0, 96, 0));
      wave(10, QColor(0, 0, 160));
    }
  }
  return pm;
}

// Connects the grid's in-place editor to the track data: the text is read from and committed to
// the song, and the grid's own items are only redrawn afterwards by FillRow.
class TSheetDelegate : public QStyledItemDelegate {
 public:
  explicit TSheetDelegate(TTrackWindow* w) : QStyledItemDelegate(w->DrawGrid1), w_(w) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Comes before the editor exists, so that the single-stroke hot keys are already off when the
    // first character is typed.
    w_->EditorOpened(index.column());
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The text to edit is asked for separately and not taken from the cell, whose shown text comes
    // from TrackSheetCellText.
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(Q(TrackSheetEditText(index.row() + 1, index.column())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    // The model is left alone here; CommitCell changes the track and queues the redraw of the row.
    if (auto* e = qobject_cast<QLineEdit*>(editor)) w_->CommitCell(index.row() + 1, index.column(), e->text().toStdString());
  }

 private:
  TTrackWindow* w_;
};

}  // namespace

QFont TrackSheetGridFont(QFont font, int dpi) {
  if (dpi <= 96) return font;
  // pointSizeF is not positive for a font set in pixels, so the size is converted: 13 pixels at
  // 120 dots per inch are 13 * 72 / 120 = 7.8 points, which the next step raises to 10.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
  if (points < 10) font.setPointSize(10);
  return font;
}

TTrackWindow::TTrackWindow(QWidget* parent) : QWidget(parent) {
  GiveHotKeysBackOnLeaving(this, THotKeyWindow::TrackSheet);
  setObjectName("TrackSheet");
  DrawGrid1 = new QTableWidget(kSongTrackCount, kTrackSheetColumns, this);
  DrawGrid1->setObjectName("DrawGrid1");
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(DrawGrid1);
  QFont f = DrawGrid1->font();
  f.setFamily("Arial");
  f.setPixelSize(13);
  if (LanguageCode == kJapanese) {
    f = JapaneseInterfaceFont(9);
  }
  const int dpi = DrawGrid1->logicalDpiY();
  if (LanguageCode != kJapanese) f = TrackSheetGridFont(f, dpi);
  DrawGrid1->setFont(f);
  // Column 0 of the grid stands in for the row header, since its colours show the current and
  // selected tracks.
  DrawGrid1->verticalHeader()->hide();
  // Rows are the font's height and 2 more, 2 more again above 96 dots per inch.
  DrawGrid1->verticalHeader()->setDefaultSectionSize(std::max(18, QFontMetrics(f).height() + 2) + (dpi > 96 ? 2 : 0));
  DrawGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DrawGrid1->setItemDelegate(new TSheetDelegate(this));
  // A double click gets as far as the grid only in column 3, because eventFilter swallows it on
  // the other cells. These triggers also work only on cells that FillRow marked editable.
  DrawGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  QStringList headers;
  for (int c = 0; c < kTrackSheetColumns; ++c) headers << Q(PS(kHeaders[c]));
  DrawGrid1->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < kTrackSheetColumns; ++c) {
    DrawGrid1->horizontalHeaderItem(c)->setToolTip(Q(PSHint(kHints[c])));
  }
  // The narrow type and play columns keep their designed 16 pixels.
  DrawGrid1->horizontalHeader()->setMinimumSectionSize(8);
  // Defaults go first, as SetTrackFieldWidths skips unusable stored values and leaves the width
  // already there. Both run before sectionResized is connected, so this first sizing is not
  // written back to the configuration.
  SetDefaultFieldWidths();
  SetTrackFieldWidths();
  // Both are watched because key presses go to the grid itself and mouse events to its viewport.
  DrawGrid1->installEventFilter(this);
  DrawGrid1->viewport()->installEventFilter(this);
  connect(DrawGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { StoreTrackFieldWidths(); });
  // Moving to another cell ends the editing state even while filling_ is set. A move within the
  // same row, or to no cell (row -1), leaves the current track alone.
  connect(DrawGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
    Editing = false;
    EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::TrackSheet);
    if (!filling_ && row >= 0 && row != oldRow) MakeCurrent(row + 1);
  });

  autoScroll_ = new QTimer(this);
  // At 40 ms a held drag scrolls up to 25 rows a second.
  autoScroll_->setInterval(40);
  // The auto-scroll steps until a mouse event ends it (back inside, or the release).
  connect(autoScroll_, &QTimer::timeout, this, [this] {
    if (!IsDragging) autoScroll_->stop();
    else DragStep(dragY_);
  });
  // Messages not listed here are ignored, and the answer is 0 in every case.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM wParam, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_USER + 1: UpdateScreen(); break;
      case WM_USER + 2:
        UpdateNumberFields();
        // A nonzero wParam asks for the colours only, and the grid's current cell stays where it
        // is.
        if (wParam == 0) FollowCurrentTrack();
        break;
      case WM_USER + 8:
        UpdateNumberFields();
        FollowCurrentTrack();
        break;
      case WM_USER + 11: EndCellEdit(false); break;
      case WM_USER + 12: EndCellEdit(true); break;
      default: break;
    }
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  UpdateScreen();
  // 632 pixels wide, or 671 with the Japanese columns.
  resize(632 + (LanguageCode == kJapanese ? kJapaneseExtraFormWidth : 0), 400);
}

// The registered handler captures this, so it has to go before the object does.
TTrackWindow::~TTrackWindow() { UnregisterMessageTarget(handle_); }

// Column 0 has no place in the table, so column c is kept at index c - 1. Runs on each column
// resize once the constructor has connected it.
void TTrackWindow::StoreTrackFieldWidths() {
  for (int c = 1; c < kTrackSheetColumns; ++c) ConfigVars.TrackFieldWidths[c - 1] = static_cast<uint16_t>(DrawGrid1->columnWidth(c));
}

// The one place that sets the width of column 0, which is not stored.
void TTrackWindow::SetDefaultFieldWidths() {
  for (int c = 0; c < kTrackSheetColumns; ++c) DrawGrid1->setColumnWidth(c, kDefaultWidths[c]);
  if (LanguageCode == kJapanese) SetJapaneseFieldWidths();
}

// Adds to the widths the columns have now, so it belongs right after a reset to the defaults:
// column 1 goes from 16 to 40, 9 from 34 to 41 and 11 from 32 to 40. A second call would widen
// them again.
void TTrackWindow::SetJapaneseFieldWidths() {
  for (const auto& [col, extra] : {std::pair{1, 24}, std::pair{9, 7}, std::pair{11, 8}})
    DrawGrid1->setColumnWidth(col, DrawGrid1->columnWidth(col) + extra);
}

void TTrackWindow::SetTrackFieldWidths() {
  // A stored 0, or a value of 2000 and more, counts as no width and the column keeps what it has.
  for (int c = 1; c < kTrackSheetColumns; ++c)
    if (ConfigVars.TrackFieldWidths[c - 1] > 0 && ConfigVars.TrackFieldWidths[c - 1] < 2000) DrawGrid1->setColumnWidth(c, ConfigVars.TrackFieldWidths[c - 1]);
}

// Builds new items for the whole row; setItem takes ownership of each and deletes the one it
// replaces, so no pointer to an old item may be kept across this call. The callers set filling_
// around it.
void TTrackWindow::FillRow(int t) {
  const int r = t - 1;
  for (int c = 0; c < kTrackSheetColumns; ++c) {
    auto* item = new QTableWidgetItem(Q(TrackSheetCellText(t, c)));
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the grid opens no editor, whatever the edit triggers say.
    if (TrackSheetCellEditable(t, c)) fl |= Qt::ItemIsEditable;
    item->setFlags(fl);
    // The column's hint wherever the mouse is over the column.
    item->setToolTip(Q(PSHint(kHints[c])));
    if (c == 1 && Song.TrackVars) item->setIcon(QIcon(TypePicture(Song.TrackVars->TrackType[t])));
    const bool audio = Song.TrackVars && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3);
    // On audio tracks (types 2 and 3) these columns are greyed.
    if (audio && ((c >= 4 && c <= 6) || (c >= 8 && c <= 10))) item->setForeground(Qt::gray);
    if (c == 0) {
      const bool current = Song.TrackVars && Song.TrackVars->CurrentTrack == t;
      const bool selected = Song.TrackVars && Song.TrackVars->Selected[t];
      // Current wins over selected when a track is both. UpdateNumberFields sets the same colours
      // and DescribeShownState recognises the row's state by them, so the three must change
      // together.
      item->setBackground(current ? QColor(0, 0, 128) : selected ? QColor(Qt::black) : QColor(192, 192, 192));
      item->setForeground(current || selected ? QColor(Qt::white) : QColor(Qt::black));
    }
    DrawGrid1->setItem(r, c, item);
  }
}

void TTrackWindow::UpdateScreen() {
  // Comes before the rows are filled, so that the corrected ports are the ones drawn.
  FixAudioTrackPorts();
  filling_ = true;
  // currentColumn is -1 while no cell is current; column 0 is used then.
  const int col = std::max(0, DrawGrid1->currentColumn());
  for (int t = 1; t <= kSongTrackCount; ++t) FillRow(t);
  if (Song.TrackVars && Song.TrackVars->CurrentTrack >= 1) DrawGrid1->setCurrentCell(Song.TrackVars->CurrentTrack - 1, col);
  filling_ = false;
}

// Recolours column 0 in the existing items and leaves the other cells alone, which makes it light
// enough for each step of a drag and does not disturb an open editor's item.
void TTrackWindow::UpdateNumberFields() {
  filling_ = true;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    QTableWidgetItem* item = DrawGrid1->item(t - 1, 0);
    // A cell has no item until FillRow has run for its row.
    if (!item) continue;
    const bool current = Song.TrackVars && Song.TrackVars->CurrentTrack == t;
    const bool selected = Song.TrackVars && Song.TrackVars->Selected[t];
    item->setBackground(current ? QColor(0, 0, 128) : selected ? QColor(Qt::black) : QColor(192, 192, 192));
    item->setForeground(current || selected ? QColor(Qt::white) : QColor(Qt::black));
  }
  filling_ = false;
}

void TTrackWindow::FollowCurrentTrack() {
  if (!Song.TrackVars || Song.TrackVars->CurrentTrack < 1 || Song.TrackVars->CurrentTrack > kSongTrackCount) return;
  // When the row is already right nothing moves, so the cell the user is in is not disturbed.
  if (DrawGrid1->currentRow() == Song.TrackVars->CurrentTrack - 1) return;
  filling_ = true;
  DrawGrid1->setCurrentCell(Song.TrackVars->CurrentTrack - 1, std::max(0, DrawGrid1->currentColumn()));
  filling_ = false;
}

// Reached when the user moves to another row of the grid. The new track is stored and drawn before
// other windows are told, so that they find the song already changed.
void TTrackWindow::MakeCurrent(int t) {
  // Stops here when the track is current already, so no window is told twice.
  if (!Song.TrackVars || Song.TrackVars->CurrentTrack == t) return;
  const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
  // Must be saved before the next line overwrites it.
  BarWin.PreviousCurrentTrack = Song.TrackVars->CurrentTrack;
  Song.TrackVars->CurrentTrack = t;
  UpdateNumberFields();
  // The previous track gets its own selection back (Shift selects it, Ctrl
  // clears it); soloed audio follows, and the bars, tracks, mixer, chord and
  // editing windows are told.
  if (BarsWindowHandle != NullWindow && IsWindow(BarsWindowHandle)) SendMessage(BarsWindowHandle, WM_USER + 8, 0, 0);
  ApplyCurrentTrackChange(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
  // A drag moves the current row along: the dragged range stays selected.
  if (IsDragging && DragOriginRow > 0) {
    // DragOriginRow holds a track number like t, so neither needs converting.
    SelectTrackRange(DragOriginRow, t);
    UpdateNumberFields();
  }
}

// One step of a selecting drag, called for each mouse move and, while the mouse is outside the
// grid, by the timer with the last y. It scrolls before looking up the row, so the row just
// scrolled into view is part of the range.
void TTrackWindow::DragStep(int y) {
  if (!IsDragging || DragOriginRow < 1 || !Song.TrackVars) return;
  const int height = DrawGrid1->viewport()->height();
  QScrollBar* bar = DrawGrid1->verticalScrollBar();
  // Below the grid the rows move up by one (down to track 48 shown); over
  // the header they move down by one.
  if (y >= height) bar->setValue(bar->value() + 1);
  else if (y < 0) bar->setValue(bar->value() - 1);
  // The clamp makes a mouse above the grid count as the first visible row and one below as the
  // last. With a drag begun on track 3 and the mouse on row index 7, tracks 3 to 8 are selected.
  int row = DrawGrid1->rowAt(std::clamp(y, 0, height - 1));
  if (row < 0) row = kSongTrackCount - 1;  // below the last row
  SelectTrackRange(DragOriginRow, row + 1);
  UpdateNumberFields();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
}

void TTrackWindow::TellChordSheet(bool post) {
  const HWND chords = ChordSheetWindow();
  // The window may have been closed since its handle was stored, hence the second test.
  if (chords == NullWindow || !IsWindow(chords)) return;
  // A posted message is handled later, after the current mouse event; a sent one is finished
  // before the call returns.
  if (post) PostMessage(chords, WM_USER + 1, 0, 0);
  else SendMessage(chords, WM_USER + 1, 0, 0);
}

// The common end of each cell change. The program goes out first when asked, then the row and the
// main window are refreshed, and then the windows that depend on this column. The song must
// already hold the new value, because FillRow reads it from there.
void TTrackWindow::Changed(bool program, int t, int col) {
  if (program) SendTrackProgram(t);
  filling_ = true;
  FillRow(t);
  filling_ = false;
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  auto tellMixer = [](uint32_t msg) {
    if (MixerHandle != NullWindow && IsWindow(MixerHandle)) SendMessage(MixerHandle, msg, 0, 0);
  };
  auto controlSurface = [] {
    if (MidiViewHooks.ControlSurfaceDisplay) MidiViewHooks.ControlSurfaceDisplay();
  };
  if (program) {
    // The mixer shows the new patch; so does the control surface.
    tellMixer(WM_USER + 4);
    controlSurface();
  }
  // The other columns need no more than the steps above.
  switch (col) {
    case 3:  // name: the Mixer's strip and the edit windows' track lists show it, and
             // the plug-in host names the track's effects group after it
      tellMixer(WM_USER + 1);
      if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
      if (MainOptions.GetBool(MainOpt::RealTimeEffects))
        NotifySong(TSongChange::Tracks, kNoticePluginTrackRenamed, t);
      break;
    case 1:  // type: the partner program, the plug-in host, the mixer and the chord sheet follow
      NotifySong(TSongChange::Tracks, kNoticePluginTrackRetyped, t);
      SendTrackTypeToCompanion(t);
      tellMixer(WM_USER + 1);
      TellChordSheet(false);
      break;
    case 2:  // play state
      SendTrackStatusToCompanion(t);
      tellMixer(WM_USER + 1);
      controlSurface();
      break;
    case 4:  // channel and transpose change what the main window shows of the track
    case 5:
      if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
      break;
    default: break;
  }
}

// Ends the edit by emitting the delegate's own signals, as if the user had closed the editor. With
// commit, commitData leads through setModelData to CommitCell before closeEditor is emitted;
// without an open editor nothing happens.
void TTrackWindow::EndCellEdit(bool commit) {
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : DrawGrid1->findChildren<QLineEdit*>())
    if (!e->isHidden()) editor = e;  // a closed editor is hidden until it is deleted
  if (!editor) return;
  QAbstractItemDelegate* delegate = DrawGrid1->itemDelegate();
  if (commit) emit delegate->commitData(editor);
  emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  // A dropped edit never reaches CommitCell, so the editing state and the hot keys are put back
  // here.
  if (!commit && Editing) {
    Editing = false;
    EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::TrackSheet);
  }
  // The queued redraws of the committed row run before the sender goes on.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Counterpart of CommitCell and of the cell-change handler, which both clear Editing and turn the
// hot keys on again.
void TTrackWindow::EditorOpened(int col) {
  Editing = true;
  EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::TrackSheet, col);
}

void TTrackWindow::CommitCell(int t, int col, const std::string& text) {
  // Clearing the flag below lets one opened editor commit once; a repeated call for it does
  // nothing.
  if (!Editing) return;
  Editing = false;
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::TrackSheet);
  const TSheetChange c = CommitTrackSheetCell(t, col, text);
  if (c == TSheetChange::Nothing) {
    // Even without a change the row is refilled, which puts the song's value back in place of the
    // typed text. It is queued because FillRow replaces the very item whose editor is still making
    // this call.
    QMetaObject::invokeMethod(this, [this, t] { filling_ = true; FillRow(t); filling_ = false; }, Qt::QueuedConnection);
    return;
  }
  // Queued for the same reason; EndCellEdit runs the queue itself before it returns.
  QMetaObject::invokeMethod(this, [this, c, t, col] { Changed(c == TSheetChange::Program, t, col); }, Qt::QueuedConnection);
}

bool TTrackWindow::EditField(int t, int col) {
  if (!Song.TrackVars || t < 1 || t > kSongTrackCount) return false;
  const bool audio = Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3;
  bool ok = false;
  if (col == 7) {
    int8_t port = static_cast<int8_t>(Song.TrackVars->Port[t]);
    if (!RunMidiPortDialog(port, false, audio, false, 49227, this)) return false;
    // Ports start at 1, so a lower answer becomes 1.
    Song.TrackVars->Port[t] = static_cast<uint8_t>(std::max<int8_t>(port, 1));
    // A type 3 track has a second port entry, 48 places on (track 5 also uses index 53), and both
    // are kept equal.
    if (Song.TrackVars->TrackType[t] == 3) Song.TrackVars->Port[t + kSongTrackCount] = Song.TrackVars->Port[t];
    ok = true;
  } else if (col == 8 && !audio) {
    // A negative patch means none; the dialogs get it as 255, and an answer above 127 is stored as
    // -1 again.
    uint8_t patch = Song.TrackVars->Patch[t] < 0 ? 255 : static_cast<uint8_t>(Song.TrackVars->Patch[t]);
    if (Ini.DefaultPatchList == 0) {
      ok = AskNumericPatch(patch, 0, 127, this, PS(383), 49227);
      if (ok) Song.TrackVars->Patch[t] = patch > 127 ? -1 : static_cast<int8_t>(patch);
    } else {
      uint8_t bank = Song.TrackVars->BankMSB[t], lsb = Song.TrackVars->BankLSB[t];
      ok = ShowPatchChooser(patch, bank, lsb, t, 49227, true, this);
      Song.TrackVars->Patch[t] = patch > 127 ? -1 : static_cast<int8_t>(patch);
      Song.TrackVars->BankMSB[t] = bank;
      Song.TrackVars->BankLSB[t] = lsb;
    }
  } else if ((col == 9 || col == 10) && Song.TrackVars->TrackType[t] == 1) {
    // A reference to the track's own byte, so no copying back follows.
    uint8_t& bank = col == 9 ? Song.TrackVars->BankMSB[t] : Song.TrackVars->BankLSB[t];
    ok = AskNumericValue(bank, -1, 127, this, PS(col == 9 ? 384 : 1680), 49227);
  }
  // A cancelled dialog, or a column without one, leaves the song unmarked and tells no window.
  if (!ok) return false;
  Song.SongModified = true;
  // A new port sends no program; a new patch or bank does.
  Changed(col != 7, t, col);
  return true;
}

void TTrackWindow::DoubleClickCell(int t, int col) {
  if (!Song.TrackVars || t < 1 || t > kSongTrackCount) return;
  const bool midi = Song.TrackVars->TrackType[t] == 1;
  if (col == 1) {
    // CycleTrackType and TogglePlayState alter the song themselves and report whether they did;
    // Changed only spreads the news.
    if (CycleTrackType(t) != TSheetChange::Nothing) Changed(false, t, 1);
  } else if (col == 2) {
    if (TogglePlayState(t) != TSheetChange::Nothing) {
      Changed(false, t, 2);
      // Playing audio is restarted to take the muted or unmuted track.
      if (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3) {
        if (!CanFollowAudio()) StartAudioLatencyWait();
        RestartPlaybackForAudio(t);
      }
    }
  } else if (col == 7 || (midi && col >= 8 && col <= 10)) {
    // Queued so that the mouse event is finished and the tracks below are deselected before the
    // dialog opens.
    QMetaObject::invokeMethod(this, [this, t, col] { EditField(t, col); }, Qt::QueuedConnection);
  } else if (col == 3) {
    // Only the hot keys are handled here; the grid opens the name editor itself, since eventFilter
    // passes this double click on.
    EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::TrackSheet, col);
  }
  // Applies to each column, including those where the double click changes nothing.
  DeselectAllTracks();
  UpdateNumberFields();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
}

void TTrackWindow::closeEvent(QCloseEvent* e) {
  // Refusing the close keeps the window and its message handle alive for the rest of the run.
  e->ignore();
  // Inside the main window the sheet sits in a sub-window, and that frame is what has to be
  // minimised.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

// Returning true swallows an event; whatever falls through to the end is still handled by the
// grid.
bool TTrackWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == DrawGrid1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int t = DrawGrid1->currentRow() + 1, col = DrawGrid1->currentColumn();
    if (k->key() == Qt::Key_F1) {
      ShowNoHelp(this);
      return true;
    }
    // Only the keypad's plus and minus step a value; those of the main keyboard go on to the grid
    // and can start an edit. The keypad keys are swallowed even when nothing changed, so they
    // never open an editor.
    if ((k->modifiers() & Qt::KeypadModifier) && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
      const TSheetChange c =
          StepTrackSheetCell(t, col, k->key() == Qt::Key_Plus ? 1 : -1, k->modifiers() & Qt::ControlModifier);
      if (c != TSheetChange::Nothing) Changed(c == TSheetChange::Program, t, col);
      return true;
    }
    if (k->key() == Qt::Key_Slash) {
      // The slash is swallowed too, or the grid would take it as the first character of an edit.
      DeselectAllTracks();
      UpdateNumberFields();
      TellChordSheet(false);
      if (MainWindowHandle != NullWindow) {
        SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
        PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
      }
      return true;
    }
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !Editing) {
      // Not editing: the port, program and bank columns open their dialog
      // instead of the editor (the Return that closes an editor passes by here).
      const bool midi = Song.TrackVars && t >= 1 && t <= kSongTrackCount && Song.TrackVars->TrackType[t] == 1;
      if (col == 7 || col == 8 || (midi && (col == 9 || col == 10))) {
        QMetaObject::invokeMethod(this, [this, t, col] { EditField(t, col); }, Qt::QueuedConnection);
        return true;
      }
      if (col != 1 && col != 2) EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::TrackSheet, col);
    }
  }
  if (watched == DrawGrid1->viewport()) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      auto* m = static_cast<QMouseEvent*>(e);
      const int row = DrawGrid1->rowAt(static_cast<int>(m->position().y()));
      const int col = DrawGrid1->columnAt(static_cast<int>(m->position().x()));
      // The second press of a double click must not begin a drag, so the release after it does not
      // notify the chord sheet.
      IsDragging = false;
      DragOriginRow = -1;
      if (row >= 0 && col != 3) {
        DoubleClickCell(row + 1, col);
        return true;
      }
      // Column 3 falls through instead of returning, so that the grid's double-click trigger opens
      // the editor.
      if (row >= 0) DoubleClickCell(row + 1, col);
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      const int row = DrawGrid1->rowAt(static_cast<int>(m->position().y()));
      // This runs before the grid handles the press. When the grid then makes the row current,
      // MakeCurrent already sees a drag from this track and selects it alone: a press on track 5
      // gives the range 5 to 5. A press below the last row starts no drag.
      IsDragging = row >= 0;
      DragOriginRow = row >= 0 ? row + 1 : -1;
    } else if (e->type() == QEvent::MouseMove && IsDragging && DragOriginRow > 0) {
      auto* m = static_cast<QMouseEvent*>(e);
      dragY_ = static_cast<int>(m->position().y());
      const bool outside = dragY_ < 0 || dragY_ >= DrawGrid1->viewport()->height();
      // Back between the header and the grid's bottom: the rows stop moving.
      if (!outside) autoScroll_->stop();
      // The first step outside the grid is taken at once; the timer repeats it with dragY_ while
      // the mouse is held still.
      DragStep(dragY_);
      if (outside && !autoScroll_->isActive()) autoScroll_->start();
    } else if (e->type() == QEvent::MouseButtonRelease) {
      autoScroll_->stop();
      // The chord sheet shows the tracks a drag selected.
      if (IsDragging) TellChordSheet(true);
      IsDragging = false;
      DragOriginRow = -1;
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool TTrackWindow::event(QEvent* e) {
  // The hot keys may have been off for an edit when the window lost its activation; coming back
  // turns them on.
  if (e->type() == QEvent::WindowActivate) EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::TrackSheet);
  return QWidget::event(e);
}

// Each line is the track number, a colon, the cells joined by "|" and then " current" or "
// selected", if either applies. A cell without an item is written as "?". It reads the items and
// not the song, so it tells what is really drawn.
std::string TTrackWindow::DescribeShownState() const {
  std::string out;
  for (int r = 0; r < DrawGrid1->rowCount(); ++r) {
    out += std::to_string(r + 1) + ":";
    for (int c = 0; c < DrawGrid1->columnCount(); ++c) {
      const QTableWidgetItem* item = DrawGrid1->item(r, c);
      out += (c ? "|" : "") + (item ? item->text().toStdString() : std::string("?"));
    }
    if (const QTableWidgetItem* item = DrawGrid1->item(r, 0)) {
      const QColor back = item->background().color();
      out += back == QColor(0, 0, 128) ? " current" : back == QColor(Qt::black) ? " selected" : "";
    }
    out += "\n";
  }
  return out;
}

}  // namespace vx
