/*
 * Builds and runs the strip that shows one track's settings beside its row: labels, sliders,
 * buttons, meters and an icon. Data flows both ways: a control's callback writes to the shared
 * Song tables and then notifies the owner, while the Update methods read those tables for
 * TrackNumber and set the controls, so SetTrackNumber has to come before them. To make repaints
 * cheap, the strip keeps a picture of itself with its controls. While that picture is valid, the
 * event filter swallows most of the controls' own paints; a visible change marks it stale, and it
 * is taken again later from the event loop.
 */
#include "views/tracks/ui/track_strip.h"

#include "core/text_helpers.h"
#include "views/tracks/track_vu.h"

#include "views/tracks/ui/node_dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "editing/ui/entry_dialogs.h"
#include "mixer/mixer_output.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "settings/track_services.h"
#include "transport/transport.h"
#include "audiowork/editing/audio_regions.h"
#include "song/mixer_table.h"
#include "song/track_notice.h"
#include "song/track_settings.h"
#include "views/tracks/track_display.h"

namespace vx {

namespace {

// The row is the send index; column 0 is for MIDI tracks and column 1 for audio. Moving the second
// send reports kTrkChorus on a MIDI track and kTrkAux2 on an audio track.
constexpr int kSendCodes[4][2] = {{kTrkReverb, kTrkAux1}, {kTrkChorus, kTrkAux2}, {kTrkModulation, kTrkAux3},
                                  {kTrkExpression, kTrkAux4}};

// Type 1 alone is MIDI; whatever else the slot holds takes the audio branches here, with type 3
// picked out separately as stereo.
bool IsMidi(int t) { return Song.TrackVars->TrackType[t] == 1; }

// One horizontal meter bar. Its paint covers its whole rectangle, which it must, because the event
// filter lets it paint straight over the kept picture.
class TVUBox : public QWidget {
 public:
  using QWidget::QWidget;
  // Fraction of the width shown green. DrawTheVuMeters clamps it to 0..1, so the black remainder
  // never gets a negative width.
  float Level = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // At level 0.5 a box 92 pixels wide gets 46 green columns and 46 black ones.
    const int w = static_cast<int>(std::nearbyint(Level * width()));
    p.fillRect(0, 0, w, height(), QColor(0, 255, 0));
    p.fillRect(w, 0, width() - w, height(), Qt::black);
  }
};

// The result ends in a slash, so callers append a file name directly.
std::string PictureFolder(const char* kind) {
  return ProgramFolder + "/VXW_Pictures/" + kind + "/KV_Factory_Pictures/";
}

// An empty name counts as missing, which lets TrackIconFile put an unset candidate in its list.
bool Exists(const std::string& f) { return !f.empty() && QFileInfo::exists(QString::fromStdString(f)); }

// A control set to a value; the strip's picture is taken again when it changes.
template <typename Control>
void SetValue(TTrkInfoCompositeFrame* strip, Control* c, int v) {
  // Without this test each refresh with unchanged values would throw the kept picture away.
  if (c->Val() == v) return;
  strip->InvalidatePicture();
  c->SetVal(v);
}

}  // namespace

// A handler that is set replaces QLabel's handling of the event; it does not run in addition to
// it.
void TStripLabel::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(e);
  else QLabel::mousePressEvent(e);
}

void TStripLabel::mouseMoveEvent(QMouseEvent* e) {
  // For a move Qt reports no single button, so the set of held buttons is asked.
  if (OnMove && (e->buttons() & Qt::LeftButton)) OnMove(e);
  else QLabel::mouseMoveEvent(e);
}

void TStripLabel::mouseReleaseEvent(QMouseEvent* e) {
  // On release the button is already gone from the held set, so the event's own button is asked
  // instead.
  if (OnRelease && e->button() == Qt::LeftButton) OnRelease(e);
  else QLabel::mouseReleaseEvent(e);
}

void TStripLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDoubleClick) OnDoubleClick(e);
  else QLabel::mouseDoubleClickEvent(e);
}

namespace {

QImage DrawStripResourceImage(const std::string& name) {
  auto background = [](QSize s, QColor c) {
    QImage img(s, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, c.lighter(125));
    g.setColorAt(1, c.darker(115));
    p.fillRect(img.rect(), g);
    return img;
  };
  if (name == "TrkInfoTopBG") return background({396, 44}, QColor(180, 184, 192));
  if (name == "TrkInfoTopBGSelected") return background({396, 44}, QColor(214, 206, 150));
  if (name == "TrkInfoTopBGCurrent") return background({396, 44}, QColor(220, 170, 160));
  if (name == "TrkInfoBotBG") return background({396, 50}, QColor(160, 164, 172));
  QImage icon(50, 40, QImage::Format_ARGB32);
  icon.fill(QColor(236, 236, 236));
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(40, 40, 40));
  if (name == "GenericMIDIDrumKit") {
    p.setBrush(QColor(200, 60, 50));
    p.drawEllipse(QRect(8, 16, 34, 18));
    p.setBrush(QColor(230, 200, 80));
    p.drawEllipse(QRect(4, 4, 18, 6));
    p.drawEllipse(QRect(28, 4, 18, 6));
  } else if (name.rfind("GenericAudio", 0) == 0) {
    // The prefix test lets both audio names in here; the stereo one only gets the extra letters
    // below.
    p.setPen(QPen(QColor(30, 90, 170), 2));
    QPainterPath path;
    for (int x = 4; x <= 46; ++x) {
      // The product of the two sines stays within -1..1, so y stays within 6..34 and the wave fits
      // the 40 pixel height.
      const double y = 20 + 14 * std::sin(x / 3.0) * std::sin(x / 15.0);
      if (x == 4) path.moveTo(x, y);
      else path.lineTo(x, y);
    }
    p.drawPath(path);
    if (name == "GenericAudioStereo") p.drawText(QRect(30, 26, 20, 14), Qt::AlignCenter, "ST");
  } else {  // GenericMIDI: a keyboard
    p.setBrush(Qt::white);
    for (int k = 0; k < 7; ++k) p.drawRect(QRect(4 + k * 6, 8, 6, 26));
    p.setBrush(Qt::black);
    // Each black key straddles the border between white keys k and k + 1. Leaving out k = 2 gives
    // the groups of two and three keys.
    for (int k : {0, 1, 3, 4, 5}) p.drawRect(QRect(8 + k * 6, 8, 4, 15));
  }
  p.end();
  return icon;
}

}  // namespace

