// VST 2 hosting with the test plug-ins built in the repo: loading and the
// opening sequence, processing, the host callback's answers, the transport
// record, a plug-in that crashes when opened (tested in a child process), and
// the program and bank files byte for byte, in round trips and against short
// and foreign files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugins/vst_host.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "plugins/vst_files.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

std::string Vst(const char* variant) { return std::string(VX_TEST_VST_DIR) + "/vx_test_vst_" + variant + ".so"; }

// A plug-in in memory: the byte cases without plug-in code.
class TFakeTarget : public TVstProgramTarget {
 public:
  int32_t Id = MakeFourCharCode('F', 'a', 'k', 'e');
  int32_t Params = 3, Programs = 2;
  bool Chunks = false;
  std::vector<std::vector<float>> Values;
  std::vector<std::string> Names;
  int32_t Program = 0;
  std::vector<uint8_t> Chunk;
  int SetCalls = 0;
  TFakeTarget() {
    Values.assign(2, {0.25f, 0.5f, 1.0f});
    Names = {"Init", "Other"};
  }
  int32_t UniqueId() override { return Id; }
  int32_t PlugVersion() override { return 5; }
  int32_t NumParams() override { return Params; }
  int32_t NumPrograms() override { return Programs; }
  bool HasChunks() override { return Chunks; }
  int32_t GetProgram() override { return Program; }
  void SetProgram(int32_t n) override {
    ASSERT_TRUE(n >= 0 && n < Programs) << n;
    Program = n;
  }
  std::string GetProgramName() override { return Names[static_cast<size_t>(Program)]; }
  void SetProgramName(const std::string& n) override {
    Names[static_cast<size_t>(Program)] = n;
    ++SetCalls;
  }
  float GetParameter(int32_t i) override { return Values[static_cast<size_t>(Program)][static_cast<size_t>(i)]; }
  void SetParameter(int32_t i, float v) override {
    ASSERT_TRUE(i >= 0 && i < Params) << i;
    Values[static_cast<size_t>(Program)][static_cast<size_t>(i)] = v;
    ++SetCalls;
  }
  std::vector<uint8_t> GetChunk(bool) override { return Chunk; }
  void SetChunk(const uint8_t* d, size_t n, bool) override {
    Chunk.assign(d, d + n);
    ++SetCalls;
  }
  void BeginLoadProgram(VstPatchChunkInfo*) override {}
  void BeginLoadBank(VstPatchChunkInfo*) override {}
};

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

TEST(VstFiles, ParameterProgramIs68BytesAsSpecified) {
  TFakeTarget t;
  const std::vector<uint8_t> b = SavePreset(t);
  ASSERT_EQ(b.size(), 68u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CcnK");
  EXPECT_EQ(Be32(b, 4), 60u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FxCk");
  EXPECT_EQ(Be32(b, 12), 1u);
  EXPECT_EQ(Be32(b, 16), static_cast<uint32_t>(t.Id));
  EXPECT_EQ(Be32(b, 20), 5u);
  EXPECT_EQ(Be32(b, 24), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "Init");
  for (size_t i = 32; i < 56; ++i) EXPECT_EQ(b[i], 0) << i;
  uint32_t bits;
  const float half = 0.5f;
  std::memcpy(&bits, &half, 4);
  EXPECT_EQ(Be32(b, 60), bits);
}

TEST(VstFiles, ParameterBankIs292BytesAndLeavesTheLastProgram) {
  TFakeTarget t;
  const std::vector<uint8_t> b = SaveBank(t);
  ASSERT_EQ(b.size(), 292u);
  EXPECT_EQ(Be32(b, 4), 292u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "FxBk");
  EXPECT_EQ(Be32(b, 24), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[156 + 68 + 28])), "Other");
  EXPECT_EQ(t.Program, 1);
}

TEST(VstFiles, ChunkProgramOf1000BytesIs1060AndReadsEverythingAfterOffset60) {
  TFakeTarget t;
  t.Chunks = true;
  for (int i = 0; i < 1000; ++i) t.Chunk.push_back(static_cast<uint8_t>(i));
  std::vector<uint8_t> b = SavePreset(t);
  ASSERT_EQ(b.size(), 1060u);
  EXPECT_EQ(Be32(b, 4), 1048u);
  EXPECT_EQ(Be32(b, 56), 1000u);
  b.push_back(0xAB);  // bytes appended to the file go to the plug-in too
  t.Chunk.clear();
  LoadPreset(t, b.data(), b.size());
  ASSERT_EQ(t.Chunk.size(), 1001u);
  EXPECT_EQ(t.Chunk[999], static_cast<uint8_t>(999 & 0xFF));
  EXPECT_EQ(t.Chunk[1000], 0xAB);
}

