// MusicXML through the program as a user meets it: the program's own
// install routine and start-up, offscreen, with a fresh VXW_HOME; scores
// opened with File > Open and Import, the load dialog driven (parts,
// destination through the right-click menu, capo), Cancel and broken files
// keeping the song; Save As "XML Files" through the save dialog, the result
// checked against the MusicXML DTD and schema, read back, and played back by
// another notation program (musescore3) as MIDI; its demo scores opened; a
// transposing trumpet opened from plain and compressed scores at sounding
// pitch, shown at written pitch and saved with its transposition; a guitar
// part's tablature strings and frets kept through a save and an open.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "core/song_texts.h"
#include "editing/ui/entry_dialogs.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/load_a_file.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

const std::string kSchema = "/work/shared/data/musicxml/";
std::string Fixture(const std::string& name) { return std::string(VX_FIXTURES_DIR) + "/musicxml/" + name; }

// Empty when the file is valid, else xmllint's complaint.
std::string Invalid(const std::string& path, bool dtd) {
  const std::string cmd = "XML_CATALOG_FILES=" + kSchema + "catalog.xml xmllint --noout --nonet " +
                          (dtd ? std::string("--valid ") : "--schema " + kSchema + "musicxml.xsd ") + "'" + path + "' 2>&1";
  std::string out;
  int rc = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    rc = pclose(p);
  }
  return rc == 0 ? std::string() : out.empty() ? "xmllint failed" : out;
}

struct TN {
  int32_t Tick;
  int Pitch;
  int Dur;
  auto operator<=>(const TN&) const = default;
};
std::vector<TN> Notes(int t) {
  std::vector<TN> out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.push_back({e->TimeStamp, e->ByteB, e->Dur});
  std::sort(out.begin(), out.end());
  return out;
}

class MusicXmlEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("musicxml_e2e");
    ASSERT_TRUE(StartUp());
  }
  void Open(const std::string& path, bool import = false) {
    AnswerFile(path);
    answers.push_front(std::move(answers.back()));
    answers.pop_back();
    (import ? form->MenuImport : form->MenuOpen)->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static QPushButton* Button(QWidget* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text().remove('&') == text) return b;
    return nullptr;
  }
  // The load dialog: lines to select (0-based), then OK or Cancel.
  void AnswerLoad(std::vector<int> lines, bool ok, std::function<void(TLoadXMLDialog*)> more = {}) {
    answers.push_back([this, lines, ok, more](QDialog* d) {
      auto* load = qobject_cast<TLoadXMLDialog*>(d);
      if (!load) {
        unexpected.push_back("not the load dialog");
        d->reject();
        return;
      }
      loadLines.clear();
      for (int i = 0; i < load->ListBox1->count(); ++i) loadLines.push_back(load->ListBox1->item(i)->text().toStdString());
      if (more) more(load);
      load->ListBox1->clearSelection();
      for (int l : lines) load->ListBox1->item(l)->setSelected(true);
      Button(load, ok ? "OK" : "Cancel")->click();
    });
  }
  void AnswerSave(std::vector<int> tracks) {
    answers.push_back([this, tracks](QDialog* d) {
      auto* save = qobject_cast<TSaveXMLDialog*>(d);
      if (!save) {
        unexpected.push_back("not the save dialog");
        d->reject();
        return;
      }
      save->ListBox1->clearSelection();
      for (int t : tracks) save->ListBox1->item(t - 1)->setSelected(true);
      Button(save, "OK")->click();
    });
  }
  void SaveAs(const std::string& path, std::vector<int> tracks) {
    AnswerFile(path);
    AnswerSave(tracks);
    form->MenuSaveAs->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string dir;
  std::vector<std::string> loadLines;
};

