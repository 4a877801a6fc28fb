// LV2 plug-ins' own windows on a private X server (Xvfb), each run in a child
// process with a time limit, since a plug-in's UI code can take its process
// down or hang it:
//  - every installed plug-in whose UI the program would embed: the UI opens
//    in a native window while blocks run, is closed and opened again, lives
//    through its instance being rebuilt under it (it closes before the
//    instance goes) and opens on the new instance;
//  - the program as a musician uses it, with the null audio device: a speech
//    WAV opened with File > Open, x42-dpl alone, Decimator then x42-dpl, and
//    LSP Compressor Stereo with its window closed and reopened; each time
//    Play, Stop and Play again while the plug-in's window shows, the played
//    file holding the processed sound. A screenshot of the window after Play
//    goes to <build>/screenshots/own_ui_after_play_*.png.
// Skipped when Xvfb or the Debian plug-in packages are missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/plugins/lv2_host.h"
#include "platform/ui/qt_message_pump.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "plugins/transform_graph.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

pid_t g_xvfb = 0;
std::string g_self;  // this test program

constexpr const char* kDpl = "http://gareus.org/oss/lv2/dpl#stereo";
constexpr const char* kLspCompressor = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
constexpr const char* kDecimator = "http://plugin.org.uk/swh-plugins/decimator";
constexpr const char* kSpeech = "/usr/share/sounds/alsa/Front_Center.wav";
constexpr const char* kChildVar = "VXW_OWN_UI_CHILD";

// ---------------------------------------------------------------------------
// Child side: one plug-in's UI through the host's own calls.

// Exit codes of a child: 0 the cycle passed, 3 the UI did not start (the
// program shows its control page instead), above 10 the step that failed.
int UiCycle(const std::string& uri) {
  std::string why;
  std::unique_ptr<TLv2Instance> inst = TLv2Instance::Create(uri, 44100, why);
  if (!inst) return 10;
  inst->SetFormat(2);
  inst->Activate();
  QWidget window;
  window.resize(900, 700);
  auto* page = new QWidget(&window);
  page->setAttribute(Qt::WA_NativeWindow);
  page->setGeometry(0, 0, 900, 700);
  window.show();
  QApplication::processEvents();
  std::vector<float> in(2 * 512), out(2 * 512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * float(std::sin(i * 0.05));
  // Blocks through the instance and idle calls for the UI, as the program's
  // audio path and the page's timer make them.
  const auto run = [&](TLv2Ui* ui, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (inst) {
        inst->SetOutputBuffer(out.data(), int32_t(out.size() * 4));
        inst->Deliver(in.data(), int32_t(in.size() * 4));
        inst->IsDataReady();
      }
      QApplication::processEvents();
      if (ui && !ui->Idle()) return false;
      QThread::msleep(20);
    }
    return true;
  };
  std::unique_ptr<TLv2Ui> ui = inst->OpenUi(uintptr_t(page->winId()), why);
  if (!ui) {
    std::fprintf(stderr, "%s: %s\n", uri.c_str(), why.c_str());
    return 3;
  }
  if (!run(ui.get(), 200)) return 11;
  ui.reset();  // the window closed
  ui = inst->OpenUi(uintptr_t(page->winId()), why);
  if (!ui) return 12;  // and opened again
  if (!run(ui.get(), 200)) return 13;
  inst.reset();  // the instance rebuilt under its open window
  if (!ui->PluginGone() || ui->Idle()) return 14;
  inst = TLv2Instance::Create(uri, 44100, why);
  if (!inst) return 15;
  inst->SetFormat(1);
  inst->Activate();
  std::unique_ptr<TLv2Ui> again = inst->OpenUi(uintptr_t(page->winId()), why);
  if (!again) return 16;
  if (!run(again.get(), 200)) return 17;
  again.reset();
  ui.reset();
  inst.reset();
  return 0;
}

// ---------------------------------------------------------------------------
// Parent side: children with a time limit.

struct TChild {
  pid_t Pid = -1;
  std::string What;
  QElapsedTimer Started;
};