// Returns a QImage by value, which is cheap because Qt shares the pixels between copies. The cache
// has no lock, so calls must come from one thread.
QImage StripResourceImage(const std::string& name) {
  // Drawn once a name: the strips ask for them whenever they show a track.
  static std::map<std::string, QImage> drawn;
  auto it = drawn.find(name);
  if (it == drawn.end()) it = drawn.emplace(name, DrawStripResourceImage(name)).first;
  return it->second;
}

QImage StripPicture(const std::string& skinFile, const std::string& resourceName) {
  const std::string path = ProgramFolder + "/VXW_Pictures/Skins/Default/Arranger_Window/" + skinFile;
  QImage img;
  // A file that exists but can't be decoded falls through to the drawn picture, just like a
  // missing one.
  if (Exists(path) && img.load(QString::fromStdString(path))) return img;
  return StripResourceImage(resourceName);
}

// Picks the icon file for a track from the most special candidate to the most general, and returns
// an empty string when none is on disk; UpdateTrackIcon then uses a drawn icon.
std::string TrackIconFile(int t) {
  const std::string d = [&] {
    if (IsMidi(t)) return PictureFolder("MIDI_Pictures");
    return PictureFolder("Audio_Pictures");
  }();
  if (IsMidi(t)) {
    // From here patch counts from 1 and 0 means no patch: a stored 0 becomes 1, a stored -1
    // becomes 0.
    int patch = Song.TrackVars->Patch[t] >= 0 ? Song.TrackVars->Patch[t] + 1 : 0;
    // The bank bytes are read as signed, so a stored 255 appears in the file name as -1.
    const int msb = static_cast<int8_t>(Song.TrackVars->BankMSB[t]), lsb = static_cast<int8_t>(Song.TrackVars->BankLSB[t]);
    const bool drums = TrackMidiChannel(t) == 10;
    const std::string list = UpperCaseChars(PatchListName(GetTrackPatchList(t)));
    const bool gmLike = list == "GENERAL MIDI" || list == "ROLAND GS" || list == "YAMAHA XG";
    std::string specific, main;
    if (gmLike) {
      // With no patch set, the main name becomes "-1.bmp", the same file as the last fallback.
      if (patch == 0) patch = -1;
      if (drums) specific = main = d + "GenericMIDIDrumKit.bmp";
      else {
        main = d + std::to_string(patch) + ".bmp";
        // Patch 5 in bank 0/0 tries 5_0_0.bmp first, then 5.bmp, then -1.bmp.
        specific = d + std::to_string(patch) + "_" + std::to_string(msb) + "_" + std::to_string(lsb) + ".bmp";
      }
    } else if (drums && patch == 0) {
      main = d + "GenericMIDIDrumKit.bmp";
    } else {
      // Converts back to the numbering of the patch list. A stored patch 4 is 5 here and gives
      // Generic4.bmp for a list that counts from 0, Generic5.bmp otherwise; no patch gives
      // Generic-1.bmp in both cases.
      const int n = GetPatchNumberBase(t) == 0 ? patch - 1 : (patch == 0 ? -1 : patch);
      main = d + "Generic" + std::to_string(n) + ".bmp";
    }
    // The specific name stays empty for lists that are not GM-like, and Exists skips it.
    for (const std::string& f : {specific, main, d + "-1.bmp"})
      if (Exists(f)) return f;
    return "";
  }
  const std::string fallback = d + (Song.TrackVars->TrackType[t] == 3 ? "-1_Stereo.bmp" : "-1.bmp");
  const int32_t category = TrackSettings[t].TrackAudioCategory;
  const std::string icon = AudioCategoryNumToIconName(t, category) + ".bmp";
  // A negative category has no icon of its own, so only the fallback is tried.
  if (category < 0) return Exists(fallback) ? fallback : "";
  // Category 0 takes its icon from the user's folder, higher ones from the factory folder.
  const std::string own = category == 0 ? ProgramFolder + "/VXW_Pictures/Audio_Pictures/User_Pictures/" + icon : d + icon;
  if (Exists(own)) return own;
  return Exists(fallback) ? fallback : "";
}

