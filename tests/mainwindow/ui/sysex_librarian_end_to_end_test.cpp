// The sysex librarian as a user meets it, through the program's own
// start-up on the capture output and the loopback input: a ".SYX" of two
// messages loaded, named, marked Auto and transmitted; the bank kept with the
// song across Save As, New and Open (and sent again on load); receiving with
// OK and Cancel; a dump request from a VX.DRM compiled at start-up; and a
// song's sysex event sent when the engine meets it.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include <QPlainTextEdit>
#include "core/ui/progress_forms.h"
#include "mainwindow/engine_notify.h"
#include "mixer/addon_launcher.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "settings/config_file.h"
#include "settings/dump_requests.h"
#include "settings/ini_settings.h"
#include "settings/song_file_settings.h"
#include "settings/sysex_data.h"
#include "setup/ui/sysex_editor.h"
#include "setup/ui/sysex_window.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kTwoMessages = {0xF0, 0x41, 0x10, 0x42, 0xF7, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

class SysexLibrarianEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    std::error_code ec;
    std::filesystem::remove(DrmFileName(), ec);
    std::filesystem::remove(InstrumentFileName(), ec);
    out = FindMidiOutDevice("Capture Out 1");
    in = FindMidiInDevice("Loopback In 1");
    dir = test::MakeTempDir("sysexlib");
  }
  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    std::filesystem::remove(DrmFileName(), ec);
    std::filesystem::remove(InstrumentFileName(), ec);
    MidiRescanDevices();
  }

  // Every byte the capture output received, in order.
  Bytes Heard() const {
    Bytes all;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      all.insert(all.end(), r.Bytes.begin(), r.Bytes.end());
    return all;
  }
  // Only the sysex messages the capture output received.
  std::vector<Bytes> HeardSysex() const {
    std::vector<Bytes> v;
    for (const CapturedMidiRec& r : CapturedMidiOut(static_cast<UINT>(out)))
      if (!r.Bytes.empty() && r.Bytes[0] == 0xF0) v.push_back(r.Bytes);
    return v;
  }
  void Settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      Pump();
      QThread::msleep(5);
    }
  }
  // Feeds the loopback input and waits until the librarian counted the bytes.
  void Feed(TSysexWindow* w, const Bytes& bytes, size_t expectTotal) {
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), bytes));
    QElapsedTimer t;
    t.start();
    const QString want = QString::number(expectTotal);
    while (t.elapsed() < 10000 && !(w->Progress() && w->Progress()->Text->text().endsWith(" " + want))) Settle(1);
    ASSERT_TRUE(w->Progress());
    EXPECT_TRUE(w->Progress()->Text->text().endsWith(" " + want)) << w->Progress()->Text->text().toStdString();
  }
  void AnswerText(const std::string& text) {
    answers.push_back([text](QDialog* d) {
      if (auto* e = d->findChild<QLineEdit*>()) e->setText(QString::fromStdString(text));
      d->accept();
    });
  }
  Bytes BankBytes(int slot) const {
    std::string data;
    ReadWholeFile(SysexBankFileName(slot), data);
    return Bytes(data.begin(), data.end());
  }
  TSysexWindow* OpenLibrarian() {
    auto* w = form->findChild<TSysexWindow*>();
    if (!w) return nullptr;
    QAction* launcher = form->WindowLaunchers[static_cast<int>(TStandingWindow::Sysex)];
    EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_6));
    launcher->trigger();
    Pump();
    return w;
  }

  std::string ini, dir;
  int out = -1, in = -1;
};

