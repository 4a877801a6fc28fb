// The tool bar's track button and its pop-up: the song's 48 tracks (choosing
// one makes it current and turns the open notation or audio edit window to
// it), the Vivopart chooser of the track's accompaniment part and the two
// wave items.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <utility>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/beep.h"
#include "platform/ui/press_hot_keys.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int kTrackCount = 48;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "3 - Bass"; a track without a name "3- Untitled".
std::string TrackItemCaption(int track) {
  const std::string& name = TrackNames[track];
  return name.empty() ? std::to_string(track) + "- " + PS(2296) : std::to_string(track) + " - " + name;
}

int CurrentTrackNumber() {
  const int t = Song.TrackVars ? Song.TrackVars->CurrentTrack : 1;
  return std::clamp(t, 1, kTrackCount);
}

bool IsMidiTrack(int track) { return Song.TrackVars && Song.TrackVars->TrackType[track] <= 1; }

}  // namespace

void TMainForm::BuildTrackPopup() {
  TrPopup = new QMenu(this);
  TrPopup->setObjectName("TrPopup");
  for (int t = 1; t <= kTrackCount; ++t) {
    QAction* item = TrPopup->addAction(QString());
    item->setObjectName(QStringLiteral("TrMenu%1").arg(t));
    item->setData(t);
    connect(item, &QAction::triggered, this, [this, item] { TrMenuClick(item->data().toInt()); });
  }
  TrPopup->addSeparator();
  QAction* vivo = TrPopup->addAction(QString());
  vivo->setObjectName("ChooseVivolead1");
  connect(vivo, &QAction::triggered, this, [this] { ChooseVivolead1Click(); });
  QAction* waveFiles = TrPopup->addAction(QString());
  waveFiles->setObjectName("MenuWaveFiles");
  connect(waveFiles, &QAction::triggered, this, [this] { MenuWaveFilesClick(); });
  QAction* waveBank = TrPopup->addAction(QString());
  waveBank->setObjectName("MenuWaveBank");
  connect(waveBank, &QAction::triggered, this, [this] { MenuWaveBankClick(); });
  // The items name the tracks as they are when the pop-up opens, which
  // stands for the track the button shows.
  connect(TrPopup, &QMenu::aboutToShow, this, [this] {
    CaptionTrackPopup();
    PopupTrack = CurrentTrackNumber();
  });

  TrackButton = new QToolButton(TransportBar);
  TrackButton->setObjectName("TrackButton");
  TrackButton->setPopupMode(QToolButton::InstantPopup);
  TrackButton->setMenu(TrPopup);
  TrackButton->setMinimumWidth(110);
  TransportBar->addWidget(TrackButton);
  TransportBar->addSeparator();
  CaptionTrackPopup();
}

void TMainForm::CaptionTrackPopup() {
  if (!TrPopup || !TrackButton) return;
  for (QAction* a : TrPopup->actions())
    if (const int t = a->data().toInt(); t >= 1 && t <= kTrackCount) a->setText(Q(TrackItemCaption(t)));
  static const std::pair<const char*, int> kItems[] = {
      {"ChooseVivolead1", 38578}, {"MenuWaveFiles", 986}, {"MenuWaveBank", 38579}};
  for (const auto& [name, id] : kItems)
    if (QAction* a = TrPopup->findChild<QAction*>(QString::fromLatin1(name))) a->setText(Q(PS(id)));
  TrackButton->setToolTip(Q(PS(38577)));
  RefreshTrackButton();
}

void TMainForm::RefreshTrackButton() {
  if (!TrackButton) return;
  const QString caption = Q(TrackItemCaption(CurrentTrackNumber()));
  if (TrackButton->text() != caption) TrackButton->setText(caption);
}

void TMainForm::TrMenuClick(int track) {
  if (!Song.TrackVars || track < 1 || track > kTrackCount) return;
  PopupTrack = track;
  ChangeCurrentTrack(track);
  RefreshTrackButton();
  if (TrackButton) TrackButton->setFocus();
  const TEditWindowKind mine = IsMidiTrack(track) ? TEditWindowKind::Staff : TEditWindowKind::AudioEdit;
  const TEditWindowKind other = mine == TEditWindowKind::Staff ? TEditWindowKind::AudioEdit : TEditWindowKind::Staff;
  const std::vector<HWND>& others = EditWindows.List(other).Windows;
  if (EditWindows.List(mine).Windows.empty()) {
    if (others.empty()) return;
    // The window of the other kind gives way: the only one, or the active one.
    QWidget* gone = others.size() == 1 ? EditWindowWidget(others.front()) : nullptr;
    if (!gone && ClientArea) {
      const QList<QMdiSubWindow*> recent = ClientArea->subWindowList(QMdiArea::ActivationHistoryOrder);
      for (auto it = recent.rbegin(); it != recent.rend() && !gone; ++it)
        if (QWidget* w = (*it)->widget(); w && std::find(others.begin(), others.end(), w->property("vxHandle").toUInt()) != others.end())
          gone = w;
    }
    if (gone) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(gone->parentWidget())) sub->close();
      else gone->close();
    }
  }
  if (QAction* command = mine == TEditWindowKind::Staff ? MenuStaffView : findChild<QAction*>("MenuAudioEditWindow"))
    if (command->isEnabled()) command->trigger();
}

void TMainForm::ChooseVivolead1Click() {
  if (!Song.TrackVars) return;
  const int current = CurrentTrackNumber();
  const int track = std::clamp<int>(PopupTrack, 1, kTrackCount);
  const int buttonPart = track <= 8 ? GetAccompPartOfTrack(track) : -1;
  const int audioPart = GetAccompPartOfAudioTrack(current);
  if (buttonPart == 2 || audioPart == 2) {
    // The drum part's audio is chosen in the song settings, as the song
    // panel's settings button opens them.
    if (ToolBars && ToolBars->SongPanel) ToolBars->SongPanel->setFocus();
    RunSongSettingsDialog();
    return;
  }
  if (buttonPart >= 1) RunAudioTrackPicker(buttonPart, track, true);
  else if (audioPart >= 1) RunAudioTrackPicker(audioPart, current, true);
  else RunAudioTrackPicker(-1, track, false);
}

void TMainForm::MenuWaveFilesClick() {
  // Once the pop-up has closed, the keys reach the window that has the focus.
  QTimer::singleShot(0, this, [] { PressHotKeys(Qt::AltModifier, Qt::Key_U); });
}

void TMainForm::MenuWaveBankClick() { MessageBeep(0xFFFF); }

}  // namespace vx
