// The drag and drop settings dialog's captions: the designed English texts,
// and with a language module loaded the module's texts of the form and of
// every check box, label, tip, group and button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "platform/language_module.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "views/performance/ui/drag_drop_dialog.h"

namespace vx {
namespace {

class DragDropDialogTest : public test::UiTest {
 protected:
  void TearDown() override {
    LanguageDLL = nullptr;
    TranslateStandardButtons = false;
    UiTest::TearDown();
  }
  // The captions of the form and its controls, in the order of their ids 4156, 4146..4155.
  static std::vector<std::string> Captions(const TDragDropDialog2& d) {
    auto text = [&d](const char* name) -> std::string {
      if (auto* b = d.findChild<QAbstractButton*>(name)) return b->text().toStdString();
      if (auto* l = d.findChild<QLabel*>(name)) return l->text().toStdString();
      if (auto* g = d.findChild<QGroupBox*>(name)) return g->title().toStdString();
      return "<missing " + std::string(name) + ">";
    };
    std::vector<std::string> out{d.windowTitle().toStdString()};
    for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox6", "Label1", "Label2", "Label3", "GroupBox1", "Button15",
                             "Button3", "Button2"})
      out.push_back(text(name));
    return out;
  }
};

TEST_F(DragDropDialogTest, CaptionsAreTheDesignedTextsOrTheLanguageModulesTexts) {
  {
    TDragDropDialog2 english(nullptr);
    const std::vector<std::string> c = Captions(english);
    EXPECT_EQ(c[0], "Plugin settings (drag n drop to Sequencer/DAW)");
    EXPECT_EQ(c[1], "Allow Drag n Drop");
    EXPECT_EQ(c[3], "Recycle (trash) all dropped files in this folder on bootup: ");
    EXPECT_EQ(c[5], "Tip: Holding SHIFT key during drag will force Drag type (from MIDI tracks) to MIDI");
    EXPECT_EQ(c[7], "Drag and Drop Folder Name");
    EXPECT_EQ(c[10], "Recycle Now");
  }
  std::string lines;
  std::vector<std::string> want;
  for (int id : {4156, 4146, 4147, 4148, 4149, 4150, 4151, 4152, 4153, 4154, 4155}) {
    want.push_back("T" + std::to_string(id));
    lines += std::to_string(id) + "\t" + want.back() + "\n";
  }
  auto module = TLanguageModule::FromText(lines + "270\tJa\n271\tNein\n272\tHilfe\n");
  LanguageDLL = module.get();
  TranslateStandardButtons = true;
  TDragDropDialog2 translated(nullptr);
  EXPECT_EQ(Captions(translated), want);
  auto* ok = qobject_cast<QAbstractButton*>(FindComponentByTag(&translated, 1));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text().toStdString(), "Ja");
  // An id the module lacks keeps its English text.
  auto partial = TLanguageModule::FromText("4146\tErlauben\n");
  LanguageDLL = partial.get();
  TDragDropDialog2 mixed(nullptr);
  EXPECT_EQ(Captions(mixed)[1], "Erlauben");
  EXPECT_EQ(Captions(mixed)[10], "Recycle Now");
}

}  // namespace
}  // namespace vx
