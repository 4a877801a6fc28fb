// The plug-in host window as a user meets it: the program's own start-up
// offscreen, the window opened from the Window menu, an swh effect chosen for
// slot 1 of output 1, a control moved, a preset saved, changed and loaded
// back, the group saved and loaded into aux 1, the song saved and reopened
// with the same plug-ins, values and processed audio. Also: a load killed by
// its plug-in leaves the marker and the next start excludes the plug-in.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QMouseEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include <QElapsedTimer>
#include <QThread>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/ui/controls/custom_knob.h"
#include "editing/range_helpers.h"
#include "editing/ui/track_dialogs.h"
#include "editing/undo_history.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/window_layout.h"
#include "mixer/addon_launcher.h"
#include "mixer/ui/bus_strip_frames.h"
#include "mixer/ui/new_mixer_form.h"
#include "mixer/ui/select_dll_dialog.h"
#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "plugins/plugin_list.h"
#include "plugins/transform_graph.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "plugins/ui/plugin_dialogs.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/track_strip.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kAmp = "http://plugin.org.uk/swh-plugins/amp";

std::string MonoWav(const std::vector<int16_t>& s) {
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::string h = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
                  u16(2) + u16(16) + "data" + u32(bytes);
  return h + std::string(reinterpret_cast<const char*>(s.data()), bytes);
}

// One stereo float block through a group of the host.
std::vector<float> Processed(int group) {
  std::vector<float> buf(2 * 512);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0.3f * static_cast<float>(std::sin(i * 0.05));
  int32_t count = static_cast<int32_t>(buf.size() * 4);
  DXPluginHostForm->StartStreaming(0, 0, true);
  DXPluginHostForm->Transform(buf.data(), count, count, group);
  DXPluginHostForm->StopStreaming(0);
  return buf;
}

class PluginWindowEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Choose(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  static void Choose(QComboBox* c, int i) {
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  // The answer of the next dialog: the preset name entry.
  void AnswerPresetName(const std::string& name) {
    answers.push_back([name](QDialog* d) {
      auto* dlg = qobject_cast<TSavePresetDlg*>(d);
      if (!dlg) return d->reject();
      dlg->NewPresetNameEdit->setText(QString::fromStdString(name));
      dlg->SavePresetButton->click();
    });
  }
  void AnswerChooser(int row) {
    answers.push_back([row](QDialog* d) {
      auto* dlg = qobject_cast<TLoadDeletePresetForm*>(d);
      if (!dlg) return d->reject();
      dlg->PresetListBox->setCurrentRow(row);
      dlg->LoadDeleteButton->click();
    });
  }
  QSlider* Bar(TDXPluginHostForm* w, int i) {
    return w->PlugPropPageControl->findChild<QSlider*>(QStringLiteral("ParamBar%1").arg(i));
  }
  static float Gain(int group) {
    float v = 0;
    TTransGraph* s = DXPluginHostForm->Group(group) ? DXPluginHostForm->Group(group)->Slot(0) : nullptr;
    if (s && s->Instance()) s->Instance()->GetControl("gain", v);
    return v;
  }
};

TEST_F(PluginWindowEndToEnd, EffectPresetGroupAndSongRoundTrip) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible()) << "the window starts hidden";

  // An audio track with a region, so the song keeps its plug-ins.
  const std::string dir = test::MakeTempDir("plugwin_e2e");
  std::vector<int16_t> sine(4410);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  const std::string region = dir + "sine.wav";
  test::WriteFileBytes(region, MonoWav(sine));
  Song.TrackVars->TrackType[1] = 2;
  TWaveEvent* wave = NewWaveEvent();
  wave->TempFileName = region;
  wave->FileDataOffset = 44;
  wave->WaveDataSize = static_cast<int32_t>(sine.size() * 2);
  wave->FileSize = wave->WaveDataSize + 44;
  ASSERT_TRUE(SetEventPayload(InsertEvent(1, 126, 0, 0, 480, 0, false), wave));
  SetSongOptByte(kOptRealTimeEffects, 1);
  SyncTrackInputChannels();  // as after any track-type change

  Trigger(form->MenuOpenDXWindow);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 0) << "an audio current track opens its own group";
  EXPECT_TRUE(std::filesystem::exists(ProgramFolderPath() + "DXPluginList.ini"));

  // Output 1 (group 51), slot 1: the swh amplifier.
  Choose(w->TrackNameCombo, 50);
  EXPECT_EQ(w->CurTGGAryIndx, 50);
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  ASSERT_NE(DXPluginHostForm->Group(51)->Slot(0), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[0], kAmp);
  EXPECT_TRUE(w->TrackNameCombo->itemText(50).startsWith(">> "));
  ASSERT_EQ(w->PlugPropPageControl->count(), 1);
  QSlider* gain = Bar(w, 0);
  ASSERT_NE(gain, nullptr);
  gain->setValue(120);
  const float saved = Gain(51);
  EXPECT_NE(saved, 0.0f);
  test::SaveScreenshot(w, "plugin_window_generic_controls");

  // Save Preset, change the control, Load Preset.
  AnswerPresetName("Loud");
  w->SavePresetButton->click();
  Pump();
  EXPECT_EQ(RegistryPresetNames(kAmp), std::vector<std::string>{"Loud"});
  Bar(w, 0)->setValue(20);
  EXPECT_NE(Gain(51), saved);
  AnswerChooser(0);
  w->LoadPresetButton->click();
  Pump();
  EXPECT_FLOAT_EQ(Gain(51), saved);
  ASSERT_NE(Bar(w, 0), nullptr);
  EXPECT_EQ(Bar(w, 0)->value(), 120) << "the controls show the loaded preset";

  // Save Group, load it into aux 1.
  const std::string group = dir + "amp_group.xyz";
  AnswerFile(group);
  w->SaveGroupButton->click();
  Pump();
  ASSERT_TRUE(std::filesystem::exists(dir + "amp_group.tgs")) << "a group file always gets .tgs";
  Choose(w->TrackNameCombo, 48);
  EXPECT_EQ(w->CurTGGAryIndx, 48);
  AnswerFile(dir + "amp_group.tgs");
  w->LoadGroupButton->click();
  Pump();
  ASSERT_NE(DXPluginHostForm->Group(49), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(49)->PlugCLSIDStr[0], kAmp);
  EXPECT_FLOAT_EQ(Gain(49), saved);
  const std::vector<float> before = Processed(51);

  // Save the song and open it again.
  const std::string song = dir + "PLUG.SEQ";
  AnswerFile(song);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(song));
  DXPluginHostForm->ResetTGGAryToDefault();
  ASSERT_EQ(DXPluginHostForm->Group(51), nullptr);
  AnswerFile(song);
  Trigger(form->MenuOpen);
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  ASSERT_NE(DXPluginHostForm->Group(49), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[0], kAmp);
  EXPECT_FLOAT_EQ(Gain(51), saved);
  EXPECT_FLOAT_EQ(Gain(49), saved);
  const std::vector<float> after = Processed(51);
  EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(float)), 0) << "the same audio";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song opened or made new gives the track groups its track names: the host
// window's list shows the opened song's names, not the last song's.
TEST_F(PluginWindowEndToEnd, AnOpenedSongNamesTheTrackGroups) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  SetSongOptByte(kOptRealTimeEffects, 1);
  const std::string dir = test::MakeTempDir("plugwin_names");
  const auto save = [&](const std::string& name, const char* first, const char* second) {
    SetTrackName(1, first);
    SetTrackName(2, second);
    InsertEvent(1, 0x90, 60, 100, 0, 480, false);
    AnswerFile(dir + name);
    Trigger(form->MenuSaveAs);
    ASSERT_TRUE(std::filesystem::exists(dir + name));
  };
  save("ONE.SEQ", "Lead Voice", "Bass Line");
  save("TWO.SEQ", "Strings", "");
  AnswerFile(dir + "ONE.SEQ");
  Trigger(form->MenuOpen);
  EXPECT_EQ(GroupName(1), "Lead Voice");
  EXPECT_EQ(GroupName(2), "Bass Line");
  EXPECT_TRUE(w->TrackNameCombo->itemText(0).contains("Lead Voice")) << w->TrackNameCombo->itemText(0).toStdString();
  AnswerFile(dir + "TWO.SEQ");
  Trigger(form->MenuOpen);
  EXPECT_EQ(GroupName(1), "Strings");
  EXPECT_EQ(GroupName(2), DefaultGroupName(2)) << "an unnamed track's group keeps its own name";
  EXPECT_TRUE(w->TrackNameCombo->itemText(1).contains(QString::fromStdString(DefaultGroupName(2))))
      << w->TrackNameCombo->itemText(1).toStdString();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song opened under the block devices gives the host its sample formats,