// Creates the controls at fixed places and wires their callbacks. The callbacks read TrackNumber
// when they run, not when they are made, so a strip can be handed to another track without wiring
// it again.
TTrkInfoCompositeFrame::TTrkInfoCompositeFrame(TTrackStripOwner* owner, QWidget* parent)
    : QWidget(parent), owner_(owner) {
  setFixedWidth(396);
  resize(396, 90);
  // The index is the selection state that SetTrackSelectedOrCurrent stores: 0 plain, 1 selected, 2
  // current.
  top_[0] = StripPicture("TrkInfoTopBG2.bmp", "TrkInfoTopBG");
  top_[1] = StripPicture("TrkInfoTopBGSelected2.bmp", "TrkInfoTopBGSelected");
  top_[2] = StripPicture("TrkInfoTopBGCurrent2.bmp", "TrkInfoTopBGCurrent");
  bottom_ = StripPicture("TrkInfoBotBG.bmp", "TrkInfoBotBG");

  TrackNumberLabel = new TStripLabel(this);
  TrackNumberLabel->setObjectName("TrackNumberLabel");
  TrackNumberLabel->setGeometry(2, 2, 18, 14);
  TrackNumberLabel->setAlignment(Qt::AlignCenter);
  TrackNumberLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  TrackNumberLabel->setAutoFillBackground(true);
  QFont small = font();
  small.setPixelSize(10);
  TrackNumberLabel->setFont(small);
  InstrumentImage = new TStripLabel(this);
  InstrumentImage->setObjectName("InstrumentImage");
  InstrumentImage->setGeometry(22, 2, 50, 40);
  InstrumentImage->setScaledContents(true);
  TrackNameLabel = new TStripLabel(this);
  TrackNameLabel->setObjectName("TrackNameLabel");
  TrackNameLabel->setGeometry(76, 1, 178, 14);
  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(11);
  TrackNameLabel->setFont(bold);
  PatchNameLabel = new TStripLabel(this);
  PatchNameLabel->setObjectName("PatchNameLabel");
  PatchNameLabel->setGeometry(76, 15, 178, 12);
  QFont normal = font();
  normal.setPixelSize(10);
  PatchNameLabel->setFont(normal);
  TrackInfoLabel = new TStripLabel(this);
  TrackInfoLabel->setObjectName("TrackInfoLabel");
  TrackInfoLabel->setGeometry(76, 27, 178, 12);
  QFont tiny = font();
  tiny.setPixelSize(9);
  TrackInfoLabel->setFont(tiny);

  VolumeBMPSliderFrame = new TBMPSliderFrame(this);
  VolumeBMPSliderFrame->setObjectName("VolumeBMPSliderFrame");
  VolumeBMPSliderFrame->setGeometry(258, 3, 94, 16);
  VolumeBMPSliderFrame->SetThumbSize({10, 14});
  VolumeBMPSliderFrame->Init(0, 127, 100, [this] { owner_->ExitTrackNameEditing(); },
                             [this](int v) { VolValueChangedByUser(v); });
  VolumeBMPSliderFrame->OnThumbReleased = [this] { ThumbReleased(); };
  VolumeBMPSliderFrame->OnRightClick = [this] { VolumeRightClick(); };
  PanBMPSliderFrame = new TBMPSliderFrame(this);
  PanBMPSliderFrame->setObjectName("PanBMPSliderFrame");
  PanBMPSliderFrame->setGeometry(372, 3, 16, 37);
  PanBMPSliderFrame->SetThumbSize({14, 10});
  // The pan slider runs opposite to the stored pan: its value is 127 minus the pan, so a centred
  // pan of 64 sits at 63. UpdatePan and PanValueChangedByUser both apply this and have to stay in
  // step.
  PanBMPSliderFrame->Init(0, 126, 64, [this] { owner_->ExitTrackNameEditing(); },
                          [this](int v) { PanValueChangedByUser(v); });
  PanBMPSliderFrame->OnThumbReleased = [this] { ThumbReleased(); };
  PanBMPSliderFrame->OnRightClick = [this] { PanRightClick(); };
  auto* vl = new TVUBox(this);
  vl->setGeometry(259, 21, 92, 4);
  // The meter code casts this widget back to TVUBox without a check, so no other kind of widget
  // may be stored here.
  VULTPaintBox = vl;
  auto* vr = new TVUBox(this);
  vr->setGeometry(259, 26, 92, 4);
  VURTPaintBox = vr;
  MuteLKBMSpdBut = new TLKBMSpeedButton("M", QColor(240, 190, 60), this);
  MuteLKBMSpdBut->setObjectName("MuteLKBMSpdBut");
  MuteLKBMSpdBut->setGeometry(258, 31, 22, 12);
  MuteLKBMSpdBut->SetGroupIndex(2);
  MuteLKBMSpdBut->SetAllowAllUp(true);
  MuteLKBMSpdBut->OnMouseDown = [this] {
    owner_->ExitTrackNameEditing();
    const int t = TrackNumber;
    // State 2 is unmuted and any other value counts as muted, so a press turns 2 into 1 and
    // everything else into 2.
    const uint8_t state = Song.TrackVars->PlayState[t] == 2 ? 1 : 2;
    // The paired slot t + 48 is given the same state, and the port as well on the next line, so
    // that the two slots agree before the track status is sent.
    Song.TrackVars->PlayState[t] = Song.TrackVars->PlayState[t + 48] = state;
    Song.TrackVars->Port[t + 48] = Song.TrackVars->Port[t];
    SendTrackStatusToCompanion(t);
    owner_->NotifyArrangerThatTrkInfoChanged(t, kTrkMute);
    UpdateMute();
  };
  SoloSpeedButton = new TLKBMSpeedButton("S", QColor(90, 200, 90), this);
  SoloSpeedButton->setObjectName("SoloSpeedButton");
  SoloSpeedButton->setGeometry(282, 31, 22, 12);
  SoloSpeedButton->SetGroupIndex(3);
  SoloSpeedButton->SetAllowAllUp(true);
  SoloSpeedButton->OnMouseDown = [this] {
    owner_->ExitTrackNameEditing();
    const int t = TrackNumber;
    Song.TrackVars->Solo[t] = !Song.TrackVars->Solo[t];
    owner_->NotifyArrangerThatTrkInfoChanged(t, kTrkSolo);
    // A solo press leaves the track at play state 2, so a muted track is unmuted along with it,
    // and that change is reported as a notice of its own.
    if (Song.TrackVars->PlayState[t] != 2) {
      Song.TrackVars->PlayState[t] = 2;
      owner_->NotifyArrangerThatTrkInfoChanged(t, kTrkMute);
      UpdateMute();
    }
    // Whether a mute button is enabled depends on whether any track is soloed, so one solo press
    // can change the buttons of the other strips too.
    owner_->UpdateAllMuteButtons();
    // Which mute buttons may be pressed changed on the mixer's strips too.
    if (MixOut.NewMixerView)
      for (int o = 1; o <= 48; ++o) MixOut.NewMixerView->UpdateATrackGUISingleValue(o, kMixMute);
    SendTrackStatusToCompanion(t);
    UpdateSolo();
  };
  FXButton = new TLKBMSpeedButton("FX", QColor(120, 160, 230), this);
  FXButton->setObjectName("FXButton");
  FXButton->setGeometry(306, 31, 22, 12);
  FXButton->SetGroupIndex(9999);
  FXButton->SetAllowAllUp(true);
  FXButton->OnClick = [this] {
    owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkEffects);
    // The button's state comes from the track's plugin count and not from the click, so it is set
    // again after the owner has handled the request.
    UpdateFx();
  };

  // The lower half: four sends, velocity, transpose, loops.
  for (int i = 0; i < 4; ++i) {
    FXLabel[i] = new TStripLabel(this);
    FXLabel[i]->setObjectName(QStringLiteral("FX%1Label").arg(i + 1));
    FXLabel[i]->setGeometry(4 + i * 64, 50, 30, 14);
    FXLabel[i]->setFont(normal);
    FXLabel[i]->setAlignment(Qt::AlignCenter);
    FXLabel[i]->OnPress = [this, i](QMouseEvent* e) {
      // Only audio tracks can choose the bus of a send; on a MIDI track the label is a fixed
      // caption and a press does nothing.
      if (!IsMidi(TrackNumber)) owner_->PopupAuxMenu(TrackNumber, i + 1, e->globalPosition().toPoint());
    };
    FXLkbmTextSlider[i] = new TLkbmTextSlider(this);
    FXLkbmTextSlider[i]->setObjectName(QStringLiteral("FX%1LkbmTextSlider").arg(i + 1));
    FXLkbmTextSlider[i]->setGeometry(34 + i * 64, 50, 28, 14);
    FXLkbmTextSlider[i]->SetVal(100);
    FXLkbmTextSlider[i]->OnPress = [this] { owner_->ExitTrackNameEditing(); };
    // The index is captured by value, because the callback runs long after the loop variable is
    // gone.
    FXLkbmTextSlider[i]->OnValueChanged = [this, i](QWidget*) { SendChanged(i); };
  }
  // Makes a caption and its number field side by side, handing the caption back through the
  // reference. It captures the constructor's locals by reference, so it may only be used in here;
  // the press callback inside captures just the strip and can outlive it.
  auto textSlider = [&](const char* name, const QString& caption, int x, int min, int max, TStripLabel*& label) {
    label = new TStripLabel(caption, this);
    label->setGeometry(x, 70, 28, 14);
    label->setFont(normal);
    auto* s = new TLkbmTextSlider(this);
    s->setObjectName(name);
    s->setGeometry(x + 28, 70, 30, 14);
    s->SetMin(min);
    s->SetMax(max);
    s->SetVal(0);
    s->OnPress = [this] { owner_->ExitTrackNameEditing(); };
    return s;
  };
  LoopLkbmTextSlider = textSlider("LoopLkbmTextSlider", QString::fromStdString(PS(2285)), 4, 0, 999, LoopLabel);
  // The limits of this field and the next fit the signed bytes their values are stored in.
  VelLkbmTextSlider = textSlider("VelLkbmTextSlider", QString::fromStdString(PS(2286)), 68, -127, 127, VelLabel);
  XPOSLkbmTextSlider = textSlider("XPOSLkbmTextSlider", QString::fromStdString(PS(2287)), 132, -36, 36, XposLabel);
  LoopLkbmTextSlider->OnValueChanged = [this](QWidget*) {
    Song.TrackVars->LoopCount[TrackNumber] = static_cast<uint16_t>(LoopLkbmTextSlider->Val());
    owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkLoop);
  };
  XPOSLkbmTextSlider->OnValueChanged = [this](QWidget*) {
    Song.TrackVars->Transpose[TrackNumber] = static_cast<int8_t>(XPOSLkbmTextSlider->Val());
    owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkTranspose);
  };
  VelLkbmTextSlider->OnValueChanged = [this](QWidget*) {
    Song.TrackVars->VelocityOffset[TrackNumber] = static_cast<int8_t>(VelLkbmTextSlider->Val());
    owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkVelocity);
  };
  EditFXButton = new QPushButton(this);
  EditFXButton->setObjectName("EditFXButton");
  EditFXButton->setGeometry(262, 48, 100, 18);
  EditFXButton->setFont(normal);
  connect(EditFXButton, &QPushButton::clicked, this, [this] {
    owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkEffects);
    UpdateFx();
  });
  ApplyCatFXButton = new QPushButton(QString::fromStdString(PS(2316)), this);
  ApplyCatFXButton->setObjectName("ApplyCatFXButton");
  ApplyCatFXButton->setGeometry(262, 68, 100, 18);
  ApplyCatFXButton->setFont(normal);
  connect(ApplyCatFXButton, &QPushButton::clicked, this,
          [this] { owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkLoadCategoryFX); });

  // Selection, name editing.
  InstrumentImage->OnPress = [this](QMouseEvent* e) {
    owner_->ExitTrackNameEditing();
    // The right and middle buttons open the menu regardless; the option only decides whether the
    // left one does too.
    const bool leftOpens = MainOptions.GetBool(MainOpt::TrackIconClickOpensMenu);
    if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton || leftOpens)
      owner_->PopupTrackMenu(TrackNumber, e->globalPosition().toPoint());
  };
  InstrumentImage->OnDoubleClick = [this](QMouseEvent* e) {
    owner_->PopupTrackMenu(TrackNumber, e->globalPosition().toPoint());
  };
  TrackNameLabel->OnPress = [this](QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
      // The label's corner is passed in screen coordinates, so the owner can place its editor over
      // the name whatever window that editor belongs to.
      owner_->EnterTrackNameEditing(TrackNameLabel->mapToGlobal(QPoint(0, 0)), TrackNumber);
      return;
    }
    SelectionClick(e, false);
  };
  TrackNameLabel->OnDoubleClick = [this](QMouseEvent*) {
    owner_->EnterTrackNameEditing(TrackNameLabel->mapToGlobal(QPoint(0, 0)), TrackNumber);
  };
  PatchNameLabel->OnPress = [this](QMouseEvent* e) {
    owner_->ExitTrackNameEditing();
    if (e->button() != Qt::RightButton) SelectionClick(e, false);
  };
  TrackInfoLabel->OnPress = [this](QMouseEvent* e) {
    owner_->ExitTrackNameEditing();
    // On this label Ctrl and Shift trade places.
    if (e->button() != Qt::RightButton) SelectionClick(e, true);
  };
  TrackNumberLabel->OnPress = [this](QMouseEvent* e) {
    owner_->ExitTrackNameEditing();
    if (e->button() == Qt::RightButton) return;
    // The selection changes before the owner hears of the press, so the moves and the release that
    // follow work with the new selection.
    SelectionClick(e, false);
    if (e->button() == Qt::LeftButton) owner_->TrackNumberLabelPress(TrackNumber, TrackNumberLabel, e->position().toPoint());
  };
  TrackNumberLabel->OnMove = [this](QMouseEvent* e) {
    owner_->TrackNumberLabelMouseMove(TrackNumber, e->position().toPoint(), e->buttons(), e->modifiers());
  };
  TrackNumberLabel->OnRelease = [this](QMouseEvent* e) {
    owner_->TrackNumberLabelMouseUp(e->globalPosition().toPoint(), e->modifiers());
  };
  setMouseTracking(false);
  // Must follow the creation of every control: one added later would not be watched, so it would
  // paint over the picture and its changes would not mark the picture stale.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  UpdateTheStrings();
}

