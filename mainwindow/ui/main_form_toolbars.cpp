// The main window's tool bars: the button groups laid out for the window's
// width, the song panel with its title edit, and the second transport bar.
// Every button runs the menu item of its command (looked up by the item's
// object name) and follows that item's enabled state.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/controls/bmp_controls.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/ui/transform_commands.h"
#include "mainwindow/hint_text.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/marker_jump.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/about_box.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "settings/time_texts.h"
#include "setup/ui/position_panels.h"
#include "song/marker_list.h"
#include "songfiles/seq_events.h"
#include "songfiles/ui/comment_window.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "mainwindow/ui/main_form_chords.h"

namespace vx {

namespace {

// The lower row starts at 79, which is the row height of 76 and a gap of 3 pixels. Adjust gives
// every group panel and the song panel this same height.
constexpr int kRowHeight = 76;
constexpr int kLowerRowTop = 79;
constexpr int kStripHeight = 58;

// Taken from the steady clock, so a change of the system time cannot upset the intervals measured
// with it: 50 ms in the title edit's leaveEvent and 200 ms in SliderDropped.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Missing switches count as stopped, so callers need no null check of their own.
bool ClockRuns() { return Song.Switches && Song.Switches->ClockRunning; }

std::string Picture(const std::string& name) { return ToolBarPicture(name); }

// The component names of the group elements, in the order of the skin keys.
const char* const kElementNames[kToolGroupCount][18] = {
    {"Image2", "LMDSpeedButton7", "LMDSpeedButton8", "LMDSpeedButton9", "LMDSpeedButton10", "Image3",
     "LMDSpeedButton11", "LMDSpeedButton12"},
    {"Image4", "LMDSpeedButton13", "LMDSpeedButton14", "Image5", "LMDSpeedButton15", "LMDSpeedButton16",
     "LMDSpeedButton17"},
    {"Image6", "LMDSpeedButton18", "LMDSpeedButton19", "LMDSpeedButton20", "LMDSpeedButton40", "LMDSpeedButton21",
     "LMDSpeedButton22", "LMDSpeedButton2", "Image7", "LMDSpeedButton23", "LMDSpeedButton24", "LMDSpeedButton25",
     "LMDSpeedButton1", "LMDSpeedButton26", "LMDSpeedButton27", "Image8", "LMDSpeedButton28", "LMDSpeedButton29"},
    {"Image13", "LMDSpeedButton30", "LMDSpeedButton31", "LMDSpeedButton32", "LMDSpeedButton33", "LMDSpeedButton34",
     "LMDSpeedButton35"},
    {"Image14", "LMDSpeedButton36", "LMDSpeedButton37", "LMDSpeedButton38", "LMDSpeedButton39"},
    {"Image18", "LMDSpeedButton50", "LMDSpeedButton51", "LMDSpeedButton52", "LMDSpeedButton53", "LMDSpeedButton54"},
    {"Image19", "LMDSpeedButton55", "LMDSpeedButton56", "LMDSpeedButton58", "LMDSpeedButton57", "LMDSpeedButton60"},
    {"Image20", "LMDSpeedButton61", "Image21", "LMDSpeedButton62", "CPUPanel2", "LMDSpeedButton63",
     "LMDSpeedButton64"},
    {"Image15", "LMDSpeedButton41", "LMDSpeedButton42", "LMDSpeedButton43", "LMDSpeedButton44"},
};
// Indexed by the group's number, like kElementNames and kGroupTitles, so the three tables must
// keep the same order. BuildToolBars reads all of them with one index.
const char* const kPanelNames[kToolGroupCount] = {"FilePanel",  "ToolsPanel",   "ViewsPanel",
                                                  "MIDIPanel",  "PerformPanel", "AudioPanel",
                                                  "MarkersPanel", "UtilitiesPanel", "HelpPanel"};
const char* const kGroupTitles[kToolGroupCount] = {"File", "Tools", "Views", "MIDI", "Perform",
                                                   "Audio", "Markers", "Utilities", "Help"};

// kStopsFirst stops running playback before the menu item is triggered. kWindowButton sets
// LaunchFromButton for the duration of the trigger.
enum : uint8_t { kStopsFirst = 1, kWindowButton = 2 };

// A button's command: the menu item it runs, or a command of its own.
struct TButtonCommand {
  const char* Key;
  const char* Item;  // object name of the menu item; nullptr: handled below
  uint8_t Flags;
};
// Links a button's skin key to the object name of its menu item. Buttons missing from this table,
// such as file_save, file_render, tools_copy and markers_prev, are wired one by one in
// BuildToolBarCommands.
const TButtonCommand kCommands[] = {
    {"file_new", "MenuNew", kStopsFirst},
    {"file_open", "MenuOpen", kStopsFirst},
    {"file_save-as", "MenuSaveAs", kStopsFirst},
    {"file_batch-convert", "BatchConvert", 0},
    {"tools_undo", "MenuUndo", 0},
    {"tools_redo", "MenuRedo", 0},
    {"views_tracks", "WindowLauncher0", 0},
    {"views_bars", "WindowLauncher1", 0},
    {"views_chords", "WindowLauncher2", 0},
    {"views_tempo-map", "WindowLauncher3", 0},
    {"views_guitar", "WindowLauncher5", 0},
    {"views_mixer", "WindowLauncher6", 0},
    {"views_meter-map", "WindowLauncher7", 0},
    {"views_video", "ShowVideoWindow1", 0},
    {"views_notation", "MenuNotation", kWindowButton},
    {"views_audio-edit", "MenuAudioEditWindow", kWindowButton},
    {"views_big-piano", "ShowBigPianoWindow1", 0},
    {"views_piano-roll", "MenuPianoRollWindow", 0},
    {"views_lyrics", "MenuBigLyricsWindow", 0},
    {"views_lead-sheet", "MenuLeadSheetWindow", kWindowButton},
    {"views_event-list", "MenuEventList", 0},
    {"midi_devices", "MenuMIDIDevices", kStopsFirst},
    {"midi_vsti", "MenuOpenDXiWindow", 0},
    {"midi_monitor", "LaunchMidiMonitor", 0},
    {"midi_drums", "LaunchDrumsAddOn", 0},
    {"midi_sysex", "WindowLauncher4", 0},
    {"midi_panic", "MenuPanic", 0},
    {"perform_prev", "JukeboxPrevious", 0},
    {"perform_jukebox", "MenuJukebox", 0},
    {"perform_next", "JukeboxNext", 0},
    {"perform_conductor", "ConductorWindow", 0},
    {"help_contents", "MenuContents", 0},
    {"help_guide", "UserGuide1", 0},
    {"audio_plugins", "MenuOpenDXWindow", 0},
    {"audio_csp", "ChordscopeToolButton", 0},
    {"audio_harmonies", "MenuGenerateAudioHarmonies", kStopsFirst},
    {"audio_import", "InsertWaveFile", 0},
    {"audio_export", "MenuExporttoWaveFile", 0},
    {"markers_insert", "LMDSpeedButton55", 0},
    {"markers_delete", "LMDSpeedButton56", 0},
    {"markers_window", "MenuShowMarkers", 0},
    {"utilities_prefs", "MenuTabbedPreferences", 0},
    {"utilities_tuner", "MenuTuner", 0},
    {"utilities_clock", "MenuShowBigClock", 0},
};

// The plain face's caption: the key's name after the group.
QString ShortCaption(const std::string& key) {
  // "file_save-as" gives "save-as" here and "Save as" in the end. A key without an underscore is
  // kept whole, because npos + 1 wraps round to 0.
  QString s = QString::fromStdString(key.substr(key.find('_') + 1));
  s.replace('-', ' ');
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

// A group's title image: the picture, or the group's name drawn upwards.
class TGroupTitle : public QWidget {
 public:
  TGroupTitle(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {}
  std::function<void()> OnClick;
  QPixmap Pixmap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!Pixmap.isNull()) {
      p.drawPixmap(0, 0, Pixmap);
      return;
    }
    p.fillRect(rect(), QColor(90, 96, 110));
    p.setPen(Qt::white);
    // With the origin at the bottom left and the axes turned by 90 degrees, the text runs up the
    // widget. That is why the rectangle below is height() wide and width() high.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text_);
  }
  // The click counts on release of the left button. OnClick is set by the panel that owns the
  // title and folds that panel in or out.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && OnClick) OnClick();
  }

 private:
  QString text_;
};

// A thin vertical divider between sub-groups.
class TDivider : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(150, 150, 150));
    p.drawLine(width() / 2, 4, width() / 2, height() - 4);
  }
};

// The title edit: typing takes the single-key shortcuts away; Enter or Esc,
// leaving it or moving the mouse out stores the title.
class TTitleEdit : public QLineEdit {
 public:
  TTitleEdit(TToolBars* bars, QWidget* parent) : QLineEdit(parent), bars_(bars) {
    setObjectName("LMDEdit1");
    setMaxLength(kSongTitleLength);
    // Only a click starts typing a title: focus handed to the window (start-up,
    // re-enabling after a dialog) must leave the menus editing the song.
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QLineEdit::focusInEvent(e);
    // leaveEvent measures from this moment, and TitleEditing tells focusOutEvent that there is
    // text to store. The message hands the main window this edit with a 1; StoreTitle ends the
    // state by sending 0.
    bars_->TitleEntryTime = NowMs();
    bars_->TitleEditing = true;
    SendMessage(MainWindowHandle, WM_USER + 110, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(this)), 1);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // An opened menu hands the focus back: its Edit items act on this text.
    if (bars_->TitleEditing && e->reason() != Qt::PopupFocusReason) bars_->StoreTitle();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
      // The title is stored before the focus moves, so the focusOutEvent that follows finds
      // nothing left to do. Esc stores as well here, unlike in the pop-up edit.
      bars_->StoreTitle();
      bars_->SongPanel->setFocus();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    QLineEdit::leaveEvent(e);
    // A leave within 50 ms of getting the focus is ignored. With the focus taken at 1000 ms, a
    // leave at 1030 ms keeps the edit open and one at 1060 ms stores the title.
    if (hasFocus() && NowMs() - bars_->TitleEntryTime > 50) {
      bars_->StoreTitle();
      bars_->SongPanel->setFocus();
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLineEdit::mouseReleaseEvent(e);
    // A drag that ends more than 2 pixels outside the edit drops its selection.
    if (!rect().adjusted(-2, -2, 2, 2).contains(e->position().toPoint())) deselect();
    if (TitlePopupLanguage() && e->button() == Qt::LeftButton) OpenPopupTitleEdit();
  }

