// The main window's captions as a user with a language module meets them: the
// program starts with the module chosen, and every row of the caption table
// finds its menu item, menu or label and shows the module's text, while the
// controls of other forms that happen to share a name keep theirs.
#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/paths.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Rows that find no control in this window, each with its reason:
// "same" - another row with the same message id captions the one control
//          that stands for both (named in `by`);
// "unbuilt" - the window has no such item, submenu or label;
// "inert" - an item that does nothing (or is hidden and does nothing);
// "linux" - a command of the other system's control panel.
struct TAbsent {
  const char* name;
  const char* reason;
  const char* by = nullptr;
};
const TAbsent kAbsent[] = {
    {"SaveAsSpecial1", "unbuilt"},
    {"Scrap1", "unbuilt"},
    {"OpenfromFavoriteFolder2", "same", "OpenfromFavoriteFolder1"},
    {"DrumPatchMap1", "unbuilt"},
    {"Render1", "unbuilt"},
    {"SaveTracktoFile1", "same", "MenuSaveTracktoFile"},
    {"MenuModeOnMessages", "unbuilt"},
    {"MenuGeneralPreferences", "inert"},
    {"MenuFilePreferences", "inert"},
    {"MenuPreferences", "unbuilt"},
    {"MenuNewWindow", "unbuilt"},
    {"MenuShowView", "inert"},
    {"SaveToFavorite", "same", "SavetoFavoriteFolders1"},
    {"NowLabel", "unbuilt"},
    {"TimeLabel", "unbuilt"},
    {"FromLabel", "same", "Label14"},
    {"ThruLabel", "same", "Label15"},
    {"KeyLabel", "unbuilt"},
    {"Label5", "unbuilt"},
    {"Label6", "unbuilt"},
    {"Label25", "unbuilt"},
    {"Label13", "unbuilt"},
    {"Label24", "unbuilt"},
};

// Items captioned again after start-up from texts of their own: the level
// labels by the tool-bar layout (long or short as the width asks), Undo by
// the undo history, the clipboard items by the Edit menu's target.
const std::map<std::string, std::vector<uint16_t>> kCaptionedAgain = {
    {"Label17", {1777, 5557}}, {"Label18", {1778, 5558}}, {"MenuUndo", {884, 368}},
    {"MenuCut", {885, 292}},   {"MenuCopy", {886, 293}},  {"MenuPaste", {887, 285}},
    {"MenuOneTrackPaste", {888, 286}}};

class MainFormCaptionsEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    form.reset();
    SetHResourceDLL(nullptr);
    FreeLanguageModule();
    LanguageCode = 0;
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
    std::filesystem::remove(ProgramFolderPath() + "VXWG.lng", ec);
    ProgramTest::TearDown();
  }

  // Chooses German with a module that gives every caption id the text
  // "<id>" (followed by a tab and a key name for the texts that are cut).
  void ChooseGermanModule() {
    std::map<uint16_t, bool> cut{{5568, false}};
    for (const auto& [row, ids] : kCaptionedAgain)
      for (uint16_t id : ids) cut[id] = false;
    for (const TMainFormCaption& c : MainFormCaptions()) cut[c.Id] = cut[c.Id] || c.CutAtControls;
    std::ostringstream module;
    for (const auto& [id, withKey] : cut) module << id << "\t<" << id << ">" << (withKey ? "\\tStrg+X" : "") << "\n";
    EnsureFolder(ProgramFolderPath());
    EnsureFolder(SettingsFolderPath());
    test::WriteFileBytes(ProgramFolderPath() + "VXWG.lng", module.str());
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=German") + '\0' + "\n");
  }

  // Whether a control is the main window's own: not inside a child window
  // or a level meter's frame (forms with names of their own).
  bool OfMainWindow(const QObject* o) const {
    for (const QObject* p = o->parent(); p && p != form.get(); p = p->parent()) {
      if (qobject_cast<const QMdiSubWindow*>(p) || dynamic_cast<const THorzVUMeterFrame*>(p)) return false;
      const auto* w = qobject_cast<const QWidget*>(p);
      if (w && w->isWindow() && !qobject_cast<const QMenu*>(w)) return false;
    }
    return true;
  }

  // The captions the window shows for a row: its menu items (a menu goes by
  // its action) and labels.
  std::vector<std::string> CaptionsOf(const char* row) const {
    const QString name = QString::fromLatin1(row);
    std::vector<std::string> out;
    for (QAction* a : form->findChildren<QAction*>())
      if ((a->objectName() == name || a->property(kCaptionNameProperty).toString() == name) && OfMainWindow(a))
        out.push_back((a->menu() ? a->menu()->title() : a->text()).toStdString());
    for (QLabel* l : form->findChildren<QLabel*>(name))
      if (OfMainWindow(l)) out.push_back(l->text().toStdString());
    return out;
  }
};

