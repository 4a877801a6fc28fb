/*
 * Builds a modal chooser with one radio button per event kind and returns the picked kind as a
 * byte. The constructor lays the buttons out from a table, hides the kinds that the caller does
 * not offer and connects each button so that a click writes its kind into ChosenKind.
 * RunEventChoiceDialog runs the form once and hands ChosenKind back, or 0 on Cancel.
 */
#include "editing/ui/event_choice_dialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "song/event_list.h"

namespace vx {

namespace {

// A catalogue text, or the built-in English one while the catalogue lacks it.
QString CatalogueText(int id, const char* english) {
  // English is used only when the catalogue lacks the id and no language module is loaded either.
  // With a module loaded, PS is asked in both cases.
  if (!CatalogueHasId(static_cast<uint16_t>(id)) && !LanguageDLL) return QString::fromUtf8(english);
  return QString::fromStdString(PS(id));
}

}  // namespace

TEVENTCHOICE::TEVENTCHOICE(QWidget* owner, const std::string& caption, uint8_t initialKind, int32_t helpContext,
                           bool showSysex)
    : TVXForm(owner), ChosenKind(initialKind == 0 ? 1 : initialKind) {
  // An initialKind of 0 has become 1 by now, which matches no button. Nothing is checked then, and
  // OK without a click returns 1, which the caller can tell from Cancel's 0.
  setObjectName("EVENTCHOICE");
  setWindowTitle(QString::fromStdString(caption));
  setProperty("helpContext", helpContext);
  setFixedSize(280, 270);
  EventType = new QGroupBox(CatalogueText(1221, "Event Type"), this);
  EventType->setObjectName("EventType");
  EventType->setGeometry(10, 8, 260, 216);

  const bool lyricKinds = helpContext == kEventChoiceWithLyricsContext;
  struct TButton {
    // A reference to the dialog's own pointer, so assigning b.Button in the loop below sets the
    // member itself.
    QRadioButton*& Button;
    const char* Name;
    int Message;
    const char* English;
    uint8_t Kind;
    bool Shown;
  } buttons[] = {
      {Note, "Note", 136, "&Note", 0x90, true},
      {KeyAftertouch, "KeyAftertouch", 137, "&Key Aftertouch", 0xA0, true},
      {ControlChange, "ControlChange", 138, "&Control Change", 0xB0, true},
      {ProgramChange, "ProgramChange", 139, "&Program Change", 0xC0, true},
      {ChannelAftertouch, "ChannelAftertouch", 140, "C&hannel Aftertouch", 0xD0, true},
      {PitchBend, "PitchBend", 141, "Pitch &Bend", 0xE0, true},
      {Lyric, "Lyric", 1074, "&Lyric", kTextEventType, lyricKinds},
      {SysexRadio, "SysexRadio", 0, "&Sysex", kSysexEventType, showSysex},
  };
  int y = 22;
  for (auto& b : buttons) {
    // Message 0 marks a caption that has no catalogue id and stays English.
    b.Button = new QRadioButton(b.Message ? CatalogueText(b.Message, b.English) : QString::fromUtf8(b.English),
                                EventType);
    b.Button->setObjectName(b.Name);
    b.Button->setGeometry(14, y, 230, 22);
    // Kinds that are not offered still get a button, so that no member pointer is left unset, but
    // they take no room. With six shown, y ends at 22 + 6 * 24 = 166.
    b.Button->setVisible(b.Shown);
    if (b.Shown) {
      y += 24;
      // Lyric and sysex kinds count only where the lyric kinds are offered.
      if (b.Kind == ChosenKind && (b.Kind >= 0x80 || lyricKinds)) b.Button->setChecked(true);
    }
    // Copied because the click handler outlives the table, which is local to the constructor.
    const uint8_t kind = b.Kind;
    connect(b.Button, &QRadioButton::clicked, this, [this, kind] { ChosenKind = kind; });
  }
  EventType->setFixedHeight(y + 6);

  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  HelpButton = new QPushButton("&Help", this);
  int x = 20;
  for (auto [b, tag] : {std::pair{OKButton, 1}, std::pair{CancelButton, 2}, std::pair{HelpButton, 3}}) {
    b->setGeometry(x, y + 24, 75, 25);
    SetTag(b, tag);
    x += 82;
  }
  // Replaces the provisional height of 270 set above. Six shown kinds give 166 + 60 = 226, eight
  // give 214 + 60 = 274.
  setFixedHeight(y + 60);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TEVENTCHOICE::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TEVENTCHOICE::reject);
  TranslateOKCancelHelp(this);
}

uint8_t RunEventChoiceDialog(const std::string& caption, uint8_t initialKind, int32_t helpContext, bool showSysex) {
  TEVENTCHOICE dlg(nullptr, caption, initialKind, helpContext, showSysex);
  if (RunModal(&dlg) != QDialog::Accepted) return 0;
  return dlg.ChosenKind;
}

}  // namespace vx