TEST(VstFiles, LongNamesAreCutTo26Characters) {
  TFakeTarget t;
  t.Names[0] = std::string(40, 'N');
  const std::vector<uint8_t> b = SavePreset(t);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&b[28])), 26u);
}

TEST(VstFiles, RoundTripsRestoreValuesAndNames) {
  TFakeTarget a;
  a.Values[0] = {0.1f, 0.2f, 0.3f};
  a.Values[1] = {0.7f, 0.8f, 0.9f};
  a.Names[1] = "Bright";
  const std::vector<uint8_t> bank = SaveBank(a);
  a.Program = 0;
  const std::vector<uint8_t> prog = SavePreset(a);
  TFakeTarget b;
  LoadBank(b, bank.data(), bank.size());
  EXPECT_EQ(b.Values, a.Values);
  EXPECT_EQ(b.Names[1], "Bright");
  TFakeTarget c;
  c.Program = 1;
  LoadPreset(c, prog.data(), prog.size());
  // The values land in the current program; the program number stays.
  EXPECT_EQ(c.Program, 1);
  EXPECT_EQ(c.Values[1], a.Values[0]);
  // A bank offered as a program is read as a parameter program (byte 9 is 'x').
  TFakeTarget d;
  LoadPreset(d, bank.data(), bank.size());
  EXPECT_EQ(d.Names[0], "");
}

TEST(VstFiles, ShortForeignAndOversizedFilesChangeNothingOrOnlyWhatThePluginHas) {
  TFakeTarget src;
  const std::vector<uint8_t> prog = SavePreset(src);
  const std::vector<uint8_t> bank = SaveBank(src);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool bankFile;
  } bad[] = {{"empty", {}, false},
             {"nine bytes", std::vector<uint8_t>(prog.begin(), prog.begin() + 9), false},
             {"program without its last value", std::vector<uint8_t>(prog.begin(), prog.end() - 1), false},
             {"bank without its last value", std::vector<uint8_t>(bank.begin(), bank.end() - 1), true},
             {"bank header only", std::vector<uint8_t>(bank.begin(), bank.begin() + 156 + 10), true}};
  for (auto& c : bad) {
    TFakeTarget t;
    EXPECT_THROW(c.bankFile ? LoadBank(t, c.bytes.data(), c.bytes.size())
                            : LoadPreset(t, c.bytes.data(), c.bytes.size()),
                 TVstError)
        << c.what;
    EXPECT_EQ(t.SetCalls, 0) << c.what;
  }
  TFakeTarget foreign;
  foreign.Id = MakeFourCharCode('O', 't', 'h', 'r');
  try {
    LoadPreset(foreign, prog.data(), prog.size());
    FAIL();
  } catch (const TVstError& e) {
    EXPECT_STREQ(e.what(), "preset file not for this plugin!");
  }
  EXPECT_EQ(foreign.SetCalls, 0);
  // More parameters and programs in the file than the plug-in has: only its own are set.
  TFakeTarget small;
  small.Params = 2;
  small.Programs = 1;
  small.Values = {{0, 0}};
  small.Names = {"x"};
  LoadBank(small, bank.data(), bank.size());
  EXPECT_EQ(small.Values[0], (std::vector<float>{0.25f, 0.5f}));
  EXPECT_THROW(LoadPreset(small, "/nonexistent/file.fxp"), TVstError);
}

TEST(VstHost, CallbackAnswersAsTheHostSettingsSay) {
  TVstHost host;
  auto cb = [](int32_t op, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return AudioMasterCallback(nullptr, op, 0, value, ptr, opt);
  };
  EXPECT_EQ(cb(audioMasterVersion), 2300);
  EXPECT_EQ(cb(audioMasterGetLanguage), 1);
  EXPECT_EQ(cb(audioMasterGetSampleRate), 44100);
  EXPECT_EQ(cb(audioMasterGetBlockSize), 2048);
  EXPECT_EQ(cb(audioMasterTempoAt), 1200000);
  host.Tempo = 120.4f;
  EXPECT_EQ(cb(audioMasterTempoAt), 1200000);
  struct {
    const char* what;
    intptr_t answer;
  } cando[] = {{"sizeWindow", 1}, {"offline", 1},      {"editFile", 1},      {"startStopProcess", 1},
               {"openFileSelector", 0}, {"supportShell", 0}, {"shellCategory", 0}, {"anything", 0}};
  for (const auto& c : cando) EXPECT_EQ(cb(audioMasterCanDo, 0, const_cast<char*>(c.what)), c.answer) << c.what;
  EXPECT_EQ(cb(audioMasterGetTime), reinterpret_cast<intptr_t>(&host.TimeInfo));
}

// What the window layer was asked to show or make.
struct TShown {
  std::vector<std::pair<std::string, bool>> Boxes;  // text, warning
  std::vector<std::string> Dialogs;                 // "open|title|folder|filter"
  std::string Chosen;
  int Windows = 0, Freed = 0;
  std::string WindowCaption;
  int WindowStyle = -1;
};
TShown g_shown;

