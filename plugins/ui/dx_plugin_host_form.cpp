/*
 * Builds and runs the plug-in window: a control panel picks one of 89 groups and one of its four
 * slots, and a tab area below holds the editor of the selected slot. Most handlers follow one
 * path: KillPropPages closes the editor, the host or group is changed, then UpdatePlugControlPanel
 * and ShowPropPages rebuild the view from the host's state. CurTGGAryIndx (group less one) and
 * CurSlot say what is shown, and DoNotRespondToPlugControlPanelChanges keeps code that fills
 * controls from being taken for the user. Slots are looked up again at each use, because a plug-in
 * instance can be replaced while its page is open.
 */
#include "plugins/ui/dx_plugin_host_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QCoreApplication>
#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/controls/custom_knob.h"
#include "core/ui/dialog_emulation.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"
#include "platform/profile.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "plugins/transform_graph.h"
#include "plugins/ui/plugin_dialogs.h"
#include "plugins/vst_files.h"

namespace vx {

// Callbacks through which the window reaches the rest of the program. Each one may be empty, so it
// is tested before it is called.
TPluginWindowHooks PluginWindowHooks;
TDXPluginHostForm* TDXPluginHostForm::Instance = nullptr;

namespace {

// The control panel sits at the top left of the client; the editor area
// (the slot's pages) below it.
constexpr int kPanelLeft = 8;
// The panel ends at 236, four pixels above the editor area at kEditorTop.
constexpr int kPanelHeight = 236;
constexpr int kEditorTop = 240;
constexpr int kWidePanel = 413;    // synth and track groups: with the knobs
constexpr int kNarrowPanel = 364;  // other groups: the knob panel falls outside

// The steady clock does not jump when the system time is set, so the idle deadlines compared with
// it hold.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The window's background: one line per pixel row, even rows in the button
// face, odd rows in that colour lightened by 32 (223 and above become 255).
class TStripedBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    // The limit at 223 keeps each channel within a byte: 200 gives 232, 222 gives 254 and 223
    // gives 255.
    auto up = [](int c) { return c >= 223 ? 255 : c + 32; };
    const QColor light(up(face.red()), up(face.green()), up(face.blue()));
    for (int y = 0; y < height(); ++y) {
      p.setPen(y % 2 ? light : face);
      p.drawLine(0, y, width(), y);
    }
  }
};

std::string TextOr(int id, const char* fallback) {
  // The designed English text unless the catalogue or the language module holds the message.
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  // A message that is held but empty also falls back to the English text.
  return s.empty() ? fallback : s;
}
QString QText(int id, const char* fallback) { return QString::fromStdString(TextOr(id, fallback)); }

// A host that is being destroyed counts as no host, so handlers that run during shutdown leave its
// groups alone. Callers have to expect null.
TPluginHost* Host() {
  TPluginHost* h = DXPluginHostForm;
  return h && !h->InProcessOfDestroying ? h : nullptr;
}

// Finds the plug-in slot afresh: null when there is no host, no such group, a slot outside 0..3 or
// nothing in the slot. The group owns the result and replaces it when the slot changes, so a
// callback that runs later calls this again with the group and slot numbers instead of keeping the
// pointer.
TTransGraph* SlotOf(int g, int slot) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  return grp && slot >= 0 && slot < 4 ? grp->Slot(slot) : nullptr;
}

// A plug-in's own UI in a tab of the window: a native child window the UI is
// embedded in, kept running by a timer on the main thread. The UI lives as
// long as the slot's instance: when the instance is rebuilt (a new channel
// count or rate at play start) it closes the UI before it goes, and the page
// opens the UI of the new instance at its next tick. The UI goes for good
// when the slot empties or the UI asks to close.
class TOwnUiPage : public QWidget {
 public:
  TOwnUiPage(int g, int slot, QWidget* parent) : QWidget(parent), g_(g), slot_(slot) {
    // The plug-in's UI is embedded by window id, so the page needs a native window of its own.
    setAttribute(Qt::WA_NativeWindow);
    setMinimumSize(200, 120);
  }
  // The UI closes here, while the native window it is embedded in still exists; the QWidget base
  // takes that window down afterwards.
  ~TOwnUiPage() override { ui_.reset(); }
  // Opens the UI and, only when that worked, starts the timer that keeps it running. On false the
  // page is of no use, and ShowPropPages deletes it and tries the next kind of editor.
  bool Open() {
    if (!OpenOnSlot()) return false;
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, t] {
      // The instance under the UI was replaced. The old UI is released before the new instance is
      // asked for one, as both would use the same window.
      if (ui_ && ui_->PluginGone()) {
        ui_.reset();
        OpenOnSlot();
      }
      // Reached with no UI when the reopening above failed, or with one that asks to close. Either
      // way the timer stops for good, and the page stays empty until ShowPropPages builds a new
      // one.
      if (!ui_ || !ui_->Idle()) {
        ui_.reset();
        t->stop();
        return;
      }
      // Follows a UI whose width became known or changed after opening; the comparison keeps an
      // unchanged width from causing a new layout at each tick.
      if (ui_->Width() > 0 && minimumWidth() != ui_->Width()) setMinimumSize(ui_->Width(), ui_->Height());
    });
    // About 30 passes a second.
    t->start(33);
    return true;
  }
  // An invalid size stands for "no UI"; ShowPropPages then uses 425 by 300.
  QSize Wanted() const { return ui_ ? QSize(ui_->Width(), ui_->Height()) : QSize(); }

 private:
  // The UI of the instance the slot holds now; false when there is none.
  bool OpenOnSlot() {
    TTransGraph* s = SlotOf(g_, slot_);
    TLv2Instance* inst = s ? s->Instance() : nullptr;
    if (!inst) return false;
    std::string why;
    ui_ = inst->OpenUi(static_cast<uintptr_t>(winId()), why);
    if (!ui_) return false;
    if (ui_->Width() > 0 && ui_->Height() > 0) setMinimumSize(ui_->Width(), ui_->Height());
    return true;
  }

  int g_, slot_;
  std::unique_ptr<TLv2Ui> ui_;
};

// A VST plug-in's own editor, embedded in this page's X11 window. The timer
// gives it idle time; when the slot's plug-in was rebuilt (play start, a new
// format) the editor is opened again on the new one (closing the old
// instance closed its editor).
class TVstEditorPage : public QWidget {
 public:
  // resized: the window takes the editor's new size when the plug-in asks.
  TVstEditorPage(int g, int slot, QWidget* parent, std::function<void(QSize)> resized)
      : QWidget(parent), g_(g), slot_(slot), resized_(std::move(resized)) {
    // The editor is opened into this window's id, which has to belong to the page alone.
    setAttribute(Qt::WA_NativeWindow);
  }
  // The slot may hold another plug-in by now, so vst_ is only compared with the slot's current
  // plug-in and not followed. Only when they are the same is the size callback taken off and the
  // editor closed; a replaced plug-in closed its editor itself.
  ~TVstEditorPage() override {
    if (TVstPlugIn* now = Current(); now && now == vst_) {
      now->OnSizeWindow = nullptr;
      now->EditClose();
    }
  }
  bool Open() {
    if (!OpenOnSlot()) return false;
    auto* t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, t] {
      TVstPlugIn* now = Current();
      // Two cases open the editor again: the slot holds another plug-in than the one this page
      // opened, or the same plug-in no longer has its editor open. When the slot is empty or the
      // new plug-in has no editor, OpenOnSlot leaves vst_ null and the timer stops.
      if (now != vst_ || (now && !now->EditVisible())) OpenOnSlot();
      // Idle time comes from the window's idle pass (WM_USER+99).
      if (!vst_) t->stop();
    });
    t->start(50);
    return true;
  }
  // The editor's size, each side clamped to 1,024 by 768 (and taking that
  // size when the plug-in asks for less than 50).
  QSize Wanted() const { return size_; }

 private:
  TVstPlugIn* Current() const {
    TTransGraph* s = SlotOf(g_, slot_);
    return s ? s->Vst() : nullptr;
  }
  // Opens the current plug-in's editor in this page and hooks up its size requests. Each failure
  // leaves vst_ null, which the timer and the destructor read as "nothing open here".
  bool OpenOnSlot() {
    vst_ = Current();
    if (!vst_ || !vst_->HasEditor()) return (vst_ = nullptr), false;
    int w = 0, h = 0;
    vst_->EditGetRect(w, h);
    // A side outside the range takes the full limit: 600 by 400 stays as it is, while 0 by 0,
    // reported by an editor that is not open yet, becomes 1024 by 768. The page gets this size
    // before the editor opens.
    if (w < 50 || w > 1024) w = 1024;
    if (h < 50 || h > 768) h = 768;
    size_ = QSize(w, h);
    setMinimumSize(size_);
    if (!vst_->EditOpen(static_cast<uintptr_t>(winId()))) return (vst_ = nullptr), false;
    // Some editors report their size only once open.
    vst_->EditGetRect(w, h);
    // The second reading counts only when both sides are at least 50; otherwise the size chosen
    // before opening stands. Larger sides are cut to 1024 and 768.
    if (w >= 50 && h >= 50) size_ = QSize(std::min(w, 1024), std::min(h, 768)), setMinimumSize(size_);
    vst_->EditIdle();
    // The editor asks for another size (audioMasterSizeWindow): this page
    // and the window around it follow.
    QPointer<TVstEditorPage> self(this);
    // The callback is kept by the plug-in, which can outlive this page, hence the guarded pointer:
    // with the page gone the request is answered with false. A size asked for here is not cut to
    // 1024 by 768; the window limits itself to the screen in SizeToEditor.
    vst_->OnSizeWindow = [self](int width, int height) {
      if (!self) return false;
      self->size_ = QSize(std::max(0, width), std::max(0, height));
      self->setMinimumSize(self->size_);
      if (self->resized_) self->resized_(self->size_);
      return true;
    };
    return true;
  }

  int g_, slot_;
  std::function<void(QSize)> resized_;
  // Borrowed from the slot and possibly stale after a rebuild: compare it with Current() before
  // using it.
  TVstPlugIn* vst_ = nullptr;
  QSize size_;
};

// Slider position 0..200 of a control value and back.
int ControlToBar(const TLv2ControlInfo& c, float v) {
  // The share of the range that v covers, measured on a log scale for logarithmic controls. With
  // 20..20000, the value 200 is one third of the way and gives position 67; on a linear -24..24,
  // the value 0 gives 100.
  double t = c.Logarithmic ? std::log(v / c.Min) / std::log(c.Max / c.Min) : (v - c.Min) / (c.Max - c.Min);
  // A range of no width, or a logarithm of zero or less, gives no finite share; the bar then
  // stands at its left end. Values outside the range are clamped below.
  if (!std::isfinite(t)) t = 0;
  return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * 200));
}
float BarToControl(const TLv2ControlInfo& c, int pos) {
  const double t = pos / 200.0;
  double v = c.Logarithmic ? c.Min * std::pow(c.Max / c.Min, t) : c.Min + t * (c.Max - c.Min);
  // A switch knows only its two end values and changes over at position 100. An integer control is
  // rounded: position 50 on 0..3 is 0.75 and becomes 1.
  if (c.Toggled) v = t >= 0.5 ? c.Max : c.Min;
  else if (c.Integer) v = std::round(v);
  return static_cast<float>(v);
}