TEST_F(SysexLibrarianEndToEnd, LoadNameAutoTransmitAndTheBankStaysWithTheSong) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TSysexWindow*>();
  ASSERT_NE(w, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMinimized());
  ASSERT_EQ(OpenLibrarian(), w);
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_EQ(MainWin.SysexWindowHandle, w->Handle());

  // A file that does not begin with F0 is refused and the slot stays empty.
  const std::string bad = dir + "bad.syx";
  test::WriteFileBytes(bad, std::string("\x41\xF7", 2));
  w->SelectSlot(1);
  AnswerFile(bad);
  AnswerBox(QMessageBox::Ok);
  w->PB[4]->click();
  Pump();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Size, 0);
  EXPECT_EQ(boxes.back(), PS(806));

  const std::string syx = dir + "two.syx";
  test::WriteFileBytes(syx, std::string(kTwoMessages.begin(), kTwoMessages.end()));
  AnswerFile(syx);
  w->PB[4]->click();
  Pump();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Size, 11);
  EXPECT_EQ(BankBytes(1), kTwoMessages);
  AnswerText("Strings");
  w->PB[6]->click();
  w->PB[7]->click();
  Pump();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Name, "Strings");
  EXPECT_TRUE(SongFileVars.SysexBanks[1].SendOnLoad);
  EXPECT_EQ(w->LB1->item(0)->text().toStdString(), "1  Strings                   A  1  11");

  ClearCapturedMidiOut(static_cast<UINT>(out));
  w->PB[2]->click();
  Settle();
  EXPECT_EQ(Heard(), kTwoMessages);
  EXPECT_EQ(HeardSysex().size(), 2u);  // sent as its two pieces

  // Saved with the song, gone after New, back (and sent) after Open.
  const std::string seq = dir + "song.SEQ";
  AnswerFile(seq);
  form->MenuSaveAs->trigger();
  Settle();
  ASSERT_TRUE(std::filesystem::exists(seq));
  form->MenuNew->trigger();
  Settle();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Size, 0);
  EXPECT_EQ(SongFileVars.SysexBanks[1].Name, EmptySysexBankName());
  ClearCapturedMidiOut(static_cast<UINT>(out));
  AnswerFile(seq);
  form->MenuOpen->trigger();
  Settle();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Name, "Strings");
  EXPECT_EQ(SongFileVars.SysexBanks[1].Size, 11);
  EXPECT_TRUE(SongFileVars.SysexBanks[1].SendOnLoad);
  EXPECT_EQ(BankBytes(1), kTwoMessages);
  // Sent on load (the load's controller resets aside).
  EXPECT_EQ(HeardSysex(), (std::vector<Bytes>{{0xF0, 0x41, 0x10, 0x42, 0xF7}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));

  // Save writes the bank as a file; an empty name goes back to the hyphens.
  const std::string saved = dir + "saved.syx";
  w->SelectSlot(1);
  AnswerFile(saved);
  w->PB[5]->click();
  Pump();
  std::string savedBytes;
  ASSERT_TRUE(ReadWholeFile(saved, savedBytes).Ok());
  EXPECT_EQ(Bytes(savedBytes.begin(), savedBytes.end()), kTwoMessages);
  AnswerText("");
  w->PB[6]->click();
  Pump();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Name, EmptySysexBankName());

  // Delete asks first; the slot is then empty and its file gone.
  AnswerBox(QMessageBox::Yes);
  w->PB[9]->click();
  Pump();
  EXPECT_EQ(SongFileVars.SysexBanks[1].Size, 0);
  EXPECT_FALSE(std::filesystem::exists(SysexBankFileName(1)));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(SysexLibrarianEndToEnd, ReceiveKeepsExactlyTheBytesOnOkAndNothingOnCancel) {
  ASSERT_TRUE(StartUp());
  TSysexWindow* w = OpenLibrarian();
  ASSERT_NE(w, nullptr);
  const Bytes dump = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  const Bytes second = {0xF0, 0x43, 0x10, 0x4C, 0x01, 0xF7};

  w->SelectSlot(2);
  w->PB[1]->click();
  Pump();
  ASSERT_TRUE(w->Receiving());
  Feed(w, dump, dump.size());
  Feed(w, second, dump.size() + second.size());
  w->Progress()->OK->click();
  Settle();
  EXPECT_FALSE(w->Receiving());
  Bytes both = dump;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(SongFileVars.SysexBanks[2].Size, static_cast<int32_t>(both.size()));
  EXPECT_EQ(BankBytes(2), both);
  EXPECT_TRUE(Song.SongModified);

  w->SelectSlot(3);
  w->PB[1]->click();
  Pump();
  Feed(w, dump, dump.size());
  w->Progress()->Cancel->click();
  Settle();
  EXPECT_EQ(SongFileVars.SysexBanks[3].Size, 0);
  EXPECT_FALSE(std::filesystem::exists(SysexBankFileName(3)));

  // Sysex arriving outside a receive and outside recording changes no bank.
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), dump));
  Settle();
  EXPECT_EQ(SongFileVars.SysexBanks[3].Size, 0);
  EXPECT_EQ(SongFileVars.SysexBanks[2].Size, static_cast<int32_t>(both.size()));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// While an add-on captures the MIDI, every sysex message the librarian sends