TEST_F(MusicXmlEndToEnd, OpenPickPartsDestinationAndCapo_ThenCancelAndBrokenFilesKeepTheSong) {
  const int Q = Song.TempoVars->PPQ;
  // Part 2 goes to track 5 (chosen through the right-click menu) with capo 2.
  AnswerLoad({0, 1}, true, [this](TLoadXMLDialog* d) {
    const QRect second = d->ListBox1->visualItemRect(d->ListBox1->item(1));
    QTest::mouseClick(d->ListBox1->viewport(), Qt::RightButton, {}, second.center());
    EXPECT_EQ(d->CurrentPart, 1);
    answers.push_front([](QDialog* chooser) {
      auto* c = qobject_cast<TSELECTTRACK*>(chooser);
      ASSERT_NE(c, nullptr);
      c->ListBoxID101->setCurrentRow(4);
      c->OK->click();
    });
    d->DestinationTrack1->trigger();
    answers.push_front([](QDialog* number) {
      auto* n = qobject_cast<TINTEGEREDIT*>(number);
      ASSERT_NE(n, nullptr);
      n->MemoID217->setText("2");
      n->OKButton->click();
    });
    d->GuitarCapo1->trigger();
    d->PopupMenu1->close();
  });
  Open(Fixture("song.xml"));
  EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
  ASSERT_TRUE(LastLoadSucceeded);
  ASSERT_EQ(loadLines.size(), 2u);
  EXPECT_NE(loadLines[1].find("Piano"), std::string::npos) << loadLines[1];
  EXPECT_EQ(SongTitle, "Fixture Song");
  EXPECT_EQ(TrackNames[1], "Melody");
  EXPECT_EQ(TrackNames[5], "Piano");
  EXPECT_EQ(Notes(1), (std::vector<TN>{{0, 72, Q}, {Q, 74, Q}, {2 * Q, 76, 5 * Q}, {6 * Q, 67, Q}, {7 * Q, 78, 2 * Q}}));
  EXPECT_EQ(Notes(5), (std::vector<TN>{{0, 50, 3 * Q}, {0, 62, 3 * Q}, {3 * Q, 66, 3 * Q}}));  // capo 2
  EXPECT_EQ(NumeratorAtMeasure(1), 3);
  EXPECT_EQ(CurrentSongFile, Fixture("song.xml"));
  const auto melody = Notes(1), piano = Notes(5);

  // Cancel keeps the song (the load options are kept all the same); so does a truncated file.
  AnswerLoad({0, 1}, false, [](TLoadXMLDialog* d) { d->CheckBox5->click(); });
  Open(Fixture("song_timewise.xml"));
  EXPECT_EQ(Notes(1), melody);
  EXPECT_EQ(XmlImport.XmlLoadLyrics, 0);
  XmlImport.XmlLoadLyrics = 1;
  std::ifstream in(Fixture("song.xml"));
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(dir + "cut.xml") << whole.substr(0, whole.size() * 2 / 3);
  AnswerBox(QMessageBox::Ok);
  Open(dir + "cut.xml");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("cut.xml, line "), std::string::npos) << boxes.back();
  EXPECT_EQ(Notes(1), melody);
  EXPECT_EQ(Notes(5), piano);
  EXPECT_EQ(SongTitle, "Fixture Song");

  // The timewise twin gives the same song (parts on tracks 1 and 2 now, no capo).
  AnswerLoad({0, 1}, true);
  Open(Fixture("song_timewise.xml"));
  EXPECT_EQ(Notes(1), melody);
  EXPECT_EQ(Notes(2), (std::vector<TN>{{0, 48, 3 * Q}, {0, 60, 3 * Q}, {3 * Q, 64, 3 * Q}}));
  EXPECT_TRUE(Notes(5).empty());
  EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
}

TEST_F(MusicXmlEndToEnd, ImportAddsPartsToTheFirstEmptyTrack) {
  AnswerLoad({0}, true);
  Open(Fixture("song.xml"));
  ASSERT_EQ(Notes(1).size(), 5u);
  AnswerLoad({1}, true);
  Open(Fixture("song.xml"), true);
  EXPECT_EQ(Notes(1).size(), 5u);
  EXPECT_EQ(Notes(2).size(), 3u);
  EXPECT_EQ(TrackNames[2], "Piano");
}

