// vxw_pages: the page converter. Reads the request record named by its one
// argument and turns the BMP pages it names into GIF, PCX, PNG or TIF
// files beside them. Exit code 0 when every page was written; 1 with a
// message on standard error otherwise (a bad request, a missing or
// unreadable page, a failed write). Files are written under a temporary
// name and renamed, so a failed page leaves no half-written picture.
#include <QImage>

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notation/engine/conv_request.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, the order GIF uses for its numbers: 300 goes out as 0x2C, 0x01.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// GIF89a with the image's 256-colour palette and LZW-coded pixels.
bool EncodeGif(const QImage& src, Bytes& out) {
  // Indexed pixels are one byte each, so a pixel doubles as its palette index and as the byte the
  // LZW coder works on.
  const QImage img = src.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  QList<QRgb> table = img.colorTable();
  // The header promises exactly 256 colours whatever the picture uses. A shorter table is padded
  // with black, or a reader would take picture data for colours.
  table.resize(256, qRgb(0, 0, 0));
  out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, static_cast<uint16_t>(img.width()));
  Put16(out, static_cast<uint16_t>(img.height()));
  out.insert(out.end(), {0xF7, 0x00, 0x00});  // global table of 256 entries
  for (QRgb c : table) out.insert(out.end(), {static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qBlue(c))});
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(img.width()));
  Put16(out, static_cast<uint16_t>(img.height()));
  out.push_back(0x00);
  const int minCode = 8;
  out.push_back(minCode);
  // LZW with a code table keyed by (prefix code, byte).
  Bytes data;
  uint32_t bitBuf = 0;
  int bitCount = 0;
  int codeSize = minCode + 1;
  // Codes 0 to 255 stand for the bytes themselves, 256 clears the table and 257 ends the data, so
  // new strings are numbered from 258.
  const int clear = 1 << minCode, end = clear + 1;
  int next = end + 1;
  // One slot for each pair of prefix code and following byte, at prefix * 256 + byte; -1 means
  // that string has no code yet.
  std::vector<int32_t> table2(4096 * 256, -1);
  // Packs codes of varying width into bytes, lowest bits first. At most 7 bits wait between calls,
  // so even a 12-bit code fits easily in the 32-bit buffer.
  auto putCode = [&](int code) {
    bitBuf |= static_cast<uint32_t>(code) << bitCount;
    bitCount += codeSize;
    while (bitCount >= 8) {
      data.push_back(static_cast<uint8_t>(bitBuf));
      bitBuf >>= 8;
      bitCount -= 8;
    }
  };
  putCode(clear);
  int prefix = -1;
  for (int y = 0; y < img.height(); ++y) {
    const uchar* row = img.constScanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      const int k = row[x];
      if (prefix < 0) {
        prefix = k;
        continue;
      }
      const int32_t found = table2[prefix * 256 + k];
      if (found >= 0) {
        prefix = found;
        continue;
      }
      // The known string ends here: its code goes out, the string plus k gets the next code, and
      // matching restarts from k. Four pixels of value 5 give the codes 5, 258, 5, where 258
      // stands for the pair 5 5.
      putCode(prefix);
      if (next < 4096) {
        table2[prefix * 256 + k] = next++;
        // Widens once the code just handed out no longer fits. Assigning 512 makes next 513, which
        // exceeds 1 << 9, so the following codes take 10 bits. The decoder widens at the same
        // point, so the test can't be moved by one. GIF codes stop at 12 bits.
        if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
      } else {
        // The clear code must go out in the old width, before codeSize is reset, because the
        // decoder returns to 9 bits only after reading it.
        putCode(clear);
        std::fill(table2.begin(), table2.end(), -1);
        codeSize = minCode + 1;
        next = end + 1;
      }
      prefix = k;
    }
  }
  // The last matched string is still pending after the loops; prefix stays -1 only when there were
  // no pixels.
  if (prefix >= 0) putCode(prefix);
  putCode(end);
  if (bitCount > 0) data.push_back(static_cast<uint8_t>(bitBuf));
  // GIF carries the data in blocks of up to 255 bytes, each after its length: 600 bytes become
  // blocks of 255, 255 and 90. The zero length below ends the chain.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i), data.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0x00);
  out.push_back(0x3B);
  return true;
}

