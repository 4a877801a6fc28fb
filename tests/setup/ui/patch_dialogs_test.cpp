// The patch dialogs driven as a user would: which names "Select Patch"
// lists, what clicking and Cancel leave in the track, the number entry's
// range, and "Patch Names" changing the default list only on OK.
#include "setup/ui/patch_dialogs.h"
#include "settings/main_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "audioengine/soft_synth_schedule.h"
#include "core/file_system.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

// Writes a small name file with two lists and loads it as the program would, so the expected rows
// and names in the tests can be worked out from the text in SetUp.
class PatchDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
    ClearPatchLists();
    // A key with one number names a patch; a key with three gives patch, bank MSB and bank LSB. So
    // "2,8,0" is patch 2 in bank 8, 0. Patch 1 has an empty name on purpose, to show that it is
    // left out of the list.
    test::WriteFileBytes(Env.Folder + "Patches.INI",
                         "[Synth]\r\n0=Piano\r\n1=\r\n2=Organ\r\n0,8,0=Piano Bank 8\r\n2,8,0=Organ Bank 8\r\n"
                         "[Other]\r\n0=Lead\r\n");
    // The file has to be written before this call reads it, and the lists were emptied first so
    // that no names remain from an earlier test.
    LoadPatchNameFile();
    LoadPatchNameCache();
    // List 1 is "[Synth]", the first section of the file, which is where the expected names come
    // from. With number base 0, typed and stored patch numbers are the same.
    Ini.DefaultPatchList = 1;
    Ini.PatchNumberBase = 0;
    PatchNameVars.AlwaysShowBank0Names = false;
    MainOptions.SetBool(MainOpt::ShowPatchNumbers, false);
  }
  void TearDown() override {
    SetModalHook(nullptr);
    Env.TearDown();
  }
  static QStringList Items(QListWidget* l) {
    QStringList s;
    for (int i = 0; i < l->count(); ++i) s << l->item(i)->text();
    return s;
  }
  // Qt emits itemClicked only for a real mouse click, so the signal is emitted by hand. The row is
  // made current first, as it would be by the time a user's click is reported.
  static void Click(QListWidget* l, int row) {
    l->setCurrentRow(row);
    emit l->itemClicked(l->item(row));
  }
  test::TSettingsEnvironment Env;
};

TEST_F(PatchDialogs, SelectPatchListsNamedEntriesOfTheTracksBank) {
  struct Case {
    uint8_t MSB, LSB;
    bool Bank0Names;
    QStringList Patches;
    // The row expected in the second list: 0 is the fixed first entry, 1 the bank-0 name and 2 the
    // bank-8 name.
    int SelectedVariation;
  } cases[] = {
      {255, 255, false, {PS(325).c_str(), "Piano", "Organ"}, 1},  // no bank: the bank-0 names, 255 matches 0
      {0, 0, false, {PS(325).c_str(), "Piano", "Organ"}, 1},
      {8, 0, false, {PS(325).c_str(), "Piano Bank 8", "Organ Bank 8"}, 2},
      {8, 0, true, {PS(325).c_str(), "Piano", "Organ"}, 2},               // bank 8 still chosen
  };
  for (const Case& c : cases) {
    Song.TrackVars->Patch[3] = 2;
    Song.TrackVars->BankMSB[3] = c.MSB;
    Song.TrackVars->BankLSB[3] = c.LSB;
    PatchNameVars.AlwaysShowBank0Names = c.Bank0Names;
    TTextPatch d(nullptr, 3, true);
    EXPECT_EQ(Items(d.ListBoxID101), c.Patches);  // the nameless entry 1 is left out
    // Patch 2 is at row 2 only because of the layout: the fixed entry takes row 0, Piano row 1,
    // the nameless patch 1 is skipped, and Organ follows.
    EXPECT_EQ(d.ListBoxID101->currentRow(), 2);
    // This list shows every named bank of patch 2, whatever bank the track has, so it is the same
    // in all cases. Only the selected row differs.
    EXPECT_EQ(Items(d.ListBoxID109), (QStringList{PS(1130).c_str(), "Organ", "Organ Bank 8"}));
    EXPECT_EQ(d.ListBoxID109->currentRow(), c.SelectedVariation);
  }
}

