// The multitrack wave player's buttons: Play refuses a 9-channel file with
// message 1663, Import splits the loaded file into tracks and keeps its
// format, closing without an import gives the song its format back, and Mix
// opens the channels' mixer.
#include <QApplication>
#include <QPushButton>

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include "audioengine/wave_devices.h"
#include "audiowork/editing/multi_wave_import.h"
#include "audiowork/editing/ui/multi_wave_player.h"
#include "audiowork/editing/ui/wave_mixer_dialog.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/controls/custom_knob.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "tests/audiowork/editing/region_fixture.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx::test {
namespace {

class MultiWavePlayer : public RegionFixture {
 protected:
  std::string MultiTone(const std::string& name, int channels, int rate) {
    const std::string path = dir_ + name + ".wav";
    std::string synth;
    for (int c = 0; c < channels; ++c) synth += " sine " + std::to_string(110 * (c + 1));
    RunCapture("sox -n -r " + std::to_string(rate) + " -b 24 -c " + std::to_string(channels) + " '" + path +
               "' synth 0.3" + synth + " vol 0.3");
    return path;
  }
};

TEST_F(MultiWavePlayer, NineChannelsRefusePlayAndImportKeepsTheFilesFormat) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  MultiWaveFileName = MultiTone("nine", 9, 48000);
  {
    TMultiWaveDialog dlg;
    EXPECT_TRUE(dlg.ImportButton->isEnabled());
    std::string shown;
    AnswerNextModal([&shown](QDialog* d) {
      shown = BoxText(d).toStdString();
      d->reject();
    });
    dlg.PlayButton->click();
    EXPECT_EQ(shown, PS(1663) + " 8 " + PS(1664));
    dlg.ImportButton->click();
    EXPECT_TRUE(dlg.Imported());
  }
  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  EXPECT_EQ(TrackNames[9], "nine (9)");
  ASSERT_EQ(Events(9).size(), 1u);
  SetModalHook({});
}

TEST_F(MultiWavePlayer, ClosingWithoutImportGivesTheFormatBack) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  MultiWaveFileName = MultiTone("odd", 2, 32000);
  {
    TMultiWaveDialog dlg;
    EXPECT_FALSE(dlg.ImportButton->isEnabled());  // 32 kHz cannot be imported
    SetSongAudioFormat(32000, 24);                // as adopting the file for playback does
    dlg.CloseButton->click();
  }
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  EXPECT_TRUE(Events(1).empty());
}

// Mix opens the channels' mixer: it shows the table's values and its
// controls write volume, pan and play switch of the channel's track.
TEST_F(MultiWavePlayer, MixButtonOpensTheChannelMixerThatWritesTheTracks) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  MultiWaveFileName = MultiTone("three", 3, 44100);
  Song.MixerTable.Volume[2] = 90;
  Song.MixerTable.Pan[4] = 20;
  Song.TrackVars->PlayState[3] = 2;
  TMultiWaveDialog dlg;
  AnswerNextModal([](QDialog* d) {
    auto* m = qobject_cast<TWaveMixer*>(d);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Label9->text().toStdString(), PS(1662) + " 3");
    EXPECT_EQ(m->ScrollBars[1]->value(), 127 - 90);
    EXPECT_EQ(m->Knobs[3]->Value, 20 - 63);
    EXPECT_TRUE(m->CheckBoxes[2]->isChecked());
    m->ScrollBars[1]->setValue(27);
    m->CheckBoxes[2]->click();
    m->Knobs[3]->SetCurrentValue(10);
    m->KnobValueChanged(4);
    m->accept();
  });
  dlg.MixButton->click();
  EXPECT_EQ(Song.MixerTable.Volume[2], 100);
  EXPECT_EQ(Song.TrackVars->PlayState[3], 1);
  EXPECT_EQ(Song.MixerTable.Pan[4], 73);
  SetModalHook({});
}

// The time bar: stopped, a position chosen on it is where Play starts (the
// byte of that share of the data, on a whole frame); while the file plays,
// the bar follows the share played.
TEST_F(MultiWavePlayer, TimeBarSetsWherePlayStartsAndFollowsPlayback) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  MultiWaveFileName = MultiTone("six", 6, 48000);
  TMultiWaveFormat fmt;
  ASSERT_TRUE(ReadMultiWaveFormat(MultiWaveFileName, fmt));
  TMultiWaveDialog dlg;
  EXPECT_EQ(dlg.TimeScrollBar->maximum(), 30000);
  EXPECT_EQ(dlg.StartByteOfPosition(0), 0);
  EXPECT_EQ(dlg.StartByteOfPosition(30000), fmt.DataBytes);
  const int64_t half = dlg.StartByteOfPosition(15000);
  EXPECT_EQ(half % (6 * 3), 0);
  EXPECT_NEAR(double(half), fmt.DataBytes / 2.0, 18.0);
  dlg.TimeScrollBarScroll(15000);
  EXPECT_EQ(dlg.TimeScrollBar->value(), 15000);
  EXPECT_FALSE(WaveDev.AudioOutputActive.load());  // stopped: nothing starts
  // Played as far as 3/4 of the data: the bar shows it.
  WaveDev.WaveFilePlayMode = true;
  WaveDev.AudioOutputActive = true;
  WaveDataSize = fmt.DataBytes;
  WaveDev.PlayBytesRemaining = fmt.DataBytes / 4;
  dlg.UpdateTimeBar();
  EXPECT_NEAR(dlg.TimeScrollBar->value(), 22500, 1);
  // Not while the user holds the thumb.
  dlg.TimeScrollBar->setSliderDown(true);
  WaveDev.PlayBytesRemaining = 0;
  dlg.UpdateTimeBar();
  EXPECT_NEAR(dlg.TimeScrollBar->value(), 22500, 1);
  {
    QSignalBlocker quiet(dlg.TimeScrollBar);  // no release: playback is not restarted here
    dlg.TimeScrollBar->setSliderDown(false);
  }
  dlg.UpdateTimeBar();
  EXPECT_EQ(dlg.TimeScrollBar->value(), 30000);
  WaveDev.WaveFilePlayMode = false;
  WaveDev.AudioOutputActive = false;
  WaveDataSize = 0;
  WaveDev.PlayBytesRemaining = 0;
}

// Each button shows its own hint from the catalogue (its title line names the
// button), and Help answers as the program's other Help buttons do.
TEST_F(MultiWavePlayer, EachButtonShowsItsHintAndHelpAnswers) {
  MultiWaveFileName.clear();
  TMultiWaveDialog d(nullptr);
  const std::pair<QPushButton*, int> rows[] = {{d.LoadButton, 4677}, {d.ImportButton, 4678}, {d.PlayButton, 4679},
                                               {d.StopButton, 4680}, {d.MixButton, 4681}};
  for (auto [b, id] : rows) {
    SCOPED_TRACE(id);
    const QString hint = b->toolTip();
    EXPECT_EQ(hint.toStdString(), PSHint(id));
    EXPECT_TRUE(hint.startsWith(b->text().remove('&').remove(QStringLiteral("..."))))
        << hint.toStdString() << " on " << b->text().toStdString();
  }
  ASSERT_NE(d.HelpButton, nullptr);
  QString said;
  AnswerNextModal([&said](QDialog* box) {
    said = BoxText(box);
    box->reject();
  });
  d.HelpButton->click();
  SetModalHook({});
  EXPECT_FALSE(said.isEmpty()) << "Help shows the no-help box";
}

}  // namespace
}  // namespace vx::test