 private:
  static bool TitlePopupLanguage() {
    return LanguageCode == 3 || LanguageCode == 10 || LanguageCode == 12 || LanguageCode == 14;
  }
  // These languages edit the title in a plain edit laid over it: Enter or
  // leaving it confirms, Esc keeps the old title.
  void OpenPopupTitleEdit();
  TToolBars* bars_;
};

// The pop-up title edit's keys and its leaving.
class TPopupTitleEdit : public QLineEdit {
 public:
  // Confirm, Discard and Cancel are the three ways out. The first one to run sets done_, and the
  // others then return at once.
  TPopupTitleEdit(TToolBars* bars, QWidget* parent) : QLineEdit(parent), bars_(bars) {
    setObjectName("PopupTitleEdit");
    setMaxLength(kSongTitleLength);
  }
  void Confirm() {
    if (done_) return;
    // Must be set before hide(), because hiding takes the focus away and focusOutEvent calls
    // Confirm again.
    done_ = true;
    // The text goes into the real title edit first, since StoreTitle reads the title from there.
    bars_->LMDEdit1->setText(text());
    hide();
    deleteLater();
    bars_->StoreTitle();
  }
  // Playback starting takes the edit away; the title stays as it was.
  void Discard() {
    if (done_) return;
    done_ = true;
    // Moving the focus fires focusOutEvent, whose Confirm returns early because done_ is already
    // set. The typed text is dropped and the 0 message ends the title entry.
    bars_->SongPanel->setFocus();
    hide();
    deleteLater();
    SendMessage(MainWindowHandle, WM_USER + 110, 0, 0);
  }
  void Cancel() {
    if (done_) return;
    done_ = true;
    hide();
    deleteLater();
    // The title edit still holds the old text. It gets the focus back, which sets TitleEditing
    // again, so the user can go on in the plain edit.
    bars_->LMDEdit1->setFocus();
    SendMessage(MainWindowHandle, WM_USER + 110, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(bars_->LMDEdit1)), 1);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      Confirm();
      bars_->SongPanel->setFocus();
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      Cancel();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // Opening the edit's own context menu also takes the focus, and that must not confirm and
    // close the edit.
    if (e->reason() != Qt::PopupFocusReason) Confirm();
  }

 private:
  TToolBars* bars_;
  bool done_ = false;
};

void TTitleEdit::OpenPopupTitleEdit() {
  // One pop-up at a time, recognised by its object name within the song panel. FreePopupTitleEdit
  // looks for the same name.
  if (parentWidget()->findChild<TPopupTitleEdit*>("PopupTitleEdit")) return;
  const auto handle = static_cast<WPARAM>(reinterpret_cast<uintptr_t>(this));
  SendMessage(MainWindowHandle, WM_USER + 110, handle, 1);
  bars_->TitleEntryTime = NowMs();
  bars_->TitleEditing = false;  // the pop-up stores the title
  auto* popup = new TPopupTitleEdit(bars_, parentWidget());
  // The pop-up shares the title edit's parent, so the geometry can be copied without converting
  // coordinates.
  popup->setGeometry(geometry());
  QFont f = font();
  popup->setFont(f);
  QPalette pal = popup->palette();
  pal.setColor(QPalette::Text, Qt::black);
  popup->setPalette(pal);
  // Starts from the song's stored title, not from what the covered edit shows, and selects it so
  // that typing replaces it.
  popup->setText(QString::fromStdString(SongTitle));
  popup->selectAll();
  popup->show();
  popup->raise();
  popup->setFocus();
  SendMessage(MainWindowHandle, WM_USER + 110, handle, 1);
}

// The font size that lets the text fit the edit: 13 at most, shrunk for
// width twice and then for height.
void FitFont(QLineEdit* edit) {
  QFont f = edit->font();
  double size = 13;
  f.setPointSizeF(size);
  for (int pass = 0; pass < 2; ++pass) {
    const int textWidth = QFontMetrics(f).horizontalAdvance(edit->text());
    const int room = edit->width() - 4;
    if (textWidth > room && textWidth > 0 && room > 0) {
      // For an edit 190 pixels wide the room is 186; a text of 248 pixels at size 13 gives 13 *
      // 186 / 248 = 9.75, cut to 9. The second pass measures again, because text widths do not
      // shrink exactly in step with the point size.
      size = std::max(1.0, std::trunc(size * room / textWidth));
      f.setPointSizeF(size);
    }
  }
  const int textHeight = QFontMetrics(f).height();
  // Nine tenths of the height are available: 27 pixels in an edit of 30. A font 36 pixels high at
  // size 13 would then drop to 13 * 27 / 36 = 9.75, cut to 9.
  const int roomH = static_cast<int>(std::lround(0.9 * edit->height()));
  if (textHeight > roomH && textHeight > 0 && roomH > 0) {
    size = std::max(1.0, std::min(13.0, std::trunc(size * roomH / textHeight)));
    f.setPointSizeF(size);
  }
  edit->setFont(f);
}

// Gives a null pixmap when the picture file does not exist. Callers test for that and fall back to
// drawn text or fixed sizes.
QPixmap LoadPixmapOf(const std::string& name) {
  QPixmap p;
  const std::string path = Picture(name);
  if (QFileInfo::exists(QString::fromStdString(path))) p.load(QString::fromStdString(path));
  return p;
}

}  // namespace

std::string ToolBarPicture(const std::string& name) {
  return ButtonImagePath(name, LanguageCode, ProgramFolderPath(), ResourceFolderPath());
}

void TPositionSlider::mousePressEvent(QMouseEvent* e) {
  // Set before the base class handles the press, so that FollowPosition stops moving the knob
  // while the user holds it.
  bars_->SliderDragging = true;
  TLkbmBmpSlider::mousePressEvent(e);
}

void TPositionSlider::mouseReleaseEvent(QMouseEvent* e) {
  // The base class finishes the release first, then SliderDropped reads the slider's value.
  // SliderDropped also clears SliderDragging on each of its paths.
  TLkbmBmpSlider::mouseReleaseEvent(e);
  bars_->SliderDropped();
}

// The later of the two ends, or 0 without time data. FollowPosition and SliderDropped both scale
// by it, so a dropped knob and the position it shows agree.
int32_t SongEndTick() {
  if (!Song.TimeVars) return 0;
  return std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
}

void GoToTick(int32_t tick) {
  if (!Song.TimeVars) return;
  // The tick is passed on without limiting it. SliderDropped calls this with a value it has
  // already clamped to its range.
  ChaseAllTracks(tick);
  Song.TimeVars->CurrentTick = tick;
  UpdatePositionDisplays(0, false);
}

bool CtrlWithMarkers() {
  return QApplication::keyboardModifiers().testFlag(Qt::ControlModifier) && MarkerList.Count > 0;
}

// Falls back to 120 ticks without tempo data or with a PPQ that is not positive, so the result can
// be used as a divisor.
int32_t BeatTicks() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

QMenu* ToolBarMenuOf(TMainForm* form, const char* name, std::initializer_list<const char*> items) {
  auto* menu = new QMenu(form);
  menu->setObjectName(name);
  // The menu shares the form's own actions, so state and handler stay common to both places. A
  // name the form does not have is skipped, which means the items must exist before this is
  // called.
  for (const char* item : items)
    if (QAction* a = form->findChild<QAction*>(QString::fromLatin1(item))) menu->addAction(a);
  return menu;
}

// Makes a second action under its own object name that acts for an existing menu item. Its text is
// copied once, while enabled and visible state keep following the item. Returns null when the item
// does not exist.
QAction* PopupItemFor(TMainForm* form, const char* command, const char* name) {
  QAction* main = form->findChild<QAction*>(QString::fromLatin1(command));
  if (!main) return nullptr;
  auto* a = new QAction(main->text(), form);
  a->setObjectName(QString::fromLatin1(name));
  const auto follow = [a, main] {
    a->setEnabled(main->isEnabled());
    a->setVisible(main->isVisible());
  };
  follow();
  // The copy is the context of this connection, so deleting it ends the following. Triggering runs
  // the other way, from the copy to the main item, and starts no loop.
  QObject::connect(main, &QAction::changed, a, follow);
  QObject::connect(a, &QAction::triggered, main, [main] { main->trigger(); });
  return a;
}


// ---- Panels and buttons -----------------------------------------------------

void TPanelWithCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(232, 230, 230));
  g.setColorAt(1, QColor(202, 202, 202));
  p.fillRect(rect(), g);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // Runs last, so whatever OnPaint draws lies over the gradient and the frame.
  if (OnPaint) OnPaint(this, p);
}

