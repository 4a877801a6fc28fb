// The page converter's request record: 30,795 bytes with every field at its
// offset, read back as written; strings too long for their field and
// records of the wrong size are refused.
#include <gtest/gtest.h>

#include "notation/engine/conv_request.h"

namespace vx {
namespace {

// The string lengths matter here: FilePath has 26 characters and CompleteSourceFileName 37, and
// the offset table below expects those numbers as length bytes.
TConvRec Sample() {
  TConvRec r;
  r.NumberOfPages = 3;
  r.NamePartOnly = "TMPB";
  r.FilePath = "/run/user/0/vxw-pages-abc/";
  r.TargetExtension = "PNG";
  r.CompleteSourceFileName = "/run/user/0/vxw-pages-abc/TMPB001.BMP";
  r.TargetFileType = 5;
  r.TargetSaveResolution = 3;
  r.JPEGSaveQuality = 90;
  r.JPEGSaveSmooth = 7;
  return r;
}

TEST(ConvRequest, FieldsStandAtTheirOffsets) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(WriteConvRec(Sample(), b, error)) << error;
  ASSERT_EQ(b.size(), 30795u);
  // Each string is a length byte followed by its characters, so a 255-character field spans 256
  // bytes: FilePath's length is at 268 and the extension's at 524. The size 30795 is 0x784B,
  // stored low byte first as 0x4B at offset 4 and 0x78 at 5.
  struct Case {
    size_t offset;
    uint8_t value;
  } cases[] = {{0, 0}, {4, 0x4B}, {5, 0x78}, {8, 0}, {10, 3}, {12, 4}, {13, 'T'}, {268, 26}, {269, '/'},
               {524, 3}, {525, 'P'}, {527, 'G'}, {528, 37}, {784, 5}, {785, 3}, {786, 90}, {787, 7}, {788, 0},
               {789, 0}, {790, 0}, {30790, 0}, {30791, 0}, {30794, 0}};
  for (const Case& c : cases) EXPECT_EQ(b[c.offset], c.value) << "offset " << c.offset;
  TConvRec back;
  ASSERT_TRUE(ReadConvRec(b.data(), b.size(), back, error)) << error;
  EXPECT_EQ(back.NamePartOnly, "TMPB");
  EXPECT_EQ(back.FilePath, Sample().FilePath);
  EXPECT_EQ(back.CompleteSourceFileName, Sample().CompleteSourceFileName);
  EXPECT_EQ(back.NumberOfPages, 3);
  // Page numbers are padded to three digits; page 0 gives the name without a number.
  EXPECT_EQ(ConvSourceName(back, 2), Sample().FilePath + "TMPB002.BMP");
  EXPECT_EQ(ConvTargetName(back, 2), Sample().FilePath + "TMPB002.PNG");
  EXPECT_EQ(ConvTargetName(back, 0), Sample().FilePath + "TMPB.PNG");
}

TEST(ConvRequest, RefusesWhatDoesNotFit) {
  std::string error;
  std::vector<uint8_t> b;
  TConvRec longPath = Sample();
  // 302 characters, more than the 255 a length byte and its field can hold.
  longPath.FilePath = "/" + std::string(300, 'a') + "/";
  EXPECT_FALSE(WriteConvRec(longPath, b, error));
  EXPECT_NE(error.find("FilePath"), std::string::npos);
  TConvRec longExt = Sample();
  longExt.TargetExtension = "TIFF";
  EXPECT_FALSE(WriteConvRec(longExt, b, error));

  // The refused writes above leave b unfit for use, so a valid record is written first; each case
  // below then spoils one thing in a fresh copy.
  ASSERT_TRUE(WriteConvRec(Sample(), b, error));
  TConvRec r;
  EXPECT_FALSE(ReadConvRec(b.data(), b.size() - 1, r, error));
  std::vector<uint8_t> bad = b;
  bad[524] = 4;  // an extension of four characters
  EXPECT_FALSE(ReadConvRec(bad.data(), bad.size(), r, error));
  bad = b;
  // Clearing the low byte turns 0x784B into 0x7800, or 30720, while the buffer keeps its full
  // length.
  bad[4] = 0;  // a wrong record size
  EXPECT_FALSE(ReadConvRec(bad.data(), bad.size(), r, error));
  bad = b;
  bad[10] = 0xFF;
  bad[11] = 0xFF;  // -1 pages
  EXPECT_FALSE(ReadConvRec(bad.data(), bad.size(), r, error));
}

}  // namespace
}  // namespace vx