// The save dialog's clef rules: tablature needs both clefs, and a track
// always keeps one; even Cancel stores the shown track's settings.
TEST_F(MusicXmlEndToEnd, SaveDialog_ClefRulesApplyWhenLeavingATrackAndOnClosing) {
  SetTrackClefs(1, true, false);
  SetTrackTabType(1, 0);
  SetTrackClefs(2, true, false);
  AnswerFile(dir + "rules.XML");
  answers.push_back([this](QDialog* d) {
    auto* save = qobject_cast<TSaveXMLDialog*>(d);
    ASSERT_NE(save, nullptr);
    save->TabComboBox->setCurrentIndex(1);  // Guitar tablature on track 1
    AnswerBox(QMessageBox::Ok);
    const QRect line2 = save->ListBox1->visualItemRect(save->ListBox1->item(1));
    QTest::mouseClick(save->ListBox1->viewport(), Qt::LeftButton, {}, line2.center());
    EXPECT_EQ(save->TheTrackNum, 2);
    save->IncludeTrebleClefStat->click();  // neither clef on track 2 now
    AnswerBox(QMessageBox::Ok);
    Button(save, "Cancel")->click();
  });
  form->MenuSaveAs->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(TrackTrebleClefIncluded(1) && TrackBassClefIncluded(1));
  EXPECT_EQ(TrackTabTypeSetting(1), 1);
  EXPECT_TRUE(TrackTrebleClefIncluded(2));
  std::string all;
  for (const auto& b : boxes) all += b + "\n";
  EXPECT_NE(all.find("Both clefs are now enabled"), std::string::npos) << all;
  EXPECT_NE(all.find("At least one Clef must be included."), std::string::npos) << all;
  EXPECT_FALSE(std::filesystem::exists(dir + "rules.XML"));
}

// Open a MIDI file, Save As "XML Files", validate, open again, and let
// musescore3 play our file back as MIDI.
TEST_F(MusicXmlEndToEnd, MidiSavedAsXml_ValidatesReadsBackAndPlaysInAnotherProgram) {
  const std::vector<uint8_t> smf = test::SmfTestFile();
  const std::string mid = dir + "grid.mid";
  std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
  AnswerFile(mid);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int track = 0;
  for (int t = 1; t <= kSongTrackCount && !track; ++t)
    if (!Notes(t).empty()) track = t;
  ASSERT_GT(track, 0);
  const auto before = Notes(track);
  const int32_t ppq = Song.TempoVars->PPQ;

  const std::string xml = dir + "grid.XML";
  SaveAs(xml, {track});
  ASSERT_TRUE(std::filesystem::exists(xml)) << ::testing::PrintToString(boxes);
  EXPECT_EQ(Invalid(xml, true), "");
  EXPECT_EQ(Invalid(xml, false), "");
  EXPECT_EQ(CurrentSongFile, xml);

  AnswerLoad({0}, true);
  Open(xml);
  // Pitch, start and length in quarter notes (the song's resolution may differ after the load).
  auto quarters = [](const std::vector<TN>& notes, int32_t q) {
    std::vector<std::tuple<double, int, double>> out;
    for (const TN& n : notes) out.emplace_back(double(n.Tick) / q, n.Pitch, double(n.Dur) / q);
    return out;
  };
  EXPECT_EQ(quarters(Notes(1), Song.TempoVars->PPQ), quarters(before, ppq));

  // The note-ons another program plays from our file: pitch and onset in quarter notes.
  const std::string back = dir + "back.mid";
  Shell("cd '" + dir + "' && HOME='" + dir + "' timeout 120 xvfb-run -a mscore3 -o '" + back + "' '" + xml + "'");
  ASSERT_TRUE(std::filesystem::exists(back)) << "musescore3 did not convert the file";
  const std::string csv = Shell("midicsv '" + back + "'");
  int division = 480;
  std::smatch m;
  if (std::regex_search(csv, m, std::regex(R"(Header, \d+, \d+, (\d+))"))) division = std::stoi(m[1]);
  std::vector<std::pair<double, int>> played, want;
  const std::regex on(R"((\d+), (\d+), Note_on_c, \d+, (\d+), (\d+))");
  for (auto it = std::sregex_iterator(csv.begin(), csv.end(), on); it != std::sregex_iterator(); ++it)
    if (std::stoi((*it)[4]) > 0) played.emplace_back(std::stod((*it)[2]) / division, std::stoi((*it)[3]));
  for (const TN& n : before) want.emplace_back(double(n.Tick) / ppq, n.Pitch);
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, want) << csv;
}