// Holds the folders as the user chose them, not the bundles found inside, so bundles added to such
// a folder later are found at the next load.
const char* kBundleFolders = "LV2BundleFolders.ini";

// A folder with a manifest.ttl is itself one bundle. Otherwise its direct subfolders that have one
// are returned; the search goes one level deep and skips names that begin with a dot, among them
// the entries for the folder itself and its parent. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> BundlesIn(const std::string& folder) {
  std::vector<std::string> out;
  struct stat st {};
  if (::stat((folder + "/manifest.ttl").c_str(), &st) == 0) {
    out.push_back(folder);
    return out;
  }
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string sub = folder + "/" + e->d_name;
      if (e->d_name[0] != '.' && ::stat((sub + "/manifest.ttl").c_str(), &st) == 0) out.push_back(sub);
    }
    ::closedir(d);
  }
  return out;
}

// The scan's progress window: what the scan is doing and, while it tries the
// plug-ins (each once in a test process, seconds with many installed), how
// far it is. textId 0 closes it.
QPointer<TProgressForm> g_scanForm;
// The message shown last. A repeated call with the same id and no total then only lets the window
// paint.
int g_scanTextId = 0;

// Opens, updates or closes the one progress window. The form is made at the first call with a text
// and reused until textId 0 arrives; a total above zero adds the count, as in "text 3 / 20".
void ShowScanProgress(int textId, int done, int total) {
  QPointer<TProgressForm>& form = g_scanForm;
  if (form && textId == g_scanTextId && total == 0) {
    // Only kept painted: the caption names the plug-in being looked at.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return;
  }
  g_scanTextId = textId;
  if (textId == 0) {
    if (form) {
      form->CloseProgress();
      // Deletion waits for the event loop, but the pointer is cleared at once, so a scan that
      // starts before then makes a new form.
      form->deleteLater();
      form = nullptr;
    }
    return;
  }
  std::string text = PS(textId);
  if (total > 0) text += " " + std::to_string(done) + " / " + std::to_string(total);
  if (!form) {
    form = new TProgressForm(nullptr);
    form->setObjectName(QStringLiteral("PluginScanProgress"));
    form->AbortButton->hide();
    form->OpenProgress(text);
  }
  form->ProgressBar1->setRange(0, total);
  form->ProgressBar1->setValue(done);
  form->SetCaption(text);
  // Painted now; clicks wait until the scan is done.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Has no effect unless ShowScanProgress has opened the window.
void ShowScanCaption(const std::string& text) {
  if (g_scanForm) g_scanForm->SetCaption(text);
}

// In a closed plug-in list, typing picks the entry whose name begins with
// what was typed (letters typed in quick succession add up) without loading
// it, and Return loads the entry picked, as a click in the open list does;
// Return goes no further (to a button of the form).
class TTypedPluginChoice : public QObject {
 public:
  // The combo box is the parent, so the filter is deleted with the list it serves.
  TTypedPluginChoice(QComboBox* combo, std::function<void()> choose) : QObject(combo), choose_(std::move(choose)) {}

 protected:
  // Returning true keeps the key from the combo box and from the form's buttons, false lets it go
  // on as usual. An open list gets its keys untouched.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* combo = static_cast<QComboBox*>(watched);
    if (combo->view() && combo->view()->isVisible()) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      typed_.clear();
      choose_();
      return true;
    }
    const QString text = key->text();
    // Arrow and function keys, and combinations with Ctrl or Alt, carry no text to search for and
    // keep their normal effect.
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return false;
    // Letters add up while they follow each other within the system's typing interval. "r" then
    // "e" in quick succession looks for names beginning with "re"; after a longer pause "e" starts
    // a new search.
    if (!typing_.isValid() || typing_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
    typing_.start();
    typed_ += text;
    const int found = combo->findText(typed_, Qt::MatchStartsWith);
    // Setting the index from code does not emit activated(), so the entry is only picked and no
    // plug-in is loaded. Without a match the selection stays, and the key is still consumed.
    if (found >= 0) combo->setCurrentIndex(found);
    return true;
  }

 private:
  std::function<void()> choose_;
  QString typed_;
  QElapsedTimer typing_;
};

}  // namespace

std::vector<std::string> Lv2BundleFolders() { return ReadPluginListFile(PluginFilePath(kBundleFolders)); }

// Loads every bundle in the folder and records the folder for later starts. False means that no
// bundle could be loaded, in which case nothing is recorded, or that the list file could not be
// written.
bool AddLv2BundleFolder(const std::string& folder) {
  bool any = false;
  // The load call stands before "|| any" so that it runs for each bundle; the other way round, the
  // first success would skip the rest.
  for (const std::string& b : BundlesIn(folder)) any = Lv2LoadBundleFolder(b) || any;
  if (!any) return false;
  std::vector<std::string> list = Lv2BundleFolders();
  // A folder added twice is recorded once.
  if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
  return WritePluginListFile(PluginFilePath(kBundleFolders), list);
}

// Only a recorded folder can be removed. The bundles unloaded are those the folder holds now, and
// the shorter list is then written back.
bool RemoveLv2BundleFolder(const std::string& folder) {
  std::vector<std::string> list = Lv2BundleFolders();
  auto it = std::find(list.begin(), list.end(), folder);
  if (it == list.end()) return false;
  list.erase(it);
  for (const std::string& b : BundlesIn(folder)) Lv2UnloadBundleFolder(b);
  return WritePluginListFile(PluginFilePath(kBundleFolders), list);
}

// Loads the recorded folders again. The results are not looked at, so a folder that is gone or
// empty is passed over and stays recorded.
void LoadLv2BundleFolders() {
  for (const std::string& f : Lv2BundleFolders())
    for (const std::string& b : BundlesIn(f)) Lv2LoadBundleFolder(b);
}

// The view class needs the complete form and is defined further down, but the constructor already
// makes one.
std::unique_ptr<TPluginHostView> MakeWindowView(TDXPluginHostForm* f);

// The order matters: the controls exist before the plug-in lists and track names are set up, and
// the message target and the host's view come last, so a call through either one meets a finished
// window.
TDXPluginHostForm::TDXPluginHostForm(QWidget* owner) : TVXForm(owner) {
  Instance = this;
  setObjectName("DXPluginHostForm");
  setModal(false);
  setWindowFlag(Qt::Tool, true);
  // The window lays itself out around the control panel and the slot's
  // editor in pixels: the rescaling for another system font is left out.
  SetScaled(true);
  BuildControls();
  // The plug-in lists exist from creation on: read from their files, or
  // scanned when the files are missing or the installed plug-ins changed.
  ThePlugList();
  InitTrackNames(true);
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return WindowMessage(m, w, l); });
  view_ = MakeWindowView(this);
  // The host gets a plain pointer to an object this form owns; the destructor has to take it back.
  PluginHostView = view_.get();
}

// Both globals are cleared only while they still point to this form, so a newer form's entries
// survive. The message target goes too, because its handler refers to this object.
TDXPluginHostForm::~TDXPluginHostForm() {
  if (PluginHostView == view_.get()) PluginHostView = nullptr;
  UnregisterMessageTarget(handle_);
  if (Instance == this) Instance = nullptr;
}

LRESULT TDXPluginHostForm::WindowMessage(uint32_t msg, WPARAM, LPARAM) {
  if (msg == WM_USER + 99) DoVSTIdle();
  return 0;
}

void TDXPluginHostForm::changeEvent(QEvent* e) {
  TVXForm::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && PluginWindowHooks.ActiveChanged)
    PluginWindowHooks.ActiveChanged(isActiveWindow());
}

// Lets a caller find out cheaply whether DoVSTIdle would have anything to do yet; DoVSTIdle sets
// the deadline.
bool TDXPluginHostForm::VstIdleDue() const { return NowMs() >= NextVSTIdle; }

// Gives the shown plug-in its idle time, at most about ten times a second. CurrentlyInVSTIdle
// stops a pass from starting inside another one, for instance when a plug-in's idle call leads
// back here; HostClosing leaves it set so that no further pass runs.
void TDXPluginHostForm::DoVSTIdle() {
  if (CurrentlyInVSTIdle) return;
  const int64_t now = NowMs();
  if (now < NextVSTIdle) return;
  if (!isVisible()) {
    // Nothing to idle; the timer asks again in 100 ms rather than every tick.
    NextVSTIdle = now + 100;
    return;
  }
  CurrentlyInVSTIdle = true;
  const int g = ShownGroup();
  // Only the selected slot of the shown group gets idle time here, and only while its VSTOKToIdle
  // allows it.
  if (TTransGraph* s = SlotOf(g, CurSlot); s && s->Vst() && s->VSTOKToIdle) {
    TVstPlugIn* vst = s->Vst();
    // No message pumping in between: an embedded X11 editor gets its events
    // through its own window and draws in its idle call, and a pass run from
    // inside another handler must not run that handler's events.
    vst->Idle();
    if (vst->EditVisible()) vst->EditIdle();
  }
  if (IsSynthGroupNumber(g)) {
    // A synth cannot be swapped under the running transport.
    const bool running = PluginWindowHooks.TransportRunning && PluginWindowHooks.TransportRunning();
    PlugNameCombo[0]->setEnabled(!running);
  } else {
    PlugNameCombo[0]->setEnabled(true);
  }
  // Measured from the end of the pass, so a plug-in that is slow in its idle call still leaves 100
  // ms for the rest of the program.
  NextVSTIdle = NowMs() + 100;
  CurrentlyInVSTIdle = false;
}