// unless Ctrl is held: then the host keeps its formats, while the track
// groups still take the song's channel counts.
TEST_F(PluginWindowEndToEnd, CtrlHeldWhileASongOpensKeepsTheHostsFormats) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  SetSongOptByte(kOptRealTimeEffects, 1);
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  const auto savedKeys = UiServices.KeyIsDown;
  const std::string dir = test::MakeTempDir("plugwin_formats");
  InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  AnswerFile(dir + "SONG.SEQ");
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(dir + "SONG.SEQ"));
  const struct {
    bool ctrl;
    int trackIn;  // the host's track input format after the load
  } cases[] = {{true, 2}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ctrl ? "Ctrl held" : "Ctrl up");
    // The host was set up for 24-bit tracks; the song is a 16-bit one.
    DXPluginHostForm->SetInOutFormats(2, 3, 44100, 44100);
    DXPluginHostForm->SetTrackInputNumChans(2, 1);
    UiServices.KeyIsDown = c.ctrl ? [](int vk) { return vk == VK_CONTROL; } : [](int) { return false; };
    AnswerFile(dir + "SONG.SEQ");
    Trigger(form->MenuOpen);
    UiServices.KeyIsDown = savedKeys;
    ASSERT_EQ(SongFileBits, 16);
    EXPECT_EQ(DXPluginHostForm->TrackInputSampleType(), c.trackIn);
    EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(1), 0) << "the MIDI track's group takes no input channels";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A start without plug-in lists tests every installed plug-in while the
// FX window is created: a window shows how far that is and goes when it is
// done, and the FX window then opens without a scan. Then a name typed into
// a slot's closed list picks it without loading it, and one Return loads it
// (no button of the form is pressed).
TEST_F(PluginWindowEndToEnd, FirstScanShowsItsProgressAndATypedNameLoadsOnReturn) {
  ASSERT_TRUE(g_lv2Path);
  scanPluginsAtStart = true;
  static void (*shown)(int, int, int) = nullptr;
  // (text id, done, total, the window visible after the call, its text)
  static std::vector<std::tuple<int, int, int, bool, std::string>> calls;
  calls.clear();
  shown = PluginListVars.ScanProgress;
  ASSERT_NE(shown, nullptr);
  PluginListVars.ScanProgress = [](int textId, int done, int total) {
    shown(textId, done, total);
    QWidget* p = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("PluginScanProgress") && top->isVisible()) p = top;
    std::string text;
    if (p)
      for (QLabel* l : p->findChildren<QLabel*>()) text += l->text().toStdString();
    calls.emplace_back(textId, done, total, p != nullptr, text);
  };
  // The caption names each plug-in the scan looks at.
  static void (*captioned)(const std::string&) = nullptr;
  static std::vector<std::string> captions;
  captions.clear();
  captioned = PluginListVars.ScanCaption;
  ASSERT_NE(captioned, nullptr);
  PluginListVars.ScanCaption = [](const std::string& text) {
    captioned(text);
    captions.push_back(text);
  };
  const bool started = StartUp();
  PluginListVars.ScanProgress = shown;
  PluginListVars.ScanCaption = captioned;
  ASSERT_TRUE(started);
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(std::filesystem::exists(PluginFilePath("DXPluginList.ini"))) << "the start wrote the lists";
  const size_t scanned = calls.size();
  Trigger(form->MenuOpenDXWindow);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(calls.size(), scanned) << "the window's showing scanned again";
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Simple amplifier"), captions.end());
  // The search, then the count, each in the window; it closes before the
  // plug-ins are tried.
  ASSERT_GE(calls.size(), 5u) << "the scan reports its stages";
  EXPECT_EQ(std::get<0>(calls[0]), 15069);
  EXPECT_TRUE(std::get<3>(calls[0])) << "the window shows from the start";
  EXPECT_EQ(std::get<4>(calls[0]), PS(15069));
  EXPECT_EQ(std::get<0>(calls[1]), 15062);
  EXPECT_EQ(std::get<4>(calls[1]), PS(15062));
  EXPECT_EQ(std::get<0>(calls[2]), 0);
  EXPECT_FALSE(std::get<3>(calls[2]));
  // Reading the plug-ins' descriptions (seconds with many installed): the
  // window shows from the start of it, without a count.
  EXPECT_EQ(std::get<0>(calls[3]), 15063);
  EXPECT_EQ(std::get<2>(calls[3]), 0);
  EXPECT_TRUE(std::get<3>(calls[3])) << "the window shows while the descriptions are read";
  EXPECT_EQ(std::get<4>(calls[3]), PS(15063));
  // Trying the plug-ins: how many of how many, to the end.
  const auto counted = std::find_if(calls.begin() + 3, calls.end(), [](const auto& c) { return std::get<2>(c) > 0; });
  ASSERT_NE(counted, calls.end());
  const auto& first = *counted;
  const int total = std::get<2>(first);
  EXPECT_GT(total, 3);
  EXPECT_EQ(std::get<0>(first), 15063);
  EXPECT_EQ(std::get<1>(first), 0);
  EXPECT_TRUE(std::get<3>(first));
  EXPECT_EQ(std::get<4>(first), PS(15063) + " 0 / " + std::to_string(total));
  EXPECT_EQ(std::get<0>(calls.back()), 0);
  EXPECT_EQ(std::get<1>(calls.back()), total);
  EXPECT_FALSE(std::get<3>(calls.back())) << "and goes at the end";
  for (auto c = counted + 1; c != calls.end(); ++c) EXPECT_GE(std::get<1>(*c), std::get<1>(*(c - 1)));

  Choose(w->TrackNameCombo, 50);
  QComboBox* slot2 = w->PlugNameCombo[1];
  slot2->setFocus();
  QTest::keyClicks(slot2, "Simple amp");
  Pump();
  EXPECT_EQ(slot2->currentText(), QStringLiteral("Simple amplifier"));
  TTransGraphGroup* before = DXPluginHostForm->Group(51);
  EXPECT_TRUE(!before || !before->Slot(1)) << "typing alone loads nothing";
  QTest::keyClick(slot2, Qt::Key_Return);
  Pump();
  ASSERT_NE(DXPluginHostForm->Group(51)->Slot(1), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[1], kAmp);
  EXPECT_TRUE(boxes.empty()) << boxes.front() << " (a button of the form was pressed)";
}