TToolBarButton::TToolBarButton(const QString& name, QWidget* parent) : QToolButton(parent) {
  setObjectName(name);
  setAutoRaise(true);
  // mouseMoveEvent picks the zone of a split button while no mouse button is held, which needs
  // mouse tracking.
  setMouseTracking(true);
  // A click must not take the focus: the copy, cut and paste buttons look at whether the title
  // edit still has it.
  setFocusPolicy(Qt::NoFocus);
  // As soon as a menu is attached, a press opens it instead of giving a click. The split buttons
  // rely on this by attaching theirs only over the lower zone.
  setPopupMode(QToolButton::InstantPopup);
}

void TToolBarButton::LoadPicture(const std::string& path) {
  ++pictureLoads_;
  QPixmap p;
  if (!path.empty() && QFileInfo::exists(QString::fromStdString(path))) p.load(QString::fromStdString(path));
  // Without a usable picture the button shows its caption as text, so a skin with missing files
  // still leaves buttons that can be read.
  if (p.isNull()) {
    setIcon(QIcon());
    setText(caption_);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    return;
  }
  picture_ = p.size();
  // A picture 88 pixels wide splits into two faces of 44; at 89 the disabled face gets the odd
  // pixel, 44 and 45. The vxTwoPictures property must be set before the picture is loaded.
  if (property("vxTwoPictures").toBool() && p.width() >= 2) {
    // The picture holds the normal face and the disabled face side by side.
    const int half = p.width() / 2;
    QIcon icon;
    icon.addPixmap(p.copy(0, 0, half, p.height()), QIcon::Normal);
    icon.addPixmap(p.copy(half, 0, p.width() - half, p.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(half, p.height()));
  } else {
    setIcon(QIcon(p));
    setIconSize(p.size());
  }
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TToolBarButton::SetPicture(const std::string& path, const QString& caption) {
  // The caption is stored first because LoadPicture shows it when the picture cannot be loaded.
  // The counter is reset afterwards, so it counts only the later changes of picture.
  caption_ = caption;
  LoadPicture(path);
  pictureLoads_ = 0;
}

// Only stores the settings. The menu is attached by mouseMoveEvent when the mouse reaches the
// lower zone. The pictures are indexed by zone: 0 at rest, 1 for the upper part, 2 for the lower
// part.
void TToolBarButton::MakeSplit(QMenu* dropDown, double fraction, std::function<int()> referenceLength,
                               std::array<std::string, 3> pictures, bool horizontal) {
  dropDown_ = dropDown;
  if (dropDown)
    connect(dropDown, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { LeaveUnlessUnderMouse(); }); });
  fraction_ = fraction;
  reference_ = std::move(referenceLength);
  pictures_ = std::move(pictures);
  horizontal_ = horizontal;
}

void TToolBarButton::SetFaces(std::function<std::pair<std::string, std::string>()> faces, bool plain) {
  faces_ = std::move(faces);
  plainFaces_ = plain;
  // Forgetting the shown name makes ShowFace load a picture even when the new face has the same
  // name. With null faces ShowFace returns at once and the current picture stays.
  shownFace_.clear();
  ShowFace();
  pictureLoads_ = 0;
}

void TToolBarButton::ShowFace() {
  if (!faces_) return;
  // The names are asked for anew on each call, so a switch whose state has changed gets its other
  // face. An empty hover name means that the rest face also serves under the mouse.
  const auto [rest, hover] = faces_();
  const std::string& name = hovered_ && !hover.empty() ? hover : rest;
  // Calls that would show the same face end here, without reading the file again.
  if (name == shownFace_) return;
  shownFace_ = name;
  LoadPicture(plainFaces_ ? ButtonImagePath(name, 0, ProgramFolderPath(), ResourceFolderPath()) : Picture(name));
}

void TToolBarButton::enterEvent(QEnterEvent* e) {
  QToolButton::enterEvent(e);
  hovered_ = true;
  ShowFace();
}

void TToolBarButton::mouseMoveEvent(QMouseEvent* e) {
  QToolButton::mouseMoveEvent(e);
  // Catches a mouse that is already over the button without hovered_ being set, so the hover face
  // appears on the first move.
  if (!hovered_ && faces_) {
    hovered_ = true;
    ShowFace();
  }
  if (!dropDown_) return;
  const int pos = horizontal_ ? e->position().toPoint().x() : e->position().toPoint().y();
  // With a reference length of 40 and a fraction of 0.56 the split lies at 22.4, cut to 22:
  // position 21 is still zone 1, position 22 is zone 2.
  const int split = static_cast<int>(std::trunc((reference_ ? reference_() : height()) * fraction_));
  const int zone = pos < split ? 1 : 2;
  if (zone == hover_) return;
  hover_ = zone;
  LoadPicture(Picture(pictures_[zone]));
  // Over the upper zone the button has no menu, so a press becomes an ordinary click and runs the
  // command. Over the lower zone the attached menu opens at the press.
  if (zone == 1) {
    setMenu(nullptr);
  } else {
    setMenu(dropDown_);
    ++menuAttachments_;
  }
  if (OnHoverChange) OnHoverChange(zone);
}

void TToolBarButton::leaveEvent(QEvent* e) {
  QToolButton::leaveEvent(e);
  hovered_ = false;
  ShowFace();
  // A pressed split button goes back to its highlighted picture, others to the rest picture.
  // hover_ returns to 0 so that the next mouse move counts as entering a zone.
  if (dropDown_ && hover_ != 0) LoadPicture(Picture(pictures_[pressed_ ? 1 : 0]));
  hover_ = 0;
  if (OnLeave) OnLeave();
}

void TToolBarButton::mouseReleaseEvent(QMouseEvent* e) { QToolButton::mouseReleaseEvent(e); }

void TToolBarButton::ShowPressed(bool pressed) {
  // Checkable comes first, since a button that is not checkable ignores setChecked(true).
  setCheckable(pressed);
  setChecked(pressed);
  if (pressed == pressed_) return;
  pressed_ = pressed;
  // While the mouse is over the button its zone picture stays. leaveEvent reads pressed_ and shows
  // the right picture afterwards.
  if (dropDown_ && hover_ == 0) LoadPicture(Picture(pictures_[pressed ? 1 : 0]));
}

// Runs after the drop-down has closed. If the mouse is elsewhere by then, the button goes through
// leaveEvent by hand so that it does not stay highlighted.
void TToolBarButton::LeaveUnlessUnderMouse() {
  if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
  QEvent leave(QEvent::Leave);
  leaveEvent(&leave);
  // At rest a split button carries no menu (no drop-down arrow) and no hover frame.
  if (dropDown_) setMenu(nullptr);
  setAttribute(Qt::WA_UnderMouse, false);
  update();
}

// ---- The tool bars ----------------------------------------------------------

TToolBars::TToolBars(TMainForm* form) : QObject(form), Form(form) {}

void TToolBars::ShowSongTitle() {
  // While the user is in the title edit nothing is refreshed, so typed text is not overwritten.
  // The style box is not refreshed then either.
  if (!LMDEdit1 || LMDEdit1->hasFocus()) return;
  LMDEdit1->setText(QString::fromStdString(SongTitle));
  // Puts the cursor at the start, so a title too long for the box shows its beginning.
  LMDEdit1->setCursorPosition(0);
  if (LMDEdit2) LMDEdit2->setText(QString::fromStdString(SongStyle));
}

void TToolBars::FreePopupTitleEdit() {
  if (!LMDEdit1 || !LMDEdit1->parentWidget()) return;
  if (auto* popup = LMDEdit1->parentWidget()->findChild<TPopupTitleEdit*>("PopupTitleEdit")) popup->Discard();
}

void TToolBars::StoreTitle() {
  if (!LMDEdit1) return;
  // Cleared before anything else, so that a loss of focus during or after storing does not store
  // the title again.
  TitleEditing = false;
  // The cut is made in UTF-8 bytes, while the edit's own maximum length counts characters, so a
  // title with accented letters can be longer here than the edit allowed.
  const std::string title = LMDEdit1->text().toStdString().substr(0, kSongTitleLength);
  // Leaving the edit with the title as it was (the focus taken away while
  // the window is disabled, after a load) changes nothing in the song.
  const bool changed = title != SongTitle;
  SongTitle = title;
  Form->UpdateTitleAndPunchState();
  if (changed) Song.SongModified = true;
  SendMessage(MainWindowHandle, WM_USER + 110, 0, 0);
}

// Runs on the 100 ms timer and once more after a drop. The null checks let it run with panels that
// have not been created.
void TToolBars::FollowPosition() {
  if (!Song.TimeVars) return;
  const int32_t tick = Song.TimeVars->CurrentTick.load();
  if (NewNowPanel) NewNowPanel->setText(QString::fromStdString(TicksToBarBeatTickText(tick)));
  // During a range drag the panels show where the range would land.
  const bool dragged = PositionDisplays.RangeDragShown;
  if (NewFromPanel)
    NewFromPanel->setText(QString::fromStdString(dragged ? PositionDisplays.From : TicksToBarBeatTickText(FromValue)));
  if (NewThruPanel)
    NewThruPanel->setText(QString::fromStdString(dragged ? PositionDisplays.Thru : TicksToBarBeatTickText(ThruValue)));
  if (LKBMTimeSLider && !SliderDragging) {
    const int32_t end = SongEndTick();
    // The slider runs from 0 to 30000: tick 960 of a song ending at 3840 gives 7500. The product
    // needs 64 bits, because a 32-bit one would overflow from tick 71583 on. A song without an end
    // shows 0.
    const int v = end > 0 ? static_cast<int>(std::clamp<int64_t>(int64_t{tick} * 30000 / end, 0, 30000)) : 0;
    if (v != LKBMTimeSLider->Val()) LKBMTimeSLider->SetVal(v);
  }
}

