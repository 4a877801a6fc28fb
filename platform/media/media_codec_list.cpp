/*
 * Finds out which WAV formats FFmpeg's audio encoders accept by opening each encoder with
 * combinations of rate, channels and bit rate. ListWaveEncoders runs BuildList once; that walks
 * the encoders and calls TryFormat, which records a display name and a WAV format block for each
 * combination that opens. FindCodecFormat then matches a caller's block against the recorded ones.
 * The list does not change after it is built, so pointers into it stay valid.
 */
#include "platform/media/media_codec_list.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace vx::media {

namespace {

// Stores the low 16 bits, low byte first; the vector must already reach past at + 1.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
uint32_t Get16(const uint8_t* b) { return b[0] | (b[1] << 8); }
uint32_t Get32(const uint8_t* b) { return Get16(b) | (Get16(b + 2) << 16); }

std::string Thousands(int32_t v) {
  std::string s = std::to_string(v);
  // Working from the right keeps the remaining positions valid: 44100 has five digits, so one
  // comma goes in at 2 and gives "44,100".
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

const char* ChannelName(int channels) { return channels == 1 ? "Mono" : "Stereo"; }

// Decides whether BuildList tries a range of bit rates or makes a single attempt with bit rate 0.
bool Lossy(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3: case AV_CODEC_ID_MP2: case AV_CODEC_ID_AAC: case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2: case AV_CODEC_ID_AC3: case AV_CODEC_ID_EAC3: case AV_CODEC_ID_DTS:
      return true;
    default:
      return false;
  }
}

// Tries the encoder with one format; fills the WAV format block when it opens.
bool TryFormat(const AVCodec* enc, uint16_t tag, int rate, int channels, int bitRate, TCodecFormat& out) {
  AVCodecContext* c = avcodec_alloc_context3(enc);
  if (!c) return false;
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, channels);
  c->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->bit_rate = bitRate;
  c->time_base = AVRational{1, rate};
  c->strict_std_compliance = FF_COMPLIANCE_NORMAL;
  AVDictionary* quiet = nullptr;
  // Opening the encoder is the actual test; nothing is encoded, and out is filled only on success.
  bool ok = avcodec_open2(c, enc, &quiet) >= 0;
  av_dict_free(&quiet);
  if (ok) {
    out.Encoder = enc->name;
    out.SampleRate = rate;
    out.Channels = channels;
    out.BitRate = bitRate;
    // This may be 0 for a codec without a fixed sample size; the name then shows no bit count.
    int bits = c->bits_per_coded_sample ? c->bits_per_coded_sample : av_get_bits_per_sample(enc->id);
    out.Bits = bits;
    // MP3 gets its own 12-byte extension. For other codecs the extradata is capped at 494 bytes,
    // so the block never exceeds 512.
    int extra = tag == 0x55 ? 12 : std::min(c->extradata_size, 512 - 18);
    out.WaveFormat.assign(18 + static_cast<size_t>(extra), 0);
    auto& b = out.WaveFormat;
    int blockAlign = c->block_align;
    // For 16-bit stereo PCM this gives 2 * 16 / 8 = 4 bytes; without a known sample size, or for a
    // lossy codec, it is 1.
    if (blockAlign == 0) blockAlign = bits > 0 && !Lossy(enc->id) ? channels * bits / 8 : 1;
    // Bytes per second: 128000 bit/s gives 16000, and 16-bit stereo PCM at 44100 Hz gives 176400.
    uint32_t avg = bitRate > 0 ? static_cast<uint32_t>(bitRate / 8) : static_cast<uint32_t>(rate * channels * bits / 8);
    Put16(b, 0, tag);
    Put16(b, 2, static_cast<uint32_t>(channels));
    Put32(b, 4, static_cast<uint32_t>(rate));
    Put32(b, 8, avg);
    Put16(b, 12, static_cast<uint32_t>(blockAlign));
    Put16(b, 14, static_cast<uint32_t>(tag == 0x55 ? 0 : bits));
    Put16(b, 16, static_cast<uint32_t>(extra));
    if (tag == 0x55) {
      // MPEG Layer-3 block: id MPEG, padding flags 2, bytes of one frame, one
      // frame per block, the usual codec delay.
      Put16(b, 18, 1);
      Put32(b, 20, 2);
      // A frame holds 1152 samples from 32000 Hz up and 576 below, hence 144 or 72 (samples / 8).
      // 128 kbit/s at 44100 Hz gives 417 bytes, rounded down.
      Put16(b, 24, static_cast<uint32_t>((rate >= 32000 ? 144 : 72) * bitRate / rate));
      Put16(b, 26, 1);
      Put16(b, 28, 1393);
    } else if (extra > 0) {
      std::copy(c->extradata, c->extradata + extra, b.begin() + 18);
    }
    if (bitRate > 0)
      out.Name = Thousands(rate) + " Hz, " + std::to_string(bitRate / 1000) + " kBit/s, " + ChannelName(channels);
    else
      out.Name = Thousands(rate) + " Hz, " + (bits > 0 ? std::to_string(bits) + " Bit, " : "") + ChannelName(channels);
  }
  avcodec_free_context(&c);
  return ok;
}