// Sets the tooltips only. Tooltip changes are among the events the filter lets pass, so this
// leaves the kept picture valid.
void TTrkInfoCompositeFrame::UpdateTheStrings() {
  auto hint = [](QWidget* w, int id) { w->setToolTip(QString::fromStdString(PSHint(id))); };
  hint(TrackNumberLabel, 2307);
  hint(InstrumentImage, 2277);
  hint(TrackNameLabel, 2278);
  hint(PatchNameLabel, 2279);
  hint(TrackInfoLabel, 2280);
  hint(MuteLKBMSpdBut, 2281);
  hint(VULTPaintBox, 2282);
  hint(VURTPaintBox, 2282);
  for (int i = 0; i < 4; ++i) hint(FXLkbmTextSlider[i], 5017 + i);
  hint(VelLkbmTextSlider, 5021);
  hint(XPOSLkbmTextSlider, 5022);
  hint(LoopLkbmTextSlider, 5023);
  hint(EditFXButton, 5024);
  hint(ApplyCatFXButton, 5025);
  hint(FXButton, 5369);
  SoloSpeedButton->setToolTip(QString::fromStdString(PS(5370)));
}

// With this off no picture is taken or shown, and the background and the controls paint directly
// each time.
bool TTrkInfoCompositeFrame::PicturesKept = true;