// Makes all controls once, at fixed pixel positions, and connects them. Captions and hints are
// filled in by ApplyTexts, which finds labels and buttons by object name, so renaming an object
// here also needs a change there.
void TDXPluginHostForm::BuildControls() {
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setFrameShape(QFrame::NoFrame);
  // The content keeps the size SizeToEditor gives it, and scroll bars appear when the window is
  // smaller. A resizable content widget would be stretched to the view instead.
  ScrollBox->setWidgetResizable(false);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(ScrollBox);
  Background = new TStripedBox;
  Background->setObjectName("Background");
  ScrollBox->setWidget(Background);
  auto* panel = new TPaintBox(Background);
  ControlPanel = panel;
  ControlPanel->setObjectName("ControlPanel");
  ControlPanel->setGeometry(kPanelLeft, 0, kWidePanel, kPanelHeight);
  connect(panel, &TPaintBox::Paint, panel, [panel](QPainter& p) {
    // A vertical fade from the button face darkened by 32 to the button face.
    const QColor face = panel->palette().color(QPalette::Button);
    const QColor dark(std::max(0, face.red() - 32), std::max(0, face.green() - 32), std::max(0, face.blue() - 32));
    PaintFadedBackground(panel, p, dark, face, 50);
  });
  Label1 = new QLabel(ControlPanel);
  Label1->setGeometry(12, 10, 60, 18);
  TrackNameCombo = new QComboBox(ControlPanel);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setGeometry(70, 8, 280, 22);
  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so the
  // code can move the selection without switching groups.
  connect(TrackNameCombo, &QComboBox::activated, this, [this](int) { TrackNameComboChange(); });
  auto* l2 = new QLabel(ControlPanel);
  l2->setObjectName("Label2");
  l2->setGeometry(12, 36, 34, 16);
  auto* l4 = new QLabel(ControlPanel);
  l4->setObjectName("Label4");
  l4->setGeometry(48, 36, 50, 16);
  auto* l6 = new QLabel(ControlPanel);
  l6->setObjectName("Label6");
  l6->setGeometry(100, 36, 60, 16);
  for (int s = 0; s < 4; ++s) {
    const int y = 56 + s * 28;
    EditSlotRadio[s] = new QRadioButton(ControlPanel);
    EditSlotRadio[s]->setObjectName(QStringLiteral("EditSlot%1Radio").arg(s));
    EditSlotRadio[s]->setGeometry(16, y, 22, 22);
    connect(EditSlotRadio[s], &QRadioButton::clicked, this, [this, s] {
      if (DoNotRespondToPlugControlPanelChanges) return;
      SelectSlot(s);
      UpdatePlugControlPanel();
    });
    BypassSlotCheck[s] = new QCheckBox(ControlPanel);
    BypassSlotCheck[s]->setObjectName(QStringLiteral("BypassSlot%1Check").arg(s));
    BypassSlotCheck[s]->setGeometry(56, y, 22, 22);
    // Unlike clicked, toggled also fires when the code calls setChecked, as UpdatePlugControlPanel
    // does. Without the flag test each refresh would set the bypass again and start another
    // refresh.
    connect(BypassSlotCheck[s], &QCheckBox::toggled, this, [this, s](bool on) {
      if (DoNotRespondToPlugControlPanelChanges) return;
      TPluginHost* h = Host();
      if (TTransGraphGroup* g = h ? h->Group(ShownGroup()) : nullptr) {
        // The lock covers only the change itself, since the audio path passes blocks unprocessed
        // while it is held. The panel refresh comes after the release.
        std::lock_guard<std::mutex> lock(g->Lock);
        g->SetBypass(s, on);
      }
      UpdatePlugControlPanel();
    });
    PlugNameCombo[s] = new QComboBox(ControlPanel);
    PlugNameCombo[s]->setObjectName(QStringLiteral("PlugName%1Combo").arg(s));
    PlugNameCombo[s]->setGeometry(100, y, 250, 22);
    connect(PlugNameCombo[s], &QComboBox::activated, this, [this, s](int) { PlugNameComboChange(s); });
    PlugNameCombo[s]->installEventFilter(new TTypedPluginChoice(PlugNameCombo[s], [this, s] { PlugNameComboChange(s); }));
  }
  // Each row names the member that receives the button, so one loop makes all six.
  struct {
    QPushButton** b;
    const char* name;
    int x, y;
  } buttons[] = {{&LoadGroupButton, "LoadGroupButton", 12, 176},    {&SaveGroupButton, "SaveGroupButton", 12, 204},
                 {&LoadPresetButton, "LoadPresetButton", 124, 176},  {&SavePresetButton, "SavePresetButton", 124, 204},
                 {&DeletePresetButton, "DeletePresetButton", 236, 176}, {&OptionsButton, "OptionsButton", 236, 204}};
  for (const auto& b : buttons) {
    *b.b = new QPushButton(ControlPanel);
    (*b.b)->setObjectName(b.name);
    (*b.b)->setGeometry(b.x, b.y, 108, 24);
    // Return is for the plug-in lists; a button is pressed by a click or its key.
    (*b.b)->setAutoDefault(false);
  }
  connect(LoadGroupButton, &QPushButton::clicked, this, [this] { LoadGroupButtonClick(); });
  connect(SaveGroupButton, &QPushButton::clicked, this, [this] { SaveGroupButtonClick(); });
  connect(LoadPresetButton, &QPushButton::clicked, this, [this] { LoadPresetButtonClick(); });
  connect(SavePresetButton, &QPushButton::clicked, this, [this] { SavePresetButtonClick(); });
  connect(DeletePresetButton, &QPushButton::clicked, this, [this] { DeletePresetButtonClick(); });
  connect(OptionsButton, &QPushButton::clicked, this, [this] { OptionsButtonClick(); });

  KnobPanel = new QWidget(ControlPanel);
  KnobPanel->setObjectName("KnobPanel");
  KnobPanel->setGeometry(356, 40, 56, 200);
  struct {
    TCustomKnob** k;
    const char* name;
    int lo, hi;
  } knobs[] = {{&TrimKnob, "TrimKnob", -24, 24},
               {&PanKnob, "PanKnob", -100, 100},
               {&Aux1Knob, "Aux1Knob", 0, 127},
               {&Aux2Knob, "Aux2Knob", 0, 127}};
  int y = 0;
  for (const auto& k : knobs) {
    auto* label = new QLabel(KnobPanel);
    // "TrimKnob" gives "TrimLabel". ApplyTexts and UpdatePlugControlPanel look the labels up under
    // these names.
    label->setObjectName(QString(k.name).replace("Knob", "Label"));
    label->setGeometry(0, y, 56, 14);
    *k.k = new TCustomKnob(KnobPanel);
    (*k.k)->setObjectName(k.name);
    (*k.k)->SetMinValue(k.lo);
    (*k.k)->SetMaxValue(k.hi);
    (*k.k)->setGeometry(10, y + 14, 30, 30);
    (*k.k)->OnValueChanged = [this](TCustomKnob* knob) { KnobChanged(knob); };
    y += 50;
  }

  VSTPresetPanel = new QWidget(Background);
  VSTPresetPanel->setObjectName("VSTPresetPanel");
  VSTPresetPanel->setGeometry(8, 240, 425, 28);
  VSTPresetComboBox = new QComboBox(VSTPresetPanel);
  VSTPresetComboBox->setObjectName("VSTPresetComboBox");
  VSTPresetComboBox->setGeometry(0, 2, 200, 24);
  VSTPresetUpDown = new QSpinBox(VSTPresetPanel);
  VSTPresetUpDown->setObjectName("VSTPresetUpDown");
  VSTPresetUpDown->setGeometry(204, 2, 44, 24);
  LoadBankButton = new QPushButton("Load Bank", VSTPresetPanel);
  LoadBankButton->setObjectName("LoadBankButton");
  LoadBankButton->setGeometry(252, 2, 84, 24);
  SaveBankButton = new QPushButton("Save Bank", VSTPresetPanel);
  SaveBankButton->setObjectName("SaveBankButton");
  SaveBankButton->setGeometry(340, 2, 84, 24);
  VSTPresetPanel->hide();
  connect(VSTPresetComboBox, &QComboBox::activated, this, [this](int k) { SelectVstProgram(k); });
  // The spin box also reports changes made by code, so whoever fills it sets
  // DoNotRespondToPlugControlPanelChanges first; SelectVstProgram returns at once while that is
  // set.
  connect(VSTPresetUpDown, &QSpinBox::valueChanged, this, [this](int k) { SelectVstProgram(k); });
  connect(LoadBankButton, &QPushButton::clicked, this, [this] { LoadBankButtonClick(); });
  connect(SaveBankButton, &QPushButton::clicked, this, [this] { SaveBankButtonClick(); });

  PlugPropPageControl = new QTabWidget(Background);
  PlugPropPageControl->setObjectName("PlugPropPageControl");
  PlugPropPageControl->setToolTip("Edit the selected plugin");
  PlugPropPageControl->setGeometry(kPanelLeft, kEditorTop, 8, 8);
  PlugPropPageControl->hide();
  Background->resize(kPanelLeft + kWidePanel + 8, kEditorTop + 16);
  resize(Background->size());
  ApplyTexts();
}

// Sets all captions and hints from the message catalogue, with the English text as the fallback.
// Each name in the table is tried as a label and as a button; the kind that does not exist is
// skipped.
void TDXPluginHostForm::ApplyTexts() {
  setWindowTitle(QText(15098, "DirectX Plugins"));
  const struct {
    const char* name;
    int id;
    const char* text;
  } captions[] = {{"Label2", 15002, "Edit"},          {"Label4", 15003, "Bypass"},
                  {"Label6", 15004, "Plugin"},        {"LoadGroupButton", 15005, "Load Group"},
                  {"SaveGroupButton", 15006, "Save Group"}, {"LoadPresetButton", 15007, "Load Preset"},
                  {"SavePresetButton", 15008, "Save Preset"}, {"DeletePresetButton", 15009, "Delete Preset"},
                  {"OptionsButton", 15001, "Options"}, {"TrimLabel", 15097, "Trim"},
                  {"PanLabel", 15096, "Pan"},          {"Aux1Label", 15094, "Aux 1"},
                  {"Aux2Label", 15095, "Aux 2"}};
  Label1->setText(QText(15000, "Track"));
  for (const auto& c : captions) {
    if (auto* l = ControlPanel->findChild<QLabel*>(c.name)) l->setText(QText(c.id, c.text));
    if (auto* b = ControlPanel->findChild<QPushButton*>(c.name)) b->setText(QText(c.id, c.text));
  }
  const struct {
    QWidget* w;
    int id;
    const char* hint;
  } hints[] = {{TrackNameCombo, 15011, "Select a Track (or DXi/VSTi Synth, or Output Insert, or Input Monitor Insert)"},
               {LoadGroupButton, 15013, "Load current Group of Plugins/Settings"},
               {SaveGroupButton, 15014, "Save current Group of Plugins/Settings"},
               {LoadPresetButton, 15015, "Load a Plugin Preset."},
               {SavePresetButton, 15016, "Save current Plugin settings as a Preset."},
               {DeletePresetButton, 15017, "Delete a Plugin Preset."},
               {OptionsButton, 15012, "Open DirectX Options Dialog"},
               {PlugNameCombo[0], 15128, "Select a DXi/VSTi synth in a synth group, else an effect"}};
  for (const auto& h : hints) h.w->setToolTip(QText(h.id, h.hint));
  for (int s = 0; s < 4; ++s) {
    EditSlotRadio[s]->setToolTip(QText(15018, "Edit this Plugin"));
    BypassSlotCheck[s]->setToolTip(QText(15019, "Bypass this Plugin"));
    if (s > 0) PlugNameCombo[s]->setToolTip(QText(15020, "Select a DirectX / VST Plugin"));
  }
  TrimKnob->setToolTip(QText(15136, "Trim") + "\n\r" + QText(15137, "Double-click for 0 dB"));
}

