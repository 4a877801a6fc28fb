// The audio category dialogs' texts: the new-category dialog explains itself
// with the catalogue's paragraphs, and every control carries its hint.
#include "views/tracks/ui/audio_categories.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "core/message_catalogue.h"
#include "song/shared_globals.h"

namespace vx {
namespace {

// Builds the new-category dialog without showing it and compares its texts with the message
// catalogue, first the description paragraphs, then the tooltip of each control.
TEST(AudioCategoryDialogs, TheNewCategoryDialogExplainsItselfAndShowsItsHints) {
  ASSERT_TRUE(AllocateSharedRecords());
  TAddNewAudioCatDlg d;
  const QString memo = d.DescriptionMemo->toPlainText();
  // The memo may hold other text around the paragraphs, and their order is not checked.
  for (int id = 2326; id <= 2334; ++id) {
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id))) << id;
    EXPECT_TRUE(memo.contains(QString::fromStdString(PS(id)))) << id;
  }
  // The two labels take 2338 and 2339 and their buttons 2340 and 2341, so the numbers do not
  // follow the table's order.
  const struct {
    QWidget* control;
    int hint;
  } cases[] = {{d.CategoryNameEdit, 2337},      {d.PictureFilenameLabel, 2338}, {d.PictureFilenameButton, 2340},
               {d.PresetFilenameLabel, 2339},   {d.PresetFilenameButton, 2341}, {d.OKButton, 2342},
               {d.CancelButton, 2343}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    // Checked first, because a tooltip and a lookup that both lack the text could still agree.
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    EXPECT_EQ(c.control->toolTip().toStdString(), PSHint(c.hint));
  }
}

}  // namespace
}  // namespace vx