TEST_F(PluginWindowEndToEnd, ShowHideRulesAndEmptyGroupSave) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  w->ShowHidePluginHost(60);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 59);
  w->ShowHidePluginHost(61);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 60);
  w->ShowHidePluginHost(61);
  EXPECT_FALSE(w->isVisible()) << "showing the shown group hides the window";
  w->ShowHidePluginHost(-2);
  EXPECT_TRUE(w->isVisible());
  // The group and preset buttons say what they do.
  for (const auto& [button, hint] : std::vector<std::pair<QPushButton*, int>>{{w->LoadGroupButton, 15013},
                                                                              {w->SaveGroupButton, 15014},
                                                                              {w->LoadPresetButton, 15015},
                                                                              {w->SavePresetButton, 15016},
                                                                              {w->DeletePresetButton, 15017},
                                                                              {w->OptionsButton, 15012}}) {
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(hint))) << hint;
    EXPECT_EQ(button->toolTip().toStdString(), PS(hint)) << hint;
  }
  // So do the Options dialog's buttons.
  bool optionsShown = false;
  answers.push_back([&optionsShown](QDialog* d) {
    optionsShown = true;
    for (const auto& [name, hint] : std::vector<std::pair<const char*, int>>{
             {"DXVersionButton", 15055}, {"ScanForNewPlugins", 15049}, {"EditExcludeButton", 15047}}) {
      auto* b = d->findChild<QPushButton*>(name);
      ASSERT_NE(b, nullptr) << name;
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(hint))) << hint;
      EXPECT_EQ(b->toolTip().toStdString(), PS(hint)) << name;
    }
    for (const char* name : {"RemoveVSTPluginsButton", "SaveDefaultsButton", "CancelButton", "DXRegisterButton"})
      EXPECT_FALSE(d->findChild<QPushButton*>(name)->toolTip().isEmpty()) << name;
    d->reject();
  });
  w->OptionsButton->click();
  Pump();
  EXPECT_TRUE(optionsShown);
  // Save Group of an empty group says so and writes nothing.
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  w->SaveGroupButton->click();
  Pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("No Plugins are assigned to this group"), std::string::npos);
  // Save Preset without a plug-in says so.
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  w->SavePresetButton->click();
  Pump();
  EXPECT_NE(boxes.back().find("No Plugin is selected"), std::string::npos);
  // A synth in group 82 names the group after it.
  w->ShowHidePluginHost(82);
  Choose(w->PlugNameCombo[0], "VX Test Synth");
  EXPECT_EQ(GroupName(82), "VX Test Synth (Default)");
  Choose(w->PlugNameCombo[0], 0);
  EXPECT_EQ(GroupName(82), "Synth 16 (Default)");
  w->ShowHidePluginHost(-1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Options > MIDI Devices lists the host's synth list (the LV2 instruments and
// the VSTi ones) without its add entry, and a synth chosen there loads into
// the default slot as the window loads it: group 82 is named after it and
// the effect displays are told.
TEST_F(PluginWindowEndToEnd, MidiDevicesListsTheHostsSynthsAndNamesTheDefaultSlot) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(MainOptions.GetBool(MainOpt::RealTimeEffects));
  static std::vector<std::pair<int, int>> told;
  told.clear();
  static std::function<void(int, int)> programs;
  programs = PluginWindowHooks.PluginChanged;
  PluginWindowHooks.PluginChanged = [](int g, int slot) {
    told.emplace_back(g, slot);
    if (programs) programs(g, slot);
  };
  QStringList listed;
  answers.push_back([&listed](QDialog* d) {
    auto* combo = d->findChild<QComboBox*>("DxiCombo");
    if (!combo) return d->reject();
    for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
    combo->setCurrentIndex(combo->findText("VX Test Synth"));
    d->reject();
  });
  QAction* devices = form->findChild<QAction*>("MenuMIDIDevices");
  Trigger(devices);
  PluginWindowHooks.PluginChanged = programs;
  std::vector<std::string> synths = SlotListEntries(true);
  ASSERT_GT(synths.size(), 2u);
  synths.pop_back();
  QStringList expected;
  for (const std::string& e : synths) expected << QString::fromStdString(e);
  EXPECT_EQ(listed, expected) << "the host's synth list without its add entry";
  EXPECT_EQ(GetPluginComboIndex(82, 1), static_cast<int>(std::find(synths.begin(), synths.end(), "VX Test Synth") - synths.begin()));
  EXPECT_EQ(GroupName(82), "VX Test Synth (Default)");
  EXPECT_NE(std::find(told.begin(), told.end(), std::make_pair(82, 0)), told.end()) << "the effect displays were not told";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window keeps up with what the host changes under it: a trim set from
// another window turns the shown track's knob; the shown track turned into a
// MIDI track takes the window to another group and its line reads "[MIDI]";
// a synth record applied to a synth group names the group after its synth,
// and the group emptied again is plain "Synth 5"; a new song shows aux 1.
TEST_F(PluginWindowEndToEnd, TheWindowFollowsTheHostsChanges) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  SetSongOptByte(kOptRealTimeEffects, 1);
  Song.TrackVars->TrackType[1] = 2;
  SyncTrackInputChannels();
  w->ShowHidePluginHost(1);
  ASSERT_TRUE(w->isVisible());
  ASSERT_EQ(w->CurTGGAryIndx, 0);
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  ASSERT_NE(DXPluginHostForm->Group(1), nullptr);
  ASSERT_EQ(w->PlugPropPageControl->count(), 1);

  DXPluginHostForm->SetTrackTrimDB(1, -6);
  EXPECT_EQ(w->TrimKnob->Value, -6) << "the knob follows a trim set elsewhere";

  Song.TrackVars->TrackType[1] = 0;
  SyncTrackInputChannels();
  EXPECT_EQ(DXPluginHostForm->Group(1), nullptr);
  EXPECT_NE(w->CurTGGAryIndx, 0) << "a MIDI track's group is not left shown";
  EXPECT_TRUE(w->TrackNameCombo->itemText(0).endsWith("[MIDI]")) << w->TrackNameCombo->itemText(0).toStdString();

  w->ShowHidePluginHost(70);
  Choose(w->PlugNameCombo[0], "VX Test Synth");
  const std::vector<uint8_t> rec = DXPluginHostForm->GetTransGraphGroupSettings(70);
  ASSERT_FALSE(rec.empty());
  DXPluginHostForm->SetTransGraphGroupSettings(rec.data(), rec.size(), false, 71);
  EXPECT_EQ(GroupName(71), "VX Test Synth");
  EXPECT_TRUE(w->TrackNameCombo->itemText(70).contains("VX Test Synth")) << w->TrackNameCombo->itemText(70).toStdString();
  DXPluginHostForm->SetTransGraphGroupSettings(nullptr, 0, false, 71);
  EXPECT_EQ(DXPluginHostForm->Group(71), nullptr);
  EXPECT_EQ(GroupName(71), "Synth 5");

  w->ShowHidePluginHost(51);
  ASSERT_EQ(w->CurTGGAryIndx, 50);
  Song.SongModified = false;
  Trigger(form->MenuNew);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 48) << "a new song shows aux 1";
  test::SaveScreenshot(w, "plugin_window_after_new_song");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Options > Un-Register a DX Plugin: the LV2 folders added to the search path