// Rebuilds the list of groups, with group g in row g - 1. Clearing loses the selection, so it is
// set again from CurTGGAryIndx. The flag is put back to its earlier value instead of false, so
// this can be called from code that has set it already.
void TDXPluginHostForm::FillTrackNameCombo() {
  const bool was = DoNotRespondToPlugControlPanelChanges;
  DoNotRespondToPlugControlPanelChanges = true;
  TrackNameCombo->clear();
  for (int g = 1; g <= 89; ++g) {
    TrackNameCombo->addItem(QString::fromStdString(GroupListEntry(g)));
    RefreshSynthPortName(g);
  }
  TrackNameCombo->setCurrentIndex(CurTGGAryIndx);
  DoNotRespondToPlugControlPanelChanges = was;
}

// Refills the four plug-in lists, choosing synths or effects for each slot. This loses the
// selections: UpdatePlugNameComboIndexes has to follow, as it does in UpdatePlugControlPanel.
void TDXPluginHostForm::FillSlotCombos() {
  const int g = ShownGroup();
  for (int s = 0; s < 4; ++s) {
    QComboBox* c = PlugNameCombo[s];
    c->clear();
    for (const std::string& e : SlotListEntries(SlotUsesSynthList(g, s + 1))) c->addItem(QString::fromStdString(e));
    c->setMaxVisibleItems(dropLines_);
  }
}

// One entry for several commands: -1 hides the window, -2 shows it as it was, and 1..89 shows that
// group or, when it is already on show, hides the window. Other numbers only restore a minimised
// window.
void TDXPluginHostForm::ShowHidePluginHost(int g) {
  if (isMinimized()) showNormal();
  if (g == -1) {
    if (isVisible()) hide();
    return;
  }
  if (g == -2) {
    if (!isVisible()) show();
    return;
  }
  if (g < 1 || g > 89) return;
  if (isVisible() && ShownGroup() == g) {
    hide();
    return;
  }
  // Set before show(), because showEvent fills the window from it; the window then opens on the
  // wanted group at once.
  CurTGGAryIndx = g - 1;
  if (!isVisible()) show();
  TrackNameCombo->setCurrentIndex(g - 1);
  TrackNameComboChange();
  raise();
}

void TDXPluginHostForm::showEvent(QShowEvent* e) {
  TVXForm::showEvent(e);
  const bool first = !laidOut_;
  if (first) {
    laidOut_ = true;
    // The drop-down lists show half a screen of lines.
    QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const int itemH = std::max(1, TrackNameCombo->fontMetrics().height() + 2);
    const int screenH = scr ? scr->geometry().height() : 1080;
    // Half the lines that fit below the box: with a screen 1080 high, a box of 22 and lines of 19
    // pixels, 55 lines fit and 27 are shown. At least four are shown.
    dropLines_ = std::max(4, ((screenH - TrackNameCombo->height()) / itemH) / 2);
    TrackNameCombo->setMaxVisibleItems(dropLines_);
  }
  // A hidden window does not follow the host's changes, so list, panel and editor are all built
  // again at each showing.
  FillTrackNameCombo();
  UpdatePlugControlPanel();
  ShowPropPages();
  // Only at the first showing, once the window has its real size.
  if (first && PluginWindowHooks.StorePlacement) PluginWindowHooks.StorePlacement(this);
}

void TDXPluginHostForm::hideEvent(QHideEvent* e) {
  // A hidden window holds no open editor; showEvent opens it again.
  KillPropPages();
  // Hiding and closing remember where the window was.
  if (laidOut_ && PluginWindowHooks.StorePlacement) PluginWindowHooks.StorePlacement(this);
  TVXForm::hideEvent(e);
}

void TDXPluginHostForm::closeEvent(QCloseEvent* e) {
  // Closing only hides the window; it lives as long as the program.
  e->ignore();
  hide();
}

// Switches the window to the group selected in the list. After a pick by the user CurTGGAryIndx
// still names the old group here, so its editor is closed before the index moves on.
void TDXPluginHostForm::TrackNameComboChange() {
  if (DoNotRespondToPlugControlPanelChanges) return;
  KillPropPages();
  TPluginHost* h = Host();
  int sel = TrackNameCombo->currentIndex() + 1;
  if (h && h->GetTrackInputNumChans(sel) == 0) {
    // A group without audio input cannot be shown: back to the last one.
    sel = h->GetTrackInputNumChans(lastShownGroup_) != 0 ? lastShownGroup_ : 0;
    for (int g = 1; sel == 0 && g <= 89; ++g)
      if (h->GetTrackInputNumChans(g) != 0) sel = g;
    if (sel == 0) sel = 49;
    DoNotRespondToPlugControlPanelChanges = true;
    TrackNameCombo->setCurrentIndex(sel - 1);
    DoNotRespondToPlugControlPanelChanges = false;
  }
  CurTGGAryIndx = sel - 1;
  lastShownGroup_ = sel;
  UpdatePlugControlPanel();
  ShowPropPages();
}

// Brings the panel in step with the host for the shown group: knobs, plug-in lists, bypass boxes
// and slot buttons. It leaves the flag false whatever it was before, so a caller that wants its
// own control changes ignored has to set it again afterwards.
void TDXPluginHostForm::UpdatePlugControlPanel() {
  DoNotRespondToPlugControlPanelChanges = true;
  TPluginHost* h = Host();
  const int g = ShownGroup();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  const bool synth = IsSynthGroupNumber(g);
  const bool track = g >= 1 && g <= 48;
  KnobPanel->setVisible(synth || track);
  for (TCustomKnob* k : {PanKnob, Aux1Knob, Aux2Knob}) k->setVisible(synth);
  for (const char* n : {"PanLabel", "Aux1Label", "Aux2Label"})
    if (auto* l = KnobPanel->findChild<QLabel*>(n)) l->setVisible(synth);
  RefreshKnobs();
  DoNotRespondToPlugControlPanelChanges = true;
  // Without a group there are no slots to edit, and the selection goes back to the first one.
  if (!grp) CurSlot = 0;
  FillSlotCombos();
  // Comes after the lists are refilled, since the positions refer to the new entries. It may also
  // empty slots, so the bypass boxes are read only after it.
  UpdatePlugNameComboIndexes();
  for (int s = 0; s < 4; ++s) {
    BypassSlotCheck[s]->setChecked(grp && grp->GetBypass(s));
    EditSlotRadio[s]->setChecked(s == CurSlot);
  }
  DoNotRespondToPlugControlPanelChanges = false;
}

// Selects each slot's plug-in in its list, first emptying slots whose plug-in is listed nowhere.
// This refresh can therefore change the group, not just the controls.
void TDXPluginHostForm::UpdatePlugNameComboIndexes() {
  TPluginHost* h = Host();
  const int g = ShownGroup();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  if (grp) {
    // A slot naming a plug-in that no list holds any more is emptied, so a
    // group never keeps a plug-in the lists no longer offer.
    bool dropped[4] = {};
    // Noted before DropUnlistedPlugins runs, because that clears the names this test reads. List
    // position 0 for a slot that does have a name means the plug-in was not found.
    for (int s = 0; s < 4; ++s) {
      const std::string& name = grp->PlugCLSIDStr[s];
      dropped[s] = !name.empty() && GetPluginComboIndex(g, s + 1) == 0;
    }
    // The editor of the selected slot has to close before its plug-in is taken away.
    if (dropped[CurSlot]) KillPropPages();
    DropUnlistedPlugins(g);
    for (int s = 0; s < 4; ++s)
      if (dropped[s]) NotifyChange(g, s);
  }
  for (int s = 0; s < 4; ++s) PlugNameCombo[s]->setCurrentIndex(grp ? GetPluginComboIndex(g, s + 1) : 0);
}

// Moves the knobs to the host's values without triggering KnobChanged's work. Synth groups keep
// their levels in the group itself; track groups 1..48 have only a trim, which the host keeps. In
// other groups the knobs are hidden and left as they are.
void TDXPluginHostForm::RefreshKnobs() {
  const bool was = DoNotRespondToPlugControlPanelChanges;
  DoNotRespondToPlugControlPanelChanges = true;
  TPluginHost* h = Host();
  const int g = ShownGroup();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  if (IsSynthGroupNumber(g)) {
    TrimKnob->SetCurrentValue(grp ? static_cast<int>(std::lround(grp->DXiTrimDB)) : 0);
    PanKnob->SetCurrentValue(grp ? static_cast<int>(std::lround(grp->DXiPanVal * 100)) : 0);
    // The send level is the square of the knob's share, so the root leads back: a level of 0.25 is
    // 0.5 of 127, shown as 64. KnobChanged does the squaring.
    Aux1Knob->SetCurrentValue(grp ? static_cast<int>(std::lround(std::sqrt(grp->DXiAux1Mul) * 127)) : 0);
    Aux2Knob->SetCurrentValue(grp ? static_cast<int>(std::lround(std::sqrt(grp->DXiAux2Mul) * 127)) : 0);
  } else if (g >= 1 && g <= 48 && h) {
    TrimKnob->SetCurrentValue(h->GetTrackTrimDB(g));
  }
  DoNotRespondToPlugControlPanelChanges = was;
}

void TDXPluginHostForm::RefreshGroupEntry(int g) {
  if (g < 1 || g > 89) return;
  const bool was = DoNotRespondToPlugControlPanelChanges;
  DoNotRespondToPlugControlPanelChanges = true;
  // The list is empty until it is first filled, and then there is no row to rename; showEvent
  // fills it with current names.
  if (TrackNameCombo->count() == 89) TrackNameCombo->setItemText(g - 1, QString::fromStdString(GroupListEntry(g)));
  RefreshSynthPortName(g);
  DoNotRespondToPlugControlPanelChanges = was;
}