// A track on a soft-synth port (17..32) hears the chosen patch from its synth,
// through the plug-in host, bank select first.
TEST_F(PatchDialogs, PatchClickOnASoftSynthPortGoesToTheSynth) {
  // Static, so the lambda below can reach it without a capture. It therefore outlives the test and
  // is cleared at the start in case the test is run again.
  static std::vector<std::pair<int, uint32_t>> sent;
  sent.clear();
  SoftSynthScheduleHooks.SendToSoftSynth = [](int port, int32_t, uint32_t msg) -> uint32_t {
    sent.push_back({port, msg});
    return 0;
  };
  Song.TrackVars->Port[3] = 18;
  Song.TrackVars->Channel[3] = 2;
  Song.TrackVars->Patch[3] = 0;
  // With no bank set, the first click has no bank select to send, and just the program change is
  // expected for it.
  Song.TrackVars->BankMSB[3] = Song.TrackVars->BankLSB[3] = 255;
  {
    TTextPatch d(nullptr, 3, true);
    Click(d.ListBoxID101, 2);  // Organ, program 2
    Click(d.ListBoxID109, 2);  // Organ Bank 8
  }
  // Taken out after the dialog is destroyed, so a message sent while it closes would be recorded
  // too and would make the comparison fail.
  SoftSynthScheduleHooks.SendToSoftSynth = nullptr;
  // Each message is packed with the status in the lowest byte and the data bytes above it. Channel
  // 2 gives the low digit 1, as in 0xC1. Bank 8, 0 goes out as controller 0 with value 8, then
  // controller 32 with value 0, and the program change comes last because a synth applies the bank
  // only when the program arrives.
  const std::vector<std::pair<int, uint32_t>> expected = {
      {18, 0xC1u | (2u << 8)},                                   // the patch
      {18, 0xB1u | (8u << 16)}, {18, 0xB1u | (32u << 8)},       // the variation: bank 8, 0
      {18, 0xC1u | (2u << 8)}};
  EXPECT_EQ(sent, expected);
}

TEST_F(PatchDialogs, ClicksChangeTheTrackAndCancelRestoresIt) {
  Song.TrackVars->Patch[3] = 0;
  Song.TrackVars->BankMSB[3] = Song.TrackVars->BankLSB[3] = 255;
  uint8_t patch = 0, msb = 255, lsb = 255;
  // The chooser does not return until its dialog closes, so the hook must be in place before the
  // call. The timer then does the user's work inside the running dialog.
  SetModalHook([](QDialog* dlg) {
    QTimer::singleShot(0, dlg, [dlg] {
      auto* d = static_cast<TTextPatch*>(dlg);
      Click(d->ListBoxID101, 2);  // Organ
      // The click reaches the track at once, before OK. That is why Cancel has something to undo.
      EXPECT_EQ(Song.TrackVars->Patch[3], 2);
      Click(d->ListBoxID109, 2);  // Organ Bank 8
      EXPECT_EQ(Song.TrackVars->BankMSB[3], 8);
      d->reject();
    });
  });
  // Cancel has to put back both sides: the caller's variables and the track, which held bank 8 a
  // moment ago.
  EXPECT_FALSE(ShowPatchChooser(patch, msb, lsb, 3, 0, true, nullptr));
  EXPECT_EQ(patch, 0);
  EXPECT_EQ(msb, 255);
  EXPECT_EQ(Song.TrackVars->Patch[3], 0);
  EXPECT_EQ(Song.TrackVars->BankMSB[3], 255);

  // OK keeps the choice; a number out of range keeps the dialog open.
  SetModalHook([](QDialog* dlg) {
    QTimer::singleShot(0, dlg, [dlg] {
      auto* d = static_cast<TTextPatch*>(dlg);
      // 128 is one above the highest patch, 127. accept() then returns with the dialog still open,
      // so the same dialog can go on with a valid number.
      d->MemoID102->setText("128");
      d->accept();
      EXPECT_TRUE(d->isVisible());
      d->MemoID102->setText("2");
      // Send applies the typed number, and the list must follow it: 2 selects Organ.
      d->SendButton->click();
      EXPECT_EQ(d->ListBoxID101->currentItem()->text(), "Organ");
      d->accept();
    });
  });
  EXPECT_TRUE(ShowPatchChooser(patch, msb, lsb, 3, 0, true, nullptr));
  EXPECT_EQ(patch, 2);
  // The newest recent patch is in slot 1. The slot is read only when the count is above zero;
  // otherwise -1 is compared.
  EXPECT_EQ(PatchNameVars.RecentPatchCount > 0 ? PatchNameVars.RecentPatches[1].Entry : -1, FindPatchListEntry(3));

  // Disabled gives no patch.
  SetModalHook([](QDialog* dlg) {
    QTimer::singleShot(0, dlg, [dlg] {
      auto* d = static_cast<TTextPatch*>(dlg);
      d->Disabled->click();
      // Disabled moves the list to its fixed first entry, and OK then returns 255, the value for
      // no patch.
      EXPECT_EQ(d->ListBoxID101->currentRow(), 0);
      d->accept();
    });
  });
  EXPECT_TRUE(ShowPatchChooser(patch, msb, lsb, 3, 0, true, nullptr));
  EXPECT_EQ(patch, 255);
}