// A guitar part with its tablature saved as MusicXML: each note's string and
// fret are those the tablature shows, a note on a string's channel on that
// string, a free note where the hand position (fret 5) puts it; opened
// again, every note comes back on its string's channel.
TEST_F(MusicXmlEndToEnd, TablatureStringsAndTheHandPositionSurviveASaveAndOpen) {
  // (channel nibble, pitch) quarters: E4 on string 2's channel, C4 free, B3 on string 3's channel.
  const std::vector<std::pair<uint8_t, uint8_t>> played = {{11, 64}, {0, 60}, {12, 59}};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  for (const auto& [channel, pitch] : played) {
    body.insert(body.end(), {0x00, static_cast<uint8_t>(0x90 | channel), pitch, 100});
    body.insert(body.end(), {0x83, 0x60, static_cast<uint8_t>(0x80 | channel), pitch, 0});
  }
  const std::string mid = dir + "guitar.mid";
  test::WriteFileBytes(mid, test::FormatZeroMidiFile(body));
  AnswerFile(mid);
  AnswerBox(QMessageBox::No);  // one track kept whole
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int track = 0;
  for (int t = 1; t <= kSongTrackCount && !track; ++t)
    if (!Notes(t).empty()) track = t;
  ASSERT_GT(track, 0);
  SetTrackClefs(track, true, true);
  SetTrackTabType(track, 1);  // standard guitar tablature
  const int32_t hand = GuitarPosition;
  GuitarPosition = 5;

  const std::string xml = dir + "guitar.xml";
  SaveAs(xml, {track});
  GuitarPosition = hand;
  ASSERT_TRUE(std::filesystem::exists(xml)) << ::testing::PrintToString(boxes);
  EXPECT_EQ(Invalid(xml, true), "");
  std::ifstream in(xml);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<int, int>> places;
  const std::regex technical(R"(<string>(\d+)</string>\s*<fret>(\d+)</fret>)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), technical); it != std::sregex_iterator(); ++it)
    places.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{2, 5}, {3, 5}, {3, 4}})) << text;

  AnswerLoad({0}, true);
  Open(xml);
  std::vector<std::pair<int, int>> channels;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) channels.emplace_back(e->ByteB, (e->EventType & 0x0F) + 1);
  EXPECT_EQ(channels, (std::vector<std::pair<int, int>>{{64, 12}, {60, 13}, {59, 13}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Each demo score of musescore3 as MusicXML: one track per part, named as
// the part, holding as many notes as the file has pitched, printed notes
// that do not continue a tie.
TEST_F(MusicXmlEndToEnd, MusescoreDemos_OpenWithEveryNote) {
  const std::string demos = "/usr/share/mscore3-3.2/demos/";
  ASSERT_TRUE(std::filesystem::exists(demos)) << "musescore3-common is not installed (scripts/setup)";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(demos)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".mscz" && ext != ".mscx") continue;
    const std::string xml = dir + entry.path().stem().string() + ".xml";
    SCOPED_TRACE(xml);
    Shell("cd '" + dir + "' && HOME='" + dir + "' timeout 120 xvfb-run -a mscore3 -o '" + xml + "' '" + entry.path().string() + "'");
    ASSERT_TRUE(std::filesystem::exists(xml));
    const int parts = std::stoi(Shell("xmllint --nonet --xpath 'count(/score-partwise/part)' '" + xml + "'"));
    ASSERT_GT(parts, 0);
    std::vector<int> lines;
    for (int k = 0; k < std::min(parts, 48); ++k) lines.push_back(k);
    const bool first = opened == 0;
    AnswerLoad(lines, true, [first](TLoadXMLDialog* d) {
      if (first) test::SaveScreenshot(d, "musicxml_load_dialog");
    });
    Open(xml);
    ASSERT_TRUE(LastLoadSucceeded);
    if (first) test::SaveScreenshot(form.get(), "musicxml_demo_opened");
    ++opened;
    for (int k = 1; k <= std::min(parts, 48); ++k) {
      const std::string base = "/score-partwise/part[" + std::to_string(k) + "]";
      const int expected = std::stoi(Shell("xmllint --nonet --xpath 'count(" + base +
                                         "//note[pitch and not(@print-object=\"no\") and not(tie[@type=\"stop\"])])' '" + xml + "'"));
      const std::string id = Shell("xmllint --nonet --xpath 'string(" + base + "/@id)' '" + xml + "'");
      std::string name = Shell("xmllint --nonet --xpath 'string(/score-partwise/part-list/score-part[" + std::to_string(k) +
                             "]/part-name)' '" + xml + "'");
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();  // xmllint adds a newline
      if (name.empty()) name = id.substr(0, id.find_last_not_of(" \n") + 1);
      EXPECT_EQ(TrackNames[k], name.substr(0, 60)) << "part " << k;
      EXPECT_EQ(static_cast<int>(Notes(k).size()), expected) << "part " << k;
    }
  }
  EXPECT_GE(opened, 5);
}

// Start (in quarter notes) and pitch of every note.
using TQuarterOnsets = std::vector<std::pair<double, int>>;
TQuarterOnsets QuarterOnsets(int t) {
  TQuarterOnsets out;
  for (const TN& n : Notes(t)) out.emplace_back(double(n.Tick) / Song.TempoVars->PPQ, n.Pitch);
  std::sort(out.begin(), out.end());
  return out;
}
// The note-ons of each track of a MIDI file, by track number.
std::map<int, TQuarterOnsets> MidiQuarterOnsets(const std::string& path) {
  const std::string csv = Shell("midicsv '" + path + "'");
  std::map<int, TQuarterOnsets> out;
  int division = 480;
  std::smatch m;
  if (std::regex_search(csv, m, std::regex(R"(Header, \d+, \d+, (\d+))"))) division = std::stoi(m[1]);
  const std::regex on(R"((\d+), (\d+), Note_on_c, \d+, (\d+), (\d+))");
  for (auto it = std::sregex_iterator(csv.begin(), csv.end(), on); it != std::sregex_iterator(); ++it)
    if (std::stoi((*it)[4]) > 0) out[std::stoi((*it)[1])].emplace_back(std::stod((*it)[2]) / division, std::stoi((*it)[3]));
  for (auto& [track, notes] : out) std::sort(notes.begin(), notes.end());
  return out;
}

// musescore3's brass band demo cut to 8 bars (tests/fixtures/musicxml), with
// musescore3's own MIDI of the same score: part k is MIDI track k + 1.
TEST_F(MusicXmlEndToEnd, TransposingTrumpet_OpensAtSoundingPitch_ShowsWrittenPitch_SavesItsTransposeBack) {
  const auto midi = MidiQuarterOnsets(Fixture("brassed_up.mid"));
  ASSERT_EQ(midi.size(), 4u) << "midicsv is part of scripts/setup";
  std::vector<bool> preselected;
  const auto openBand = [&](const std::string& path) {
    // The dialog comes up with the first part selected; every part is
    // selected (as with Ctrl+A in the list) and OK pressed.
    answers.push_back([&preselected](QDialog* d) {
      auto* load = qobject_cast<TLoadXMLDialog*>(d);
      ASSERT_NE(load, nullptr);
      preselected.clear();
      for (int i = 0; i < load->ListBox1->count(); ++i) preselected.push_back(load->ListBox1->item(i)->isSelected());
      load->ListBox1->selectAll();
      Button(load, "OK")->click();
    });
    Open(path);
    ASSERT_TRUE(LastLoadSucceeded) << path;
    EXPECT_EQ(preselected, (std::vector<bool>{true, false, false, false})) << path;
    EXPECT_EQ(TrackNames[1], "B\u266d Trumpet");
    EXPECT_EQ(TrackWrittenTranspose[1], 2) << path;
    for (int t = 2; t <= 4; ++t) EXPECT_EQ(TrackWrittenTranspose[t], 0) << path << " track " << t;
  };
  for (const char* name : {"brassed_up.musicxml", "brassed_up.mxl"}) {
    SCOPED_TRACE(name);
    openBand(Fixture(name));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(QuarterOnsets(k), midi.at(k + 1)) << "part " << k;
  }
  EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);

  // Window > Notation on the trumpet track: its staff shows the written pitch.
  Song.TrackVars->CurrentTrack = 1;
  QAction* notation = form->findChild<QAction*>(QStringLiteral("MenuNotation"));
  ASSERT_NE(notation, nullptr);
  notation->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  const auto& staffs = form->EditWindows.List(TEditWindowKind::Staff).Windows;
  ASSERT_FALSE(staffs.empty());
  TStaffWindow* staff = TStaffWindow::FromHandle(staffs.back());
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->TrackNumber, 1);
  EXPECT_EQ(staff->StaffTranspose(), 2);
  EXPECT_EQ(staff->Transpose(70), 72);  // the sounding B flat is shown as C
  test::SaveScreenshot(staff, "musicxml_trumpet_written_pitch");

  // Save As "XML Files": the trumpet's part names its transposition, the others
  // none. The export of the notation drawing writes no notes in cut time (2/2)
  // yet, so the notes' round trip goes through the same score in 4/4.
  std::ifstream in(Fixture("brassed_up.musicxml"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text = std::regex_replace(text, std::regex("<beats>2</beats>"), "<beats>4</beats>");
  text = std::regex_replace(text, std::regex("<beat-type>2</beat-type>"), "<beat-type>4</beat-type>");
  std::ofstream(dir + "band44.musicxml") << text;
  openBand(dir + "band44.musicxml");
  std::vector<TQuarterOnsets> before;
  for (int t = 1; t <= 4; ++t) {
    before.push_back(QuarterOnsets(t));
    EXPECT_EQ(before.back(), midi.at(t + 1)) << "track " << t;
  }
  const std::string xml = dir + "band.XML";
  SaveAs(xml, {1, 2, 3, 4});
  ASSERT_TRUE(std::filesystem::exists(xml)) << ::testing::PrintToString(boxes);
  EXPECT_EQ(Invalid(xml, false), "");
  auto count = [&xml](const std::string& expr) {
    return std::stoi(Shell("xmllint --nonet --xpath 'count(" + expr + ")' '" + xml + "'"));
  };
  EXPECT_EQ(count("/score-partwise/part[1]//transpose[chromatic=-2]"), 1);
  EXPECT_EQ(count("/score-partwise/part[position()>1]//transpose"), 0);
  EXPECT_GT(count("/score-partwise/part[1]//note[pitch]"), 0);

  // Opened again: the same notes, the same setting.
  openBand(xml);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(QuarterOnsets(t), before[t - 1]) << "track " << t;
  EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected);
}

}  // namespace
}  // namespace vx