// The window as the host sees it: the host keeps the shown group's editor,
// panel and the group list in step with its changes.
class TPluginHostWindowView : public TPluginHostView {
 public:
  explicit TPluginHostWindowView(TDXPluginHostForm* f) : F(f) {}
  // A hidden window reports group 0, which is no group, so the host sees nothing on show.
  int ShownGroup() override { return F->isVisible() ? F->ShownGroup() : 0; }
  void CloseEditor() override { F->KillPropPages(); }
  // A hidden window has no editor and fills its panel when it is shown.
  void OpenEditor() override {
    if (F->isVisible()) F->ShowPropPages();
  }
  void UpdatePanel() override {
    if (F->isVisible()) F->UpdatePlugControlPanel();
  }
  void RefreshKnobs() override { F->RefreshKnobs(); }
  void GroupEntryChanged(int g) override { F->RefreshGroupEntry(g); }
  void GroupListChanged() override { F->FillTrackNameCombo(); }
  // Moves the window to a group on the host's behalf. A hidden window only remembers the group and
  // shows it next time; a visible one runs the same change as a pick in the list.
  void SelectGroup(int g) override {
    if (g < 1 || g > 89) return;
    F->CurTGGAryIndx = g - 1;
    const bool was = F->DoNotRespondToPlugControlPanelChanges;
    F->DoNotRespondToPlugControlPanelChanges = true;
    F->TrackNameCombo->setCurrentIndex(g - 1);
    F->DoNotRespondToPlugControlPanelChanges = was;
    if (F->isVisible()) F->TrackNameComboChange();
  }
  void HostClosing() override {
    // No idle pass starts from here on.
    F->NextVSTIdle = NowMs() + 60000;
    F->CurrentlyInVSTIdle = true;
    // Hiding runs hideEvent, which closes the open editor.
    if (F->isVisible()) F->hide();
  }

 private:
  TDXPluginHostForm* F;
};

std::unique_ptr<TPluginHostView> MakeWindowView(TDXPluginHostForm* f) {
  return std::make_unique<TPluginHostWindowView>(f);
}

// Changes the edited slot. The pages go first because KillPropPages takes the size callback off
// the plug-in in CurSlot, which still has to be the old one. A hidden window ignores the call.
void TDXPluginHostForm::SelectSlot(int slot) {
  if (!isVisible()) return;
  if (slot < 0 || slot > 3) slot = 0;
  KillPropPages();
  CurSlot = slot;
  ShowPropPages();
}

namespace {

// "Parameter 3: Name" when it fits the label; a long name drops the word
// "Parameter", then is elided, with the whole caption as the label's tip.
void SetParameterCaption(QLabel* label, int index, const QString& name) {
  // The full caption is tried first, then "3: Name", which is cut with dots at the right if even
  // that is too wide for the label.
  const QString full = QStringLiteral("Parameter %1: %2").arg(index).arg(name);
  const QFontMetrics fm(label->font());
  const int room = label->width() - 1;
  QString shown = full;
  if (fm.horizontalAdvance(shown) > room) {
    shown = fm.elidedText(QStringLiteral("%1: %2").arg(index).arg(name), Qt::ElideRight, room);
    label->setToolTip(full);
  }
  label->setText(shown);
}

}  // namespace

// Builds a scrolling page of captions, sliders and value texts for a plug-in without a usable UI
// of its own. The slot has to hold a plug-in, as it is used without a test; ShowPropPages sees to
// that. The page has no parent yet, and the tab control takes it over.
QWidget* TDXPluginHostForm::BuildGenericEditor(int g, int slot) {
  TTransGraph* s = SlotOf(g, slot);
  auto* area = new QScrollArea;
  area->setObjectName("SBox");
  auto* box = new QWidget;
  if (TVstPlugIn* vst = s->Vst()) {
    // The generic editor of a VST plug-in: one bar 0..200 per parameter.
    const int n = std::max(0, vst->numParams);
    for (int i = 0; i < n; ++i) {
      // Two controls to a row of 50 pixels: parameter 5 lands in row 2, right column, with its
      // caption at x 214 and y 104.
      const int row = i / 2, col = i % 2;
      const int x = col ? 214 : 10;
      auto* name = new QLabel(box);
      name->setObjectName(QStringLiteral("LbP%1").arg(i));
      name->setGeometry(x, row * 50 + 4, 188, 13);
      QFont bold = name->font();
      bold.setBold(true);
      name->setFont(bold);
      SetParameterCaption(name, i, QString::fromStdString(vst->GetParamName(i)));
      auto* bar = new QSlider(Qt::Horizontal, box);
      bar->setObjectName(QStringLiteral("ParamBar%1").arg(i));
      bar->setRange(0, 200);
      bar->setPageStep(10);
      bar->setGeometry(col ? 208 : 4, row * 50 + 17, 200, 17);
      auto* value = new QLabel(box);
      value->setObjectName(QStringLiteral("LbL%1").arg(i));
      value->setGeometry(x, row * 50 + 34, 188, 13);
      value->setAutoFillBackground(true);
      QPalette white = value->palette();
      white.setColor(QPalette::Window, Qt::white);
      value->setPalette(white);
      // Keeps group, slot and parameter numbers rather than the plug-in, so a slider still finds
      // the right instance after a rebuild and does nothing once the slot is empty.
      auto show = [value, g, slot, i] {
        TTransGraph* t = SlotOf(g, slot);
        if (!t || !t->Vst()) return;
        value->setText(QString::fromStdString(" Value: " + t->Vst()->GetParamDisplay(i) + "    <" +
                                              QString::fromStdString(t->Vst()->GetParamLabel(i)).trimmed().toStdString() +
                                              ">"));
      };
      // VST parameters run from 0 to 1, so 0.37 stands at 74. The position is set before the
      // signal is connected; otherwise opening the page would write the rounded value back to the
      // plug-in.
      bar->setValue(static_cast<int>(std::lround(vst->GetParameter(i) * 200)));
      show();
      connect(bar, &QSlider::valueChanged, this, [g, slot, i, show](int pos) {
        TTransGraph* t = SlotOf(g, slot);
        if (!t || !t->Vst()) return;
        t->Vst()->SetParameter(i, pos / 200.0f);
        show();
      });
    }
    // Five parameters give 2 * 50 + 16 + 50 = 166 pixels. GenericEditorSize uses the same sum for
    // the visible area, so the two have to change together.
    box->resize(425, (n / 2) * 50 + 16 + (n % 2 ? 50 : 0));
    area->setWidget(box);
    return area;
  }
  const std::vector<TLv2ControlInfo> controls =
      Lv2Controls(s->CurCLSIDStr, s->Instance() ? s->Instance()->SampleRate() : 44100);
  int i = 0;
  for (const TLv2ControlInfo& c : controls) {
    // Output ports cannot be set and get no slider. The counter i moves only for inputs, so the
    // rows have no gaps.
    if (c.Output) continue;
    const int row = i / 2, col = i % 2;
    const int x = col ? 214 : 10;
    auto* name = new QLabel(box);
    name->setObjectName(QStringLiteral("LbP%1").arg(i));
    name->setGeometry(x, row * 50 + 4, 188, 13);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    SetParameterCaption(name, i, QString::fromStdString(c.Name));
    auto* bar = new QSlider(Qt::Horizontal, box);
    bar->setObjectName(QStringLiteral("ParamBar%1").arg(i));
    bar->setProperty("symbol", QString::fromStdString(c.Symbol));
    bar->setRange(0, 200);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setGeometry(col ? 208 : 4, row * 50 + 17, 200, 17);
    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("LbL%1").arg(i));
    value->setGeometry(x, row * 50 + 34, 188, 13);
    value->setAutoFillBackground(true);
    // The default is shown when the slot holds no instance to ask.
    float v = c.Default;
    if (s->Instance()) s->Instance()->GetControl(c.Symbol, v);
    auto show = [value, c](float val) {
      value->setText(QString(" Value: %1").arg(c.Toggled ? (val >= 0.5f * (c.Min + c.Max) ? "on" : "off")
                                                         : QString::number(val, 'g', 5) + (c.Hertz ? " Hz" : "")));
    };
    bar->setValue(ControlToBar(c, v));
    show(v);
    // The control's description is copied into the handler, because the list it comes from ends
    // with this function. The text shows the value after rounding, which is what the plug-in
    // receives.
    connect(bar, &QSlider::valueChanged, this, [this, g, slot, c, show](int pos) {
      TTransGraph* t = SlotOf(g, slot);
      if (!t || !t->Instance()) return;
      const float val = BarToControl(c, pos);
      t->Instance()->SetControl(c.Symbol, val);
      show(val);
    });
    ++i;
  }
  const int rows = (i + 1) / 2;
  box->resize(425, std::max(1, rows) * 50 + 16);
  area->setWidget(box);
  return area;
}

// Opens the editor for the selected slot, trying in turn a VST plug-in's own editor, an LV2
// plug-in's own UI and the generic sliders. The size stays invalid until one of them has opened,
// and that is how the next step knows it is needed. An empty slot gets no page, and the window
// shrinks to the panel.
void TDXPluginHostForm::ShowPropPages() {
  if (!isVisible()) return;
  const int g = ShownGroup();
  TTransGraph* s = SlotOf(g, CurSlot);
  KillPropPages();
  QSize editor;  // invalid: no editor
  // The plug-ins' own windows are embedded by X11 window id, so on another platform the generic
  // editor is used.
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (s && s->Vst() && s->Vst()->HasEditor() && x11) {
    // A VST plug-in's own editor when it has one and the program runs on X11.
    auto* page = new TVstEditorPage(g, CurSlot, PlugPropPageControl, [this](QSize size) { SizeToEditor(size); });
    page->setObjectName("VstEditorPage");
    PlugPropPageControl->addTab(page, QString::fromStdString(s->PlugNameStr));
    if (page->Open()) {
      editor = page->Wanted();
    } else {
      // removeTab only takes the page out of the tabs; the widget has to be deleted separately.
      // The size is still invalid, so a later branch supplies the editor.
      PlugPropPageControl->removeTab(0);
      delete page;
    }
  }
  if (s && !editor.isValid() && !s->Vst() && s->Instance() && x11 && Lv2HasEmbeddableUi(s->CurCLSIDStr)) {
    // An LV2 plug-in's own UI when it has one and the program runs on X11.
    auto* page = new TOwnUiPage(g, CurSlot, PlugPropPageControl);
    page->setObjectName("OwnUiPage");
    PlugPropPageControl->addTab(page, QString::fromStdString(s->PlugNameStr));
    if (page->Open()) {
      editor = page->Wanted().isValid() && !page->Wanted().isEmpty() ? page->Wanted() : QSize(425, 300);
    } else {
      PlugPropPageControl->removeTab(0);
      delete page;
    }
  }
  if (s && !editor.isValid()) {
    // Else controls built from the plug-in's ports or parameters.
    QWidget* generic = BuildGenericEditor(g, CurSlot);
    PlugPropPageControl->addTab(generic, QString::fromStdString(s->PlugNameStr));
    int count = 0;
    if (s->Vst()) {
      count = std::max(0, s->Vst()->numParams);
    } else {
      for (const TLv2ControlInfo& c : Lv2Controls(s->CurCLSIDStr))
        if (!c.Output) ++count;
    }
    editor = GenericEditorSize(count, ScreenHeight());
    if (s->Vst()) {
      // A size the plug-in asks for sizes the page that holds its controls.
      QPointer<QWidget> page(generic);
      // The plug-in may keep this callback after the page is gone, so the page is held by a
      // guarded pointer and the request is then refused.
      s->Vst()->OnSizeWindow = [this, page](int width, int height) {
        if (!page) return false;
        SizeToEditor(QSize(std::max(0, width), std::max(0, height)));
        return true;
      };
    }
  }
  const bool vst = s && s->Vst();
  if (vst) s->Vst()->SetEditKnobMode(0);
  // Set before SizeToEditor, which leaves room for the program list only when it is on show.
  VSTPresetPanel->setVisible(vst);
  SizeToEditor(editor);
  if (s) PlugPropPageControl->show();
  if (vst) PopulateVSTPresetComboBox();
  DeletePresetButton->setText(vst ? QText(15102, "Rename Pst") : QText(15009, "Delete Preset"));
  setWindowTitle(QText(15100, "DirectX/VST Window"));
}