namespace {

// One hold for all strips together, not one for each.
bool g_picturesHeld = false;
// The strips whose picture waits for the release.
std::vector<QPointer<TTrkInfoCompositeFrame>> g_heldRetakes;

}  // namespace

// While held, stale strips gather in a list instead of each posting a retake; the release posts
// them. Holds are not counted, so a single release ends the hold however often it was set.
void TTrkInfoCompositeFrame::HoldPictures(bool hold) {
  g_picturesHeld = hold;
  if (hold) return;
  std::vector<QPointer<TTrkInfoCompositeFrame>> waiting;
  // The list is emptied before its strips are handled. Strips destroyed in the meantime read as
  // null through QPointer and are skipped.
  waiting.swap(g_heldRetakes);
  for (const QPointer<TTrkInfoCompositeFrame>& strip : waiting)
    if (strip) {
      strip->retakeHeld_ = false;
      strip->PostRetake();
    }
}

// Marks the picture stale and asks for a new one. It does nothing while a picture is being taken,
// as the events the rendering sends to the controls would otherwise spoil the very picture in
// progress.
void TTrkInfoCompositeFrame::InvalidatePicture() {
  if (takingPicture_) return;
  // Only the step from valid to stale needs a repaint; further changes before the retake find the
  // strip already drawing directly.
  if (pictureValid_) update();
  pictureValid_ = false;
  PostRetake();
}

void TTrkInfoCompositeFrame::PostRetake() {
  // The picture is taken once the change is complete: from the event loop,
  // not from a paint a control's repaint starts halfway through a change.
  if (retakePosted_) return;
  if (g_picturesHeld) {
    // The flag keeps a strip from entering the waiting list twice during one hold.
    if (!retakeHeld_) g_heldRetakes.emplace_back(this);
    retakeHeld_ = true;
    return;
  }
  retakePosted_ = true;
  // The strip is the context of the queued call, so Qt drops the call if the strip is destroyed
  // first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        retakePosted_ = false;
        TakePictureIfStale();
      },
      Qt::QueuedConnection);
}

// Returning true keeps an event from the control, and that happens only for paints the picture
// already covers. All other events reach the control as usual, after any that may alter its look
// have marked the picture stale.
bool TTrkInfoCompositeFrame::eventFilter(QObject* watched, QEvent* e) {
  // While the picture is taken the controls have to paint themselves for real.
  if (takingPicture_) return false;
  switch (e->type()) {
    // A control paints over the picture only while it is not kept.
    case QEvent::Paint: {
      // The meters change while a song plays: they paint themselves, over
      // the picture (they fill their whole rectangles).
      if (!ShowsPicture() || watched == VULTPaintBox || watched == VURTPaintBox) return false;
      // A control that fills its own background has done so before its
      // paint event: the picture goes over it again.
      auto* w = static_cast<QWidget*>(watched);
      if (w->autoFillBackground()) {
        // The source rectangle is in device pixels. At ratio 2 the number label at (2, 2), 18 by
        // 14, is copied from (4, 4), 36 by 28.
        const qreal ratio = picture_.devicePixelRatio();
        QPainter p(w);
        p.drawImage(QRectF(w->rect()), picture_,
                    QRectF(QPointF(w->mapTo(this, QPoint(0, 0))) * ratio, QSizeF(w->size()) * ratio));
      }
      return true;
    }
    // What leaves a control's look as it is.
    case QEvent::ToolTip:
    case QEvent::ToolTipChange:
    case QEvent::StatusTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::CursorChange:
    case QEvent::MetaCall:
    case QEvent::DeferredDelete:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
      return false;
    default:
      // Anything else may change it (a press, a drag, the pointer crossing
      // it, a move, a new palette, a change of enabled state).
      InvalidatePicture();
      return false;
  }
}

void TTrkInfoCompositeFrame::resizeEvent(QResizeEvent* e) {
  InvalidatePicture();
  QWidget::resizeEvent(e);
}

void TTrkInfoCompositeFrame::changeEvent(QEvent* e) {
  InvalidatePicture();
  QWidget::changeEvent(e);
}

// Label texts should go through here: unchanged text keeps the picture, changed text marks it
// stale.
void TTrkInfoCompositeFrame::SetLabelText(QLabel* label, const QString& text) {
  if (label->text() == text) return;
  InvalidatePicture();
  label->setText(text);
}

// Turns a click into a selection: Ctrl toggles the track, Shift toggles it with the owner's last
// argument set, and a plain click makes it current. With both keys held, Ctrl wins.
void TTrkInfoCompositeFrame::SelectionClick(QMouseEvent* e, bool keysExchanged) {
  const Qt::KeyboardModifiers m = e->modifiers();
  bool ctrl = m & Qt::ControlModifier, shift = m & Qt::ShiftModifier;
  if (keysExchanged) std::swap(ctrl, shift);
  const int t = TrackNumber;
  if (ctrl) {
    // The current track is put into the selection first, so that adding another keeps it. It also
    // matters when t is the current track itself: it then reads as selected, and the click takes
    // it out.
    Song.TrackVars->Selected[Song.TrackVars->CurrentTrack] = true;
    owner_->SelectNewTrack(t, !Song.TrackVars->Selected[t], false);
  } else if (shift) {
    owner_->SelectNewTrack(t, !Song.TrackVars->Selected[t], true);
  } else {
    owner_->SelectCurrentTrack(t);
  }
}