void TToolBars::SliderDropped() {
  const int64_t now = NowMs();
  // A drop during another drop, or less than 200 ms after the last one, moves nothing. The drag
  // flag is still cleared, so the slider follows the song again.
  if (SliderBusy || now - SliderLastDrop < 200) {
    SliderDragging = false;
    return;
  }
  SliderBusy = true;
  SliderLastDrop = now;
  const int pos = std::clamp(LKBMTimeSLider->Val(), 0, 30000);
  const bool restart = ClockRuns();
  // Playback is stopped before the position changes and started again from the new one. Without
  // this the running clock would go on while the tracks are chased.
  if (restart) StopPlayback(true);
  const int32_t end = SongEndTick();
  // The reverse of FollowPosition's scaling: 7500 in a song ending at 3840 gives tick 960. In a
  // song without an end the slider value itself is the tick.
  const int32_t tick = static_cast<int32_t>(std::lround(pos / 30000.0 * (end > 0 ? end : 30000)));
  GoToTick(tick);
  ++SliderMoves;
  if (restart) StartPlayback();
  SliderDragging = false;
  Form->setFocus();
  // Taken again because stopping and restarting may last a while. The 200 ms are thus counted from
  // the end of the work.
  SliderLastDrop = NowMs();
  SliderBusy = false;
  FollowPosition();
}

void TToolBars::RefreshSwitchPictures() {
  for (TToolBarButton* b : {LKBMPunchButton, LKBMMetronomeButton, LKBMLoopButton})
    if (b) b->ShowFace();
}

// Works in three steps: it collects the size of each element, lets AdjustUpperToolbarWidths
// compute the places in Layout, and then applies them to the widgets. The second transport bar
// follows by its own layout. Each call starts from the current pictures, so it can be repeated
// after any change.
void TToolBars::Adjust(int32_t windowWidth, int32_t clientWidth) {
  // Inputs from the controls: each element's size and the skin's values.
  for (int g = 0; g < kToolGroupCount; ++g) {
    const auto group = static_cast<TToolGroup>(g);
    const std::vector<bool> upper = DesignedUpperFlags(group);
    // A reference into the kept Layout, so the group's Collapsed flag, set by a click on its
    // title, survives from one call to the next.
    TToolGroupLayout& lg = Layout.Groups[g];
    lg.Elements.resize(Elements[g].size());
    for (size_t i = 0; i < Elements[g].size(); ++i) {
      TToolElement& e = lg.Elements[i];
      QWidget* w = Elements[g][i];
      e.Upper = upper[i];
      e.Priority = Properties.Priority[g][i];
      e.RowWidth = Properties.Width[g][i];
      auto* b = dynamic_cast<TToolBarButton*>(w);
      e.IsButton = b != nullptr;
      // Column members share the row's height.
      int column = 1;
      // An element that is not Upper stands under the one before it. With the flags true, false,
      // false, the middle element counts one below it and one above it, so the column is 3 and its
      // share of the height is 70 / 3 = 23.
      for (size_t j = i + 1; j < upper.size() && !upper[j]; ++j) ++column;
      for (size_t j = i; j > 0 && !upper[j]; --j) ++column;
      const int fallbackHeight = (kRowHeight - 6) / column;
      if (b) {
        const QSize pic = b->PictureSize();
        if (!pic.isEmpty()) {
          // The Tools pictures hold two faces side by side, so only half of the picture is the
          // button's width.
          e.Width = group == TToolGroup::Tools ? pic.width() / 2 : pic.width();
          e.Height = pic.height();
        } else {
          e.Width = e.RowWidth > 0 ? e.RowWidth : 44;
          e.Height = fallbackHeight;
        }
        // In the Utilities group a width given by the skin goes before the picture's own width,
        // here for the buttons and below for the other elements.
        if (group == TToolGroup::Utilities) e.Width = e.RowWidth > 0 ? e.RowWidth : e.Width;
      } else {
        e.Width = w->property("vxWidth").toInt();
        // An element without a height of its own, such as a divider, takes its share of the row.
        e.Height = w->property("vxHeight").isValid() ? w->property("vxHeight").toInt() : fallbackHeight;
        if (group == TToolGroup::Utilities && e.RowWidth > 0) e.Width = e.RowWidth;
      }
    }
  }
  // A folded song panel keeps 27 pixels, enough for its title image, so that it can be clicked
  // open again.
  Layout.SongPanelWidth = SongPanelCollapsed ? 24 + 3 : SongPanelWidth;
  AdjustUpperToolbarWidths(Layout, clientWidth);
  for (int g = 0; g < kToolGroupCount; ++g) {
    const TToolGroupLayout& lg = Layout.Groups[g];
    for (size_t i = 0; i < Elements[g].size(); ++i) {
      const TToolElement& e = lg.Elements[i];
      // Sizes are held at 1 pixel or more. Hidden elements are placed too, and their visibility
      // alone decides whether they show.
      Elements[g][i]->setGeometry(e.Left, e.Top, std::max(1, e.Width), std::max(1, e.Height));
      Elements[g][i]->setVisible(e.Enabled);
    }
    // The groups up to Perform form the upper row and the later ones share the lower row with the
    // song panel, so this depends on the order of TToolGroup.
    const int top = g <= static_cast<int>(TToolGroup::Perform) ? 0 : kLowerRowTop;
    Panels[g]->setGeometry(lg.PanelLeft, top, std::max(1, lg.PanelWidth), kRowHeight);
  }
  SongPanel->setGeometry(Layout.SongPanelLeft, kLowerRowTop, Layout.SongPanelShownWidth, kRowHeight);

  // The Views decoration goes behind the buttons, the dividers in front.
  const int views = static_cast<int>(TToolGroup::Views);
  // The two dividers raised below are elements 8 and 15, so the group must hold at least 16
  // elements.
  if (ViewsDecoration[0] && Elements[views].size() >= 16) {
    std::array<int32_t, 4> widths{};
    for (size_t i = 0; i < 4; ++i) widths[i] = ViewsDecoration[i]->pixmap().isNull() ? 0 : ViewsDecoration[i]->pixmap().width();
    const TViewsDecoration d = PlaceViewsDecoration(Layout.Groups[views], widths);
    for (size_t i = 0; i < 4; ++i) {
      QLabel* image = ViewsDecoration[i];
      // The second image is a bar 2 pixels high at y 71. The others end at y 75 whatever their
      // height: a picture of 20 starts at 55. Heights are limited to 74.
      const int h = i == 1 ? 2 : (image->pixmap().isNull() ? 1 : std::min(image->pixmap().height(), kRowHeight - 2));
      image->setGeometry(d.Left[i], i == 1 ? kRowHeight - 5 : kRowHeight - 1 - h, std::max(1, d.Width[i]), h);
      // The layout marks an image that has no place with a left edge at kOutOfSight or beyond.
      image->setVisible(d.Left[i] < kOutOfSight);
      image->lower();
    }
    Elements[views][15]->raise();
    Elements[views][8]->raise();
  }

  // The second transport bar by width class.
  TransportLayout = LayoutTransportBar(windowWidth, clientWidth, 0, 0, 0);
  const TTransportBarLayout& t = TransportLayout;
  // The strip is created by a later step of the building. Until then only the two upper rows are
  // laid out.
  if (!Strip) return;
  TransportPanel->setGeometry(0, 0, t.TransportPanelWidth, kStripHeight);
  const int n = static_cast<int>(TransportButtons.size());
  for (int i = 0; i < n; ++i) {
    TToolBarButton* b = TransportButtons[i];
    int left;
    // The loop button has a place of its own. The other n - 1 buttons have n - 2 steps between
    // them: with 8 buttons, a first left of 10 and a last left of 190, each step is 180 / 6 = 30.
    // std::max keeps the divisor at 1 or more.
    if (b == LKBMLoopButton)
      left = t.LoopButtonLeft;
    else
      left = t.FirstButtonLeft + (t.LastButtonLeft - t.FirstButtonLeft) * i / std::max(1, n - 2);
    b->setGeometry(left, 4, 46, 34);
  }
  const std::array<TToolBarButton*, 4> switches = {LKBMRecordButton, LKBMPunchButton, LKBMMetronomeButton,
                                                   LKBMLoopButton};
  // Each switch's name stands centred under it; names wider than the step
  // between the buttons are spread apart (and, when the panel is too narrow
  // even then, set smaller) so that no two run into one another.
  constexpr int kLabelGap = 10;
  const int panelWidth = TransportPanel->width();
  QFont font = TransportPanel->font();
  // A font set in points reports a pixel size of -1, which would end the loop before it began.
  // QFontInfo gives the size really used.
  font.setPixelSize(QFontInfo(font).pixelSize());
  // Tries one size after another down to 7 pixels. The labels are moved before the test at the
  // end, so if even 7 is too wide the last try stands.
  for (int px = font.pixelSize(); px >= 7; --px) {
    font.setPixelSize(px);
    std::array<int, 4> left{};
    std::array<int, 4> width{};
    int total = 0;
    for (size_t i = 0; i < switches.size(); ++i) {
      QLabel* l = SwitchLabels[i];
      l->setFont(font);
      l->adjustSize();
      width[i] = l->width();
      total += width[i] + (i ? kLabelGap : 0);
      left[i] = switches[i]->geometry().center().x() - width[i] / 2;
    }
    // Pushes labels to the right until the gaps hold, then the next two steps press them back
    // inside the panel. With four labels 60 wide in a panel of 300, lefts of 70, 120, 170, 220
    // become 70, 140, 210, 280; the last is held at 238, and the way back gives 28, 98, 168, 238.
    for (size_t i = 1; i < switches.size(); ++i) left[i] = std::max(left[i], left[i - 1] + width[i - 1] + kLabelGap);
    left[3] = std::min(left[3], panelWidth - 2 - width[3]);
    for (size_t i = switches.size() - 1; i > 0; --i)
      left[i - 1] = std::min(left[i - 1], left[i] - kLabelGap - width[i - 1]);
    for (size_t i = 0; i < switches.size(); ++i) SwitchLabels[i]->move(left[i], switches[i]->geometry().bottom() + 2);
    // Fits when the names with their gaps stay within the panel less 4 pixels and the first was
    // not pushed past the left edge. In the example that is 270 of 296, with a left of 28.
    if (total <= panelWidth - 4 && left[0] >= 2) break;
  }
  TimePanel->setGeometry(t.TimePanelLeft, 0, t.TimePanelWidth, kStripHeight);
  LKBMTimeSLider->setGeometry(4, 36, std::max(20, t.TimePanelWidth - 8), 18);
  QFont nowFont = NewNowPanel->font();
  nowFont.setPointSize(t.NowFontSize);
  nowFont.setBold(t.NowFontBold);
  NewNowPanel->setFont(nowFont);
  // A width of 0 from the layout means "fill the panel": 50 pixels are left free on the right for
  // the clock button, which starts 44 pixels before the edge.
  NewNowPanel->setGeometry(4, 2, t.NowPanelWidth > 0 ? t.NowPanelWidth : t.TimePanelWidth - 50, 32);
  if (QWidget* clock = TimePanel->findChild<QWidget*>("LKBMSpeedButton8"))
    clock->setGeometry(t.TimePanelWidth - 44, 2, 40, 32);
  SelectionPanel->setGeometry(t.SelectionPanelLeft, 0, t.SelectionPanelWidth, kStripHeight);
  for (QLabel* l : SelectionPanel->findChildren<QLabel*>()) {
    QFont f = l->font();
    f.setPointSize(t.SelectionFontSize);
    l->setFont(f);
  }
  NewFromPanel->setGeometry(t.FromPanelLeft, 4, t.FromPanelWidth, 22);
  NewThruPanel->setGeometry(t.FromPanelLeft, 30, t.FromPanelWidth, 22);
  LevelsPanel->setGeometry(t.LevelsPanelLeft, 0, t.LevelsPanelWidth, kStripHeight);
  auto levelLabel = [](int id, const char* fallback) {
    // The layout chooses between a long and a short caption by its message id. When the catalogue
    // does not hold that id, the English word of matching length is used.
    return MessageIdHeld(static_cast<uint16_t>(id)) ? QString::fromStdString(PS(id)) : QString::fromLatin1(fallback);
  };
  Label17->setText(levelLabel(t.InputLabelId, t.InputLabelId == 1777 ? "Input" : "In"));
  Label18->setText(levelLabel(t.OutputLabelId, t.OutputLabelId == 1778 ? "Output" : "Out"));
  Label17->setGeometry(2, 6, std::max(20, t.VUFrameLeft - 4), 18);
  Label18->setGeometry(2, 30, std::max(20, t.VUFrameLeft - 4), 18);
  const int volLeft = t.VUFrameLeft + t.VUFrameWidth + 6;
  const QPixmap label = LoadPixmapOf(VolumeLabelPicture(t.VolumeLabel));
  // When the picture is missing the label keeps what it showed before, and the caption width below
  // is measured from that.
  if (!label.isNull()) Image26->setPixmap(label);
  // The caption may run past the slider's width as far as the panel allows.
  const int captionWidth = Image26->pixmap().isNull()
                               ? Image26->fontMetrics().horizontalAdvance(Image26->text()) + 2
                               : Image26->pixmap().width();
  // Never smaller than the slider's width, since std::clamp needs its lower limit not to exceed
  // the upper one. With a slider of 60, a panel of 150 and volLeft at 70 the room is 78: a caption
  // of 90 gets 78, one of 40 gets 60.
  const int room = std::max(t.VolumeSliderWidth, LevelsPanel->width() - volLeft - 2);
  Image26->setGeometry(volLeft, 4, std::clamp(captionWidth, t.VolumeSliderWidth, room), 16);
  MasterVolumeSlider->setGeometry(volLeft, 24, t.VolumeSliderWidth, 20);
  LKBMSpeedButton14->setGeometry(t.AudioSettingsLeft, 8, 44, 40);
  LKBMSpeedButton14->setVisible(t.AudioSettingsLeft < kOutOfSight);
}