// are offered, the choice is confirmed by its name, taken out of the path and
// the success is said.
TEST_F(PluginWindowEndToEnd, UnRegisterAsksByNameAndSaysItWorked) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  const std::string dir = test::MakeTempDir("unregister");
  ASSERT_TRUE(WritePluginListFile(PluginFilePath("LV2BundleFolders.ini"), {dir}));
  w->ShowHidePluginHost(51);
  answers.push_back([](QDialog* d) {
    test::SaveScreenshot(d, "plugin_options_dialog");
    d->findChild<QPushButton*>("DXUnregisterButton")->click();
  });
  // The warning that a removed folder takes its plug-ins out of every group.
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  std::string caption, button;
  answers.push_back([&caption, &button](QDialog* d) {
    auto* dlg = qobject_cast<TLoadDeletePresetForm*>(d);
    if (!dlg) return d->reject();
    caption = dlg->windowTitle().toStdString();
    button = dlg->LoadDeleteButton->text().toStdString();
    test::SaveScreenshot(dlg, "plugin_unregister_chooser");
    dlg->PresetListBox->setCurrentRow(0);
    dlg->LoadDeleteButton->click();
  });
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  w->OptionsButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(caption, "Un-Register DX Plugin");
  EXPECT_EQ(button, "Un-Register");
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_NE(boxes[boxes.size() - 2].find("Are you sure you want to Un-Register \"" + dir + "\"?"), std::string::npos)
      << boxes[boxes.size() - 2];
  EXPECT_NE(boxes.back().find("Plugin was successfully Un-Registered."), std::string::npos) << boxes.back();
  EXPECT_TRUE(Lv2BundleFolders().empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The generic controls name every parameter within their labels: the swh
// flanger's "Max slowdown (ms)" does not fit after "Parameter 1: " in the bold
// caption, so it drops the word and keeps the whole caption as the tip.
TEST_F(PluginWindowEndToEnd, ParameterCaptionsFitTheirLabels) {
  test::SharedPluginScan::Place();
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  w->ShowHidePluginHost(61);
  ASSERT_TRUE(w->isVisible());
  Choose(w->PlugNameCombo[0], "Flanger");
  ASSERT_EQ(w->PlugPropPageControl->count(), 1);
  const auto labels = w->PlugPropPageControl->findChildren<QLabel*>(QRegularExpression("^LbP\\d+$"));
  ASSERT_EQ(labels.size(), 4);
  bool sawShortened = false;
  for (QLabel* l : labels) {
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    if (l->objectName() == "LbP1") {
      EXPECT_EQ(l->text(), "1: Max slowdown (ms)");
      EXPECT_EQ(l->toolTip(), "Parameter 1: Max slowdown (ms)");
      sawShortened = true;
    }
    if (l->objectName() == "LbP3") EXPECT_EQ(l->text(), "Parameter 3: Feedback");
  }
  EXPECT_TRUE(sawShortened);
  w->ShowHidePluginHost(-1);
}

// The Mixer's FX button: shown on an audio track's strip (a MIDI track shows
// its patch there), it opens the plug-in window on the track's group, and it
// goes down and up again as the window puts a plug-in into the group's first
// slot and takes it out (WM_USER+111 to the main window).
TEST_F(PluginWindowEndToEnd, MixerFXButtonOpensTheTracksGroupAndFollowsItsPlugins) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->TrackType[2] = 2;
  SetSongOptByte(kOptRealTimeEffects, 1);
  SyncTrackInputChannels();  // as after any track-type change
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]);
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  mixer->UpdateAllStrips();
  TMixerStripFrame* midi = mixer->StripOfTrack(1);
  TMixerStripFrame* audio = mixer->StripOfTrack(2);
  ASSERT_TRUE(midi && audio);
  EXPECT_FALSE(midi->FXButton->isVisibleTo(midi));
  EXPECT_TRUE(midi->PatchLabel->isVisibleTo(midi));
  ASSERT_TRUE(audio->FXButton->isVisibleTo(audio));
  EXPECT_FALSE(audio->PatchLabel->isVisibleTo(audio));
  EXPECT_FALSE(audio->FXButton->Down());

  const auto click = [](QWidget* b) {
    const QPointF c(b->rect().center());
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, c, b->mapToGlobal(c), Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(b, &e);
    }
  };
  click(audio->FXButton);
  Pump();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 1) << "track 2's own group";
  Song.SongModified = false;
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(audio->FXButton->Down());
  EXPECT_TRUE(Song.SongModified);
  // The Tracks window's strip names the track's plug-ins in its icon's hint,
  // and its controls carry their own hints.
  if (TArrangerWindow* tracks = TArrangerWindow::Instance) {
    tracks->UpdateAllControllerValues();
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(2);
    ASSERT_NE(strip, nullptr);
    const std::string hint = strip->InstrumentImage->toolTip().toStdString();
    EXPECT_NE(hint.find(PS(2305) + " 1 = Simple amplifier"), std::string::npos) << hint;
    EXPECT_NE(hint.find(PS(2305) + " 4 = "), std::string::npos) << hint;
    EXPECT_EQ(strip->TrackNumberLabel->toolTip().toStdString(), PSHint(2307));
    EXPECT_EQ(strip->FXLkbmTextSlider[2]->toolTip().toStdString(), PSHint(5019));
    EXPECT_EQ(strip->SoloSpeedButton->toolTip().toStdString(), PS(5370));
  } else {
    ADD_FAILURE() << "no Tracks window";
  }
  Choose(w->PlugNameCombo[0], 0);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(audio->FXButton->Down());
  // The aux and output strips' FX buttons open their own groups and follow
  // their plug-ins the same way.
  TAuxFrame* aux1 = mixer->StripOfAux(1);
  TMasterFrame* out1 = mixer->StripOfMaster(1);
  ASSERT_TRUE(aux1 && out1);
  ASSERT_TRUE(aux1->FXLkbmSpeedButton->isVisibleTo(aux1));
  ASSERT_TRUE(out1->FXLkbmSpeedButton->isVisibleTo(out1));
  click(aux1->FXLkbmSpeedButton);
  Pump();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 48) << "Aux 1";
  Choose(w->PlugNameCombo[2], "Simple amplifier");
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(aux1->FXLkbmSpeedButton->Down());
  EXPECT_FALSE(out1->FXLkbmSpeedButton->Down());
  click(out1->FXLkbmSpeedButton);
  Pump();
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->CurTGGAryIndx, 50) << "Output 1";
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(out1->FXLkbmSpeedButton->Down());
  Choose(w->PlugNameCombo[0], 0);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(out1->FXLkbmSpeedButton->Down());
  EXPECT_TRUE(aux1->FXLkbmSpeedButton->Down());
  // A MIDI track's effects are its soft synth's group.
  Song.TrackVars->Port[1] = 18;
  EXPECT_EQ(TNewMixerForm::EffectsGroupOfTrack(1), 68);
  Song.TrackVars->Port[1] = 3;
  EXPECT_EQ(TNewMixerForm::EffectsGroupOfTrack(1), 82);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PluginWindowEndToEnd, VstThatCrashesWhenAddedIsRefusedAndAGoodOneIsListed) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  w->ShowHidePluginHost(51);
  ASSERT_TRUE(w->isVisible());
  const int add = w->PlugNameCombo[1]->count() - 1;
  ASSERT_EQ(w->PlugNameCombo[1]->itemText(add), "Add VST Plugin...");
  // The dialog starts in the VST folder and leaves the current folder as it was.
  const std::filesystem::path before = std::filesystem::current_path();
  std::string startedIn;
  answers.push_back([&startedIn](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    if (!fd) return d->reject();
    startedIn = fd->directory().absolutePath().toStdString();
    fd->selectFile(QString::fromStdString(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_crash.so"));
    static_cast<QDialog*>(fd)->accept();
  });
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Choose(w->PlugNameCombo[1], add);
  EXPECT_EQ(startedIn, "/usr/lib/vst");
  EXPECT_EQ(std::filesystem::current_path(), before);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("vx_test_vst_crash.so is not a valid VST plugin!"), std::string::npos);
  EXPECT_EQ(w->PlugNameCombo[1]->currentIndex(), 0);
  EXPECT_EQ(ThePlugList().VSTValidPlugCount, 0);
  // An instrument offered for an effect slot is refused without a word.
  const size_t shown = boxes.size();
  AnswerFile(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_synth.so");
  Choose(w->PlugNameCombo[1], w->PlugNameCombo[1]->count() - 1);
  EXPECT_EQ(boxes.size(), shown + 1) << "only the file dialog";
  EXPECT_EQ(ThePlugList().VSTValidPlugCount, 0);
  // A good effect is listed and loaded into the slot.
  AnswerFile(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_effect.so");
  Choose(w->PlugNameCombo[1], w->PlugNameCombo[1]->count() - 1);
  EXPECT_EQ(ThePlugList().VSTValidPlugCount, 1);
  EXPECT_EQ(w->PlugNameCombo[1]->currentText(), "< VST > vx_test_vst_effect");
  TTransGraph* slot = DXPluginHostForm->Group(51) ? DXPluginHostForm->Group(51)->Slot(1) : nullptr;
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->Vst(), nullptr);
  EXPECT_EQ(w->CurSlot, 1);
  ASSERT_TRUE(w->VSTPresetPanel->isVisible());
  ASSERT_EQ(w->VSTPresetComboBox->count(), 2);
  EXPECT_EQ(w->VSTPresetComboBox->itemText(0), "001: Init");
  EXPECT_EQ(w->VSTPresetComboBox->itemText(1), "002: Second");
  EXPECT_EQ(w->DeletePresetButton->text(), "Rename Pst");
  // Generic controls: move the first, save the program file, change, load it back.
  ASSERT_NE(Bar(w, 2), nullptr);
  Bar(w, 0)->setValue(50);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  const std::string dir = test::MakeTempDir("vst_e2e");
  AnswerFile(dir + "quiet.fxp");
  w->SavePresetButton->click();
  Pump();
  ASSERT_EQ(std::filesystem::file_size(dir + "quiet.fxp"), 68u);
  Bar(w, 0)->setValue(180);
  AnswerChooser(0);
  AnswerFile(dir + "quiet.fxp");
  w->LoadPresetButton->click();
  Pump();
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  EXPECT_EQ(Bar(w, 0)->value(), 50);
  AnswerFile(dir + "all.fxb");
  w->SaveBankButton->click();
  Pump();
  EXPECT_EQ(std::filesystem::file_size(dir + "all.fxb"), 292u);
  // Saving a bank leaves the plug-in on its last program.
  EXPECT_EQ(slot->Vst()->GetProgram(), 1);
  const float second = slot->Vst()->GetParameter(0);
  // A bank of another plug-in is refused and changes nothing.
  test::WriteFileBytes(dir + "other.fxb", std::string(300, 'x'));
  AnswerFile(dir + "other.fxb");
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  w->LoadBankButton->click();
  Pump();
  EXPECT_NE(boxes.back().find("This Bank file is not for this plugin"), std::string::npos);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), second);
  slot->Vst()->SetProgram(0);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  // The bank saved before comes back: program 0 selected, values as saved.
  slot->Vst()->SetParameter(0, 0.75f);
  AnswerFile(dir + "all.fxb");
  w->LoadBankButton->click();
  Pump();
  EXPECT_EQ(slot->Vst()->GetProgram(), 0);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  // Three parameters without an editor of its own: two bars a row, 425 by
  // 116 pixels, in the page control's frame.
  EXPECT_EQ(w->PlugPropPageControl->size(), QSize(433, 148));
  // "Rename Pst" puts the current settings into the chosen program under the new name.
  ASSERT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  Bar(w, 0)->setValue(140);
  AnswerChooser(1);
  AnswerPresetName("Copied");
  w->DeletePresetButton->click();
  Pump();
  EXPECT_EQ(slot->Vst()->GetProgram(), 1);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.7f);
  EXPECT_EQ(slot->Vst()->GetProgramName(), "Copied");
  EXPECT_EQ(w->VSTPresetComboBox->currentIndex(), 1);
  EXPECT_EQ(w->VSTPresetComboBox->itemText(1), "002: Copied");
  slot->Vst()->SetProgram(0);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.7f) << "the current program keeps its settings";
  EXPECT_EQ(slot->Vst()->GetProgramName(), "Init");
  // A program file loaded into program 2 brings its values; the list keeps the program's name.
  AnswerChooser(1);
  AnswerFile(dir + "quiet.fxp");
  w->LoadPresetButton->click();
  Pump();
  EXPECT_EQ(slot->Vst()->GetProgram(), 1);
  EXPECT_FLOAT_EQ(slot->Vst()->GetParameter(0), 0.25f);
  EXPECT_EQ(w->VSTPresetComboBox->currentIndex(), 1);
  EXPECT_EQ(w->VSTPresetComboBox->itemText(1), "002: Copied");
  // A group saved with its VST plug-in comes back, settings and all, in another group.
  AnswerFile(dir + "vstgroup.tgs");
  w->SaveGroupButton->click();
  Pump();
  ASSERT_TRUE(std::filesystem::exists(dir + "vstgroup.tgs"));
  Choose(w->TrackNameCombo, 48);
  AnswerFile(dir + "vstgroup.tgs");
  w->LoadGroupButton->click();
  Pump();
  TTransGraph* loaded = DXPluginHostForm->Group(49) ? DXPluginHostForm->Group(49)->Slot(1) : nullptr;
  ASSERT_NE(loaded, nullptr) << "the VST plug-in is found by its list name";
  ASSERT_NE(loaded->Vst(), nullptr);
  EXPECT_FLOAT_EQ(loaded->Vst()->GetParameter(0), 0.25f);
  EXPECT_EQ(w->PlugNameCombo[1]->currentText(), "< VST > vx_test_vst_effect");
  Choose(w->TrackNameCombo, 50);
  w->EditSlotRadio[1]->click();
  ASSERT_TRUE(w->VSTPresetPanel->isVisible());
  // Removing the plug-in from the list (Options) empties the slot holding it.
  AnswerChooser(0);
  w->RunOptionsCode(8);
  Pump();
  EXPECT_EQ(ThePlugList().VSTValidPlugCount, 0);
  TTransGraphGroup* after = DXPluginHostForm->Group(51);
  EXPECT_TRUE(!after || !after->Slot(1)) << "the slot no longer holds the removed plug-in";
  EXPECT_EQ(w->PlugNameCombo[1]->currentIndex(), 0);
  EXPECT_FALSE(w->VSTPresetPanel->isVisible());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// What a VST plug-in asks of the host reaches the musician through the