// The base is added for display and taken off again on OK. With base 1, patch 0 shows as 1 and a
// typed 5 gives 4. Typed 0 would give -1 and typed 129 would give 128, both outside 0 to 127. With
// Disabled checked, even an empty field is accepted and gives 255.
TEST_F(PatchDialogs, NumberEntryShowsFromTheBaseAndKeepsItsRange) {
  struct Case {
    uint8_t Base;
    uint8_t In;
    const char* Typed;
    bool Disable;
    bool Ok;
    uint8_t Out;
  } cases[] = {
      {1, 0, "5", false, true, 4},   {0, 0, "5", false, true, 5}, {1, 0, "0", false, false, 0},
      {1, 0, "129", false, false, 0}, {1, 7, "", true, true, 255},
  };
  for (const Case& c : cases) {
    Ini.PatchNumberBase = c.Base;
    // Capturing the case by reference works because AskNumericPatch returns before the loop moves
    // on.
    SetModalHook([&c](QDialog* dlg) {
      QTimer::singleShot(0, dlg, [dlg, &c] {
        auto* d = static_cast<TNUMERICPATCH*>(dlg);
        EXPECT_EQ(d->MemoID217->text().toInt(), c.In + c.Base);
        d->MemoID217->setText(c.Typed);
        d->DisabledCheckBox->setChecked(c.Disable);
        d->accept();
        // A refused number leaves the dialog open. Without this reject the call below would never
        // return.
        if (d->isVisible()) d->reject();
      });
    });
    uint8_t p = c.In;
    EXPECT_EQ(AskNumericPatch(p, 0, 127, nullptr, "Program Change", 0), c.Ok) << c.Typed;
    // After a refusal the caller's value must be exactly what it passed in.
    EXPECT_EQ(p, c.Ok ? c.Out : c.In) << c.Typed;
  }
  // A bank: -1 shows as 0 and Disabled gives no bank.
  SetModalHook([](QDialog* dlg) {
    QTimer::singleShot(0, dlg, [dlg] {
      auto* d = static_cast<TNUMERICPATCH*>(dlg);
      EXPECT_EQ(d->MemoID217->text(), "0");
      EXPECT_TRUE(d->DisabledCheckBox->isChecked());
      d->DisabledCheckBox->setChecked(false);
      d->MemoID217->setText("9");
      d->accept();
    });
  });
  // 255 is -1 held in one byte. The lower limit of -1 is what lets "no bank" come in as a valid
  // value.
  uint8_t bank = 255;
  EXPECT_TRUE(AskNumericValue(bank, -1, 127, nullptr, "Bank", 0));
  EXPECT_EQ(bank, 9);
}

TEST_F(PatchDialogs, PatchNamesChangesOnlyOnOk) {
  // Track 4 gets a list of its own first, so the test can see whether OK clears it back to 0.
  PatchNameVars.TrackPatchList[4] = 2;
  // Cancel runs first: it must leave the fixture's values alone, and the OK pass then starts from
  // those same values.
  for (const bool ok : {false, true}) {
    SetModalHook([ok](QDialog* dlg) {
      QTimer::singleShot(0, dlg, [dlg, ok] {
        auto* d = static_cast<TPATCHNAMES*>(dlg);
        EXPECT_EQ(d->ListBoxID101->item(0)->text().toStdString(), PS(324));
        // Row 0 is a fixed entry, so the row equals the list number and the default list 1 is at
        // row 1.
        EXPECT_EQ(d->ListBoxID101->currentRow(), 1);
        d->ListBoxID101->setCurrentRow(2);
        d->RadioButton2->setChecked(true);
        if (ok) d->accept();
        else d->reject();
      });
    });
    ShowPatchNamesDialog();
    EXPECT_EQ(Ini.DefaultPatchList, ok ? 2 : 1);
    EXPECT_EQ(Ini.PatchNumberBase, ok ? 1 : 0);
    EXPECT_EQ(PatchNameVars.TrackPatchList[4], ok ? 0 : 2);  // a new default list clears the tracks' choices
  }
}

// The lists are in the fixed-pitch font: "Select Patch" except under language
// 18, the recent patches except under the Japanese interface (10), "Patch
// Names" always.
TEST_F(PatchDialogs, ListsUseTheFixedPitchFontAsTheLanguageAllows) {
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  // The language is a global that the forms read, so it is kept here and put back at the end for
  // the tests that follow.
  const uint8_t keptLanguage = ActiveLanguageCode;
  struct Case {
    uint8_t Language;
    bool SelectPatchFixed, RecentFixed;
  } cases[] = {{0, true, true}, {18, false, true}, {10, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    ActiveLanguageCode = c.Language;
    TTextPatch select(nullptr, 3, true);
    // The comparison is made against a bool, so a case expecting false fails if the fixed font is
    // used after all.
    EXPECT_EQ(select.ListBoxID101->font().family() == fixed, c.SelectPatchFixed);
    EXPECT_EQ(select.ListBoxID109->font().family() == fixed, c.SelectPatchFixed);
    uint8_t list = 1, patch = 0, bank = 0, lsb = 0;
    TRecentPatDialog recent(nullptr, list, patch, bank, lsb);
    EXPECT_EQ(recent.ListBox1->font().family() == fixed, c.RecentFixed);
    TPATCHNAMES names(nullptr);
    EXPECT_EQ(names.ListBoxID101->font().family(), fixed);
  }
  ActiveLanguageCode = keptLanguage;
}

}  // namespace
}  // namespace vx
