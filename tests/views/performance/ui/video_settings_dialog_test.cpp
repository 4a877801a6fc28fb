// The video settings dialog's captions: the designed English texts, and with
// a language module loaded the module's texts of every label, the check box
// and the OK, Cancel and Help row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "platform/language_module.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "views/performance/ui/video_settings_dialog.h"

namespace vx {
namespace {

// Builds the dialog with and without a language module and compares its captions with the expected
// texts. The dialog takes its texts from the global LanguageDLL while it is being built, so the
// globals are set before construction and cleared again in TearDown.
class VideoSettingsDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first; the shared records and the two maps follow, since the
    // dialog's constructor already needs them.
    UiTest::SetUp();
    // The start-time fields read the song's tempo and meter.
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
  }
  void TearDown() override {
    // LanguageDLL does not own the module, which the test body has destroyed by now, so the
    // pointer is cleared before anything else can use it.
    LanguageDLL = nullptr;
    TranslateStandardButtons = false;
    UiTest::TearDown();
  }
  // Every label's text and the sync check box's.
  static std::vector<std::string> Captions(const TVideoOffset& d) {
    std::vector<std::string> out;
    for (const QLabel* l : d.findChildren<QLabel*>()) out.push_back(l->text().toStdString());
    out.push_back(d.CheckBox2->text().toStdString());
    return out;
  }
  // Labels are searched for by text because findChildren gives no order the test could rely on.
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(VideoSettingsDialogTest, CaptionsAreTheDesignedTextsOrTheLanguageModulesTexts) {
  // Each pair is the text's id in a language module and the English caption expected without one.
  const std::vector<std::pair<int, const char*>> captions = {
      {5923, "Start Time:"}, {5924, "Offset in MS:"},         {5925, "Sync method:"}, {5932, "Minimum sync interval:"},
      {5926, "Seconds"},     {5927, "Sync drift tolerance:"}, {5928, "MS"},           {5929, "Sync video and main program"}};
  {
    TVideoOffset english(nullptr);
    const std::vector<std::string> c = Captions(english);
    for (const auto& [id, text] : captions) EXPECT_TRUE(Has(c, text)) << id << " " << text;
  }
  std::string lines = "270\tJa\n271\tAbbrechen\n272\tHilfe\n";
  // Every caption gets a text made from its own id, such as T5923 for 5923, so a mixed-up id shows
  // as a wrong caption.
  for (const auto& [id, text] : captions) lines += std::to_string(id) + "\tT" + std::to_string(id) + "\n";
  auto module = TLanguageModule::FromText(lines);
  LanguageDLL = module.get();
  TranslateStandardButtons = true;
  TVideoOffset translated(nullptr);
  const std::vector<std::string> c = Captions(translated);
  for (const auto& [id, text] : captions) {
    EXPECT_TRUE(Has(c, "T" + std::to_string(id))) << id;
    // The English text must be gone as well, which catches a second control left untranslated.
    EXPECT_FALSE(Has(c, text)) << text;
  }
  // The buttons carry tags 1, 2 and 3, in the order of the module's texts 270, 271 and 272.
  int tag = 1;
  for (const char* want : {"Ja", "Abbrechen", "Hilfe"}) {
    auto* b = qobject_cast<QAbstractButton*>(FindComponentByTag(&translated, tag++));
    ASSERT_NE(b, nullptr) << want;
    EXPECT_EQ(b->text().toStdString(), want);
  }
}

}  // namespace
}  // namespace vx