// The visible size of the generic editor. Five parameters need 166 pixels; 40 need 1016, which a
// screen 1080 high cuts to 869, and the page scrolls. The height stays at 16 or more even on a
// very low screen.
QSize GenericEditorSize(int paramCount, int screenHeight) {
  // Two controls a row, 50 pixels each, the last row for an odd one; the
  // area never runs lower than the screen less 211 pixels.
  const int n = std::max(0, paramCount);
  const int h = (n / 2) * 50 + 16 + (n % 2 ? 50 : 0);
  return QSize(425, std::max(16, std::min(h, screenHeight - 211)));
}

int TDXPluginHostForm::ScreenHeight() const {
  QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  return scr ? scr->geometry().height() : 1080;
}

int TDXPluginHostForm::PanelWidth() const {
  const int g = ShownGroup();
  const int w = IsSynthGroupNumber(g) || (g >= 1 && g <= 48) ? kWidePanel : kNarrowPanel;
  // The Japanese texts need the knob panel's room in every group.
  return LanguageCode == 10 ? std::max(w, KnobPanel->geometry().right() + 1 + 15) : w;
}

// Lays out panel, editor and program list and fits the window around them. An invalid size means
// no editor. Under a synth group an editor 425 wide gives a client of 449 with the tabs at 8; one
// only 200 wide gives a client of 429 with the tabs centred at 110.
void TDXPluginHostForm::SizeToEditor(QSize editor) {
  const int panelW = PanelWidth();
  ControlPanel->resize(panelW, kPanelHeight);
  const int panelRight = kPanelLeft + panelW;
  int clientW = panelRight + 8, clientH = kEditorTop + 8 + 8;
  if (editor.isValid()) {
    clientW = std::max(editor.width() + 24, panelRight + 8);
    const int areaW = editor.width() + 8, areaH = editor.height() + 32;
    // An editor narrower than the panel is centred under it.
    const int areaLeft = clientW > editor.width() + 24 ? (clientW - areaW) / 2 : kPanelLeft;
    PlugPropPageControl->setGeometry(areaLeft, kEditorTop, areaW, areaH);
    clientH = kEditorTop + areaH + 8;
  } else {
    PlugPropPageControl->setGeometry(kPanelLeft, kEditorTop, 8, 8);
  }
  // The control panel is centred over a wider editor.
  ControlPanel->move(clientW > panelRight + 9 ? (clientW - panelW) / 2 : kPanelLeft, 0);
  // Asks whether the panel would show along with this window, which also holds while the window
  // itself is not on screen yet.
  if (VSTPresetPanel->isVisibleTo(this)) {
    // The program list under the editor: right-aligned with a wider editor, else centred.
    const QRect area = PlugPropPageControl->geometry();
    const int w = VSTPresetPanel->width();
    const int x = area.width() > w ? area.right() + 1 - w : area.left() + (area.width() - w) / 2;
    VSTPresetPanel->move(std::max(0, x), area.bottom() + 4);
    clientH = VSTPresetPanel->geometry().bottom() + 8;
    clientW = std::max(clientW, VSTPresetPanel->geometry().right() + 8);
  }
  Background->resize(clientW, clientH);
  // The window fits the screen less 16 pixels each way (scroll bars show the
  // rest) and ends at least 8 pixels inside it.
  QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, 1920, 1080);
  resize(std::min(clientW, avail.width() - 16), std::min(clientH, avail.height() - 16));
  if (isVisible()) {
    const QRect f = frameGeometry();
    int x = f.x(), y = f.y();
    // The frame counts, not just the client, since the title bar and borders have to fit too. On a
    // screen 1920 wide a frame of 500 moves back to x 1412. A frame too wide for that starts at
    // the screen's left edge.
    if (f.right() > avail.right() - 8) x = std::max(avail.left(), avail.right() - 8 - f.width() + 1);
    if (f.bottom() > avail.bottom() - 8) y = std::max(avail.top(), avail.bottom() - 8 - f.height() + 1);
    if (x != f.x() || y != f.y()) move(x, y);
  }
}

// Fills the program list and the spin box from the plug-in, with the flag set so that neither is
// taken for a choice. Rows count from 0 and are numbered from 001 in the text.
void TDXPluginHostForm::PopulateVSTPresetComboBox() {
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  TVstPlugIn* p = s ? s->Vst() : nullptr;
  const bool was = DoNotRespondToPlugControlPanelChanges;
  DoNotRespondToPlugControlPanelChanges = true;
  VSTPresetComboBox->clear();
  if (p) {
    const int n = std::max(0, p->numPrograms);
    const int current = std::clamp(p->GetProgram(), 0, std::max(0, n - 1));
    auto entry = [](int k, const std::string& name) {
      char num[8];
      std::snprintf(num, sizeof num, "%03d", k + 1);
      return QString::fromStdString(std::string(num) + ": " + name);
    };
    // Program 1 is asked where there is one, because a plug-in that can name only its current
    // program may still answer for program 0.
    if (n > 0 && !p->GetProgramNameIndexed(n > 1 ? 1 : 0).empty()) {
      for (int k = 0; k < n; ++k) VSTPresetComboBox->addItem(entry(k, p->GetProgramNameIndexed(k)));
    } else if (n > 0) {
      // The plug-in names only its current program: select each in turn.
      for (int k = 0; k < n; ++k) {
        p->SetProgram(k);
        VSTPresetComboBox->addItem(entry(k, p->GetProgramName()));
      }
      // The loop above left the last program selected; this returns to the one that was in use.
      p->SetProgram(current);
    } else {
      const std::string name = p->GetProgramName();
      VSTPresetComboBox->addItem(QString::fromStdString(name.empty() ? "Preset #0" : name));
    }
    VSTPresetComboBox->setCurrentIndex(n > 0 ? current : 0);
    VSTPresetUpDown->setRange(0, std::max(0, VSTPresetComboBox->count() - 1));
    VSTPresetUpDown->setValue(VSTPresetComboBox->currentIndex());
  }
  DoNotRespondToPlugControlPanelChanges = was;
}

// Writes one name into the list without asking the plug-in and selects that row. It has to come
// after ShowPropPages, which refills the list with the plug-in's own names.
void TDXPluginHostForm::SetVstProgramEntry(int k, const std::string& name) {
  if (k < 0 || k >= VSTPresetComboBox->count()) return;
  char num[8];
  std::snprintf(num, sizeof num, "%03d", k + 1);
  const bool was = DoNotRespondToPlugControlPanelChanges;
  DoNotRespondToPlugControlPanelChanges = true;
  VSTPresetComboBox->setItemText(k, QString::fromStdString(std::string(num) + ": " + name));
  VSTPresetComboBox->setCurrentIndex(k);
  VSTPresetUpDown->setValue(k);
  DoNotRespondToPlugControlPanelChanges = was;
}

// Copies the plug-in's live state into the group's stored preset for the slot, after a change made
// directly on the plug-in. The group's lock keeps the audio path out meanwhile.
void TDXPluginHostForm::KeepSlotPresetInStep(int g, int slot) {
  TPluginHost* h = Host();
  TTransGraphGroup* grp = h ? h->Group(g) : nullptr;
  TTransGraph* s = grp ? grp->Slot(slot) : nullptr;
  if (!s) return;
  std::lock_guard<std::mutex> lock(grp->Lock);
  s->GetPreset(grp->PresetAry[slot]);
}

// Serves both the list and the spin box. The pages are built again because every parameter may
// have changed with the program; this also brings the two controls back in step.
void TDXPluginHostForm::SelectVstProgram(int k) {
  if (DoNotRespondToPlugControlPanelChanges) return;
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  if (!s || !s->Vst() || k < 0) return;
  s->Vst()->SetProgram(k);
  KillPropPages();
  ShowPropPages();
}

std::string TDXPluginHostForm::VstFolder() const {
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  if (!s || !s->Vst()) return "";
  const std::string& path = s->Vst()->DLLFileName;
  // Keeps the final slash, so "/usr/lib/vst/a.so" gives "/usr/lib/vst/". A name without a slash
  // gives an empty folder.
  return path.substr(0, path.find_last_of('/') + 1);
}

void TDXPluginHostForm::SaveBankButtonClick() {
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  if (!s || !s->Vst()) return;
  std::string fileName;
  const std::string chosen = SaveFileDialogEx(VstFolder() + "*.fxb", "fxb", {"fxb"},
                                              TextOr(15123, "VST Bank files") + " (*.fxb)|*.fxb",
                                              TextOr(15124, "Save a VST Preset Bank"), this, true, fileName);
  if (chosen.empty()) return;
  TVstPlugInTarget t(*s->Vst());
  if (!SaveBank(t, chosen)) ErrorStringMessageBox("Could not write " + chosen);
  PopulateVSTPresetComboBox();
}

void TDXPluginHostForm::LoadBankButtonClick() {
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  if (!s || !s->Vst()) return;
  std::string fileName = VstFolder();
  const std::string chosen = OpenFileDialogEx("fxb", TextOr(15110, "VST Preset Bank files") + " (*.fxb)|*.fxb",
                                              TextOr(15111, "Select a VST Bank"), fileName, this);
  if (chosen.empty()) return;
  TVstPlugInTarget t(*s->Vst());
  try {
    LoadBank(t, chosen);
  } catch (const TVstError&) {
    CaptionedOKMessageBox(TextOr(15108, "Load Preset Error"),
                          TextOr(15112, "This Bank file is not for this plugin (or file is corrupted)!"));
    return;
  }
  // A bank replaces the programs as a set, so the window starts again at the first one.
  s->Vst()->SetProgram(0);
  KillPropPages();
  ShowPropPages();
}