// running program: a new editor size resizes the window's editor area, an
// operation the host does not serve shows its text, and a file selector is
// the program's file dialog.
TEST_F(PluginWindowEndToEnd, VstPluginRequestsReachTheWindowAndBoxes) {
  test::SharedPluginScan::Place();
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  w->ShowHidePluginHost(51);
  ASSERT_TRUE(w->isVisible());
  AnswerFile(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_effect.so");
  Choose(w->PlugNameCombo[1], w->PlugNameCombo[1]->count() - 1);
  TTransGraph* slot = DXPluginHostForm->Group(51) ? DXPluginHostForm->Group(51)->Slot(1) : nullptr;
  ASSERT_TRUE(slot && slot->Vst());
  TVstPlugIn* vst = slot->Vst();
  struct {
    int32_t opcode, index;
    intptr_t value;
    void* ptr;
    float opt;
  } call{};
  auto ask = [&](int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
    call = {opcode, index, value, ptr, 0};
    return vst->VstDispatch(50, 9, 0, &call);
  };
  // The generic controls: names in bold.
  auto* name = w->PlugPropPageControl->findChild<QLabel*>("LbP0");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->font().bold());
  EXPECT_EQ(name->text(), "Parameter 0: Gain");
  test::SaveScreenshot(w, "plugin_window_vst_generic_controls");
  // audioMasterSizeWindow: the editor area takes the size (8 and 32 more for its frame and tab).
  EXPECT_EQ(ask(15, 600, 400), 1);
  EXPECT_EQ(w->PlugPropPageControl->width(), 608);
  EXPECT_EQ(w->PlugPropPageControl->height(), 432);
  EXPECT_GE(w->Background->width(), 608 + 16);
  test::SaveScreenshot(w, "plugin_window_vst_editor_resized");
  // Operations the host does not serve.
  const size_t before = boxes.size();
  AnswerBox(QMessageBox::Ok);
  EXPECT_EQ(ask(9), 0);
  Pump();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_NE(boxes.back().find("TODO: audioMasterSetTime, VstTimenfo* in <ptr>, filter in <value>, not supported"),
            std::string::npos);
  AnswerBox(QMessageBox::Ok);
  EXPECT_EQ(ask(49, 1, 2), 0);
  Pump();
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_NE(boxes.back().find("Check: 49 - 1 - 2 - 0"), std::string::npos);
  // A file selector: the program's open dialog; the chosen path is handed back.
  const std::string dir = test::MakeTempDir("vst_select");
  test::WriteFileBytes(dir + "kick.wav", MonoWav(std::vector<int16_t>(10)));
  VstFileType wav{};
  std::strcpy(wav.name, "Wave");
  std::strcpy(wav.dosType, "wav");
  VstFileSelect req{};
  req.nbFileTypes = 1;
  req.fileTypes = &wav;
  std::strcpy(req.title, "Load sample");
  std::vector<char> folder(dir.begin(), dir.end());
  folder.push_back(0);
  req.initialPath = folder.data();
  AnswerFile(dir + "kick.wav");
  EXPECT_EQ(ask(45, 0, 0, &req), 1);
  ASSERT_NE(req.returnPath, nullptr);
  EXPECT_EQ(std::string(req.returnPath), dir + "kick.wav");
  EXPECT_EQ(ask(46, 0, 0, &req), 0);
  // Leaving the window takes the size requests away from the editor.
  w->KillPropPages();
  EXPECT_EQ(ask(15, 300, 200), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PluginWindowEndToEnd, TunerStartsTheAddOnProgramWhichSignsIn) {
  ASSERT_TRUE(StartUp());
  const std::string folder = AddOnFolderPath();
  std::filesystem::remove_all(folder);
  EnsureFolder(folder);
  const std::string report = test::MakeTempDir("tuner") + "report.txt";
  setenv("VX_TEST_ADDON_REPORT", report.c_str(), 1);
  // Without the add-on the command says so.
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  Trigger(form->MenuTuner);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("$TUNER"), std::string::npos);
  std::filesystem::copy_file(VX_TEST_ADDON, folder + "$TUNER");
  // The VU meters window closes: the tuner listens to the input itself.
  form->MenuShowVUMetersClick();
  ASSERT_TRUE(Leds.VUWindowOpen);
  Trigger(form->MenuTuner);
  EXPECT_FALSE(Leds.VUWindowOpen);
  QElapsedTimer t;
  t.start();
  while (!AddonIf.AddOnSignedIn && t.elapsed() < 20000) Pump();
  EXPECT_TRUE(AddonIf.AddOnSignedIn);
  EXPECT_TRUE(AddOnIsTuner());
  while (AddonIf.AddOnSignedIn && t.elapsed() < 30000) Pump();
  EXPECT_FALSE(AddonIf.AddOnSignedIn) << "the add-on signs out again";
  std::string text;
  for (int i = 0; i < 100 && text.find("launched_signout") == std::string::npos; ++i) {
    Pump();
    std::ifstream f(report);
    text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("launched_signin 1"), std::string::npos) << text;
  unsetenv("VX_TEST_ADDON_REPORT");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Mixer's add-on buttons: "Add-on" opens the chooser of the add-on
// folder's add-ons, whose OK makes the chosen one current without starting it
// (a library that lacks the entry is refused with a message, OK without a
// line changes nothing); "GS" starts the chosen one (a program that signs in
// and out again).
TEST_F(PluginWindowEndToEnd, MixerAddOnButtonsChooseAndRunAnAddOn) {
  Addons.CurrentAddOnPath.clear();  // as at a first start: no add-on chosen yet
  ASSERT_TRUE(StartUp());
  const std::string folder = AddOnFolderPath();
  std::filesystem::remove_all(folder);
  EnsureFolder(folder);
  const std::string addOn = folder + "$MIXADDON";
  std::filesystem::copy_file(VX_TEST_ADDON, addOn);
  const std::string bad = folder + "$BAD.so";
  test::WriteFileBytes(bad, "not a library");
  test::WriteFileBytes(folder + "README", "not an add-on");
  const std::string report = test::MakeTempDir("mixer_addon") + "report.txt";
  setenv("VX_TEST_ADDON_REPORT", report.c_str(), 1);
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]);
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  auto* dll = mixer->findChild<QPushButton*>("DllButton");
  auto* run = mixer->findChild<QPushButton*>("RunDllButton");
  ASSERT_TRUE(dll && run);
  EXPECT_EQ(run->text(), "GS");
  EXPECT_EQ(dll->text(), "Add-on");

  // The chooser lists the libraries, then the programs; none is selected yet.
  // Its Help says that no help is installed; a double click chooses.
  QStringList lines;
  QString title;
  int selectedAtOpen = -2;
  QWidget* owner = nullptr;
  answers.push_back([&](QDialog* d) {
    auto* c = qobject_cast<TSELECTDLL*>(d);
    if (!c) return d->reject();
    title = c->windowTitle();
    owner = c->parentWidget();
    selectedAtOpen = c->ListBoxID101->selectedItems().size();
    for (int i = 0; i < c->ListBoxID101->count(); ++i) lines << c->ListBoxID101->item(i)->text();
    test::SaveScreenshot(c, "select_dll_dialog");
    c->Help->click();
    QListWidgetItem* item = c->ListBoxID101->item(c->ListBoxID101->count() - 1);
    c->ListBoxID101->setCurrentItem(item);
    emit c->ListBoxID101->itemDoubleClicked(item);
  });
  AnswerBox(QMessageBox::Ok);
  const size_t before = boxes.size();
  dll->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(title, "Select DLL or EXE");
  EXPECT_EQ(owner, mixer);
  EXPECT_EQ(lines, QStringList({"BAD.so", "MIXADDON"}));
  EXPECT_EQ(selectedAtOpen, 0);
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_NE(boxes.back().find("No help is installed"), std::string::npos) << boxes.back();
  EXPECT_EQ(Addons.CurrentAddOnPath, addOn);
  EXPECT_EQ(dll->text(), "Program") << "a program add-on was chosen";
  EXPECT_EQ(run->text(), "MIXADDON");
  EXPECT_EQ(form->MenuRunDLLorEXE->text(), "Run .DLL or .EXE  [MIXADDON]");
  EXPECT_FALSE(AddonIf.AddOnSignedIn) << "choosing does not start it";
  run->click();
  QElapsedTimer t;
  t.start();
  while (!AddonIf.AddOnSignedIn && t.elapsed() < 20000) Pump();
  EXPECT_TRUE(AddonIf.AddOnSignedIn);
  while (AddonIf.AddOnSignedIn && t.elapsed() < 30000) Pump();
  std::string text;
  for (int i = 0; i < 100 && text.find("launched_signout") == std::string::npos; ++i) {
    Pump();
    std::ifstream f(report);
    text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(text.find("launched_signin 1"), std::string::npos) << text;
  unsetenv("VX_TEST_ADDON_REPORT");

  // Opened again it selects the current add-on; a library without the
  // add-on entry is refused with a message and left unloaded.
  int selectedRow = -2;
  answers.push_back([&](QDialog* d) {
    auto* c = qobject_cast<TSELECTDLL*>(d);
    if (!c) return d->reject();
    selectedRow = c->ListBoxID101->row(c->ListBoxID101->selectedItems().value(0));
    c->ListBoxID101->setCurrentRow(0);
    c->OK->click();
  });
  AnswerBox(QMessageBox::Ok);
  const size_t shown = boxes.size();
  dll->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(selectedRow, 1);
  ASSERT_EQ(boxes.size(), shown + 2);
  EXPECT_NE(boxes.back().find("The .DLL you just selected isn't valid"), std::string::npos) << boxes.back();
  EXPECT_EQ(Addons.CurrentAddOnPath, bad);
  EXPECT_EQ(Addons.AddOnLibrary, nullptr);
  EXPECT_EQ(run->text(), "BAD.so");

  // With nothing to choose, OK only drops the add-on waiting to start;
  // Cancel leaves even that.
  std::filesystem::remove_all(folder);
  EnsureFolder(folder);
  Addons.PendingAddOnPath = addOn;
  int count = -1;
  answers.push_back([&](QDialog* d) {
    auto* c = qobject_cast<TSELECTDLL*>(d);
    if (!c) return d->reject();
    c->Cancel->click();
  });
  dll->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Addons.PendingAddOnPath, addOn);
  answers.push_back([&](QDialog* d) {
    auto* c = qobject_cast<TSELECTDLL*>(d);
    if (!c) return d->reject();
    count = c->ListBoxID101->count();
    c->OK->click();
  });
  dll->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Addons.PendingAddOnPath.empty());
  EXPECT_EQ(Addons.CurrentAddOnPath, bad);
  EXPECT_EQ(run->text(), "BAD.so");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window as a user keeps it: it fits the screen, takes the single-key