void TTrkInfoCompositeFrame::mousePressEvent(QMouseEvent* e) {
  owner_->ExitTrackNameEditing();
  // The lower background selects like the name.
  if (e->position().y() >= 45) SelectionClick(e, false);
}

void TTrkInfoCompositeFrame::DrawBackground(QPainter& p) {
  // The clamp keeps a state outside 0..2 from reading past the three pictures.
  p.drawImage(0, 0, top_[std::clamp(selState_, 0, 2)]);
  // The drawn fallback is 50 pixels high, so the strip's lower edge at 90 cuts off its last five
  // rows.
  p.drawImage(0, 45, bottom_);
  p.setPen(QColor(90, 90, 96));
  p.drawLine(0, 44, width(), 44);
}

// Renders the strip and its controls into picture_. A hidden strip is left stale; its next paint
// posts the retake again.
void TTrkInfoCompositeFrame::TakePictureIfStale() {
  if (!PicturesKept || takingPicture_ || isHidden()) return;
  const qreal ratio = devicePixelRatioF();
  // The buffer is sized in device pixels: 396 by 90 at ratio 1.5 becomes 594 by 135.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (pictureValid_ && picture_.size() == pixels) return;
  if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  // A new image starts with ratio 1, so this has to be set before rendering or the contents would
  // come out at the wrong scale.
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(Qt::transparent);
  // While this is set ShowsPicture answers false, so the strip's paint draws the background
  // instead of copying the unfinished picture into itself.
  takingPicture_ = true;
  render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
  takingPicture_ = false;
  pictureValid_ = true;
}

// The strip's paint and the event filter both ask this, and they must get the same answer: a
// control silenced without the picture beneath it would show as a hole. The size test covers the
// time between a resize and the retake.
bool TTrkInfoCompositeFrame::ShowsPicture() const {
  return PicturesKept && pictureValid_ && !takingPicture_ && picture_.deviceIndependentSize().toSize() == size();
}

void TTrkInfoCompositeFrame::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Covers the first showing and strips that were hidden when their retake ran. This paint still
  // draws directly; later ones use the picture.
  if (PicturesKept && !pictureValid_ && !takingPicture_) PostRetake();
  if (ShowsPicture()) {
    p.drawImage(e->rect(), picture_, QRectF(QPointF(e->rect().topLeft()) * picture_.devicePixelRatio(),
                                            QSizeF(e->rect().size()) * picture_.devicePixelRatio()));
    return;
  }
  DrawBackground(p);
}

// Changes only the number and its label. The other Update methods have to follow before the strip
// shows the new track's values.
void TTrkInfoCompositeFrame::SetTrackNumber(int32_t track) {
  if (track != TrackNumber) InvalidatePicture();
  TrackNumber = track;
  SetLabelText(TrackNumberLabel, QString::number(track));
}

void TTrkInfoCompositeFrame::SetTrackSelectedOrCurrent(int state) {
  if (state != selState_) InvalidatePicture();
  selState_ = state;
  QPalette p = TrackNumberLabel->palette();
  // Red marks the current track, yellow a selected one, grey the rest.
  p.setColor(QPalette::Window, state == 2 ? QColor(255, 0, 0) : state == 1 ? QColor(255, 255, 0) : QColor(192, 192, 192));
  p.setColor(QPalette::WindowText, state == 2 ? Qt::white : Qt::black);
  TrackNumberLabel->setPalette(p);
  update();
}

// Fits the lower half to the kind of track: MIDI shows loop, velocity and transpose with fixed
// send captions, while audio hides those and shows the number of the bus each send feeds.
void TTrkInfoCompositeFrame::UpdateTrackType() {
  const bool midi = IsMidi(TrackNumber);
  for (QWidget* w : std::initializer_list<QWidget*>{LoopLabel, VelLabel, XposLabel, LoopLkbmTextSlider,
                                                    VelLkbmTextSlider, XPOSLkbmTextSlider})
    w->setVisible(midi);
  static const int kMidiSend[4] = {2290, 2291, 2730, 2731};
  for (int i = 0; i < 4; ++i) {
    QPalette p = FXLabel[i]->palette();
    if (midi) {
      SetLabelText(FXLabel[i], QString::fromStdString(PS(kMidiSend[i])));
      p.setColor(QPalette::Window, QColor(128, 128, 128));
      p.setColor(QPalette::WindowText, Qt::white);
      FXLabel[i]->setCursor(Qt::ArrowCursor);
    } else {
      // This table counts tracks from 0, unlike the volume, pan and send arrays, which are indexed
      // by the track number itself.
      SetLabelText(FXLabel[i], QString::fromStdString(PS(3532) + " " + std::to_string(Song.MixerTable.AuxSendBus[i][TrackNumber - 1])));
      p.setColor(QPalette::Window, Qt::white);
      p.setColor(QPalette::WindowText, Qt::black);
      FXLabel[i]->setCursor(Qt::PointingHandCursor);
    }
    FXLabel[i]->setAutoFillBackground(true);
    // The same palette again would only be resolved again.
    const QPalette& now = FXLabel[i]->palette();
    // Two palettes can have equal colours and still differ in which roles were set explicitly, so
    // the masks are compared as well.
    if (p != now || p.resolveMask() != now.resolveMask()) FXLabel[i]->setPalette(p);
  }
  EditFXButton->setText(QString::fromStdString(PS(midi ? 2292 : 2293)));
  ApplyCatFXButton->setVisible(!midi);
}