void InstallShownUi() {
  g_shown = TShown{};
  VstHostUi.Message = [](const std::string& t, bool warning) { g_shown.Boxes.emplace_back(t, warning); };
  VstHostUi.FileDialog = [](bool save, const std::string& title, const std::string& folder, const std::string& filter) {
    g_shown.Dialogs.push_back(std::string(save ? "save" : "open") + "|" + title + "|" + folder + "|" + filter);
    return g_shown.Chosen;
  };
  VstHostUi.MakeWindow = [](const std::string& caption, int, int, int, int, int style) -> void* {
    g_shown.WindowCaption = caption;
    g_shown.WindowStyle = style;
    return reinterpret_cast<void*>(static_cast<intptr_t>(++g_shown.Windows));
  };
  VstHostUi.FreeWindow = [](void*) { ++g_shown.Freed; };
}

struct THostCall {
  int32_t opcode, index;
  intptr_t value;
  void* ptr;
  float opt;
};

// The plug-in calls the host from its own code (vendor-specific index 9).
intptr_t CallFromPlugin(TVstPlugIn& p, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
  THostCall c{opcode, index, value, ptr, 0};
  return p.VstDispatch(50, 9, 0, &c);
}

// The operations the host does not serve each show their own text on the
// main thread (never a box off it); those outside the table show a warning
// that names the call.
TEST(VstHost, UnservedOperationsShowTheirTextsOnTheMainThreadOnly) {
  SetVstMainThread();
  InstallShownUi();
  TVstHost host;
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("effect");
  p.Open();
  const struct {
    int32_t opcode;
    intptr_t value;
    const char* text;
  } cases[] = {
      {9, 0, "TODO: audioMasterSetTime, VstTimenfo* in <ptr>, filter in <value>, not supported"},
      {12, 3, "TODO: audioMasterGetParameterQuantization, returns the integer value for +1.0 representation"},
      {21, 0, "TODO: audioMasterGetNextPlug, output pin in <value> (-1: first to come), returns cEffect*"},
      {31, 0, "TODO: audioMasterGetSpeakerArrangement, (long)input in <value>, output in <ptr>"},
      {36, 0, "TODO: audioMasterSetIcon, void* in <ptr>, format not defined yet, Could be a CBitmap ."},
      {40, 0, "TODO: audioMasterCloseWindow, close window, platform specific handle in <ptr>"},
      {47, 0, "TODO: open an editor for audio (defined by XML text in ptr"},
      {48, 0, "TODO: get the native path of currently loading bank or project"},
  };
  for (const auto& c : cases) {
    g_shown.Boxes.clear();
    EXPECT_EQ(CallFromPlugin(p, c.opcode, 0, c.value), 0) << c.opcode;
    ASSERT_EQ(g_shown.Boxes.size(), 1u) << c.opcode;
    EXPECT_EQ(g_shown.Boxes[0].first, c.text);
    EXPECT_FALSE(g_shown.Boxes[0].second);
  }
  // Quantization of -1 is answered; the previous plug-in asks for a report too.
  g_shown.Boxes.clear();
  host.ParameterQuantization = 7;
  EXPECT_EQ(CallFromPlugin(p, 12, 0, -1), 7);
  EXPECT_TRUE(g_shown.Boxes.empty());
  EXPECT_EQ(CallFromPlugin(p, 20), 0);
  ASSERT_EQ(g_shown.Boxes.size(), 2u);
  EXPECT_EQ(g_shown.Boxes[0].first.rfind("TODO: audioMasterGetPreviousPlug, input pin", 0), 0u);
  EXPECT_EQ(g_shown.Boxes[1].first, VstReportCaseText());
  for (int32_t op : {5, 49, 77}) {
    g_shown.Boxes.clear();
    EXPECT_EQ(CallFromPlugin(p, op, 2, 3), 0);
    ASSERT_EQ(g_shown.Boxes.size(), 1u) << op;
    EXPECT_EQ(g_shown.Boxes[0].first, "Check: " + std::to_string(op) + " - 2 - 3 - 0");
    EXPECT_TRUE(g_shown.Boxes[0].second) << "a warning";
  }
  g_shown.Boxes.clear();
  intptr_t offMain = -1;
  std::thread([&] { offMain = CallFromPlugin(p, 9); }).join();
  EXPECT_EQ(offMain, 0);
  EXPECT_TRUE(g_shown.Boxes.empty());
  VstHostUi = TVstHostUi{};
}

