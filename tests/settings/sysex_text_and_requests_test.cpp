// Sysex hex text, the dump-request macro compiler and its binary file, and
// the request messages built from a macro.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <cstring>

#include "core/file_system.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "platform/file_io.h"
#include "settings/dump_requests.h"
#include "settings/sysex_data.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SysexHexText, ReadingAndValidating) {
  struct Case {
    std::string Text;
    int Result;
    Bytes Expect;
  };
  const std::vector<Case> cases = {
      {"F0 41 10 42 12 40 11 02 10 1D F7", 0, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x02, 0x10, 0x1D, 0xF7}},
      {"F041104212401102101DF7", 0, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x02, 0x10, 0x1D, 0xF7}},
      {"F0\r\n7E 7F\r\n\r\nF7", 0, {0xF0, 0x7E, 0x7F, 0xF7}},
      {"F0 1 F7", 0, {0xF0, 0x01, 0xF7}},  // a byte may be written with one digit
      {"F0 4G F7", 5, {}},                // the G of the second byte
      {"f0 41 F7", 1, {}},                // lower case is invalid at its first letter
      {"F0 41 f7", 7, {}},
      {"F0 41 X7", 7, {}},
      {"41 10 F7", kSysexTextNoF0, {}},
      {"F0 10 41", kSysexTextNoF7, {}},
      {"", kSysexTextNoF0, {}},
      {"   \r\n", kSysexTextNoF0, {}},
  };
  for (const Case& c : cases) {
    Bytes got;
    EXPECT_EQ(ReadSysexHexText(c.Text, got), c.Result) << c.Text;
    if (c.Result == 0) EXPECT_EQ(got, c.Expect) << c.Text;
  }
  TSysexTextCheck check;
  ASSERT_EQ(ValidateSysexHexText("F0 41\r\n  10F7", &check), 0);
  EXPECT_EQ(check.Spaced, "F0 41 10 F7");
  EXPECT_EQ(check.Compact, "F04110F7");
}

TEST(SysexHexText, SpacedLayoutBreaksAfterNineteenBytesAndAfterEachF7) {
  Bytes twenty(20, 0x11);
  twenty[0] = 0xF0;
  const std::string text = SysexToHexText(twenty, true);
  const size_t brk = text.find("\r\n");
  ASSERT_NE(brk, std::string::npos);
  EXPECT_EQ(brk, 19u * 3);  // after the 19th byte and its blank
  EXPECT_EQ(text.find("\r\n", brk + 2), std::string::npos);

  const Bytes two = {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7};
  EXPECT_EQ(SysexToHexText(two, true), "F0 01 F7 \r\n\r\nF0 02 F7 \r\n\r\n");
  EXPECT_EQ(SysexToHexText(two, true, true), "F0 01 F7 \r\n\r\nF0 02 F7 ");  // the bank editor's text
  EXPECT_EQ(SysexToHexText(two, false), "F001F7F002F7");
  // The spaced text reads back as the same bytes.
  Bytes back;
  ASSERT_EQ(ReadSysexHexText(SysexToHexText(two, true), back), 0);
  EXPECT_EQ(back, two);
}

TEST(SysexHexText, PayloadBlockCarriesTheBytes) {
  void* block = HexTextToSysexBuffer("F0 7F F7");
  ASSERT_NE(block, nullptr);
  int32_t n = 0;
  std::memcpy(&n, block, 4);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(static_cast<uint8_t*>(block)[4], 0xF0);
  MemFree(block);
  EXPECT_EQ(HexTextToSysexBuffer("7F F7"), nullptr);
}