// and every buffer it receives is copied into the capture ring: the bytes
// into its byte ring and two entries each (F0 with the place of the first
// byte, F7 with that of the last; direction 1 sent, 0 received), read here
// as the add-on reads them.
TEST_F(SysexLibrarianEndToEnd, AnAddOnCapturingTheMidiSeesTheSysexSentAndReceived) {
  ASSERT_TRUE(StartUp());
  TSysexWindow* w = OpenLibrarian();
  ASSERT_NE(w, nullptr);
  EnableAddOnMidiBuffer();  // as loading an add-on library does
  ASSERT_TRUE(Addons.AddOnMidiBufferEnabled);
  const auto* ring = reinterpret_cast<const TCaptureRing*>(Addons.AddOnMidiBuffer);
  struct TSeen {
    int direction;
    Bytes bytes;
    bool operator==(const TSeen&) const = default;
  };
  auto seen = [ring] {
    std::vector<TSeen> out;
    auto place = [](int32_t m) { return ((m >> 8) & 0xFF) << 8 | ((m >> 16) & 0xFF); };
    for (int i = 1; i + 1 < ring->WriteIndex.load(); ++i) {
      const TCaptureEntry& a = ring->Entries[i];
      const TCaptureEntry& b = ring->Entries[i + 1];
      if ((a.Message & 0xFF) != 0xF0 || (b.Message & 0xFF) != 0xF7 || a.Port != b.Port) continue;
      TSeen s{a.Port, {}};
      for (int at = place(a.Message);; at = at >= 64000 ? 0 : at + 1) {
        s.bytes.push_back(ring->SysexData[at]);
        if (at == place(b.Message)) break;
      }
      out.push_back(s);
      ++i;
    }
    return out;
  };

  const std::string syx = dir + "two.syx";
  test::WriteFileBytes(syx, std::string(kTwoMessages.begin(), kTwoMessages.end()));
  w->SelectSlot(1);
  AnswerFile(syx);
  w->PB[4]->click();
  Pump();
  w->PB[2]->click();  // Transmit
  Settle();
  const Bytes first(kTwoMessages.begin(), kTwoMessages.begin() + 5), second(kTwoMessages.begin() + 5, kTwoMessages.end());
  EXPECT_EQ(seen(), (std::vector<TSeen>{{1, first}, {1, second}}));

  const Bytes dump = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  w->SelectSlot(2);
  w->PB[1]->click();  // Receive
  Pump();
  ASSERT_TRUE(w->Receiving());
  Feed(w, dump, dump.size());
  w->Progress()->OK->click();
  Settle();
  EXPECT_EQ(BankBytes(2), dump);
  EXPECT_EQ(seen(), (std::vector<TSeen>{{1, first}, {1, second}, {0, dump}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(SysexLibrarianEndToEnd, RequestFromAMacroCompiledAtStartUpSendsFourMessages) {
  test::WriteFileBytes(DrmFileName(), "/ requests\r\n'Test' (0,3,1) F0 43 20 L F7\r\n");
  AnswerBox(QMessageBox::Ok);  // "VX.DRM successfully converted to VX.INS."
  ASSERT_TRUE(StartUp());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), PS(792));
  ASSERT_TRUE(std::filesystem::exists(InstrumentFileName()));
  TSysexWindow* w = OpenLibrarian();
  ASSERT_NE(w, nullptr);

  ClearCapturedMidiOut(static_cast<UINT>(out));
  answers.push_back([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("ListBoxID101");
    EXPECT_TRUE(list && list->count() == 1 && list->item(0)->text() == "Test");
    d->accept();
  });
  w->SelectSlot(4);
  w->PB[3]->click();
  Settle();
  ASSERT_TRUE(w->Receiving());
  const std::vector<Bytes> sent = HeardSysex();
  ASSERT_EQ(sent.size(), 4u);
  for (uint8_t l = 0; l < 4; ++l) EXPECT_EQ(sent[l], (Bytes{0xF0, 0x43, 0x20, l, 0xF7}));
  Feed(w, {0xF0, 0x43, 0x00, 0xF7}, 4);
  w->Progress()->OK->click();
  Settle();
  EXPECT_EQ(BankBytes(4), (Bytes{0xF0, 0x43, 0x00, 0xF7}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(SysexLibrarianEndToEnd, BankEditorTakesValidTextAndRefusesBadText) {
  ASSERT_TRUE(StartUp());
  TSysexWindow* w = OpenLibrarian();
  ASSERT_NE(w, nullptr);
  w->SelectSlot(5);
  // An empty slot opens with an empty text; bad text keeps the editor open.
  answers.push_back([this](QDialog* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("MemoID101");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    memo->setPlainText("F0 4G F7");
    AnswerBox(QMessageBox::Ok);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    memo->setPlainText("41 F7");
    AnswerBox(QMessageBox::Ok);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    memo->setPlainText("F0 41\r\n10 F7");
    d->accept();
  });
  w->PB[10]->click();
  Settle();
  EXPECT_EQ(BankBytes(5), (Bytes{0xF0, 0x41, 0x10, 0xF7}));
  EXPECT_EQ(SongFileVars.SysexBanks[5].Size, 4);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[boxes.size() - 2], PS(799));
  EXPECT_EQ(boxes.back(), PS(800));

  // 10,000 bytes open in the editor; 10,001 are refused.
  for (const int n : {10000, 10001}) {
    Bytes big(static_cast<size_t>(n), 0x01);
    big.front() = 0xF0;
    big.back() = 0xF7;
    test::WriteFileBytes(SysexBankFileName(6), std::string(big.begin(), big.end()));
    SongFileVars.SysexBanks[6].Size = n;
    w->SelectSlot(6);
    bool opened = false;
    if (n == 10000) answers.push_back([&opened](QDialog* d) { opened = true; d->reject(); });
    else AnswerBox(QMessageBox::Ok);
    w->PB[10]->click();
    Settle(2);
    EXPECT_EQ(opened, n == 10000);
    if (n == 10001) EXPECT_EQ(boxes.back(), PS(803));
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(SysexLibrarianEndToEnd, SysexEventsMetByTheEngineAreSentToTheTracksPort) {
  ASSERT_TRUE(StartUp());
  ClearCapturedMidiOut(static_cast<UINT>(out));
  Song.TrackVars->Port[1] = 1;
  EvPntr e = InsertEvent(1, kSysexEventType, 0, 0, 240, 0, false);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(SetEventPayload(e, NewSysexPayload(kTwoMessages)));
  // The engine reports the event on its ring; the main window's drain sends it.
  ASSERT_TRUE(CircBuf->Write(kNotifySysexEventSent, 0, 1, static_cast<int32_t>(RegisterHandle(e))));
  EngineNotifyMsg();
  EXPECT_EQ(Heard(), kTwoMessages);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