// The answers that depend on the calling plug-in, the host's strings, the
// identity call, and the plug-in's version and category taken when opened.
TEST(VstHost, CallbackAnswersForTheCallingPlugin) {
  SetVstMainThread();
  InstallShownUi();
  TVstHost host;
  host.VendorString = "Maker";
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("effect");
  p.Open();
  EXPECT_EQ(p.PluginVstVersion, 2400);
  EXPECT_EQ(p.PlugCategory, 1);
  for (int32_t op : {22, 23, 24}) EXPECT_EQ(CallFromPlugin(p, op), 0) << op;
  p.ReplaceOrAccumulate = 1;
  p.CurrentProcessLevel = 2;
  p.AutomationState = 4;
  EXPECT_EQ(CallFromPlugin(p, 22), 1);
  EXPECT_EQ(CallFromPlugin(p, 23), 2);
  EXPECT_EQ(CallFromPlugin(p, 24), 4);
  char text[256] = "x";
  EXPECT_EQ(CallFromPlugin(p, 32, 0, 0, text), 0);
  EXPECT_STREQ(text, "Maker");
  EXPECT_EQ(CallFromPlugin(p, 2), 0);
  EXPECT_EQ(p.VstDispatch(50, 11), 1) << "audioMasterCurrentId sends effIdentify";
  p.UnLoad();
  EXPECT_EQ(p.numParams, 3) << "the parameter count stays";
  EXPECT_EQ(p.numInputs, -1);
  EXPECT_TRUE(g_shown.Boxes.empty());
  VstHostUi = TVstHostUi{};
}

// A size request reaches the window holding the editor, unless the
// plug-in's maker is one whose editors size themselves; a window request
// makes a window kept with the host and asks for a report.
TEST(VstHost, SizeAndWindowRequests) {
  SetVstMainThread();
  InstallShownUi();
  {
    TVstHost host;
    TVstPlugIn p(&host);
    p.DLLFileName = Vst("effect");
    p.Open();
    EXPECT_EQ(CallFromPlugin(p, 15, 600, 400), 0) << "no window holds its editor";
    int w = 0, h = 0;
    p.OnSizeWindow = [&](int width, int height) {
      w = width, h = height;
      return true;
    };
    EXPECT_EQ(CallFromPlugin(p, 15, 600, 400), 1);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 400);
    p.VstDispatch(50, 10, 0, const_cast<char*>("Wusik Audio"));
    w = 0;
    EXPECT_EQ(CallFromPlugin(p, 15, 500, 300), 0);
    EXPECT_EQ(w, 0);
    VstWindow req{};
    std::strcpy(req.title, "Scope");
    req.width = 100;
    req.height = 50;
    req.style = 1;
    EXPECT_EQ(CallFromPlugin(p, 39, 0, 0, &req), 0);
    EXPECT_EQ(g_shown.Windows, 1);
    EXPECT_EQ(g_shown.WindowCaption, "Scope");
    EXPECT_EQ(g_shown.WindowStyle, 1);
    ASSERT_EQ(g_shown.Boxes.size(), 1u);
    EXPECT_EQ(g_shown.Boxes[0].first, VstReportCaseText());
    EXPECT_EQ(g_shown.Freed, 0);
  }
  EXPECT_EQ(g_shown.Freed, 1) << "freed with the host";
  VstHostUi = TVstHostUi{};
}

// The file selector: the dialog kind follows the request's type, its filter
// lists the file types, the chosen path stays with the host until the
// plug-in closes the selector under the same title.
TEST(VstHost, FileSelectorLendsOneDialogUntilClosed) {
  SetVstMainThread();
  InstallShownUi();
  TVstHost host;
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("effect");
  p.Open();
  VstFileType types[2]{};
  std::strcpy(types[0].name, "Wave");
  std::strcpy(types[0].dosType, "wav");
  std::strcpy(types[1].name, "Aiff");
  std::strcpy(types[1].dosType, "aif");
  VstFileSelect req{};
  req.command = 1;  // the kind follows the type field, not this one
  req.type = 0;
  req.nbFileTypes = 2;
  req.fileTypes = types;
  std::strcpy(req.title, "Load sample");
  char folder[] = "/tmp/samples";
  req.initialPath = folder;
  EXPECT_EQ(CallFromPlugin(p, 46, 0, 0, &req), 0);
  EXPECT_EQ(CallFromPlugin(p, 45), 0) << "no request";
  g_shown.Chosen = "";
  EXPECT_EQ(CallFromPlugin(p, 45, 0, 0, &req), 1);
  ASSERT_EQ(g_shown.Dialogs.size(), 1u);
  EXPECT_EQ(g_shown.Dialogs[0], "open|Load sample|/tmp/samples|Wave (*.wav)|*.wav|Aiff (*.aif)|*.aif|");
  EXPECT_EQ(req.returnPath, nullptr) << "cancelled: nothing lent";
  g_shown.Chosen = "/tmp/samples/kick.wav";
  req.type = 1;
  EXPECT_EQ(CallFromPlugin(p, 45, 0, 0, &req), 1);
  EXPECT_EQ(g_shown.Dialogs.back().rfind("save|", 0), 0u);
  ASSERT_NE(req.returnPath, nullptr);
  EXPECT_STREQ(req.returnPath, "/tmp/samples/kick.wav");
  EXPECT_EQ(req.sizeReturnPath, 21);
  EXPECT_EQ(CallFromPlugin(p, 45, 0, 0, &req), 0) << "one selector at a time";
  VstFileSelect other = req;
  std::strcpy(other.title, "Other");
  EXPECT_EQ(CallFromPlugin(p, 46, 0, 0, &other), 0);
  EXPECT_TRUE(host.FileSelectorLent) << "another title closes nothing";
  EXPECT_EQ(CallFromPlugin(p, 46, 0, 0, &req), 0);
  EXPECT_FALSE(host.FileSelectorLent);
  // Type 3 shows a text instead of a dialog; closing with an unknown type says it must follow an open.
  const size_t dialogs = g_shown.Dialogs.size();
  req.type = 3;
  EXPECT_EQ(CallFromPlugin(p, 45, 0, 0, &req), 1);
  EXPECT_EQ(g_shown.Dialogs.size(), dialogs);
  ASSERT_FALSE(g_shown.Boxes.empty());
  EXPECT_EQ(g_shown.Boxes.back().first, "TODO: Not implemented!");
  req.type = 9;
  EXPECT_EQ(CallFromPlugin(p, 46, 0, 0, &req), 0);
  EXPECT_EQ(g_shown.Boxes.back().first.rfind("TODO: close a fileselector operation", 0), 0u);
  VstHostUi = TVstHostUi{};
}