TEST(DumpRequestMacros, GrammarWithLineNumbers) {
  struct Case {
    std::string Text;
    int Line;
    size_t Macros;
  };
  const std::string name38(38, 'n');
  const std::vector<Case> cases = {
      {"'Test' (0,3,1) F0 43 20 L F7\n", 0, 1},
      {"/ comment\n\n   'A' F0 41 F7\n'B'F0 7E F7", 0, 2},
      {"'Tone' F0 41 10 R c 11 P F7", 0, 1},
      {"'" + name38 + "' F0 41 F7", 0, 1},          // closing quote at character 40
      {"'" + name38 + "x' F0 41 F7", 1, 0},         // at character 41
      {"'A' F0 41 F7\n'B' f0 41 F7", 2, 1},         // lower-case hex
      {"'A' F0 4a F7", 1, 0},
      {"'A' F0 4 F7", 1, 0},                        // a lone digit
      {"'A' F0 41F7", 1, 0},                        // tokens not separated
      {"'A' F0 41 42", 1, 0},                       // ends before F7
      {"'A' 41 F7", 1, 0},                          // no F0
      {"A' F0 F7", 1, 0},
      {"'A F0 F7", 1, 0},
      {"'A' (3,1,1) F0 F7", 1, 0},                  // last below first
      {"'A' (1,3,4) F0 F7", 1, 0},                  // last below step
      {"'A' (1,3,0) F0 F7", 1, 0},
      {"'A' (1,65536,1) F0 F7", 1, 0},
      {"'A' (1,,1) F0 F7", 1, 0},
      {"'A' ( 1 , 2 ,1 ) F0 F7", 0, 1},
      {"'A' F0 x F7", 1, 0},
      {"'A' F0 41 F7\n'B" + std::string(1, '\0') + "C' F0 41 F7", 2, 1},  // a NUL in the name
  };
  for (const Case& c : cases) {
    std::vector<TRequestMacro> macros;
    EXPECT_EQ(CompileDrmText(c.Text, macros), c.Line) << c.Text;
    EXPECT_EQ(macros.size(), c.Macros) << c.Text;
  }
  std::vector<TRequestMacro> macros;
  ASSERT_EQ(CompileDrmText("'Test' (0,3,1) F0 43 20 L F7", macros), 0);
  EXPECT_EQ(macros[0].Name, "Test");
  EXPECT_EQ(macros[0].First, 0);
  EXPECT_EQ(macros[0].Last, 3);
  EXPECT_EQ(macros[0].Template, "F0 43 20 L F7");
}

TEST(DumpRequestMacros, InstrumentFileRoundTripAndLies) {
  std::vector<TRequestMacro> in;
  ASSERT_EQ(CompileDrmText("'One' F0 41 F7\n'Two' (1,5,2) F0 43 L F7", in), 0);
  const std::string bytes = InstrumentFileBytes(in);
  ASSERT_EQ(bytes.size(), 3 * kInsRecordSize);
  std::vector<TRequestMacro> out;
  ASSERT_EQ(ReadInstrumentFileBytes(bytes, out), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].Name, "Two");
  EXPECT_EQ(out[1].Step, 2);
  EXPECT_EQ(out[1].Template, "F0 43 L F7");

  auto patched = [&](size_t at, uint8_t v) {
    std::string b = bytes;
    b[at] = static_cast<char>(v);
    return b;
  };
  std::string old = bytes;
  old[18] = 'S';  // "TsrolabINS"
  const std::vector<std::pair<std::string, int>> cases = {
      {old, 1219},
      {patched(0, 'X'), 812},
      {patched(20, 3), 812},                       // count beyond the records present
      {patched(23, 0x80), 812},                    // negative count
      {patched(kInsRecordSize, 39), 812},          // name longer than its field
      {patched(kInsRecordSize + 89, 151), 812},    // template longer than its field
      {bytes.substr(0, 100), 812},
      {bytes.substr(0, 2 * kInsRecordSize), 812},  // a record missing
  };
  for (const auto& [b, code] : cases) EXPECT_EQ(ReadInstrumentFileBytes(b, out), code);
}