TEST_F(MainFormCaptionsEndToEnd, EveryRowCaptionsItsControlAndNoOtherForm) {
  ChooseGermanModule();
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(LanguageCode, 7);
  ASSERT_NE(LanguageDLL, nullptr);

  std::map<std::string, uint16_t> idOf;
  for (const TMainFormCaption& c : MainFormCaptions()) idOf[c.Name] = c.Id;
  std::map<std::string, const TAbsent*> expectedAbsent;
  for (const TAbsent& a : kAbsent) {
    ASSERT_TRUE(idOf.count(a.name)) << a.name << " is no row of the table";
    expectedAbsent[a.name] = &a;
  }

  std::string absent, applying, wrong;
  for (const TMainFormCaption& c : MainFormCaptions()) {
    const std::vector<std::string> shown = CaptionsOf(c.Name);
    const bool expected = expectedAbsent.count(c.Name) != 0;
    if (shown.empty() != expected) (expected ? applying : absent) += std::string(c.Name) + "\n";
    std::vector<uint16_t> ids{c.Id};
    if (kCaptionedAgain.count(c.Name)) ids = kCaptionedAgain.at(c.Name);
    for (const std::string& s : shown) {
      bool ok = false;
      for (uint16_t id : ids) ok = ok || s == "<" + std::to_string(id) + ">";
      if (!ok) wrong += std::string(c.Name) + " shows \"" + s + "\"\n";
    }
  }
  EXPECT_TRUE(absent.empty()) << "rows that caption nothing:\n" << absent;
  EXPECT_TRUE(applying.empty()) << "rows listed as absent that now caption a control:\n" << applying;
  EXPECT_TRUE(wrong.empty()) << wrong;

  // The new-features guide: the major version and its own text.
  std::string major;
  MajorVersionText(major);
  QAction* guide = form->findChild<QAction*>("N2014NewFeaturesGuide1");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->text().toStdString(), major + " <5568>");

  // A row left to another with the same id leaves nothing uncaptioned.
  for (const TAbsent& a : kAbsent) {
    if (!a.by) continue;
    EXPECT_EQ(idOf.at(a.name), idOf.at(a.by)) << a.name;
    EXPECT_FALSE(CaptionsOf(a.by).empty()) << a.by;
  }

  // The level meters' scale marks share names with rows of the caption and
  // hint tables and keep their texts, without a hint.
  const char* const marks[] = {"Clip", "-1", "-3", "-6", "-9", "-12", "-15", "-18", "-21", "-24"};
  for (THorzVUMeterFrame* frame : {form->HorzVUMeterFrame1, form->HorzVUMeterFrame2}) {
    ASSERT_NE(frame, nullptr);
    for (size_t i = 0; i < frame->ScaleLabels.size(); ++i) {
      EXPECT_EQ(frame->ScaleLabels[i]->text().toStdString(), marks[i]) << frame->objectName().toStdString() << " " << i;
      EXPECT_TRUE(frame->ScaleLabels[i]->toolTip().isEmpty()) << "the scale mark takes no hint of the tool bars";
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The pop-ups' own items are enabled and shown as the menu commands they stand for,
// and a click runs the command: the metronome and step-record dialogs open
// from their items just as from the menu.
TEST_F(MainFormCaptionsEndToEnd, PopupItemsRunTheirMenuCommands) {
  ASSERT_TRUE(StartUp());
  const std::pair<const char*, const char*> pairs[] = {
      {"Record1", "MenuRecord"},
      {"RecordFromStart1", "MenuRecordFromStart"},
      {"StepRecordMIDI1", "MenuStepRecord"},
      {"MetronomeSettings1", "MenuMetronome"},
      {"MergeAudioandDXiTrackstoStereoWaveFile1", "MenuMergeWave"},
      {"MergeAudioandDXiTrackstoCompressedFile1", "MenuMergeAudioTrackstoCompressedFile"},
      {"MergeAudioandDXiTrackstoWMAFile1", "MenuMergeAudioTracksToWMAFile"},
      {"Savealltrackstoseparatefiles1", "SavealltrackstoindividualfilesWAVMID1"},
      {"SavealltrackstoWAVfiles2", "SavealltrackstoWAVfiles1"}};
  for (const auto& [own, command] : pairs) {
    SCOPED_TRACE(own);
    QAction* item = form->findChild<QAction*>(own);
    QAction* main = form->findChild<QAction*>(command);
    ASSERT_TRUE(item && main);
    EXPECT_NE(item, main);
    EXPECT_EQ(item->text(), main->text());
    EXPECT_TRUE(item->shortcut().isEmpty()) << "the menu command keeps its key";
    const bool was = main->isEnabled();
    main->setEnabled(!was);
    EXPECT_EQ(item->isEnabled(), !was);
    main->setEnabled(was);
    EXPECT_EQ(item->isEnabled(), was);
    EXPECT_EQ(item->isVisible(), main->isVisible());
  }

  for (const auto& [own, command] : {std::pair{"MetronomeSettings1", "MenuMetronome"},
                                     std::pair{"StepRecordMIDI1", "MenuStepRecord"}}) {
    SCOPED_TRACE(own);
    std::vector<std::string> opened;
    for (const char* name : {command, own}) {
      QAction* a = form->findChild<QAction*>(name);
      ASSERT_TRUE(a && a->isEnabled());
      answers.push_back([&opened](QDialog* d) {
        opened.push_back(d->metaObject()->className() + std::string(":") + d->objectName().toStdString());
        d->reject();
      });
      a->trigger();
      ASSERT_TRUE(WaitFor([&] { return answers.empty(); })) << name << " opened no dialog";
      for (int i = 0; i < 5; ++i) Pump();
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], opened[0]) << "the item opens what the menu command opens";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