TEST(VstHost, TransportCyclesThroughOneSpanOfFourBeats) {
  TVstHost host;
  host.UpdateVstTimeInfo(44100);
  EXPECT_DOUBLE_EQ(host.TimeInfo.samplePos, 44100);
  EXPECT_DOUBLE_EQ(host.TimeInfo.ppqPos, 2.0);
  host.UpdateVstTimeInfo(44100);
  EXPECT_DOUBLE_EQ(host.TimeInfo.samplePos, 0);
  EXPECT_DOUBLE_EQ(host.TimeInfo.ppqPos, 0);
  host.TimeInfo.tempo = 600;
  host.ResetVstTimeInfo();
  host.UpdateVstTimeInfo(65535);
  EXPECT_DOUBLE_EQ(host.TimeInfo.samplePos, 47895);
}

TEST(VstHost, EffectOpensOnceProcessesAndKeepsProgramsThroughFiles) {
  TVstHost host;
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("effect");
  p.Open();
  EXPECT_EQ(p.UniqueId, MakeFourCharCode('V', 'x', 'E', 'f'));
  EXPECT_EQ(p.numParams, 3);
  EXPECT_EQ(p.numPrograms, 2);
  EXPECT_FALSE(p.IsSynth());
  // effOpen and the switch-on reach the plug-in once each.
  EXPECT_EQ(p.VstDispatch(50, 1), 1);
  EXPECT_EQ(p.VstDispatch(50, 2), 1);
  EXPECT_EQ(p.GetParamName(0), "Gain");
  EXPECT_EQ(p.GetProgramNameIndexed(1), "Second");
  p.SetParameter(0, 0.25f);  // gain 0.5
  std::vector<float> l(64, 1.0f), r(64, -1.0f), ol(64), orr(64);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  p.ProcessReplacing(in, out, 64);
  EXPECT_FLOAT_EQ(ol[10], 0.5f);
  EXPECT_FLOAT_EQ(orr[10], -0.5f);
  TVstPlugInTarget t(p);
  const std::string dir = ::testing::TempDir();
  ASSERT_TRUE(SavePreset(t, dir + "/p.fxp"));
  ASSERT_TRUE(SaveBank(t, dir + "/b.fxb"));
  EXPECT_EQ(std::filesystem::file_size(dir + "/p.fxp"), 68u);
  EXPECT_EQ(std::filesystem::file_size(dir + "/b.fxb"), 292u);
  p.SetProgram(0);
  p.SetParameter(0, 0.9f);
  LoadPreset(t, dir + "/p.fxp");
  EXPECT_FLOAT_EQ(p.GetParameter(0), 0.25f);
  // Another plug-in's file is refused.
  TVstPlugIn chunk(&host);
  chunk.DLLFileName = Vst("chunk");
  chunk.Open();
  TVstPlugInTarget ct(chunk);
  EXPECT_THROW(LoadPreset(ct, dir + "/p.fxp"), TVstError);
  ASSERT_TRUE(SavePreset(ct, dir + "/c.fxp"));
  EXPECT_EQ(std::filesystem::file_size(dir + "/c.fxp"), 1060u);
  LoadPreset(ct, dir + "/c.fxp");
}