// shortcuts away while it is active, gives a VST plug-in that asked for it
// idle time through the main timer, locks a synth's slot 1 while the
// transport runs, and at the next start shows again where it was left, with
// the trim of soft synth 16 kept in the options.
TEST_F(PluginWindowEndToEnd, FitsTheScreenTakesTheShortcutsIdlesAndComesBackAtTheNextStart) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PluginHostVisible), 0);
  Trigger(form->MenuOpenDXWindow);
  ASSERT_TRUE(w->isVisible());
  ASSERT_EQ(w->CurTGGAryIndx, 48);
  const QRect avail = w->screen()->availableGeometry();
  auto inside = [&] {
    const QRect f = w->frameGeometry();
    return f.right() <= avail.right() - 8 && f.bottom() <= avail.bottom() - 8 && f.left() >= avail.left() &&
           f.top() >= avail.top();
  };
  EXPECT_TRUE(inside());
  EXPECT_EQ(w->ControlPanel->width(), 364) << "an aux group: no knobs";

  // A VST effect with a program list: the window grows to the editor and the
  // program panel; pushed to the screen's corner it moves back inside.
  AnswerFile(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_editor.so");
  Choose(w->PlugNameCombo[1], w->PlugNameCombo[1]->count() - 1);
  TTransGraph* slot = DXPluginHostForm->Group(49) ? DXPluginHostForm->Group(49)->Slot(1) : nullptr;
  ASSERT_TRUE(slot && slot->Vst());
  ASSERT_TRUE(w->VSTPresetPanel->isVisible());
  EXPECT_GT(w->Background->height(), w->PlugPropPageControl->geometry().bottom());
  EXPECT_GE(w->VSTPresetPanel->y(), w->PlugPropPageControl->geometry().bottom());
  w->move(avail.right() - 50, avail.bottom() - 50);
  w->SelectSlot(1);
  EXPECT_TRUE(inside()) << "moved back inside the screen";
  // A screen too small for the editor: scroll bars show the rest.
  w->resize(200, 150);
  Pump();
  EXPECT_TRUE(w->ScrollBox->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(w->ScrollBox->verticalScrollBar()->isVisible());
  w->SelectSlot(1);
  Pump();
  EXPECT_FALSE(w->ScrollBox->horizontalScrollBar()->isVisible()) << "the window takes the editor's size again";
  EXPECT_FALSE(w->ScrollBox->verticalScrollBar()->isVisible());

  // Idle time through WM_USER+99, posted by the main window's timer.
  const auto idles = [slot] { return slot->Vst() ? slot->Vst()->VstDispatch(50, 8) : 0; };
  EXPECT_TRUE(slot->Vst()->NeedIdle.load()) << "the plug-in asked for idle time when opened";
  const intptr_t before = idles();
  EXPECT_TRUE(WaitFor([&] { return idles() >= before + 2; }, 5000));

  // Active, the window takes the main window's single-key shortcuts away.
  w->activateWindow();
  WaitFor([&] { return w->isActiveWindow(); }, 2000);
  if (w->isActiveWindow()) {
    EXPECT_TRUE(form->ShortcutsRemoved());
    form->activateWindow();
    WaitFor([&] { return form->isActiveWindow(); }, 2000);
    EXPECT_FALSE(form->ShortcutsRemoved());
  } else {
    ADD_FAILURE() << "the platform did not activate the window";
  }

  // A synth's slot-1 list is locked while the transport runs.
  w->ShowHidePluginHost(82);
  ASSERT_EQ(w->CurTGGAryIndx, 81);
  Choose(w->PlugNameCombo[0], "VX Test Synth");
  ASSERT_NE(DXPluginHostForm->Group(82), nullptr);
  EXPECT_EQ(w->ControlPanel->width(), 413) << "a synth group: with the knobs";
  {
    // The trim knob is drawn at its 30-pixel size: grey face, white pointer
    // (straight up at 0 dB), ticks a tenth of the size long.
    TCustomKnob* k = w->TrimKnob;
    ASSERT_EQ(k->size(), QSize(30, 30));
    EXPECT_EQ(k->TheWidth, 30);
    EXPECT_EQ(k->TickMarkoffset, 3);
    const QImage pic = k->grab().toImage();
    EXPECT_EQ(pic.pixelColor(k->CenterX, k->CenterY + 5), QColor(128, 128, 128)) << "face";
    EXPECT_EQ(pic.pixelColor(k->CenterX, k->CenterY - 4), QColor(255, 255, 255)) << "pointer";
    test::SaveScreenshot(w->KnobPanel, "plugin_host_knobs");
    // Dragged right along its centre row: half the range's upper half
    // (round(90 / 150 x 24) = 14 dB), and the host's trim follows.
    int finished = 0;
    k->OnFinishedEditing = [&](TCustomKnob*) { ++finished; };
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease}) {
      const QPointF at = t == QEvent::MouseButtonPress ? QPointF(k->CenterX, k->CenterY - 6)
                                                       : QPointF(k->CenterX + 10, k->CenterY);
      QMouseEvent e(t, at, k->mapToGlobal(at), Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(k, &e);
    }
    k->OnFinishedEditing = nullptr;
    EXPECT_EQ(k->Value, 14);
    EXPECT_EQ(finished, 1);
    EXPECT_DOUBLE_EQ(DXPluginHostForm->GetDXiTrimDB(16), 14.0);
  }
  w->TrimKnob->SetCurrentValue(-6);
  w->TrimKnob->OnValueChanged(w->TrimKnob);
  EXPECT_DOUBLE_EQ(DXPluginHostForm->GetDXiTrimDB(16), -6.0);
  Song.Switches->ClockRunning.store(true);
  EXPECT_TRUE(WaitFor([&] { return !w->PlugNameCombo[0]->isEnabled(); }, 5000));
  Song.Switches->ClockRunning.store(false);
  EXPECT_TRUE(WaitFor([&] { return w->PlugNameCombo[0]->isEnabled(); }, 5000));

  // Left shown at the end, the window shows again at its place at the next start.
  w->move(120, 90);
  Pump();
  const QPoint at = w->geometry().topLeft();
  Song.SongModified = false;
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PluginHostVisible), 1);
  EXPECT_DOUBLE_EQ(MainOptions.GetDouble(MainOpt::SoftSynth16TrimDB), -6.0);
  EXPECT_EQ(WinPos.WindowPlacements[WinSlot::PluginHost].Left, at.x());
  EXPECT_EQ(WinPos.WindowPlacements[WinSlot::PluginHost].Top, at.y());
  form.reset();
  ResetMainWindowState();
  InstallPluginHost();
  ASSERT_TRUE(StartUp());
  for (int i = 0; i < 5; ++i) Pump();
  TDXPluginHostForm* again = TDXPluginHostForm::Instance;
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->isVisible());
  EXPECT_EQ(again->geometry().topLeft(), at);
  EXPECT_DOUBLE_EQ(MainOptions.GetDouble(MainOpt::SoftSynth16TrimDB), -6.0);
  // Hidden at the end, it stays hidden at the next start.
  again->ShowHidePluginHost(-1);
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PluginHostVisible), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Tracks window's instrument menu of a MIDI track lists the soft synths
// of the plug-in lists; choosing one loads it into a free soft-synth slot and
// points the track's port at it; choosing it again for another track finds
// the slot that holds it. The synth's name becomes the port's name.
TEST_F(PluginWindowEndToEnd, InstrumentMenuLoadsASoftSynthForAMidiTrack) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* f = tracks->InstImageFrame;
  ASSERT_NE(f, nullptr);
  Song.TrackVars->TrackType[3] = 1;
  Song.TrackVars->Port[3] = 1;
  f->PopupTrackingNumber = 3;
  f->InstImagePopupMenu->setProperty("tag", 3);
  f->InstImagePopupMenuPopup();
  for (QMenu* menu : {f->ChooseDxiVSTiSoftSynth1, f->LoadNewSynth1, f->LoadSynthIntoSpecificSlot1}) {
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains("VX Test Synth")) << texts.join("|").toStdString();
    EXPECT_EQ(texts.last(), "Add VSTi Plugin...");
    EXPECT_FALSE(texts.contains("None")) << "the synth lists have no empty entry";
  }
  QAction* synth = nullptr;
  for (QAction* a : f->ChooseDxiVSTiSoftSynth1->actions())
    if (a->text() == "VX Test Synth") synth = a;
  ASSERT_NE(synth, nullptr);
  EXPECT_FALSE(synth->isChecked());
  synth->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_NE(DXPluginHostForm->Group(67), nullptr) << "the first free soft-synth slot";
  EXPECT_NE(DXPluginHostForm->Group(67)->Slot(0), nullptr);
  EXPECT_EQ(Song.TrackVars->Port[3], 17);
  EXPECT_EQ(Ini.OutputPortNames[17], ">> VX Test Synth <<");
  // Popped up again, the track's synth is checked; another track choosing it shares the slot.
  f->InstImagePopupMenuPopup();
  for (QAction* a : f->ChooseDxiVSTiSoftSynth1->actions())
    if (a->text() == "VX Test Synth") EXPECT_TRUE(a->isChecked());
  Song.TrackVars->TrackType[4] = 1;
  Song.TrackVars->Port[4] = 2;
  f->PopupTrackingNumber = 4;
  f->InstImagePopupMenu->setProperty("tag", 4);
  f->InstImagePopupMenuPopup();
  for (QAction* a : f->LoadNewSynth1->actions())
    if (a->text() == "VX Test Synth") a->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->Port[4], 17);
  EXPECT_EQ(DXPluginHostForm->Group(68), nullptr) << "no second copy";
  // Into a specific slot: the note, then a menu of the sixteen slots; the
  // fourth (port 20) is picked.
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  QTimer pick;
  QObject::connect(&pick, &QTimer::timeout, [&pick] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (a->data().toInt() == 70) {
        pick.stop();
        a->trigger();
        menu->close();
      }
  });
  pick.start(20);
  f->InstImagePopupMenuPopup();
  for (QAction* a : f->LoadSynthIntoSpecificSlot1->actions())
    if (a->text() == "VX Test Synth") a->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("select the slot you want the synth to be loaded into"), std::string::npos);
  EXPECT_EQ(Song.TrackVars->Port[4], 20);
  ASSERT_NE(DXPluginHostForm->Group(70), nullptr);
  EXPECT_NE(DXPluginHostForm->Group(70)->Slot(0), nullptr);
  // A port item of a slot holding a synth just points the track at it; an
  // empty slot's item says how to load one.
  const size_t shown = boxes.size();
  f->MIDIPortItemsClick(16);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->Port[4], 17);
  EXPECT_EQ(boxes.size(), shown) << boxes.back();
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  f->MIDIPortItemsClick(17);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->Port[4], 18);
  ASSERT_EQ(boxes.size(), shown + 1);
  EXPECT_EQ(boxes.back().find(PS(3390)), 0u) << boxes.back();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A command that changes the plug-ins (a track generator's undo level) keeps
// the host's state: Undo puts the plug-ins back, Redo brings the change again.
TEST_F(PluginWindowEndToEnd, UndoOfAGeneratorLevelGivesThePluginsBack) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  w->ShowHidePluginHost(51);
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  UndoVars.GenericUndoText = PS(4103);
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
  Choose(w->PlugNameCombo[0], 0);
  Choose(w->PlugNameCombo[1], "Simple amplifier");
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  ASSERT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[0], "");
  Trigger(form->MenuUndo);
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[0], kAmp);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[1], "");
  Trigger(form->MenuRedo);
  ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[0], "");
  EXPECT_EQ(DXPluginHostForm->Group(51)->PlugCLSIDStr[1], kAmp);
  // The host was reset and restored: the window shows aux 1, as after any reset.
  EXPECT_EQ(w->CurTGGAryIndx, 48);
  w->ShowHidePluginHost(51);
  // A level of another command keeps no plug-in state: Undo leaves the plug-ins.
  UndoVars.GenericUndoText = "Something else";
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
  Choose(w->PlugNameCombo[1], 0);
  ASSERT_EQ(DXPluginHostForm->Group(51), nullptr);
  Trigger(form->MenuUndo);
  EXPECT_EQ(DXPluginHostForm->Group(51), nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A track's effect goes where the track goes: Track > Insert Blank Track,
// Swap Tracks and Remove Tracks move its group, channel count and trim with
// it; Undo of the removal gives the effect back to the track's old place, and
// Undo of an earlier generator level gives the older settings to the track
// where it now stands.
TEST_F(PluginWindowEndToEnd, TrackOperationsMoveTheTracksEffectAndUndoFollows) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  const auto menu = [this](const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    Trigger(a);
  };
  // Tracks 1, 3 and 4 hold a note each; track 2 is an audio track with a region.
  const std::string dir = test::MakeTempDir("plugwin_trackops");
  const std::string region = dir + "tone.wav";
  test::WriteFileBytes(region, MonoWav(std::vector<int16_t>(4410, 1000)));
  for (int t : {1, 3, 4}) ASSERT_NE(InsertEvent(t, 0x90, static_cast<uint8_t>(60 + t), 100, 0, 120, false), nullptr);
  Song.TrackVars->TrackType[2] = 2;
  TWaveEvent* wave = NewWaveEvent();
  wave->TempFileName = region;
  wave->FileDataOffset = 44;
  wave->WaveDataSize = 8820;
  wave->FileSize = wave->WaveDataSize + 44;
  ASSERT_TRUE(SetEventPayload(InsertEvent(2, 126, 0, 0, 480, 0, false), wave));
  RecountAllTrackEvents();
  UpdateHighestMidiTrack();
  SetSongOptByte(kOptRealTimeEffects, 1);
  SyncTrackInputChannels();  // as after any track-type change
  w->ShowHidePluginHost(2);
  Choose(w->PlugNameCombo[0], "Simple amplifier");
  ASSERT_NE(DXPluginHostForm->Group(2), nullptr);
  DXPluginHostForm->Group(2)->Slot(0)->Instance()->SetControl("gain", 2.0f);
  DXPluginHostForm->SetTrackTrimDB(2, -6);
  const auto events = [](int t) {
    std::vector<std::tuple<int, int, int, int32_t>> out;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      out.emplace_back(e->EventType, e->ByteB, e->ByteC, e->TimeStamp);
    return out;
  };
  const auto audio = events(2), note3 = events(3), note4 = events(4);
  // Where the effect is: only track `at` has a group, the amplifier with `gain`.
  const auto effectOn = [](int at, float gain) {
    for (int t = 1; t <= 48; ++t) {
      if (t == at) continue;
      EXPECT_EQ(DXPluginHostForm->Group(t), nullptr) << "track " << t;
      EXPECT_EQ(DXPluginHostForm->GetTrackTrimDB(t), 0) << "track " << t;
    }
    ASSERT_NE(DXPluginHostForm->Group(at), nullptr) << "track " << at;
    EXPECT_EQ(DXPluginHostForm->Group(at)->PlugCLSIDStr[0], kAmp);
    EXPECT_FLOAT_EQ(Gain(at), gain);
    EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(at), 1);
    EXPECT_EQ(DXPluginHostForm->GetTrackTrimDB(at), -6);
  };

  // A track generator's level keeps the plug-ins; the generator turns the gain up.
  UndoVars.GenericUndoText = PS(4103);
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
  DXPluginHostForm->Group(2)->Slot(0)->Instance()->SetControl("gain", 5.0f);

  Song.TrackVars->CurrentTrack = 1;
  AnswerBox(QMessageBox::Ok);
  menu("MenuInsertBlankTrack");
  EXPECT_EQ(events(3), audio);
  effectOn(3, 5.0f);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(2), 0) << "the MIDI track now in slot 2";
  // The open window's list follows, and it leaves track 2, now a MIDI track.
  EXPECT_TRUE(w->TrackNameCombo->itemText(2).startsWith(">> "));
  EXPECT_TRUE(w->TrackNameCombo->itemText(1).endsWith("[MIDI]"));
  EXPECT_NE(w->CurTGGAryIndx, 1);

  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TSwapTracksForm*>(d);
    if (!f) return d->reject();
    f->Edit1->setText("3");
    f->Edit2->setText("6");
    f->accept();
  });
  menu("MenuSwapTracks");
  EXPECT_EQ(events(6), audio);
  effectOn(6, 5.0f);

  // Remove Tracks of old tracks 1 and 3 (now 2 and 4): the audio track moves to 4.
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = t == 2 || t == 4;
  Song.TrackVars->CurrentTrack = 2;
  AnswerBox(QMessageBox::Ok);
  menu("MenuRemoveTrack");
  Song.TrackVars->Selected[2] = Song.TrackVars->Selected[4] = false;
  EXPECT_EQ(events(4), audio);
  EXPECT_EQ(events(3), note4);
  effectOn(4, 5.0f);
  // Track 4 chosen in the window: the amplifier and the trim are there.
  ASSERT_TRUE(w->isVisible());
  Choose(w->TrackNameCombo, 3);
  EXPECT_EQ(w->CurTGGAryIndx, 3);
  EXPECT_EQ(w->TrimKnob->Value, -6);
  EXPECT_TRUE(w->TrackNameCombo->itemText(3).startsWith(">> "));
  EXPECT_FALSE(w->TrackNameCombo->itemText(5).startsWith(">> "));
  EXPECT_EQ(w->PlugNameCombo[0]->currentText(), "Simple amplifier");
  test::SaveScreenshot(w, "plugin_window_effect_moved_with_track");

  Trigger(form->MenuUndo);
  EXPECT_EQ(events(6), audio);
  EXPECT_EQ(events(4), note3);
  effectOn(6, 5.0f);
  Trigger(form->MenuUndo);
  EXPECT_EQ(events(6), audio);
  effectOn(6, 2.0f);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(PluginWindowEndToEnd, KilledLoadLeavesTheMarkerAndTheNextStartExcludesThePlugin) {
  // What a load that never returned leaves behind, then the program's start-up again.
  DestroyPluginHost();
  EnsureFolder(ProgramFolderPath());
  ::unlink(PluginFilePath("DXPlugExclude.ini").c_str());
  WritePluginLoadMarker(kAmp);
  InstallPluginHost();
  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  ASSERT_TRUE(StartUp());
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Simple amplifier"), std::string::npos);
  EXPECT_TRUE(IsPluginExcluded(kAmp));
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("PluginLoadMarker.txt")));
  EXPECT_FALSE(DXPluginHostForm->ChangePlugIn(51, 0, kAmp, "Amp"));
  ::unlink(PluginFilePath("DXPlugExclude.ini").c_str());
}