// ---- Creation ---------------------------------------------------------------

void TMainForm::AdjustToolbarWidths() {
  // Returns until BuildToolBars has filled the File group, so a call that comes earlier does
  // nothing.
  if (!ToolBars || ToolBars->Elements[0].empty() || ToolBars->Elements[0][0]->objectName() != "Image2") return;
  const int clientWidth = std::max(0, width());
  ToolBars->Adjust(width(), clientWidth);
}

QWidget* TMainForm::LevelsPanel() const { return ToolBars ? ToolBars->LevelsPanel : nullptr; }
QWidget* TMainForm::LoadMeterPanel() const { return ToolBars ? ToolBars->CPUPanel2 : nullptr; }

// Builds everything in a fixed order: skin values, group panels, song panel, commands, the second
// transport bar, captions and pictures, then the first layout. FollowTimer is set last, and
// LaySongPanel takes it as the sign that the bars are complete.
void TMainForm::BuildToolBars() {
  auto* bars = new TToolBars(this);
  ToolBars = bars;

  // The skin's property file.
  SetButtonPropertyDefaults(bars->Properties);
  const std::string propertyFile = ButtonPropertiesPath(ProgramFolderPath(), ResourceFolderPath());
  if (propertyFile.empty()) {
    ShowFlashMessage(10000, ProgramFolderPath() + "data/button-properties2.txt" + "not found. Toolbars may not look correct.");
  } else {
    std::string text;
    // The text stops growing once it has reached 1 MiB (1048576 bytes). A file that cannot be
    // opened is parsed as an empty text.
    if (FILE* f = std::fopen(propertyFile.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
      std::fclose(f);
    }
    ParseButtonProperties(text, bars->Properties);
    if (!bars->Properties.SkippedLines.empty()) {
      std::string lines;
      for (const std::string& l : bars->Properties.SkippedLines) lines += (lines.empty() ? "" : "; ") + l;
      ShowFlashMessage(10000, propertyFile + ": " + tr("lines skipped (numbers must be whole numbers): ").toStdString() + lines);
    }
  }

  // The group panels and their elements.
  const auto& keys = ButtonPropertyKeys();
  for (int g = 0; g < kToolGroupCount; ++g) {
    auto* panel = new TPanelWithCanvas(PanelWithCanvas2);
    panel->setObjectName(kPanelNames[g]);
    bars->Panels[g] = panel;
    // k.Index gives an element's place in its group and its entry in kElementNames, so the keys
    // need not come in the order of their places.
    for (const TButtonPropertyKey& k : keys) {
      if (static_cast<int>(k.Group) != g) continue;
      const std::string key = k.Key;
      const QString name = QString::fromLatin1(kElementNames[g][k.Index]);
      QWidget* w;
      // The key's wording decides the kind of widget: a title, a divider, the processor load
      // frame, and a button for everything else.
      if (key.ends_with("_label")) {
        auto* title = new TGroupTitle(tr(kGroupTitles[g]), panel);
        title->Pixmap = LoadPixmapOf(key + ".bmp");
        // Adjust reads these two properties for elements that are not buttons. Without a picture
        // the title is 24 by 72 pixels and draws its own text.
        title->setProperty("vxWidth", title->Pixmap.isNull() ? 24 : title->Pixmap.width());
        title->setProperty("vxHeight", title->Pixmap.isNull() ? kRowHeight - 4 : title->Pixmap.height());
        title->OnClick = [this, g] {
          // Only the flag changes here. The layout run that follows works out the group's new
          // width from it.
          ToolBars->Layout.Groups[g].Collapsed = !ToolBars->Layout.Groups[g].Collapsed;
          AdjustToolbarWidths();
        };
        w = title;
      } else if (key.find("_divider") != std::string::npos || key == "utilities_image-cpu") {
        w = new TDivider(panel);
        w->setProperty("vxWidth", 8);
        if (key == "utilities_image-cpu") w->setProperty("vxHeight", 20);
      } else if (key == "utilities_cpu-usage") {
        auto* cpu = new QFrame(panel);
        cpu->setFrameShape(QFrame::StyledPanel);
        cpu->setProperty("vxWidth", 44);
        cpu->setProperty("vxHeight", 26);
        bars->CPUPanel2 = cpu;
        w = cpu;
      } else {
        auto* b = new TToolBarButton(name, panel);
        // Must come before SetPicture, which cuts the picture in two when this is set.
        b->setProperty("vxTwoPictures", g == static_cast<int>(TToolGroup::Tools));
        b->SetPicture(Picture(key + ".bmp"), ShortCaption(key));
        b->setProperty("vxSkinKey", QString::fromStdString(key));
        bars->ButtonsByKey[key] = b;
        w = b;
      }
      w->setObjectName(name);
      // The list grows as far as the highest index met so far, so a later key may still fill a
      // lower place.
      if (static_cast<int>(bars->Elements[g].size()) <= k.Index) bars->Elements[g].resize(k.Index + 1);
      bars->Elements[g][k.Index] = w;
    }
  }

  // The Views decoration (placed by the layout; a skin gives its pictures).
  const char* const decorationNames[] = {"Image9", "Image10", "Image11", "Image12"};
  for (size_t i = 0; i < 4; ++i) {
    auto* image = new QLabel(bars->Panels[static_cast<int>(TToolGroup::Views)]);
    image->setObjectName(QString::fromLatin1(decorationNames[i]));
    image->setScaledContents(false);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The second image is a plain coloured bar, because Adjust draws it only 2 pixels high.
    if (i == 1) image->setStyleSheet(QStringLiteral("background-color: rgb(160, 160, 168);"));
    bars->ViewsDecoration[i] = image;
  }

  // The song panel begins the lower row.
  bars->SongPanel = new TPanelWithCanvas(PanelWithCanvas2);
  bars->SongPanel->setObjectName("SongPanel");
  // A click on an empty part of the panel takes the focus out of the title edit, which stores the
  // title.
  bars->SongPanel->setFocusPolicy(Qt::ClickFocus);
  auto* songTitle = new TGroupTitle(tr("Song"), bars->SongPanel);
  songTitle->setObjectName("Image16");
  songTitle->setGeometry(1, 1, 24, kRowHeight - 4);
  songTitle->OnClick = [this] {
    ToolBars->SongPanelCollapsed = !ToolBars->SongPanelCollapsed;
    AdjustToolbarWidths();
  };
  bars->LMDEdit1 = new TTitleEdit(bars, bars->SongPanel);
  bars->LMDEdit1->setGeometry(28, 4, 190, 30);
  // FitFont changes the font but not the text, so it does not set off this signal again.
  connect(bars->LMDEdit1, &QLineEdit::textChanged, this, [bars] { FitFont(bars->LMDEdit1); });
  bars->LMDEdit2 = new QLineEdit(bars->SongPanel);
  bars->LMDEdit2->setObjectName("LMDEdit2");
  bars->LMDEdit2->setReadOnly(true);
  bars->LMDEdit2->setGeometry(28, 40, 190, 30);
  connect(bars->LMDEdit2, &QLineEdit::textChanged, this, [bars] { FitFont(bars->LMDEdit2); });
  struct SongButton {
    const char* name;
    const char* caption;
    const char* item;
    QRect place;
    const char* picture;  // at rest; under the mouse with "_hover"
    bool plain;           // not from the language folder
  };
  // The song panel's rows: the title and the style box beside two rows of
  // controls (placed by LaySongPanel).
  constexpr int kTop = 4, kBottom = 40;
  const SongButton songButtons[] = {
      {"LMDSpeedButton45", "Style", nullptr, QRect(kOutOfSight, kTop, 36, 30), "song_style", true},
      {"LMDSpeedButton48", "Generate", nullptr, QRect(kOutOfSight, kBottom, 36, 30), "song_generate", true},
      {"LKBMSpeedButton4", "Tap", "MenuMinus", QRect(0, kBottom + 5, 36, 20), "song_tap-tempo1", true},
      {"LKBMSpeedButton5", "Tap+", "MenuEqual", QRect(0, kBottom + 5, 36, 20), "song_tap-tempo2", true},
      {"LKBMSpeedButton6", "Song", "SongSettings1", QRect(kOutOfSight, kBottom + 8, 18, 22), "song_settings", false},
      {"LKBMSpeedButton7", "Notes", nullptr, QRect(0, kTop, 18, 22), "song_comments", false},
  };
  for (const SongButton& s : songButtons) {
    auto* b = new TToolBarButton(QString::fromLatin1(s.name), bars->SongPanel);
    // The caption is set first without a picture. If the skin lacks the faces set below, the
    // button goes on showing this caption.
    b->SetPicture(std::string(), tr(s.caption));
    if (s.picture) {
      const std::string rest = std::string(s.picture) + ".bmp", hover = std::string(s.picture) + "_hover.bmp";
      b->SetFaces([rest, hover] { return std::pair<std::string, std::string>{rest, hover}; }, s.plain);
    }
    b->setGeometry(s.place);
    // BuildToolBarCommands reads this property to bind the button. An empty one means that no menu
    // item belongs to it.
    b->setProperty("vxItem", s.item ? QString::fromLatin1(s.item) : QString());
    // The style, generate and song settings buttons are not used on this
    // panel: out of sight, and out of the keyboard's way.
    if (s.place.x() >= kOutOfSight) b->hide();
  }
  // The chorus bars the generator reads: their buttons are not used on this
  // panel either.
  AddChorusButtons(bars->SongPanel);
  for (const char* name : {"SongChorusBeginButton", "SongChorusEndButton"})
    if (auto* b = bars->SongPanel->findChild<QWidget*>(QString::fromLatin1(name))) {
      b->move(kOutOfSight, kBottom);
      b->hide();
    }

  // Key and meter, tempo with its spin button and the tap buttons, the
  // playback speed and transpose, the comments and Vivobeats buttons and the
  // measure offset, each with its label.
  const auto label = [bars](const char* name, const QString& caption) {
    auto* l = new QLabel(caption, bars->SongPanel);
    l->setObjectName(QString::fromLatin1(name));
  };
  label("Label3", tr("Key"));
  label("Label8", tr("Meter"));
  label("Label2", tr("Tempo"));
  label("Label4", tr("Tap"));
  label("Label9", tr("Measure Offset"));
  if (PositionPanels) {
    PositionPanels->GiveSongControlsTo(bars->SongPanel);
    // Two arrows of 15 pixels fill the row height of 30 that LaySongPanel gives the spin button,
    // and 16 is its width there.
    for (QToolButton* arrow : {PositionPanels->TempoUpButton(), PositionPanels->TempoDownButton()})
      arrow->setFixedSize(16, 15);
  }
  for (QWidget* b : {TempoPercentButton, TransposeButton})
    if (b) b->setParent(bars->SongPanel);
  // "Generate Vivobeats": the audio drum dialog, as Track > Fill Track With
  // Vivobeats (Audio) (which stops playback first).
  auto* vivobeats = new TToolBarButton(QStringLiteral("VivobeatsButton"), bars->SongPanel);
  // There is no picture for this button, so its caption always shows, and LaySongPanel sets the
  // width from that text.
  vivobeats->SetPicture(std::string(), QString::fromStdString(PS(3359)));
  vivobeats->setToolTip(QString::fromStdString(PS(3359)));
  vivobeats->setProperty("vxItem", QStringLiteral("MenuFillTrackWithVivobeats"));
  // FollowTimer is still null here, so this only places the controls and records the panel's
  // width. The layout at the end of the building uses that width.
  LaySongPanel();
  bars->ShowSongTitle();

  BuildToolBarCommands();
  BuildSecondTransportBar();
  ApplyMainFormCaptions(this);
  ApplyToolBarHints();
  // Finds its widgets by name and may change their pictures and sizes, so it has to run after the
  // bars are built and before the layout that measures them.
  PossiblyLoadEmbeddedButtonImages();
  AdjustToolbarWidths();

  // The position displays of the bar follow the song on a short timer.
  auto* follow = new QTimer(bars);
  follow->setObjectName("ToolBarFollowTimer");
  connect(follow, &QTimer::timeout, bars, [bars] { bars->FollowPosition(); });
  // So does the track button's name of the current track.
  connect(follow, &QTimer::timeout, this, [this] { RefreshTrackButton(); });
  follow->start(100);
  bars->FollowTimer = follow;
}

// Places the song panel's controls by the widths of their captions (which
// the interface language gives) and widens the panel to hold them.
void TMainForm::LaySongPanel() {
  // Places the controls from left to right, each column starting where the one before it ended. A
  // control that does not exist is passed over by place, so the others still get their places.
  TToolBars* bars = ToolBars;
  if (!bars || !bars->SongPanel) return;
  QWidget* panel = bars->SongPanel;
  constexpr int kTop = 4, kBottom = 40, kRowH = 30;
  const auto child = [panel](const char* name) { return panel->findChild<QWidget*>(QString::fromLatin1(name)); };
  const auto place = [](QWidget* w, int x, int y, int width, int height) {
    if (w) w->setGeometry(x, y, width, height);
  };
  // A column of two labels, right-aligned, as wide as the wider caption.
  const auto labels = [&child](const char* upper, const char* lower, int left) {
    int width = 0;
    for (const char* name : {upper, lower})
      if (auto* l = qobject_cast<QLabel*>(child(name))) width = std::max(width, l->fontMetrics().horizontalAdvance(l->text()) + 4);
    for (const char* name : {upper, lower})
      if (auto* l = qobject_cast<QLabel*>(child(name))) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Compares the pointers, not the texts. That works because the list holds the very
        // pointers passed in.
        l->setGeometry(left, name == upper ? kTop : kBottom, width, kRowH);
      }
    return left + width + 2;
  };
  // Key and meter beside the title and style boxes.
  int x = labels("Label3", "Label8", 222);
  if (PositionPanels) {
    place(PositionPanels->KeyButton(), x, kTop, 44, kRowH);
    place(PositionPanels->MeterButton(), x, kBottom, 44, kRowH);
  }
  // The tempo with its spin button, the tap buttons under them.
  x = labels("Label2", "Label4", x + 44 + 4);
  if (PositionPanels) place(PositionPanels->TempoButton(), x, kTop, 58, kRowH);
  QWidget* spin = child("SpinButton1");
  // The spin button touches the tempo button, which is 58 pixels wide. Together they take 74
  // pixels, the same as the two tap buttons below them with their gap of 2.
  place(spin, x + 58, kTop, 16, kRowH);
  place(child("LKBMSpeedButton4"), x, kBottom + 5, 36, 20);
  place(child("LKBMSpeedButton5"), x + 38, kBottom + 5, 36, 20);
  // The speed edit's button beside the spin button, transpose under it.
  const int speedLeft = (spin ? spin->geometry().right() + 1 : x + 74) + 5;
  // speedLeft lies 5 pixels after the spin button. With x at 300 the spin button covers 358 to
  // 373, so the column starts at 379; without a spin button x + 74 gives the same place.
  place(TempoPercentButton, speedLeft, kTop, 50, kRowH);
  place(TransposeButton, speedLeft, kBottom, 50, kRowH);
  int right = speedLeft + 50;
  // The comments button follows the tap buttons (and clears the speed
  // buttons' column) at the key's height; the Vivobeats button beside it,
  // one pixel higher, as wide as its caption.
  QWidget* tapPlus = child("LKBMSpeedButton5");
  QWidget* notes = child("LKBMSpeedButton7");
  if (notes) {
    const int afterTaps = tapPlus ? tapPlus->geometry().right() + 1 + 25 : 0;
    // The button clears whichever column reaches further. With x at 300 the taps end at 374 and
    // ask for 399, while the speed column ends at 429 and asks for 434, so it goes to 434.
    notes->move(std::max(afterTaps, right + 5), kTop);
    right = notes->geometry().right() + 1;
    if (auto* vivobeats = qobject_cast<QToolButton*>(child("VivobeatsButton"))) {
      // Measured from the caption in the interface language, with 5 pixels of margin on either
      // side.
      const int width = vivobeats->fontMetrics().horizontalAdvance(vivobeats->text()) + 10;
      vivobeats->setGeometry(right + 5, notes->y() - 1, width, notes->height() + 2);
      right = vivobeats->geometry().right() + 1;
    }
  }
  // The measure offset with its label under them (the Vivobeats caption
  // takes the room beside the comments button).
  if (auto* offsetLabel = qobject_cast<QLabel*>(child("Label9"))) {
    offsetLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lined up with the comments button above it, or after the last column when that button does
    // not exist.
    offsetLabel->setGeometry(notes ? notes->x() : right + 5, kBottom,
                             offsetLabel->fontMetrics().horizontalAdvance(offsetLabel->text()) + 4, kRowH);
    right = std::max(right, offsetLabel->geometry().right() + 1);
    if (PositionPanels) {
      place(PositionPanels->MeasureOffsetButton(), offsetLabel->geometry().right() + 1 + 10, offsetLabel->y(), 40, kRowH);
      right = std::max(right, PositionPanels->MeasureOffsetButton()->geometry().right() + 1);
    }
  }
  const int width = right + 4;
  // An unchanged width ends here, which saves a new layout of all the bars. Otherwise the panel
  // keeps 4 pixels free after its last control.
  if (width == bars->SongPanelWidth) return;
  bars->SongPanelWidth = width;
  // Once the tool bars are built (their first layout follows the building).
  if (bars->FollowTimer) AdjustToolbarWidths();
}