// A plug-in's own editor: its size, opened once in the window handed over,
// idle calls only while open, and closed before the instance it draws. A
// plug-in without an editor is never asked to open one.
TEST(VstHost, EditorOpensInTheGivenWindowIdlesAndClosesBeforeThePlugin) {
  TVstHost host;
  TVstPlugIn plain(&host);
  plain.DLLFileName = Vst("effect");
  plain.Open();
  int w = -1, h = -1;
  plain.EditGetRect(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_FALSE(plain.EditOpen(0x1234));
  EXPECT_FALSE(plain.EditVisible());
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("editor");
  p.Open();
  ASSERT_TRUE(p.HasEditor());
  p.EditGetRect(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(p.EditIdle(), 0) << "no idle before the editor opens";
  ASSERT_TRUE(p.EditOpen(0x5A0001));
  EXPECT_TRUE(p.EditVisible());
  EXPECT_FALSE(p.EditOpen(0x5A0002)) << "already open";
  EXPECT_EQ(p.VstDispatch(50, 4), 0x5A0001);
  EXPECT_EQ(p.VstDispatch(50, 5), 1);
  p.EditIdle();
  p.EditIdle();
  EXPECT_EQ(p.VstDispatch(50, 7), 2);
  p.EditClose();
  EXPECT_FALSE(p.EditVisible());
  p.EditIdle();
  EXPECT_EQ(p.VstDispatch(50, 7), 2);
  EXPECT_EQ(p.VstDispatch(50, 6), 1);
  ASSERT_TRUE(p.EditOpen(0x5A0003));
  AEffect* e = p.Effect();
  p.Close();
  EXPECT_FALSE(p.EditVisible());
  EXPECT_EQ(e->dispatcher(e, 50, 6, 0, nullptr, 0), 2) << "closing the plug-in closed its editor first";
}

// effIdle goes only to a plug-in that asked for idle time. The callback
// serves a request at once on the main thread; from another thread it only
// notes it (the window's idle pass serves it); closing forgets it.
TEST(VstHost, IdleGoesOnlyToAPluginThatAskedForIt) {
  SetVstMainThread();
  TVstHost host;
  TVstPlugIn plain(&host);
  plain.DLLFileName = Vst("effect");
  plain.Open();
  EXPECT_FALSE(plain.NeedIdle.load());
  EXPECT_EQ(plain.Idle(), 0);
  TVstPlugIn p(&host);
  p.DLLFileName = Vst("editor");
  p.Open();
  EXPECT_TRUE(p.NeedIdle.load()) << "it asks when opened";
  const intptr_t atOpen = p.VstDispatch(50, 8);
  p.Idle();
  EXPECT_EQ(p.VstDispatch(50, 8), atOpen + 1);
  // audioMasterNeedIdle (14) on the main thread: served at once.
  AudioMasterCallback(p.Effect(), 14, 0, 0, nullptr, 0);
  EXPECT_EQ(p.VstDispatch(50, 8), atOpen + 2);
  // From another thread: noted, not served there.
  p.NeedIdle.store(false);
  std::thread([&] { AudioMasterCallback(p.Effect(), 14, 0, 0, nullptr, 0); }).join();
  EXPECT_TRUE(p.NeedIdle.load());
  EXPECT_EQ(p.VstDispatch(50, 8), atOpen + 2);
  // audioMasterIdle (3) idles the open editors.
  ASSERT_TRUE(p.EditOpen(0x5A0001));
  const intptr_t editIdles = p.VstDispatch(50, 7);
  AudioMasterCallback(p.Effect(), 3, 0, 0, nullptr, 0);
  EXPECT_GT(p.VstDispatch(50, 7), editIdles);
  p.Close();
  EXPECT_FALSE(p.NeedIdle.load());
  EXPECT_EQ(p.Idle(), 0);
}

TEST(VstHost, InstrumentAndNanAndBrokenFiles) {
  TVstHost host;
  TVstPlugIn s(&host);
  s.DLLFileName = Vst("synth");
  s.Open();
  EXPECT_TRUE(s.IsSynth());
  VstMidiEvent on{1, 32, 0, 0, 0, 0, {char(0x90), 60, 127, 0}, 0, 0, 0, 0};
  VstEvents ev{1, 0, {&on, nullptr}};
  s.ProcessEvents(&ev);
  std::vector<float> ol(16), orr(16);
  float* out[2] = {ol.data(), orr.data()};
  s.ProcessReplacing(nullptr, out, 16);
  EXPECT_FLOAT_EQ(ol[0], 0.5f);
  TVstPlugIn n(&host);
  n.DLLFileName = Vst("nan");
  n.Open();
  std::vector<float> in1(16, 0.1f);
  float* in[2] = {in1.data(), in1.data()};
  n.ProcessReplacing(in, out, 16);
  EXPECT_TRUE(std::isnan(ol[0]));
  TVstPlugIn missing(&host);
  missing.DLLFileName = "/nonexistent/plug.so";
  try {
    missing.Open();
    FAIL();
  } catch (const TVstError& e) {
    EXPECT_STREQ(e.what(), "This is not a valid Vst Plugin!");
  }
  EXPECT_FALSE(missing.Active());
  // A library that is no plug-in at all.
  const std::string junk = ::testing::TempDir() + "/junk.so";
  std::ofstream(junk) << "not a library";
  missing.DLLFileName = junk;
  EXPECT_THROW(missing.Open(), TVstError);
}

TEST(VstSlot, EffectAndSynthRunInSlotsAndKeepTheirStateAndNanIsCaught) {
  TransformGraphVars.DirectShowAvailable = 1;
  ClearPluginFault();
  TTransGraph fx(Vst("effect"), "", 2, 44100, false);
  ASSERT_TRUE(fx.HasPlugin());
  ASSERT_NE(fx.Vst(), nullptr);
  EXPECT_EQ(fx.PlugNameStr, "VX Test VST");
  fx.Vst()->SetParameter(0, 0.25f);  // gain 0.5
  std::vector<float> buf(2 * 256, 0.4f);
  int32_t bytes = static_cast<int32_t>(buf.size() * 4);
  fx.StartStreaming(0);
  ASSERT_EQ(fx.Transform(buf.data(), buf.data(), bytes), 0);
  EXPECT_NEAR(buf[100], 0.2f, 1e-4);
  TDXPresetData state;
  fx.GetPreset(state);
  EXPECT_EQ(state.size(), 68u) << "a VST slot keeps a program file's bytes";
  fx.Vst()->SetParameter(0, 0.9f);
  fx.SetPreset(state);
  EXPECT_FLOAT_EQ(fx.Vst()->GetParameter(0), 0.25f);
  // A plug-in with only the accumulating process adds into cleared outputs.
  TTransGraph acc(Vst("accum"), "", 2, 44100, false);
  ASSERT_TRUE(acc.HasPlugin());
  acc.Vst()->SetParameter(0, 0.25f);
  std::vector<float> abuf(2 * 256, 0.4f);
  int32_t abytes = static_cast<int32_t>(abuf.size() * 4);
  acc.StartStreaming(0);
  ASSERT_EQ(acc.Transform(abuf.data(), abuf.data(), abytes), 0);
  ASSERT_EQ(acc.Transform(abuf.data(), abuf.data(), abytes), 0);
  EXPECT_NEAR(abuf[100], 0.1f, 1e-4) << "each block replaces the last: 0.4, 0.2, 0.1";
  // An instrument in a synth slot gets its events in the VST event blocks
  // (which plug-ins a slot is offered is the lists' choice).
  TTransGraph synth(Vst("synth"), "", 2, 44100, true);
  ASSERT_TRUE(synth.HasPlugin());
  synth.AddVstEvent(0x7F3C90u);
  std::vector<float> out(2 * 128, 0.0f);
  bytes = static_cast<int32_t>(out.size() * 4);
  synth.StartStreaming(0);
  synth.Transform(out.data(), out.data(), bytes);
  EXPECT_NEAR(out[10], 0.5f, 1e-4);
  // Invalid output bypasses the slot and names it.
  TTransGraph nan(Vst("nan"), "Nan Plug", 2, 44100, false);
  ASSERT_TRUE(nan.HasPlugin());
  nan.StartStreaming(0);
  std::vector<float> n(2 * 64, 0.1f);
  bytes = static_cast<int32_t>(n.size() * 4);
  nan.Transform(n.data(), n.data(), bytes);
  EXPECT_TRUE(nan.Bypassed);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(PluginFaultName(), "Nan Plug");
  ClearPluginFault();
  // A library that crashes when opened is never opened in the program itself:
  // the window tests it in a child first (below).
}

TEST(VstHost, RealLspPluginLoadsProcessesAndKeepsItsState) {
  const std::string lsp = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
  if (!std::filesystem::exists(lsp)) GTEST_SKIP() << "lsp-plugins-vst is not installed";
  bool synth = true;
  ASSERT_TRUE(ProbeVstPluginOutOfProcess(lsp, synth));
  EXPECT_FALSE(synth);
  TVstHost host;
  TVstPlugIn p(&host);
  p.DLLFileName = lsp;
  p.Open();
  ASSERT_TRUE(p.Active());
  EXPECT_GE(p.numInputs, 2);
  EXPECT_GT(p.numParams, 0);
  std::vector<float> l(512, 0.25f), r(512, -0.25f), ol(512, 9.0f), orr(512, 9.0f);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  p.ProcessReplacing(in, out, 512);
  for (float v : ol) ASSERT_TRUE(std::isfinite(v));
  TVstPlugInTarget t(p);
  const std::vector<uint8_t> prog = SavePreset(t), bank = SaveBank(t);
  ASSERT_GE(prog.size(), 60u);
  ASSERT_GE(bank.size(), 156u);
  EXPECT_EQ(std::string(prog.begin(), prog.begin() + 4), "CcnK");
  const float before = p.GetParameter(0);
  p.SetParameter(0, before > 0.5f ? 0.1f : 0.9f);
  LoadPreset(t, prog.data(), prog.size());
  EXPECT_NEAR(p.GetParameter(0), before, 1e-4);
  LoadBank(t, bank.data(), bank.size());
  EXPECT_NEAR(p.GetParameter(0), before, 1e-4);
}

// The audio path's per-block call moves the slots' VST transport on by the
// block's frames (in steps of at most 65,535) at the playback tempo.
TEST(VstSlot, BlocksMoveTheVstTransportOnAtThePlaybackTempo) {
  TransformGraphVars.DirectShowAvailable = 1;
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(host.ChangePlugIn(51, 0, Vst("effect"), ""));
  TVstHost* vst = SlotVstHostIfMade();
  ASSERT_NE(vst, nullptr);
  vst->ResetVstTimeInfo();
  host.UpdateVstTimeInfo(1000, 90.0);
  EXPECT_DOUBLE_EQ(vst->TimeInfo.samplePos, 1000);
  EXPECT_DOUBLE_EQ(vst->TimeInfo.tempo, 90.0);
  EXPECT_NEAR(vst->TimeInfo.ppqPos, 1000 / 44100.0 * 90 / 60, 1e-9);
  // 100,000 frames in two steps; the position cycles through one bar of four
  // beats (at 90 BPM, 117,600 frames).
  host.UpdateVstTimeInfo(100000, 90.0);
  EXPECT_DOUBLE_EQ(vst->TimeInfo.samplePos, 101000);
  host.UpdateVstTimeInfo(20000, 90.0);
  EXPECT_DOUBLE_EQ(vst->TimeInfo.samplePos, 121000 - 117600);
}

TEST(VstHost, PluginThatCrashesWhenOpenedIsRefusedByTheChildTest) {
  bool synth = true;
  EXPECT_FALSE(ProbeVstPluginOutOfProcess(Vst("crash"), synth));
  EXPECT_TRUE(ProbeVstPluginOutOfProcess(Vst("synth"), synth));
  EXPECT_TRUE(synth);
  EXPECT_TRUE(ProbeVstPluginOutOfProcess(Vst("effect"), synth));
  EXPECT_FALSE(synth);
  EXPECT_FALSE(ProbeVstPluginOutOfProcess("/nonexistent.so", synth));
}

// Stopping flushes plug-in tails with silent blocks: a group holding a VST
// runs them until its output is quiet (peak 16 or less, here the fourth
// block); a stop without a count runs none.
TEST(VstSlot, StopFlushesAVstTailUntilQuietAndLeavesLv2GroupsAlone) {
  TransformGraphVars.DirectShowAvailable = 1;
  ClearPluginFault();
  TPluginHost host;
  host.SetInOutFormats(1, 1, 44100, 44100);
  host.SetTrackInputNumChans(1, 5);
  host.SetTrackInputNumChans(1, 6);
  ASSERT_TRUE(host.ChangePlugIn(5, 0, Vst("tail"), ""));
  TVstPlugIn* vst = host.Group(5)->Slot(0)->Vst();
  ASSERT_NE(vst, nullptr);
  host.StartStreaming(0, 0, true);
  // One loud block of 4,096 16-bit mono frames sets the tail ringing.
  std::vector<int16_t> pcm(4096 * 4, 0);
  for (int i = 0; i < 4096; ++i) pcm[i] = 8000;
  int32_t n = 8192;
  ASSERT_TRUE(host.Transform(pcm.data(), n, static_cast<int32_t>(pcm.size() * 2), 5));
  const intptr_t played = vst->VstDispatch(50, 3);
  EXPECT_EQ(played, 1);
  host.StopStreaming(100);
  EXPECT_EQ(vst->VstDispatch(50, 3) - played, 4) << "32768, 2048, 128, then 8: four silent blocks";
  EXPECT_FALSE(host.IsStreaming());
  // Without a tail the first silent block is quiet already.
  host.StartStreaming(0, 0, true);
  const intptr_t before = vst->VstDispatch(50, 3);
  host.StopStreaming(100);
  EXPECT_EQ(vst->VstDispatch(50, 3) - before, 1);
  // No count: no flush.
  host.StartStreaming(0, 0, true);
  n = 8192;
  ASSERT_TRUE(host.Transform(pcm.data(), n, static_cast<int32_t>(pcm.size() * 2), 5));
  const intptr_t loud = vst->VstDispatch(50, 3);
  host.StopStreaming(0);
  EXPECT_EQ(vst->VstDispatch(50, 3), loud);
}

}  // namespace
}  // namespace vx