// How a child ended: "exit N", "signal N" or "hung".
std::string Outcome(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

pid_t Spawn(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::setenv(kChildVar, "1", 1);
  ::unsetenv("VXW_HOME");  // the child makes a fresh one of its own
  ::setenv("VXW_MIDI", "capture", 1);
  ::setenv("VXW_AUDIO", "null", 1);
  ::execv(g_self.c_str(), argv.data());
  ::_exit(127);
}

// Runs the children at most `parallel` at a time, each within limitMs
// (killed and reported "hung" past it); each one's outcome by its name.
std::map<std::string, std::string> RunChildren(const std::vector<std::pair<std::string, std::vector<std::string>>>& jobs,
                                               int parallel, int limitMs) {
  std::map<std::string, std::string> outcome;
  std::vector<TChild> running;
  size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && int(running.size()) < parallel) {
      TChild c;
      c.What = jobs[next].first;
      c.Pid = Spawn(jobs[next].second);
      c.Started.start();
      running.push_back(c);
      ++next;
    }
    for (auto it = running.begin(); it != running.end();) {
      int status = 0;
      const pid_t done = ::waitpid(it->Pid, &status, WNOHANG);
      if (done == it->Pid) {
        outcome[it->What] = Outcome(status);
        it = running.erase(it);
      } else if (it->Started.elapsed() > limitMs) {
        ::kill(it->Pid, SIGKILL);
        ::waitpid(it->Pid, &status, 0);
        outcome[it->What] = "hung";
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    QThread::msleep(20);
  }
  return outcome;
}

bool InChild() { return std::getenv(kChildVar) != nullptr; }

TEST(PluginOwnUi, EveryInstalledUiOpensReopensAndOutlivesItsInstance) {
  if (InChild()) GTEST_SKIP() << "parent only";
  if (g_xvfb == 0) GTEST_SKIP() << "needs Xvfb";
  std::vector<std::pair<std::string, std::vector<std::string>>> jobs;
  for (const TLv2PluginInfo& p : ListLv2Plugins())
    if (Lv2HasEmbeddableUi(p.Uri)) jobs.push_back({p.Uri, {g_self, "--ui-cycle", p.Uri}});
  if (jobs.empty()) GTEST_SKIP() << "no LV2 plug-in with a UI of its own is installed";
  // A big UI takes seconds to build on a loaded machine; a hang is far longer.
  const std::map<std::string, std::string> outcome = RunChildren(jobs, 4, 180000);
  std::string faults, fallback;
  for (const auto& [uri, how] : outcome) {
    if (how == "exit 3") fallback += "  " + uri + "\n";
    else if (how != "exit 0") faults += "  " + uri + ": " + how + "\n";
  }
  EXPECT_TRUE(faults.empty()) << "of " << jobs.size() << " UIs:\n" << faults;
  if (!fallback.empty()) std::printf("UIs that did not start (shown as control pages):\n%s", fallback.c_str());
  // The plug-ins a musician met the faults with open their own windows.
  for (const char* uri : {kDpl, kLspCompressor})
    if (outcome.count(uri)) {
      EXPECT_EQ(outcome.at(uri), "exit 0") << uri;
    }
}

// A UI whose library would bring another toolkit's main loop into the
// program is not embedded (its plug-in gets the control page); one whose
// library needs only ordinary libraries is. The UI libraries are made here,
// each needing one stand-in library of the given name.
TEST(PluginOwnUi, AUiBuiltOnAnotherToolkitIsNotEmbedded) {
  if (InChild()) GTEST_SKIP() << "parent only";
  const std::string dir = test::MakeTempDir("foreign_ui");
  const auto cc = [](const QStringList& args) {
    QProcess p;
    p.start("cc", args);
    p.write("int vxw_stand_in;\n");
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
  const struct {
    const char* Needs;
    bool Embedded;
  } cases[] = {{"libgtk-x11-2.0.so.0", false}, {"libgtk-3.so.0", false}, {"libQt5Widgets.so.5", false},
               {"libQt4Gui.so.4", false},      {"libcairo.so.2", true}};
  const std::string bundle = dir + "stand-in.lv2/";
  std::filesystem::create_directories(bundle);
  std::string ttl =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n";
  int n = 0;
  for (const auto& c : cases) {
    const std::string stubDir = dir + "lib" + std::to_string(++n) + "/";
    std::filesystem::create_directories(stubDir);
    const QString stub = QString::fromStdString(stubDir + c.Needs);
    const QString ui = QString::fromStdString(bundle + "ui" + std::to_string(n) + ".so");
    if (!cc({"-shared", "-fPIC", "-x", "c", "-", "-o", stub, "-Wl,-soname," + QString(c.Needs)}) ||
        !cc({"-shared", "-fPIC", "-x", "c", "-", "-x", "none", "-o", ui, "-Wl,--no-as-needed", stub}))
      GTEST_SKIP() << "no C compiler to make the stand-in libraries";
    const std::string uri = "urn:vxw:test:stand-in" + std::to_string(n);
    ttl += "<" + uri + "> a lv2:Plugin ; lv2:binary <none.so> ; ui:ui <" + uri + "#ui> .\n<" + uri +
           "#ui> a ui:X11UI ; ui:binary <ui" + std::to_string(n) + ".so> .\n";
  }
  test::WriteFileBytes(bundle + "manifest.ttl", ttl);
  ASSERT_TRUE(Lv2LoadBundleFolder(bundle));
  n = 0;
  for (const auto& c : cases)
    EXPECT_EQ(Lv2HasEmbeddableUi("urn:vxw:test:stand-in" + std::to_string(++n)), c.Embedded) << c.Needs;
  Lv2UnloadBundleFolder(bundle);
}

TEST(PluginOwnUi, ThePlayedSongKeepsThePluginWindowsAndProcessesTheSound) {
  if (InChild()) GTEST_SKIP() << "parent only";
  if (g_xvfb == 0) GTEST_SKIP() << "needs Xvfb";
  if (!std::filesystem::exists(kSpeech)) GTEST_SKIP() << "alsa-utils' sounds missing";
  TLv2PluginInfo info;
  if (!FindLv2Plugin(kDpl, info) || !FindLv2Plugin(kLspCompressor, info) || !FindLv2Plugin(kDecimator, info))
    GTEST_SKIP() << "x42-plugins, lsp-plugins-lv2 and swh-lv2 are installed by scripts/setup";
  std::vector<std::pair<std::string, std::vector<std::string>>> jobs;
  for (const char* c : {"DplAlone", "DecimatorThenDpl", "LspClosedAndReopened"})
    jobs.push_back({c, {g_self, "--gtest_filter=OwnUiProgram." + std::string(c)}});
  const std::map<std::string, std::string> outcome = RunChildren(jobs, 1, 240000);
  for (const auto& [name, how] : outcome) EXPECT_EQ(how, "exit 0") << name << " (its output is above)";
}

// ---------------------------------------------------------------------------
// The program's cases, run by the parent test above in a child each.

class OwnUiProgram : public test::ProgramTest {
 protected:
  void SetUp() override {
    if (!InChild()) GTEST_SKIP() << "runs in a child of PluginOwnUi.ThePlayedSong...";
    ProgramTest::SetUp();
    // The lists of one shared scan: these cases do not test the scan.
    test::SharedPluginScan::Place();
  }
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
    for (int k = 0; k < 5; ++k) Pump();
  }
  // The speech opened with File > Open onto an audio track, effects heard
  // while playing, and the plug-in window open on that track.
  void OpenSpeechAndItsEffects() {
    ASSERT_TRUE(StartUp());
    AnswerFile(kSpeech);
    AnswerBox(QMessageBox::Yes);  // the song takes the file's rate and width
    Trigger(form->findChild<QAction*>(QStringLiteral("MenuOpen")));
    int track = 0;
    for (int t = 1; t <= 48 && !track; ++t)
      if (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3) track = t;
    ASSERT_GT(track, 0) << "File > Open made no audio track";
    Song.TrackVars->CurrentTrack = track;
    SetSongOptByte(kOptRealTimeEffects, 1);
    SyncTrackInputChannels();
    window = TDXPluginHostForm::Instance;
    ASSERT_NE(window, nullptr);
    Trigger(form->MenuOpenDXWindow);
    ASSERT_TRUE(window->isVisible());
    group = window->CurTGGAryIndx + 1;
  }
  // The plug-in's own window in the shown slot, with the plug-in's X window in it.
  QWidget* OwnUiPage() {
    auto* page = window->PlugPropPageControl->findChild<QWidget*>(QStringLiteral("OwnUiPage"));
    return page && page->isVisible() ? page : nullptr;
  }
  static int XChildren(QWidget* page) {
    QProcess p;
    p.start("xwininfo", {"-children", "-id", QString::number(page->winId())});
    p.waitForFinished(10000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const int at = out.indexOf(QRegularExpression("(\\d+) child"));
    return at < 0 ? 0 : QRegularExpression("(\\d+) child").match(out, at).captured(1).toInt();
  }
  // Play until the played file holds 1.2 s (the speech lasts 1.4 s), Stop; its samples.
  std::vector<int16_t> Play(const std::string& name) {
    const std::string wav = dir + name + ".wav";
    setenv("VXW_AUDIO_WAV", wav.c_str(), 1);
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    const int64_t want = int64_t(SongSampleRate) * 6 / 5;
    const bool full = WaitFor(
        [&] {
          std::error_code ec;
          return std::filesystem::exists(wav) && int64_t(std::filesystem::file_size(wav, ec) / 4) > want;
        },
        60000);
    EXPECT_TRUE(full) << name << ": the song did not play";
    form->StopButtonClick();
    EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000)) << name << ": Stop did nothing";
    for (int i = 0; i < 20; ++i) Pump();
    unsetenv("VXW_AUDIO_WAV");
    std::vector<int16_t> v = test::PlayedSamples(wav);
    if (v.size() > size_t(want) * 2) v.resize(size_t(want) * 2);
    return v;
  }
  static double Rms(const std::vector<int16_t>& v) {
    double s = 0;
    for (int16_t x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
  }
  static int Peak(const std::vector<int16_t>& v) {
    int p = 0;
    for (int16_t x : v) p = std::max(p, std::abs(int(x)));
    return p;
  }
  // Play, Stop, Play again with the window showing; the page stays the one
  // that was open (no window torn down under the plug-in) and shows the
  // plug-in's window; the screenshot after Play. Both playings' samples.
  std::pair<std::vector<int16_t>, std::vector<int16_t>> PlayTwiceWithTheWindow(const std::string& name) {
    QPointer<QWidget> page = OwnUiPage();
    EXPECT_NE(page, nullptr) << name << ": the plug-in's own window is not shown";
    if (page) {
      EXPECT_GT(XChildren(page), 0) << name << ": no plug-in window inside the page";
    }
    const std::vector<int16_t> first = Play(name + "_1");
    if (page) {
      for (int i = 0; i < 30; ++i) Pump(), QThread::msleep(10);
      const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
      test::SaveScreenshotImage(shot.toImage(), QString::fromStdString("own_ui_after_play_" + name));
    }
    const std::vector<int16_t> second = Play(name + "_2");
    EXPECT_EQ(OwnUiPage(), page.data()) << name << ": the window was rebuilt at play start";
    if (page) {
      EXPECT_GT(XChildren(page), 0) << name << ": the plug-in's window went";
    }
    return {first, second};
  }
  // The limiter under a -10 dBFS threshold: the played speech is the limiter's
  // output (not the dry sound, not silence) with no peak above the threshold.
  void ExpectLimited(const std::vector<int16_t>& dry, const std::vector<int16_t>& wet, const std::string& what) {
    const int threshold = int(32768 * std::pow(10.0, -10.0 / 20));
    ASSERT_GT(Rms(dry), 0) << what;
    ASSERT_EQ(wet.size(), dry.size()) << what;
    EXPECT_GT(Rms(wet), 0.1 * Rms(dry)) << what << ": the limiter silenced the speech";
    double diff = 0;
    for (size_t i = 0; i < dry.size(); ++i) diff += std::abs(int(dry[i]) - int(wet[i]));
    EXPECT_GT(diff / double(dry.size()), 1.0) << what << ": the limiter left the sound as it was";
    EXPECT_LE(Peak(wet), threshold * 1.05) << what << ": not limited";
  }
  void SetDpl(int slot) {
    TTransGraph* s = DXPluginHostForm->Group(group) ? DXPluginHostForm->Group(group)->Slot(slot) : nullptr;
    ASSERT_TRUE(s && s->Instance());
    ASSERT_TRUE(s->Instance()->SetControl("gain", 20));
    ASSERT_TRUE(s->Instance()->SetControl("threshold", -10));
  }

  TDXPluginHostForm* window = nullptr;
  int group = 0;
  std::string dir = test::MakeTempDir("own_ui");
};

TEST_F(OwnUiProgram, DplAlone) {
  OpenSpeechAndItsEffects();
  const std::vector<int16_t> dry = Play("dry");
  Choose(window->PlugNameCombo[0], "x42-dpl - Digital Peak Limiter Stereo");
  SetDpl(0);
  const auto [first, second] = PlayTwiceWithTheWindow("dpl");
  ExpectLimited(dry, first, "first Play");
  ExpectLimited(dry, second, "second Play");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(OwnUiProgram, DecimatorThenDpl) {
  OpenSpeechAndItsEffects();
  const std::vector<int16_t> dry = Play("dry");
  Choose(window->PlugNameCombo[0], "Decimator");
  Choose(window->PlugNameCombo[1], "x42-dpl - Digital Peak Limiter Stereo");
  SetDpl(1);
  window->SelectSlot(1);
  for (int i = 0; i < 5; ++i) Pump();
  const auto [first, second] = PlayTwiceWithTheWindow("decimator_dpl");
  ExpectLimited(dry, first, "first Play");
  ExpectLimited(dry, second, "second Play");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(OwnUiProgram, LspClosedAndReopened) {
  OpenSpeechAndItsEffects();
  const std::vector<int16_t> dry = Play("dry");
  Choose(window->PlugNameCombo[0], "LSP Compressor Stereo");
  ASSERT_NE(OwnUiPage(), nullptr);
  window->ShowHidePluginHost(-1);  // the window closed
  for (int i = 0; i < 10; ++i) Pump();
  ASSERT_FALSE(window->isVisible());
  window->ShowHidePluginHost(-2);  // and opened again
  for (int i = 0; i < 10; ++i) Pump();
  const auto [first, second] = PlayTwiceWithTheWindow("lsp");
  // The compressor changes the speech yet keeps it: not silent, not the dry sound.
  for (const std::vector<int16_t>* wet : {&first, &second}) {
    ASSERT_EQ(wet->size(), dry.size());
    EXPECT_GT(Rms(*wet), 0.1 * Rms(dry));
    double diff = 0;
    for (size_t i = 0; i < dry.size(); ++i) diff += std::abs(int(dry[i]) - int((*wet)[i]));
    EXPECT_GT(diff / double(dry.size()), 1.0) << "the compressor left the sound as it was";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

int main(int argc, char** argv) {
  vx::g_self = std::filesystem::canonical("/proc/self/exe").string();
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  const bool child = vx::InChild();
  vx::test::TXServer server;
  if (!child) {
    // Children draw on the parent's server (DISPLAY is inherited).
    server = vx::test::StartPrivateXServer("1280x1024x24");
    if (server.Pid) {
      setenv("DISPLAY", server.Display.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    vx::g_xvfb = server.Pid;
  }
  vx::test::TestHome();
  int result = 0;
  {
    QApplication app(argc, argv);
    vx::InstallQtMessagePump();
    if (child && argc == 3 && std::string(argv[1]) == "--ui-cycle") {
      result = vx::UiCycle(argv[2]);
    } else {
      ::testing::InitGoogleTest(&argc, argv);
      result = RUN_ALL_TESTS();
    }
  }
  vx::test::StopPrivateXServer(server);
  return result;
}