// PCX version 5, 8 bits a pixel, run-length coded, the palette at the end.
bool EncodePcx(const QImage& src, Bytes& out) {
  const QImage img = src.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  const int w = img.width(), h = img.height();
  // PCX rows have an even byte count: a width of 101 is stored as 102, the extra byte being 0.
  const int stride = (w + 1) & ~1;
  out.assign(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  auto put16 = [&out](size_t off, int v) {
    out[off] = static_cast<uint8_t>(v);
    out[off + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The header holds the last column and row, counted from 0, not the width and height.
  put16(8, w - 1);
  put16(10, h - 1);
  put16(12, 300);
  put16(14, 300);
  out[65] = 1;
  put16(66, stride);
  put16(68, 1);
  for (int y = 0; y < h; ++y) {
    const uchar* row = img.constScanLine(y);
    int x = 0;
    while (x < stride) {
      const uint8_t v = x < w ? row[x] : 0;
      // A run stops at 63, since the count has six bits, and at the end of the row.
      int run = 1;
      while (x + run < stride && run < 63 && (x + run < w ? row[x + run] : 0) == v) ++run;
      // A byte with both top bits set is read as a count, so a lone value from 0xC0 up needs a
      // count of one: 0xC8 is written 0xC1 0xC8. Four pixels of 5 become 0xC4 0x05, and a lone 5
      // stays a single byte.
      if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
      x += run;
    }
  }
  // This marker stands just before the 768 palette bytes; readers look for it 769 bytes from the
  // end of the file.
  out.push_back(12);
  QList<QRgb> table = img.colorTable();
  table.resize(256, qRgb(0, 0, 0));
  for (QRgb c : table) out.insert(out.end(), {static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qBlue(c))});
  return true;
}

// TIF through libtiff: types 7 none, 8 CCITT group 4 (one bit a pixel), 9 LZW, 10 PackBits.
bool WriteTif(const QImage& src, uint8_t type, const std::string& path, std::string& error) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) {
    error = "cannot create " + path;
    return false;
  }
  // Group 4 codes only black and white pixels, so type 8 alone reduces the page to one bit; the
  // others keep full RGB.
  const bool mono = type == 8;
  const QImage img = mono ? src.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                          : src.convertToFormat(QImage::Format_RGB888);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height()));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
  if (mono) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Qt's mono image of a page: index 0 is the colour of its first table entry.
    const bool zeroIsWhite = img.colorTable().value(0) == qRgb(255, 255, 255);
    // The bits are written as Qt holds them, and this tag tells readers which value is white. A
    // wrong choice would show the page as a negative.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, zeroIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 type == 9 ? COMPRESSION_LZW : type == 10 ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
  }
  bool ok = true;
  for (int y = 0; y < img.height() && ok; ++y)
    ok = TIFFWriteScanline(tif, const_cast<uchar*>(img.constScanLine(y)), static_cast<uint32_t>(y), 0) >= 0;
  TIFFClose(tif);
  if (!ok) error = "cannot write " + path;
  return ok;
}

bool WriteBytes(const std::string& path, const Bytes& b, std::string& error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  f.close();
  // One test after closing covers opening, writing and flushing, because a stream that has failed
  // stays failed.
  if (!f) error = "cannot write " + path;
  return static_cast<bool>(f);
}

bool ConvertPage(const vx::TConvRec& rec, int k, std::string& error) {
  const std::string source = vx::ConvSourceName(rec, k);
  const std::string target = vx::ConvTargetName(rec, k);
  QImage img(QString::fromStdString(source), "BMP");
  if (img.isNull()) {
    error = "cannot read the page " + source;
    return false;
  }
  // The partial file sits in the target's own folder, so the rename stays within one file system.
  const std::string partial = target + ".part";
  bool ok = false;
  const uint8_t type = rec.TargetFileType;
  if (type == 3) {
    Bytes b;
    ok = EncodeGif(img, b) && WriteBytes(partial, b, error);
  } else if (type == 4) {
    Bytes b;
    ok = EncodePcx(img, b) && WriteBytes(partial, b, error);
  } else if (type == 5 || type == 6) {
    // The format is named outright because Qt can't tell it from the ".part" ending.
    ok = img.save(QString::fromStdString(partial), "PNG");
    if (!ok) error = "cannot write " + partial;
  } else if (type >= 7 && type <= 10) {
    ok = WriteTif(img, type, partial, error);
  } else {
    error = "picture type " + std::to_string(type) + " is not one the converter writes";
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(partial, target, ec);
    if (ec) {
      error = "cannot rename " + partial + ": " + ec.message();
      ok = false;
    }
  }
  // Runs after any failure, even when no partial file was made; the result of the removal is
  // ignored so that error keeps the first cause.
  if (!ok) std::filesystem::remove(partial, ec);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vxw_pages REQUEST-FILE\n");
    return 1;
  }
  std::ifstream f(argv[1], std::ios::binary);
  const Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  vx::TConvRec rec;
  std::string error;
  // A file that can't be opened leaves the stream failed without end of file, which is what this
  // test picks out.
  if (!f.good() && !f.eof()) error = std::string("cannot read ") + argv[1];
  else if (!vx::ReadConvRec(data.data(), data.size(), rec, error)) error = std::string(argv[1]) + ": " + error;
  if (!error.empty()) {
    std::fprintf(stderr, "vxw_pages: %s\n", error.c_str());
    return 1;
  }
  TIFFSetWarningHandler(nullptr);
  const int pages = rec.NumberOfPages;
  // A page count of 0 means a single conversion with page number 0; a count of 3 converts pages 1,
  // 2 and 3. The first failure ends the run, and pages already written stay.
  for (int k = pages > 0 ? 1 : 0; k <= pages; ++k)
    if (!ConvertPage(rec, k, error)) {
      std::fprintf(stderr, "vxw_pages: %s\n", error.c_str());
      return 1;
    }
  return 0;
}