// Puts language-specific pictures on the titles, labels and buttons that have one. Elements
// without such a file keep the picture they already have.
void TMainForm::PossiblyLoadEmbeddedButtonImages() {
  TToolBars* bars = ToolBars;
  const auto embedded = [](const QString& name) {
    const std::string path =
        EmbeddedImagePath(name.toStdString(), LanguageCode, ProgramFolderPath(), ResourceFolderPath());
    QPixmap p;
    if (QFileInfo::exists(QString::fromStdString(path))) p.load(QString::fromStdString(path));
    return p;
  };
  // A picture for the element: a title's picture, a button's glyph (which
  // then keeps it under the mouse too).
  const auto load = [&embedded](QWidget* w) {
    if (!w) return;
    const QPixmap p = embedded(w->objectName());
    if (p.isNull()) return;
    if (auto* title = dynamic_cast<TGroupTitle*>(w)) {
      title->Pixmap = p;
      // The size goes with the picture, because the next Adjust reads these properties and not the
      // pixmap.
      title->setProperty("vxWidth", p.width());
      title->setProperty("vxHeight", p.height());
      title->update();
    } else if (auto* b = dynamic_cast<TToolBarButton*>(w)) {
      // Without faces the button no longer changes its picture under the mouse, so the one loaded
      // next stays.
      b->SetFaces(nullptr, false);
      b->SetPicture(EmbeddedImagePath(w->objectName().toStdString(), LanguageCode, ProgramFolderPath(),
                                      ResourceFolderPath()),
                    b->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setPixmap(p);
    }
  };
  // Image15 is tried in every language. The others are tried only when LanguageCode is not 0, or
  // when the ButtonNameHints.Yes file is there.
  load(findChild<QWidget*>("Image15"));
  const bool nameHints = QFileInfo::exists(QString::fromStdString(ProgramFolderPath() + "ButtonNameHints.Yes"));
  if (!nameHints && LanguageCode == 0) return;
  for (const char* name : {"Image16", "Image1", "Image23", "Image24", "Image25", "Image26", "Image9", "Image11",
                           "Image12", "LMDSpeedButton45", "LMDSpeedButton48", "LKBMSpeedButton6", "LKBMSpeedButton7"}) {
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
    if (!w) continue;  // a control this window does not have
    // With the hints file present each control's tooltip shows its object name instead of its
    // usual hint.
    if (nameHints) w->setToolTip(w->objectName());
    load(w);
  }
  for (const auto& group : bars->Elements)
    for (QWidget* w : group) {
      if (!w) continue;
      if (nameHints) w->setToolTip(w->objectName());
      load(w);
    }
}

void TMainForm::BuildToolBarMenus() {
  MenuAbout->setEnabled(true);
  connect(MenuAbout, &QAction::triggered, this, [this] { ShowAboutBox(this); });
  BuildToolsWindowCommands();
}

// Each button runs its menu item and is enabled with it.
void TMainForm::BuildToolBarCommands() {
  // Starts with the table-driven buttons and then wires the rest by hand. A button bound without
  // an item is disabled by bind, so those with a handler of their own are enabled again
  // afterwards.
  TToolBars* bars = ToolBars;
  auto bind = [this](TToolBarButton* b, const QString& itemName, uint8_t flags) {
    // An empty name would match any item: such a button has no item.
    QPointer<QAction> a = itemName.isEmpty() ? nullptr : findChild<QAction*>(itemName);
    // Run once at binding and again at each change of the item, so the button starts in the right
    // state. A button whose item was not found is disabled.
    auto sync = [b, a] { b->setEnabled(a && a->isEnabled()); };
    if (a) connect(a, &QAction::changed, b, sync);
    sync();
    connect(b, &QToolButton::clicked, this, [this, a, flags] {
      // Checked again at the click, because the action is held by a QPointer and may have been
      // deleted since the button was last updated.
      if (a && a->isEnabled()) {
        if ((flags & kStopsFirst) && ClockRuns()) StopButtonClick();
        // A window button (unlike its menu item) may turn an open window to the current track.
        LaunchFromButton = (flags & kWindowButton) != 0;
        // The flag holds just during the trigger, so the same item chosen from the menu later does
        // not count as started from a button.
        a->trigger();
        LaunchFromButton = false;
      }
    });
  };
  for (const TButtonCommand& c : kCommands) {
    auto it = bars->ButtonsByKey.find(c.Key);
    // A command whose key has no button is passed over.
    if (it == bars->ButtonsByKey.end()) continue;
    bind(it->second, QString::fromLatin1(c.Item), c.Flags);
  }
  // The settings button takes the focus to the song panel before the dialog.
  if (auto* settings = bars->SongPanel->findChild<TToolBarButton*>("LKBMSpeedButton6"))
    connect(settings, &QToolButton::clicked, bars->SongPanel, [bars] { bars->SongPanel->setFocus(); });
  // (The panel also holds plain buttons of its own: speed, transpose, the
  // tempo's spin arrows.)
  for (QToolButton* button : bars->SongPanel->findChildren<QToolButton*>())
    if (auto* b = dynamic_cast<TToolBarButton*>(button)) bind(b, b->property("vxItem").toString(), 0);
  // The comments button shows the comments window, or hides it when shown.
  if (auto* notes = bars->SongPanel->findChild<TToolBarButton*>("LKBMSpeedButton7")) {
    // The binding above disabled this button, because its vxItem is empty. It has its own handler
    // and must be enabled again here.
    notes->setEnabled(true);
    connect(notes, &QToolButton::clicked, this, [this] {
      QWidget* comments = StandingWindow(TStandingWindow::Comments);
      QWidget* frame = comments ? comments->parentWidget() : nullptr;
      // Counts as shown only when both the window and its frame are visible. A window inside a
      // hidden frame is opened, not closed.
      if (comments && comments->isVisible() && frame && frame->isVisible()) {
        frame->close();  // the comments window's frame hides; its text stays
        MainOptions.SetBool(kOptCommentsWindowShown, false);
      } else if (QAction* a = findChild<QAction*>("WindowLauncher9"); a && a->isEnabled()) {
        MainOptions.SetBool(kOptCommentsWindowShown, true);
        a->trigger();
      }
    });
  }
  BuildGenerateButton();
  // The marker commands now live on the Markers group only.
  for (const char* name : {"LMDSpeedButton55", "LMDSpeedButton56", "LMDSpeedButton58"})
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name))) TransportBar->removeAction(a);

  // at() throws for a key without a button, so every key named below must be among the keys that
  // BuildToolBars turned into buttons.
  auto button = [bars](const char* key) { return bars->ButtonsByKey.at(key); };

  // Save with confirmation.
  connect(button("file_save"), &QToolButton::clicked, this, [this] {
    if (ClockRuns()) StopButtonClick();
    // The never-ask choice is kept in the options record, so it outlives the
    // session and the preferences' restore-questions button clears it.
    if (MainOptions.GetBool(MainOpt::NeverAskAgain1)) {
      if (MenuSave->isEnabled()) MenuSave->trigger();
      return;
    }
    uint8_t neverAsk = 0;
    const bool yes = YesNoNeverAskBox(PS(1925), neverAsk);
    MainOptions.SetBool(MainOpt::NeverAskAgain1, neverAsk != 0);
    ToolBarOptions.SaveAnswer = yes ? 1 : 0;
    if (yes) {
      if (MenuSave->isEnabled()) MenuSave->trigger();
    } else {
      ShowFlashMessage(7000, PS(41));
    }
  });
  // file_save is not in the command table, so its enabled state is set here and followed by the
  // next connection.
  button("file_save")->setEnabled(MenuSave->isEnabled());
  connect(MenuSave, &QAction::changed, button("file_save"), [this] { ToolBars->ButtonsByKey.at("file_save")->setEnabled(MenuSave->isEnabled()); });

  // Render opens its menu; the split buttons attach theirs by the mouse.
  PopupItemFor(this, "MenuMergeWave", "MergeAudioandDXiTrackstoStereoWaveFile1");
  PopupItemFor(this, "MenuMergeAudioTrackstoCompressedFile", "MergeAudioandDXiTrackstoCompressedFile1");
  PopupItemFor(this, "MenuMergeAudioTracksToWMAFile", "MergeAudioandDXiTrackstoWMAFile1");
  PopupItemFor(this, "SavealltrackstoindividualfilesWAVMID1", "Savealltrackstoseparatefiles1");
  PopupItemFor(this, "SavealltrackstoWAVfiles1", "SavealltrackstoWAVfiles2");
  QMenu* render = ToolBarMenuOf(this, "RenderPopup",
                                {"MergeAudioandDXiTrackstoStereoWaveFile1", "MergeAudioandDXiTrackstoCompressedFile1",
                                 "MergeAudioandDXiTrackstoWMAFile1", "MenuExporttoWaveFile",
                                 "Savealltrackstoseparatefiles1", "SavealltrackstoWAVfiles2"});
  // This menu stays attached, so any press on the button opens it, unlike the split buttons, which
  // attach theirs by zone.
  button("file_render")->setMenu(render);
  // Functions rather than numbers, because the buttons have not been laid out yet. The height is
  // read at each mouse move, and file_open and file_save-as both use file_new's height as their
  // reference.
  const auto fileNewHeight = [bars] { return bars->ButtonsByKey.at("file_new")->height(); };
  const auto prefsHeight = [bars] { return bars->ButtonsByKey.at("utilities_prefs")->height(); };
  // File Open's drop-down: the open dialog, the recent files, then the other ways to open a song.
  QMenu* filePopup = ToolBarMenuOf(this, "FilePopup", {"MenuOpenNextFile", "MenuOpenPreviousFile",
                                                       "MenuFileOpenBackup", "MenuOpenFromClipBoard",
                                                       "MenuLoadScrap"});
  {
    // Remembered before anything is inserted. Putting each new entry in front of it gives the
    // order open, recent, separator, then the former first item. In an empty menu it is null and
    // the entries are appended.
    QAction* first = filePopup->actions().value(0);
    auto* openFile = new QAction(tr("Open File..."), this);
    openFile->setObjectName("OpenFile1");
    connect(openFile, &QAction::triggered, this, [this] { OpenFile1Click(); });
    filePopup->insertAction(first, openFile);
    auto* recent = new QMenu(tr("Open Recent"), filePopup);
    recent->menuAction()->setObjectName("OpenRecent1");
    for (int k = 1; k <= TRecentFiles::kMax; ++k) {
      QAction* a = recent->addAction(QString());
      a->setObjectName(QStringLiteral("Recent%1").arg(k));
      // The entries are made once, without text and hidden. They are numbered from 1, while
      // RecentPopupItems counts from 0.
      a->setVisible(false);
      connect(a, &QAction::triggered, this, [this, k] { OpenRecentFile(k); });
      RecentPopupItems[static_cast<size_t>(k - 1)] = a;
    }
    filePopup->insertMenu(first, recent);
    filePopup->insertSeparator(first);
    // FilePopupPopup is called each time before the menu shows.
    connect(filePopup, &QMenu::aboutToShow, this, [this] { FilePopupPopup(); });
  }
  button("file_open")->MakeSplit(filePopup,
                                 0.56, fileNewHeight,
                                 {"File_Open.bmp", "File_Open_top-highlight.bmp", "File_Open_bottom-highlight.bmp"});
  // Save As's drop-down: Save As itself first, then the other ways to keep the song.
  QMenu* saveAsPopup =
      ToolBarMenuOf(this, "SaveAsPopup", {"MenuSaveAsTemplate", "MenuSaveAsDefault", "MenuSaveScrap", "MenuSaveTracktoFile"});
  {
    auto* saveFileAs = new QAction(tr("Save File as..."), this);
    saveFileAs->setObjectName("SaveFileas1");
    connect(saveFileAs, &QAction::triggered, this, [this] { SaveFileas1Click(); });
    saveAsPopup->insertAction(saveAsPopup->actions().value(0), saveFileAs);
  }
  button("file_save-as")->MakeSplit(saveAsPopup, 0.56, fileNewHeight,
                                    {"File_Save-as.bmp", "File_Save-as_top-highlight.bmp",
                                     "File_Save-as_bottom-highlight.bmp"});
  QMenu* prefsPopup = nullptr;
  // A menu that already exists under this name is used again, so the button and the menu bar share
  // it. Otherwise one is built from three settings items.
  for (QMenu* m : findChildren<QMenu*>())
    if (m->menuAction()->objectName() == "PrefsPopup") prefsPopup = m;
  if (!prefsPopup) prefsPopup = ToolBarMenuOf(this, "PrefsPopup", {"Preferences1", "AudioSettings1", "MIDISettings1"});
  button("utilities_prefs")->MakeSplit(prefsPopup, 0.56, prefsHeight,
                                       {"utilities_prefs.bmp", "utilities_prefs-top-highlight.bmp",
                                        "utilities_prefs-bottom-highlight.bmp"});

  // Help pages of the maker: addresses from the settings. The online button's
  // drop-down holds the Help menu's support and forum items.
  button("help_video")->setEnabled(true);
  connect(button("help_video"), &QToolButton::clicked, this,
          [] { OpenMakersPage(ToolBarOptions.VideoTutorialAddress); });
  // The upper part of the button gives a click, which opens the support page by the connection
  // below. The lower part drops the menu down.
  button("help_online")->MakeSplit(ToolBarMenuOf(this, "OnlineHelpPopup", {"Supportpage1", "UserForum1"}), 0.56,
                                   prefsHeight,
                                   {"help_online.bmp", "help_online_top-highlight.bmp",
                                    "help_online_bottom-highlight.bmp"});
  button("help_online")->setEnabled(true);
  connect(button("help_online"), &QToolButton::clicked, this, [] { OpenMakersPage(ToolBarOptions.SupportAddress); });
  // The guide button opens the user guide; its arrow drops the Help menu's manuals down.
  TToolBarButton* guide = button("help_guide");
  guide->setMenu(ToolBarMenuOf(this, "UserGuidePopup",
                               {"UserGuide1", "UpgradeManual1", "TarnwellUserManual1", "N2014NewFeaturesGuide1"}));
  // This mode keeps the click on the face and opens the menu from the arrow alone. The default set
  // in the button's constructor would open the menu at every press.
  guide->setPopupMode(QToolButton::MenuButtonPopup);

  // Copy, cut and paste go to the title edit when it has the focus, else to the song.
  auto byFocus = [this](int which) {
    QLineEdit* title = ToolBars->LMDEdit1;
    // The title edit still has the focus when a button is clicked, because the tool bar buttons
    // take none.
    if (title && title->hasFocus()) {
      if (which == 0) title->copy();
      if (which == 1) title->cut();
      if (which == 2) title->paste();
      // After copying or cutting title text there is something to paste, so the paste item is
      // enabled, and the paste button follows it.
      if (which != 2) MenuPaste->setEnabled(true);
      return;
    }
    QAction* a = which == 0 ? MenuCopy : which == 1 ? MenuCut : MenuPaste;
    // While playback runs, nothing is cut from the song. Cutting inside the title edit has already
    // been handled above.
    if (which == 1 && ClockRuns()) return;
    if (a->isEnabled()) a->trigger();
  };
  const std::pair<const char*, QAction*> edits[] = {{"tools_copy", MenuCopy}, {"tools_cut", MenuCut},
                                                    {"tools_paste", MenuPaste}};
  for (int i = 0; i < 3; ++i) {
    TToolBarButton* b = button(edits[i].first);
    QAction* a = edits[i].second;
    b->setEnabled(a->isEnabled());
    // The state follows the song's menu item. byFocus decides only at the click whether the title
    // or the song is meant.
    connect(a, &QAction::changed, b, [b, a] { b->setEnabled(a->isEnabled()); });
    connect(b, &QToolButton::clicked, this, [byFocus, i] { byFocus(i); });
  }

  // Previous and next marker, when the song has markers.
  for (const auto& [key, next] : {std::pair{"markers_prev", false}, std::pair{"markers_next", true}}) {
    TToolBarButton* b = button(key);
    // The button stays enabled in a song without markers. A click then does nothing, because the
    // count is checked at that moment.
    b->setEnabled(true);
    connect(b, &QToolButton::clicked, this, [next] {
      if (MarkerList.Count > 0) JumpToMarker(next);
    });
  }
  button("utilities_cleanup")->setEnabled(true);
  connect(button("utilities_cleanup"), &QToolButton::clicked, this, [] { RunMidiGuitarCleanup(); });
}

}  // namespace vx