// Closes the editor of the selected slot. Call it before CurSlot changes or the slot's plug-in is
// replaced, because it looks up that plug-in to take the size callback off. A second call finds no
// pages and returns.
void TDXPluginHostForm::KillPropPages() {
  if (PlugPropPageControl->count() == 0) return;
  // The plug-in's editor leaves this window: its size requests with it.
  if (TTransGraph* s = SlotOf(ShownGroup(), CurSlot); s && s->Vst()) s->Vst()->OnSizeWindow = nullptr;
  while (PlugPropPageControl->count() > 0) {
    QWidget* w = PlugPropPageControl->widget(0);
    PlugPropPageControl->removeTab(0);
    // The page's destructor closes the plug-in's editor or UI.
    delete w;
  }
  PlugPropPageControl->hide();
  PlugPropPageControl->setGeometry(kPanelLeft, kEditorTop, 8, 8);
  setWindowTitle(QText(15100, "DirectX/VST Window"));
}

void TDXPluginHostForm::NotifyChange(int g, int slot) {
  if (PluginWindowHooks.PluginChanged) PluginWindowHooks.PluginChanged(g, slot);
}

// Loads the plug-in at list position pos into a slot, with the window kept in step. The slot
// counts from 1 here but from 0 in CurSlot and NotifyChange.
bool TDXPluginHostForm::LoadAPlugin(int g, int slotOneBased, int pos) {
  if (g < 1 || g > 89 || slotOneBased < 1 || slotOneBased > 4) return false;
  const bool shown = isVisible() && g == ShownGroup();
  // An open editor must not outlive the plug-in that is about to be replaced.
  if (shown) KillPropPages();
  std::string missing;
  // The qualifier reaches the free function; without it the name would mean this method and call
  // itself.
  const bool ok = vx::LoadAPlugin(g, slotOneBased, pos, &missing);
  if (!missing.empty())
    CaptionedOKMessageBox(TextOr(15028, "Plugin Not Supported"),
                          TextOr(15027, "Sorry, Tessarelium cannot make connection with") + " \"" + missing + "\".");
  if (shown) CurSlot = slotOneBased - 1;
  FillTrackNameCombo();
  if (shown) {
    UpdatePlugControlPanel();
    ShowPropPages();
  }
  // Sent whether or not the load succeeded, since a failed load can change the slot too.
  NotifyChange(g, slotOneBased - 1);
  return ok;
}

void TDXPluginHostForm::PopulateAComboBoxWithPluginNames(bool getDXiPluginsNotDXPlugins, int& numPlugins,
                                                         QComboBox* theComboBox) {
  numPlugins = 0;
  if (!theComboBox) return;
  theComboBox->clear();
  const std::vector<std::string> entries = SlotListEntries(getDXiPluginsNotDXPlugins);
  for (const std::string& e : entries) theComboBox->addItem(QString::fromStdString(e));
  // "None" and the add entry are no plug-ins.
  numPlugins = std::max(0, static_cast<int>(entries.size()) - 2);
  theComboBox->setCurrentIndex(0);
}

void TDXPluginHostForm::PlugNameComboChange(int slot) {
  if (DoNotRespondToPlugControlPanelChanges) return;
  const int g = ShownGroup();
  int pos = PlugNameCombo[slot]->currentIndex();
  if (PluginAtListPosition(g, slot + 1, pos).IsAdd) {
    // The file dialog returns the new plug-in's list position, or -1 when it was cancelled or the
    // file was refused; -1 becomes position 0.
    pos = std::max(0, AddNewVSTPlugin(slot, SlotUsesSynthList(g, slot + 1)));
    // The lists may have grown, so they are filled again before the position is used. The
    // selections lost here come back when LoadAPlugin refreshes the panel.
    FillSlotCombos();
  }
  LoadAPlugin(g, slot + 1, pos);
  if (slot == 0 && PluginWindowHooks.Slot1Changed) PluginWindowHooks.Slot1Changed(g);
}

std::string VstPluginsPath() {
  return GetPrivateProfileString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vst", "VstPluginsPath", "/usr/lib/vst",
                                 RegistryIniPath());
}

// Returns the plug-in's position in its list, or -1 when the file does not exist, fails the probe
// or is of the other kind.
int TestVSTPluginAndAddToList(const std::string& fileName, bool checkForSynth) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return -1;
  bool synth = false;
  // The plug-in's code first runs in a child process: a crash there only refuses it.
  if (!ProbeVstPluginOutOfProcess(fileName, synth)) {
    CaptionedOKMessageBox(TextOr(15101, "Not a valid VST Plugin"), fileName + TextOr(15099, " is not a valid VST plugin!"));
    return -1;
  }
  // A synth picked from an effect list, or the reverse, is refused without a message.
  if (synth != checkForSynth) return -1;
  return ThePlugList().AddVSTToList(fileName, synth);
}

int TDXPluginHostForm::AddNewVSTPlugin(int slotZeroBased, bool checkForSynth) {
  (void)slotZeroBased;
  // The folder of the last pick is remembered; the configured path is only the starting value.
  if (VST_AddNewPluginDir.empty()) VST_AddNewPluginDir = VstPluginsPath();
  // The dialog starts in the VST folder; the current folder is kept.
  const std::string kept = CurrentFolderPath();
  // A folder that is gone leaves the dialog where the current folder is.
  SetCurrentFolder(VST_AddNewPluginDir);
  std::string ext = "so", chosen = "*.so";
  const bool picked = RunHelperFileDialog(this, ext, "so", true, false, TextOr(15126, "Select a VST plugin"), chosen,
                                          TextOr(15125, "VST Plugins") + " (*.so)|*.so", {"so"});
  // The kept folder is gone: stay where the dialog left it.
  SetCurrentFolder(kept);
  if (!picked || chosen.empty()) return -1;
  VST_AddNewPluginDir = chosen.substr(0, chosen.find_last_of('/'));
  const int r = TestVSTPluginAndAddToList(chosen, checkForSynth);
  // A refresh is needed only when something was added.
  if (r > 0) UpdatePlugControlPanel();
  return r;
}

// Sends a knob's new value to where the group keeps it: a track's trim to the host, a synth's four
// levels to its group.
void TDXPluginHostForm::KnobChanged(TCustomKnob* k) {
  if (DoNotRespondToPlugControlPanelChanges) return;
  TPluginHost* h = Host();
  if (!h) return;
  const int g = ShownGroup();
  if (g >= 1 && g <= 48 && k == TrimKnob) {
    h->SetTrackTrimDB(g, k->Value);
    return;
  }
  TTransGraphGroup* grp = IsSynthGroupNumber(g) ? h->Group(g) : nullptr;
  if (!grp) return;
  // The group takes all four levels together, so the present values are read first and only the
  // one belonging to the moved knob is replaced. Pan 50 becomes 0.5, and an aux knob at 64 becomes
  // (64/127) squared, about 0.254.
  double trim = grp->DXiTrimDB, pan = grp->DXiPanVal;
  double aux1 = grp->DXiAux1Mul, aux2 = grp->DXiAux2Mul;
  if (k == TrimKnob) trim = k->Value;
  else if (k == PanKnob) pan = k->Value / 100.0;
  else if (k == Aux1Knob) aux1 = std::pow(k->Value / 127.0, 2);
  else if (k == Aux2Knob) aux2 = std::pow(k->Value / 127.0, 2);
  // The renderer uses these levels on the audio path, so they change together under the group's
  // lock.
  std::lock_guard<std::mutex> lock(grp->Lock);
  grp->SetSynthLevels(trim, pan, aux1, aux2);
}

void TDXPluginHostForm::ChangeOneTrackName(const std::string& newTrackName, int g) {
  if (g < 1 || g > 89) return;
  SetGroupName(g, newTrackName);
  TPluginHost* h = Host();
  // Groups count from 1 here, track numbers from 0.
  if (TTransGraphGroup* grp = h ? h->Group(g) : nullptr) grp->SetTrackNumber(g - 1);
  RefreshGroupEntry(g);
}

void TDXPluginHostForm::GroupsChanged() {
  FillTrackNameCombo();
  if (isVisible()) TrackNameComboChange();
}

// Scans again with the editor closed. UpdatePlugControlPanel then empties slots of the shown group
// whose plug-in is no longer listed, which is why the pages are opened only after it.
void TDXPluginHostForm::RefreshPluginLists() {
  KillPropPages();
  ThePlugList().Update();
  UpdatePlugControlPanel();
  ShowPropPages();
}

void TDXPluginHostForm::SavePresetButtonClick() {
  const int g = ShownGroup();
  TTransGraph* s = SlotOf(g, CurSlot);
  if (!s) {
    CaptionedOKMessageBox(TextOr(15104, "No Plugin Selected"),
                          TextOr(15103, "No Plugin is selected, so there is nothing to Save."));
    return;
  }
  if (TVstPlugIn* vst = s->Vst()) {
    std::string fileName;
    // A program without a name proposes "*.fxp".
    const std::string proposed = VstFolder() + (vst->GetProgramName().empty() ? "*" : vst->GetProgramName()) + ".fxp";
    const std::string chosen = SaveFileDialogEx(proposed, "fxp", {"fxp"},
                                                TextOr(15106, "VST Preset files") + " (*.fxp)|*.fxp",
                                                TextOr(15122, "Save a VST Preset"), this, true, fileName);
    if (chosen.empty()) return;
    TVstPlugInTarget t(*vst);
    if (!SavePreset(t, chosen)) ErrorStringMessageBox("Could not write " + chosen);
    return;
  }
  const std::string name = RunSavePresetDialog(this, TextOr(15105, "Save Preset"));
  if (name.empty()) return;
  SaveSlotPreset(g, CurSlot, name);
}

void TDXPluginHostForm::LoadPresetButtonClick() {
  const int g = ShownGroup();
  TTransGraph* s = SlotOf(g, CurSlot);
  if (!s) return;
  if (TVstPlugIn* vst = s->Vst()) {
    int target = std::max(0, VSTPresetComboBox->currentIndex());
    // With several programs the user chooses which one the file replaces; a negative answer is a
    // cancel. With one program there is nothing to ask.
    if (vst->numPrograms > 1) {
      std::vector<std::string> items;
      for (int k = 0; k < VSTPresetComboBox->count(); ++k) items.push_back(VSTPresetComboBox->itemText(k).toStdString());
      target = SelectVSTProgramToReplace(this, items, target);
      if (target < 0) return;
    }
    std::string fileName = VstFolder();
    const std::string chosen = OpenFileDialogEx("fxp", TextOr(15106, "VST Preset files") + " (*.fxp)|*.fxp",
                                                TextOr(15107, "Select a Preset"), fileName, this);
    if (chosen.empty()) return;
    // The program keeps the name it had; the file's values go into it.
    std::string name = vst->GetProgramNameIndexed(target);
    // The file's values go into the program selected at that moment, so the target is selected
    // before loading. The next line then covers plug-ins that can name only their current program.
    vst->SetProgram(target);
    if (name.empty()) name = vst->GetProgramName();
    TVstPlugInTarget t(*vst);
    try {
      LoadPreset(t, chosen);
    } catch (const TVstError&) {
      CaptionedOKMessageBox(TextOr(15108, "Load Preset Error"),
                            TextOr(15109, "This Preset file is not for this plugin (or file is corrupted)!"));
      return;
    }
    if (name.empty()) name = vst->GetProgramName();
    KeepSlotPresetInStep(g, CurSlot);
    KillPropPages();
    ShowPropPages();
    // Comes last, because ShowPropPages has just refilled the list with the plug-in's names.
    SetVstProgramEntry(target, name);
    return;
  }
  if (!RunLoadPresetDialog(this, g, CurSlot)) return;
  // The slot's pages show the loaded values.
  KillPropPages();
  ShowPropPages();
  QCoreApplication::processEvents();
}