TEST(DumpRequestMacros, RequestMessagesLoopAndCombine) {
  std::vector<TRequestMacro> m;
  ASSERT_EQ(CompileDrmText("'Test' (0,3,1) F0 43 20 L F7\n'Tone' F0 41 10 R c P F7", m), 0);
  TDumpRequest req;
  ASSERT_TRUE(BuildDumpRequest(m[0], req, {}));
  const auto msgs = DumpRequestMessages(req);
  ASSERT_EQ(msgs.size(), 4u);
  for (uint8_t l = 0; l < 4; ++l) EXPECT_EQ(msgs[l], (Bytes{0xF0, 0x43, 0x20, l, 0xF7}));

  // 10 R c with channel 5 gives 14 hex; the patch is asked too; Cancel abandons.
  std::vector<char> asked;
  ASSERT_TRUE(BuildDumpRequest(m[1], req, [&](char c, uint8_t& v) {
    asked.push_back(c);
    v = c == 'c' ? 5 : 9;
    return true;
  }));
  EXPECT_EQ(asked, (std::vector<char>{'c', 'P'}));
  EXPECT_EQ(DumpRequestMessages(req), (std::vector<Bytes>{{0xF0, 0x41, 0x14, 0x09, 0xF7}}));
  EXPECT_FALSE(BuildDumpRequest(m[1], req, [](char, uint8_t&) { return false; }));

  // A step of 256 and a loop up to 65535 both end.
  TDumpRequest wide{{0xF0, 0xFE, 0xF7}, 0, 1024, 256};
  EXPECT_EQ(DumpRequestMessages(wide).size(), 5u);
  TDumpRequest top{{0xF0, 0xFE, 0xF7}, 65534, 65535, 1};
  const auto last = DumpRequestMessages(top);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1][1], 0xFF);
}

class CompileInstrumentListTest : public ::testing::Test {
 protected:
  test::TSettingsEnvironment Env;
  void SetUp() override { Env.SetUp(); }
  void TearDown() override { Env.TearDown(); }
  static void Age(const std::string& path, int seconds) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec t[2] = {{st.st_mtime - seconds, 0}, {st.st_mtime - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
  }
};

TEST_F(CompileInstrumentListTest, CompilesWhenNewerAndKeepsTheOldFileOnErrors) {
  EXPECT_FALSE(CompileInstrumentList());  // no VX.DRM: nothing happens
  EXPECT_TRUE(test::ShownBoxes().empty());
  test::WriteFileBytes(DrmFileName(), "'Test' (0,3,1) F0 43 20 L F7\r\n");
  ASSERT_TRUE(CompileInstrumentList());
  EXPECT_EQ(test::ShownBoxes().back(), PS(792));
  std::string ins;
  ASSERT_TRUE(ReadWholeFile(InstrumentFileName(), ins).Ok());
  std::vector<TRequestMacro> macros;
  ASSERT_EQ(ReadInstrumentFileBytes(ins, macros), 0);
  ASSERT_EQ(macros.size(), 1u);
  EXPECT_FALSE(CompileInstrumentList());  // VX.INS is not older now

  // A syntax error on line 2 is reported by number; the old VX.INS stays.
  test::WriteFileBytes(DrmFileName(), "'A' F0 41 F7\r\n'B' F0 4 F7\r\n");
  Age(InstrumentFileName(), 10);
  EXPECT_FALSE(CompileInstrumentList());
  EXPECT_EQ(test::ShownBoxes().back(), PS(789) + " 2");
  std::string after;
  ASSERT_TRUE(ReadWholeFile(InstrumentFileName(), after).Ok());
  EXPECT_EQ(after, ins);

  test::WriteFileBytes(DrmFileName(), "/ only comments\r\n");
  Age(InstrumentFileName(), 20);
  EXPECT_FALSE(CompileInstrumentList());
  EXPECT_EQ(test::ShownBoxes().back(), PS(790));

  // A good text replaces it, and the previous one becomes VX.BAK.
  test::WriteFileBytes(DrmFileName(), "'X' F0 7E F7\r\n'Y' F0 7F F7\r\n");
  Age(InstrumentFileName(), 30);
  ASSERT_TRUE(CompileInstrumentList());
  std::string bak;
  ASSERT_TRUE(ReadWholeFile(Env.Folder + "VX.BAK", bak).Ok());
  EXPECT_EQ(bak, ins);
  EXPECT_FALSE(FileExistsFF(Env.Folder + "VX$TEMP.INS"));
}

}  // namespace
}  // namespace vx