void TTrkInfoCompositeFrame::UpdateTrackIcon() {
  const std::string file = TrackIconFile(TrackNumber);
  QImage img;
  if (file.empty() || !img.load(QString::fromStdString(file))) {
    // The program's own generic icons stand in for missing pictures.
    const int t = TrackNumber;
    const char* name = IsMidi(t) ? (TrackMidiChannel(t) == 10 ? "GenericMIDIDrumKit" : "GenericMIDI")
                                 : (Song.TrackVars->TrackType[t] == 3 ? "GenericAudioStereo" : "GenericAudio");
    img = StripResourceImage(name);
  }
  // This compares the pixels, so two tracks with the same icon keep the strip's picture valid as
  // rows scroll.
  if (!icon_.isNull() && img == icon_) return;
  InvalidatePicture();
  icon_ = img;
  InstrumentImage->setPixmap(QPixmap::fromImage(img));
}

namespace {

// The count of a name's leading characters that fit a label's width (with a
// little slack): measured once a name, font and width, as the strips show
// the same tracks again whenever the rows scroll.
int FittingChars(const QFont& font, const QString& name, int width) {
  static QHash<QString, int> fitting;
  // The null characters keep the parts apart: without them width 17 with name "8x" and width 178
  // with name "x" would share an entry.
  const QString key = font.key() + QChar(0) + QString::number(width) + QChar(0) + name;
  if (const auto it = fitting.constFind(key); it != fitting.constEnd()) return *it;
  const QFontMetrics fm(font);
  // Nearly half the width of an A may stick out before a character counts as not fitting, about 3
  // pixels for an A of 7.
  const double slack = fm.horizontalAdvance('A') / 2.2;
  int k = name.size();
  // Stops at the first length that overflows. If even one character is too wide the result is 0;
  // if nothing overflows it is the whole length.
  for (int n = 1; n <= name.size(); ++n)
    if (fm.horizontalAdvance(name.left(n)) - width > slack) {
      k = n - 1;
      break;
    }
  // Starts over rather than growing without limit as names and fonts change.
  if (fitting.size() > 1024) fitting.clear();
  fitting.insert(key, k);
  return k;
}

}  // namespace

// Shows the patch name, preceded by whatever part of the track name did not fit on the line above.
// If 10 characters of "Acoustic Guitar" fit, a patch "Piano" shows as "uitar Piano". It reads the
// name label, so UpdateTrackName has to run first.
void TTrkInfoCompositeFrame::SetTrackPatchName(const std::string& patchName) {
  const QString name = TrackNameLabel->text();
  const int k = FittingChars(TrackNameLabel->font(), name, TrackNameLabel->contentsRect().width());
  const int t = TrackNumber;
  // On MIDI channel 10 a fixed catalogue text takes the place of the patch name passed in.
  const std::string p = IsMidi(t) && TrackMidiChannel(t) == 10 ? PS(1297) : patchName;
  QString text = QString::fromStdString(p);
  if (k < name.size()) text = name.mid(k) + " " + text;
  SetLabelText(PatchNameLabel, text);
}

void TTrkInfoCompositeFrame::UpdateTrackName() {
  const QString name = QString::fromStdString(TrackDisplayName(TrackNumber));
  SetLabelText(TrackNameLabel, name);
  QPalette p = TrackNameLabel->palette();
  const uint8_t kind = Song.MixerTable.GeneratedTrackInfo[TrackNumber - 1][10];
  // Kinds 0 and 5 keep the name black; any other turns it dark green.
  p.setColor(QPalette::WindowText, kind != 0 && kind != 5 ? QColor(0, 96, 0) : QColor(Qt::black));
  TrackNameLabel->setPalette(p);
  TrackNameLabel->update();
}

void TTrkInfoCompositeFrame::SetTrackInfoLine(const std::string& line) {
  SetLabelText(TrackInfoLabel, QString::fromStdString(line));
}

// Builds the tooltips that quote current values. The icon's hint takes its patch text from the
// label, so SetTrackPatchName has to come first.
void TTrkInfoCompositeFrame::BuildBigInfoHint() {
  const int t = TrackNumber;
  InstrumentImage->setToolTip(QString::fromStdString(BuildBigInfoHintText(t, PatchNameLabel->text().toStdString())));
  const int v = Song.MixerTable.Volume[t];
  // Volume 127 gives 0.0 and 64 gives -11.9. Zero is handled apart because its logarithm is not
  // finite.
  const QString db = v > 0 ? QString::number(40 * std::log10(v / 127.0), 'f', 1) : QStringLiteral("-inf");
  VolumeBMPSliderFrame->setToolTip(QString::fromStdString(PS(2283)) + " " + db + " db");
  // Pan is stored around 64: a value of 44 reads as 20L, 84 as 20R, and 64 as a plain 0.
  const int pan = Song.MixerTable.Pan[t] - 64;
  PanBMPSliderFrame->setToolTip(QString::fromStdString(PS(2284)) + " " + QString::number(std::abs(pan)) +
                                (pan < 0 ? "L" : pan > 0 ? "R" : ""));
}

void TTrkInfoCompositeFrame::UpdateVol() {
  SetValue(this, VolumeBMPSliderFrame, Song.MixerTable.Volume[TrackNumber]);
}

void TTrkInfoCompositeFrame::UpdatePan() {
  // Mirrors the stored pan for the slider: 127 goes to 0 and 1 to 126.
  SetValue(this, PanBMPSliderFrame, 127 - Song.MixerTable.Pan[TrackNumber]);
}

void TTrkInfoCompositeFrame::UpdateLoop() { SetValue(this, LoopLkbmTextSlider, Song.TrackVars->LoopCount[TrackNumber]); }
void TTrkInfoCompositeFrame::UpdateVel() { SetValue(this, VelLkbmTextSlider, Song.TrackVars->VelocityOffset[TrackNumber]); }
void TTrkInfoCompositeFrame::UpdateXpos() { SetValue(this, XPOSLkbmTextSlider, Song.TrackVars->Transpose[TrackNumber]); }
void TTrkInfoCompositeFrame::UpdateSend(int i) {
  SetValue(this, FXLkbmTextSlider[i], MixerSendArray(Song.MixerTable, i)[TrackNumber]);
}