void TDXPluginHostForm::DeletePresetButtonClick() {
  TTransGraph* s = SlotOf(ShownGroup(), CurSlot);
  if (!s) return;
  if (TVstPlugIn* vst = s->Vst()) {
    // The button renames a VST program.
    std::vector<std::string> items;
    for (int k = 0; k < VSTPresetComboBox->count(); ++k) items.push_back(VSTPresetComboBox->itemText(k).toStdString());
    const int k = SelectVSTProgramToRename(this, items, std::max(0, VSTPresetComboBox->currentIndex()));
    if (k < 0) return;
    const std::string name = RunSavePresetDialog(this, "Rename VST Preset", vst->GetProgramNameIndexed(k));
    if (name.empty()) return;
    // The current settings go into the chosen program under the new name.
    TVstPlugInTarget t(*vst);
    // Taken before the switch: SetProgram brings in program k's own values, and the settings heard
    // until now would be lost. They are then loaded into program k.
    const std::vector<uint8_t> current = vx::SavePreset(t);
    vst->SetProgram(k);
    try {
      vx::LoadPreset(t, current.data(), current.size());
    } catch (const TVstError&) {
      // Bytes the plug-in just gave are its own; a refusal leaves the values as they are.
    }
    // Set after the load, so the typed name stands even if the loaded block brought a name of its
    // own.
    vst->SetProgramName(name);
    KeepSlotPresetInStep(ShownGroup(), CurSlot);
    KillPropPages();
    ShowPropPages();
    SetVstProgramEntry(k, name);
    return;
  }
  RunDeletePresetDialog(this, ShownGroup(), CurSlot);
}

void TDXPluginHostForm::SaveGroupButtonClick() {
  TPluginHost* h = Host();
  const int g = ShownGroup();
  if (!h || !h->Group(g) || h->GetTrackNumPlugins(g) == 0) {
    CaptionedOKMessageBox(TextOr(15116, "Group is Empty"),
                          TextOr(15115, "No Plugins are assigned to this group, so there is nothing to Save."));
    return;
  }
  const std::string folder = TPluginHost::GroupFilesFolder();
  EnsureFolder(folder);
  std::string fileName;
  const std::string chosen =
      SaveFileDialogEx(folder, "tgs", {"tgs"}, TextOr(15075, "TransGroup Settings") + "|*.tgs",
                       TextOr(15077, "Save TransGroup Settings As..."), this, true, fileName);
  if (chosen.empty()) return;
  std::string path = chosen;
  // The file always gets the group-file extension.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  // Only a dot after the last slash begins an extension: "/x/song.txt" becomes "/x/song.tgs",
  // while "/a.b/song" keeps its folder and becomes "/a.b/song.tgs".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  path += ".tgs";
  if (!h->SaveAGroup(path, g)) ErrorStringMessageBox("Could not write " + path);
}

void TDXPluginHostForm::LoadGroupButtonClick() {
  TPluginHost* h = Host();
  if (!h) return;
  const int g = ShownGroup();
  std::string fileName = TPluginHost::GroupFilesFolder();
  EnsureFolder(fileName);
  const std::string chosen = OpenFileDialogEx("tgs", TextOr(15075, "TransGroup Settings") + "|*.tgs",
                                              TextOr(15076, "Load TransGroup Settings As..."), fileName, this);
  if (chosen.empty()) return;
  // Loading replaces the group's slots, so the editor closes first. The view is rebuilt even when
  // the file is refused, since the pages are already gone.
  KillPropPages();
  if (!h->LoadAGroup(chosen, g)) ErrorStringMessageBox("Not a group settings file: " + chosen);
  CurSlot = 0;
  FillTrackNameCombo();
  UpdatePlugControlPanel();
  ShowPropPages();
}

void TDXPluginHostForm::OptionsButtonClick() { RunOptionsCode(RunOptionsDialog(this)); }

// Carries out the choice made in the options dialog, given as its result code. Codes without a
// case, such as a plain close, do nothing.
void TDXPluginHostForm::RunOptionsCode(int code) {
  switch (code) {
    case 1:
      CaptionedOKMessageBox(TextOr(15034, "File Path Error"),
                            "There is no plug-in diagnostic tool on this system: the plug-in scan log "
                            "(PluginScanLog.log in the program folder) tells what the last scan found.");
      break;
    case 3: {
      QFileDialog pick(this, "Add a folder of LV2 plug-ins");
      pick.setObjectName("BundleFolderDialog");
      pick.setFileMode(QFileDialog::Directory);
      pick.setOption(QFileDialog::DontUseNativeDialog);
      pick.setOption(QFileDialog::ShowDirsOnly);
      if (RunModal(&pick) != QDialog::Accepted || pick.selectedFiles().isEmpty()) break;
      const QString dir = pick.selectedFiles().first();
      // The lists are scanned again only when the folder brought at least one bundle and was
      // recorded.
      if (AddLv2BundleFolder(dir.toStdString())) RefreshPluginLists();
      else CaptionedOKMessageBox(TextOr(15036, "Failed to Register"), "This folder holds no LV2 plug-in bundle.");
      break;
    }
    case 4: RefreshPluginLists(); break;
    case 5: {
      // Taking plug-ins out of the lists reaches every group that uses them: a warning first.
      std::string warning =
          TextOr(15039, "Removing a plug-in folder takes every plug-in in it out of the plug-in lists.") + "\n\n" +
          TextOr(15040, "A group that uses one of them loses it, with its settings, when the group is shown.") +
          "\n\n" + TextOr(15041, "The plug-in files themselves are not deleted.") + "\n" +
          TextOr(15042, "The folder can be added again with \"Register a New DX Plugin...\".") + "\n\n" +
          TextOr(15043, "Remove a folder only when no song you keep uses its plug-ins.") + "\n\n" +
          TextOr(15044, "Press OK to choose the folder to remove.");
      if (warning.size() > 500) warning.resize(500);
      if (ShowMessageBox(this, warning, TextOr(15045, "Warning"), MB_OKCANCEL) != IDOK) break;
      if (RunUnregisterPluginDialog(this)) RefreshPluginLists();
      break;
    }
    case 6:
      if (ShowMessageBox(this,
                         TextOr(15037, "For safety, please load Tessarelium with a new empty sequence before "
                                       "editing the Exclusion List."),
                         TextOr(15038, "Note"), MB_OKCANCEL) == IDOK &&
          RunTheExcludeDlg(this))
        RefreshPluginLists();
      break;
    case 7:
      if (TPluginHost* h = Host()) h->SavePluginDefaults(false);
      break;
    case 8: {
      TPlugList& l = ThePlugList();
      const int pick = SelectVSTPluginToRemove(this, l.VSTNameAndPathStrList, l.VSTiNameAndPathStrList);
      if (pick < 0) break;
      // The plug-in in the open editor may be the one about to be removed.
      KillPropPages();
      // The dialog offers effects and instruments as one run, effects first. With five effects,
      // pick 6 is instrument 1.
      if (pick < l.VSTValidPlugCount) l.RemoveVSTFromList(pick, false);
      else l.RemoveVSTFromList(pick - l.VSTValidPlugCount, true);
      UpdatePlugControlPanel();
      // Selecting the same slot again opens its editor, after the panel refresh has dropped the
      // removed plug-in from the shown group.
      SelectSlot(CurSlot);
      break;
    }
    default: break;
  }
}

// The VST host's boxes, file dialog and windows for plug-ins, and the
// plug-in scan's progress window.
void InstallVstHostUi() {
  // From here on the scan and the VST host, which have no windows of their own, reach the user
  // through these functions.
  PluginListVars.ScanProgress = &ShowScanProgress;
  PluginListVars.ScanCaption = &ShowScanCaption;
  VstHostUi.Message = [](const std::string& text, bool warning) {
    if (warning) WarningMessageBox(QApplication::activeWindow(), QGuiApplication::applicationDisplayName().toStdString(), text);
    else OKMessageBox(text);
  };
  VstHostUi.FileDialog = [](bool save, const std::string& title, const std::string& folder, const std::string& filter) {
    // The filter's entries end with "|"; the dialogs take them without the last one.
    std::string f = filter;
    if (!f.empty() && f.back() == '|') f.pop_back();
    std::vector<std::string> extensions;
    // Collects the extensions that follow each "|*.": "Bank|*.fxb|Preset|*.fxp" gives fxb and fxp.
    // The first one serves as the default.
    for (size_t at = f.find("|*."); at != std::string::npos; at = f.find("|*.", at + 1)) {
      const size_t end = f.find('|', at + 3);
      extensions.push_back(f.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3));
    }
    std::string fileName;
    if (save) {
      // The final slash marks the start as a folder, so its last part is not taken for a file
      // name.
      const std::string start = folder.empty() || folder.back() == '/' ? folder : folder + "/";
      return SaveFileDialogEx(start, extensions.empty() ? "" : extensions.front(), extensions, f, title,
                              QApplication::activeWindow(), true, fileName);
    }
    return OpenFileDialogInFolder(folder, extensions.empty() ? "" : extensions.front(), f, title, fileName,
                                  QApplication::activeWindow());
  };
  VstHostUi.MakeWindow = [](const std::string& caption, int left, int top, int width, int height,
                            int style) -> void* {
    // The window has no parent, so nothing else deletes it: whoever asked for it gives it back
    // through FreeWindow.
    auto* w = new QWidget(nullptr, style == 1 ? Qt::Window | Qt::FramelessWindowHint : Qt::Tool);
    w->setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
    w->setGeometry(left, top, width, height);
    return w;
  };
  // Accepts only pointers that MakeWindow returned, since the cast relies on them being QWidget
  // objects.
  VstHostUi.FreeWindow = [](void* window) { delete static_cast<QWidget*>(window); };
}

}  // namespace vx