std::vector<TCodecEntry> BuildList() {
  // Many of the attempts are expected to fail and would each log an error. The level is global to
  // FFmpeg in this process and is not restored.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
  // Keyed by tag name, so the result is sorted by name and codecs that share a tag, such as 16-bit
  // and 24-bit PCM, end up in one entry.
  std::map<std::string, TCodecEntry> byName;
  std::map<AVCodecID, bool> seen;
  void* it = nullptr;
  const AVCodec* enc;
  static const int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
  static const int kBitRates[] = {8, 16, 24, 32, 48, 56, 64, 96, 112, 128, 160, 192, 256, 320};
  while ((enc = av_codec_iterate(&it)) != nullptr) {
    if (!av_codec_is_encoder(enc) || enc->type != AVMEDIA_TYPE_AUDIO) continue;
    if (enc->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
    // One encoder per codec: the one FFmpeg prefers, LAME for MP3.
    const AVCodec* preferred = enc->id == AV_CODEC_ID_MP3 ? avcodec_find_encoder_by_name("libmp3lame") : nullptr;
    if (!preferred) preferred = avcodec_find_encoder(enc->id);
    if (preferred != enc || seen[enc->id]) continue;
    unsigned tag = av_codec_get_tag(tables, enc->id);
    // The codec has no WAV tag, or one that does not fit the 16-bit field.
    if (tag == 0 || tag > 0xFFFF) continue;
    seen[enc->id] = true;
    std::string tagName = FormatTagName(static_cast<uint16_t>(tag));
    TCodecEntry& entry = byName[tagName];
    entry.FormatTag = static_cast<uint16_t>(tag);
    entry.TagName = tagName;
    for (int rate : kRates) {
      // A null list means the encoder names no restriction, so every rate is tried; otherwise the
      // list ends with 0.
      if (enc->supported_samplerates) {
        bool ok = false;
        for (const int* r = enc->supported_samplerates; *r; ++r) ok |= *r == rate;
        if (!ok) continue;
      }
      for (int channels = 2; channels >= 1; --channels) {
        if (Lossy(enc->id)) {
          for (int kbit : kBitRates) {
            // At 8000 Hz mono the limit is 32000 bit/s, so 48 kbit/s and above are not tried
            // there; at 44100 Hz stereo it is 352800, which lets all of them through.
            if (kbit * 1000 > rate * channels * 4) continue;  // more than 4 bits a sample
            TCodecFormat f;
            if (TryFormat(enc, entry.FormatTag, rate, channels, kbit * 1000, f)) entry.Formats.push_back(f);
          }
        } else {
          TCodecFormat f;
          if (TryFormat(enc, entry.FormatTag, rate, channels, 0, f)) entry.Formats.push_back(f);
        }
      }
    }
  }
  std::vector<TCodecEntry> list;
  // Tags for which no format opened are left out.
  for (auto& [name, entry] : byName)
    if (!entry.Formats.empty()) list.push_back(std::move(entry));
  return list;
}

}  // namespace

std::string FormatTagName(uint16_t tag) {
  static const std::map<uint16_t, const char*> names = {
      {0x0001, "PCM"},          {0x0002, "ADPCM"},        {0x0003, "IEEE Float"},
      {0x0006, "CCITT A-Law"},  {0x0007, "CCITT u-Law"},  {0x0011, "IMA ADPCM"},
      {0x0020, "Yamaha ADPCM"}, {0x0031, "GSM 6.10"},     {0x0045, "G.726 ADPCM"},
      {0x0050, "MPEG Layer-2"}, {0x0055, "MPEG Layer-3"}, {0x0061, "Duck DK4 ADPCM"},
      {0x00FF, "AAC"},          {0x0160, "Windows Media Audio V1"},
      {0x0161, "Windows Media Audio V2"},                 {0x2000, "AC-3"},
      {0xF1AC, "FLAC"},
  };
  auto it = names.find(tag);
  if (it != names.end()) return it->second;
  char buf[32];
  // A tag that is not in the table, say 0x1234, becomes "Format 0x1234".
  std::snprintf(buf, sizeof buf, "Format 0x%04X", tag);
  return buf;
}

const std::vector<TCodecEntry>& ListWaveEncoders() {
  static std::once_flag once;
  static std::vector<TCodecEntry> list;
  // Concurrent first callers wait until the one build is done.
  std::call_once(once, [] { list = BuildList(); });
  return list;
}

const TCodecFormat* FindCodecFormat(const uint8_t* block, size_t size) {
  // The fields compared end at byte 16, so a block without the extra-size field is accepted.
  if (!block || size < 16) return nullptr;
  uint32_t tag = Get16(block), channels = Get16(block + 2), rate = Get32(block + 4), avg = Get32(block + 8);
  uint32_t bits = Get16(block + 14);
  for (const TCodecEntry& e : ListWaveEncoders()) {
    if (e.FormatTag != tag) continue;
    for (const TCodecFormat& f : e.Formats) {
      const uint8_t* b = f.WaveFormat.data();
      // The bits per sample must agree as well. The first match wins, and the pointer refers to
      // the shared list.
      if (Get16(b + 2) == channels && Get32(b + 4) == rate && Get32(b + 8) == avg && Get16(b + 14) == bits) return &f;
    }
  }
  return nullptr;
}

}  // namespace vx::media