void TTrkInfoCompositeFrame::UpdateMute() {
  const int t = TrackNumber;
  const bool down = Song.TrackVars->PlayState[t] != 2;
  // The button is disabled only when some other track is soloed and this one is neither soloed nor
  // muted. A muted track can therefore still be unmuted during a solo.
  const bool enabled = Song.TrackVars->Solo[t] || !AnyTrackSoloed() || Song.TrackVars->PlayState[t] != 2;
  if (MuteLKBMSpdBut->Down() == down && MuteLKBMSpdBut->isEnabled() == enabled) return;
  InvalidatePicture();
  MuteLKBMSpdBut->setEnabled(true);
  MuteLKBMSpdBut->SetDown(down);
  MuteLKBMSpdBut->setEnabled(enabled);
  MuteLKBMSpdBut->repaint();
}

void TTrkInfoCompositeFrame::UpdateSolo() {
  const bool down = Song.TrackVars->Solo[TrackNumber];
  if (SoloSpeedButton->Down() != down) InvalidatePicture();
  SoloSpeedButton->SetDown(down);
}

void TTrkInfoCompositeFrame::UpdateFx() {
  // The plugin host may not have set its hook; the button then stays up.
  const bool down = PluginHostHooks.TrackPluginCount && PluginHostHooks.TrackPluginCount(TrackNumber) > 0;
  if (FXButton->Down() != down) InvalidatePicture();
  FXButton->SetDown(down);
}

// Brings both meters to one position of the level ring. Normally it reads the new level and skips
// a box whose level is unchanged; with allowRedraw it repaints the last shown level instead of
// reading the ring.
void TTrkInfoCompositeFrame::DrawTheVuMeters(int vuIndx, bool allowRedraw) {
  vuIndx = std::clamp(vuIndx, 0, kVURingSize - 1);
  auto draw = [&](QWidget* box, bool right, float& last) {
    // After a reset the last level is -1, which a forced redraw shows as empty.
    const float level = allowRedraw ? std::max(0.0f, last) : VULevelAt(TrackNumber, right, vuIndx);
    if (!allowRedraw && level == last) return;
    // Only the drawn level is clamped; last keeps the raw value, so the comparison with the next
    // reading stays exact.
    static_cast<TVUBox*>(box)->Level = std::clamp(level, 0.0f, 1.0f);
    box->update();
    ClearVUEntry(TrackNumber, right, vuIndx);
    last = level;
  };
  draw(VULTPaintBox, false, LastLeftLevel);
  draw(VURTPaintBox, true, LastRightLevel);
  ClearVUTrail(TrackNumber, vuIndx);
}

void TTrkInfoCompositeFrame::ResetVuMeters() {
  // A level of -1 differs from any reading of zero or more, so the next call draws the meters even
  // when they are silent.
  LastLeftLevel = LastRightLevel = -1.0f;
}

float TTrkInfoCompositeFrame::ShownVULevel(bool right) const {
  return static_cast<const TVUBox*>(right ? VURTPaintBox : VULTPaintBox)->Level;
}

// Runs for drags and, through VolumeRightClick, for typed values.
void TTrkInfoCompositeFrame::VolValueChangedByUser(int value) {
  const int t = TrackNumber;
  Song.MixerTable.Volume[t] = static_cast<uint8_t>(value);
  // A stereo track also keeps its volume in the paired slot.
  if (Song.TrackVars->TrackType[t] == 3) Song.MixerTable.Volume[t + 48] = static_cast<uint8_t>(value);
  owner_->NotifyArrangerThatTrkInfoChanged(t, kTrkVolume);
  PostMixerValueToPartner(WM_USER + 18, t, value);
}

void TTrkInfoCompositeFrame::PanValueChangedByUser(int value) {
  // Undoes the mirroring of UpdatePan: slider value 63 is stored as 64, the centre.
  Song.MixerTable.Pan[TrackNumber] = static_cast<uint8_t>(127 - value);
  owner_->NotifyArrangerThatTrkInfoChanged(TrackNumber, kTrkPan);
  PostMixerValueToPartner(WM_USER + 19, TrackNumber, value);
}

// Asks for a volume in a dialog and then follows the same path as a drag. The dialog works on a
// local copy, so declining it returns before the slider or the table is touched here.
void TTrkInfoCompositeFrame::VolumeRightClick() {
  const int t = TrackNumber;
  int32_t v = Song.MixerTable.Volume[t];
  if (!IsMidi(t) || GetTrackOutputPort(t) > 16) {
    // Audio tracks and soft synths: the volume-and-boost dialog.
    if (!EditVolumeAndTrim(t, v, this)) return;
  } else if (!InputIntegerValue(v, 0, 127, 3, 49153, PS(754) + " " + PS(5294) + " ", this)) {
    return;
  }
  VolumeBMPSliderFrame->SetVal(v);
  // The value is read back from the slider, so what is stored is what the slider shows.
  VolValueChangedByUser(VolumeBMPSliderFrame->Val());
  ThumbReleased();
  owner_->UpdateAllControllerValues();
}

void TTrkInfoCompositeFrame::PanRightClick() {
  const int t = TrackNumber;
  int32_t v = Song.MixerTable.Pan[t] - 64;
  if (!InputIntegerValue(v, -63, 63, 3, 49153, PS(754) + " (-63 - 63)", this)) return;
  // The typed pan is centred on 0 with left negative. Entering -20 sets the slider to 83, which
  // PanValueChangedByUser stores as 44, and that reads as 20L in the hint.
  PanBMPSliderFrame->SetVal(63 - v);
  PanValueChangedByUser(PanBMPSliderFrame->Val());
  ThumbReleased();
  owner_->UpdateAllControllerValues();
}

void TTrkInfoCompositeFrame::SendChanged(int i) {
  const int t = TrackNumber;
  auto& a = MixerSendArray(Song.MixerTable, i);
  // Sends are written to both slots for every type of track, unlike the volume, which is paired
  // only for stereo.
  a[t] = a[t + 48] = static_cast<uint8_t>(FXLkbmTextSlider[i]->Val());
  owner_->NotifyArrangerThatTrkInfoChanged(t, kSendCodes[i][IsMidi(t) ? 0 : 1]);
}

// Runs once when a thumb is let go or a typed value is accepted, not for each value on the way,
// because it restarts playback. Audio tracks that can't follow the change begin the latency wait
// before that restart.
void TTrkInfoCompositeFrame::ThumbReleased() {
  const int t = TrackNumber;
  if (!IsMidi(t) && !CanFollowAudio()) StartAudioLatencyWait();
  RestartPlaybackForAudio(t);
}

}  // namespace vx