// The plug-in window's first showing loads the group's plug-ins, which takes
// a while: the wait cursor is up from the Window menu's click until the window
// shows, and gone after.
TEST_F(PluginWindowEndToEnd, TheWaitCursorShowsUntilTheWindowIsUp) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  ASSERT_TRUE(StartUp());
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->isVisible());
  struct TCursorAtShow : QObject {
    int Shape = -1;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) {
        const QCursor* c = QGuiApplication::overrideCursor();
        Shape = c ? static_cast<int>(c->shape()) : -1;
      }
      return false;
    }
  } watch;
  w->installEventFilter(&watch);
  Trigger(form->MenuOpenDXWindow);
  w->removeEventFilter(&watch);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(watch.Shape, static_cast<int>(Qt::WaitCursor));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is back";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// swh's Decimator and lowpass filter give their rate and cutoff per sample
// rate: at their defaults on an audio track, the song's speech plays almost
// as it does dry (the decimator keeps every sample, the filter cuts at about
// 15 kHz), and the window shows the decimator's rate in Hz.
TEST_F(PluginWindowEndToEnd, SampleRateControlsAtTheirDefaultsPassSpeech) {
  const std::string speech = "/usr/share/sounds/alsa/Front_Center.wav";
  if (!std::filesystem::exists(speech)) GTEST_SKIP() << "alsa-utils' sounds missing";
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(48000, 16);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, speech, false, false, 0, false));
  SetSongOptByte(kOptRealTimeEffects, 1);
  SyncTrackInputChannels();
  const std::string dir = test::MakeTempDir("plugwin_rate");
  auto play = [&](const std::string& name) {
    const std::string wav = dir + name + ".wav";
    setenv("VXW_AUDIO_WAV", wav.c_str(), 1);
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    const int64_t want = 48000 * 3 / 2;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
      Pump();
      QThread::msleep(20);
      std::error_code ec;
      if (std::filesystem::exists(wav) && int64_t(std::filesystem::file_size(wav, ec) / 4) > want) break;
    }
    form->StopButtonClick();
    for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
    unsetenv("VXW_AUDIO_WAV");
    std::vector<int16_t> v = test::PlayedSamples(wav);
    if (v.size() > size_t(want) * 2) v.resize(size_t(want) * 2);
    return v;
  };
  const std::vector<int16_t> dry = play("dry");

  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  ASSERT_NE(w, nullptr);
  Song.TrackVars->CurrentTrack = 1;
  Trigger(form->MenuOpenDXWindow);
  ASSERT_EQ(w->CurTGGAryIndx, 0);
  Choose(w->PlugNameCombo[0], "Decimator");
  TTransGraph* decimator = DXPluginHostForm->Group(1) ? DXPluginHostForm->Group(1)->Slot(0) : nullptr;
  ASSERT_NE(decimator, nullptr);
  // The rate control starts at the rate the plug-in runs at, shown in Hz.
  const double runsAt = decimator->Instance()->SampleRate();
  EXPECT_GE(runsAt, 44100.0);
  float rate = 0;
  ASSERT_TRUE(decimator->Instance()->GetControl("fs", rate));
  EXPECT_FLOAT_EQ(rate, float(runsAt));
  bool shownInHz = false;
  for (QLabel* l : w->PlugPropPageControl->findChildren<QLabel*>(QRegularExpression("^LbL\\d+$")))
    shownInHz = shownInHz || l->text().contains(QString::number(runsAt) + " Hz");
  EXPECT_TRUE(shownInHz);
  Choose(w->PlugNameCombo[1], "Glame Lowpass Filter");
  TTransGraph* lowpass = DXPluginHostForm->Group(1)->Slot(1);
  ASSERT_NE(lowpass, nullptr);
  float cutoff = 0;
  ASSERT_TRUE(lowpass->Instance()->GetControl("cutoff", cutoff));
  EXPECT_NEAR(cutoff, 0.337525 * lowpass->Instance()->SampleRate(), 1.0);
  w->ShowHidePluginHost(-1);

  const std::vector<int16_t> wet = play("wet");
  ASSERT_GE(dry.size(), size_t(48000));
  ASSERT_EQ(wet.size(), dry.size());
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < dry.size(); ++i) {
    ab += double(dry[i]) * wet[i];
    aa += double(dry[i]) * dry[i];
    bb += double(wet[i]) * wet[i];
  }
  ASSERT_GT(aa, 0);
  ASSERT_GT(bb, 0) << "the track went silent";
  EXPECT_GE(ab / std::sqrt(aa * bb), 0.95);
}

}  // namespace
}  // namespace vx
