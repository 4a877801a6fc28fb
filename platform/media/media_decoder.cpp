/*
 * Decodes the first audio stream of a media file to 16-bit PCM with at most two channels, using
 * FFmpeg. Open must succeed first; each Read then pulls a frame from the decoder, feeding it
 * packets as needed, and passes it through a resampler that is created when the first frame
 * arrives. SeekFrame rewinds to the start and leaves it to Read to discard frames up to the
 * target. DecodeFileToWav drives the whole chain and writes the result as a WAV file.
 */
#include "platform/media/media_decoder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/media/media_errors.h"
#include "platform/wave_limits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vx::media {

struct TMediaDecoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  TPcmFormat out;
  int64_t duration = -1;
  int64_t skipUntil = -1;  // after a seek: frames before this one are dropped
  int64_t decoded = 0;     // frames delivered by the decoder since the start
  bool flushed = false;    // the decoder was sent its end-of-stream
  bool finished = false;

  // The FFmpeg free functions accept null pointers, so this also cleans up after an Open that
  // stopped halfway.
  ~Impl() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }

  // Built from a decoded frame because that frame carries the real sample format and rate.
  bool MakeResampler(const AVFrame* f) {
    swr_free(&swr);
    AVChannelLayout inLayout{};
    // A frame that gives only a channel count, or none, is assigned the default layout for that
    // count, or for the decoder's own count.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
      av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : codec->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&inLayout, &f->ch_layout);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, out.Channels);
    int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, out.SampleRate, &inLayout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    return r >= 0 && swr_init(swr) >= 0;
  }
};

TMediaDecoder::TMediaDecoder() : d(std::make_unique<Impl>()) {}
TMediaDecoder::~TMediaDecoder() = default;

const TPcmFormat& TMediaDecoder::Format() const { return d->out; }
int64_t TMediaDecoder::DurationFrames() const { return d->duration; }

int32_t TMediaDecoder::Open(const std::string& path) {
  std::error_code ec;
  // avformat_open_input also accepts URLs; this check limits it to files on disk.
  if (!std::filesystem::is_regular_file(path, ec)) return kMediaNotRecognized;
  if (avformat_open_input(&d->fmt, path.c_str(), nullptr, nullptr) < 0) return kMediaNotRecognized;
  if (avformat_find_stream_info(d->fmt, nullptr) < 0) return kMediaNotRecognized;
  // The loop below overrides this choice whenever it finds an audio stream: with video at 0 and
  // audio at 1 and 2, stream 1 is used.
  d->stream = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // The first audio stream of the file, as the file lists them.
  for (unsigned i = 0; i < d->fmt->nb_streams; ++i) {
    if (d->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) { d->stream = static_cast<int>(i); break; }
  }
  if (d->stream < 0) return kMediaNotRecognized;
  for (unsigned i = 0; i < d->fmt->nb_streams; ++i)
    if (static_cast<int>(i) != d->stream) d->fmt->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = d->fmt->streams[d->stream];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!dec) return kMediaNotRecognized;
  d->codec = avcodec_alloc_context3(dec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->codec || !d->packet || !d->frame) return kMediaCreateFailed;
  if (avcodec_parameters_to_context(d->codec, st->codecpar) < 0) return kMediaCreateFailed;
  d->codec->pkt_timebase = st->time_base;
  if (avcodec_open2(d->codec, dec, nullptr) < 0) return kMediaNotRecognized;
  int channels = d->codec->ch_layout.nb_channels;
  if (d->codec->sample_rate <= 0 || channels <= 0) return kMediaNotRecognized;
  d->out.SampleRate = d->codec->sample_rate;
  // Mono stays mono; anything above two channels, such as 5.1, is mixed down to stereo by the
  // resampler.
  d->out.Channels = channels > 2 ? 2 : channels;
  d->out.Bits = 16;
  // Every reader of the decoded audio describes it as a WAV would: a rate
  // whose 16-bit byte rate no WAV holds is refused before anyone multiplies.
  if (!WaveFormatFits(uint32_t(d->out.SampleRate), uint32_t(d->out.Channels), 16)) return kMediaFormatTooLarge;
  // The stream's own duration is preferred, then the container's, which counts microseconds:
  // 2500000 at 44100 Hz is 110250 frames. If neither is known, the duration stays -1.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    d->duration = av_rescale_q(st->duration, st->time_base, AVRational{1, d->out.SampleRate});
  else if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
    d->duration = av_rescale_q(d->fmt->duration, AV_TIME_BASE_Q, AVRational{1, d->out.SampleRate});
  return kMediaOk;
}

bool TMediaDecoder::SeekFrame(int64_t target) {
  if (!d->fmt || d->stream < 0) return false;
  // Container seeks land only near the target and some formats misstate the
  // time of the first frame after one, so decoding restarts at the beginning
  // and counts frames up to the target: exact in every format.
  AVStream* st = d->fmt->streams[d->stream];
  int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  // If the seek by time fails, a seek to byte 0 is tried.
  if (av_seek_frame(d->fmt, d->stream, start, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d->fmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0)
    return false;
  // Drops frames buffered from the old position and lets a decoder that was already drained take
  // packets again.
  avcodec_flush_buffers(d->codec);
  // The resampler may hold samples from before the seek; Read makes a new one.
  swr_free(&d->swr);
  d->skipUntil = target > 0 ? target : -1;
  d->decoded = 0;
  d->flushed = false;
  d->finished = false;
  return true;
}

// Returns the number of frames in block, or 0 at the end. DecodeFileToWav takes a negative value
// as an error.
int32_t TMediaDecoder::Read(std::vector<int16_t>& block) {
  block.clear();
  if (!d->codec) return kMediaDecodeFailed;
  while (!d->finished) {
    // The decoder is emptied before it is fed: one packet may yield several frames, and EAGAIN is
    // the sign that it needs another.
    int r = avcodec_receive_frame(d->codec, d->frame);
    if (r == 0) {
      AVFrame* f = d->frame;
      if (!d->swr && !d->MakeResampler(f)) return kMediaDecodeFailed;
      // This is an upper bound; the block is cut to the real count after the conversion.
      int maxOut = swr_get_out_samples(d->swr, f->nb_samples);
      if (maxOut < 0) return kMediaDecodeFailed;
      block.resize(static_cast<size_t>(maxOut) * d->out.Channels);
      uint8_t* outPtr = reinterpret_cast<uint8_t*>(block.data());
      int got = swr_convert(d->swr, &outPtr, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      if (got < 0) return kMediaDecodeFailed;
      block.resize(static_cast<size_t>(got) * d->out.Channels);
      int64_t first = d->decoded;
      d->decoded += got;
      if (d->skipUntil >= 0) {
        // With a target of 10000 and frames of 1152, the one starting at 8064 is dropped whole
        // (1936 >= 1152). The next starts at 9216 and loses its first 784 frames, so output begins
        // exactly at 10000.
        int64_t drop = d->skipUntil - first;
        if (drop >= got) { av_frame_unref(f); block.clear(); continue; }
        if (drop > 0) block.erase(block.begin(), block.begin() + drop * d->out.Channels);
        d->skipUntil = -1;
      }
      av_frame_unref(f);
      // The resampler may give nothing for a frame; returning 0 here would look like the end of
      // the stream.
      if (block.empty()) continue;
      return static_cast<int32_t>(block.size() / d->out.Channels);
    }
    if (r == AVERROR_EOF) { d->finished = true; break; }
    if (r != AVERROR(EAGAIN)) return kMediaDecodeFailed;
    if (d->flushed) { d->finished = true; break; }
    r = av_read_frame(d->fmt, d->packet);
    if (r == AVERROR_EOF) {
      // A null packet starts draining, so the frames the decoder still holds come out of the next
      // receive calls.
      avcodec_send_packet(d->codec, nullptr);
      d->flushed = true;
      continue;
    }
    if (r < 0) return kMediaDecodeFailed;
    if (d->packet->stream_index == d->stream) {
      r = avcodec_send_packet(d->codec, d->packet);
      // A damaged packet is skipped, as players do; the stream goes on.
      if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
        av_packet_unref(d->packet);
        return kMediaDecodeFailed;
      }
    }
    av_packet_unref(d->packet);
  }
  // Samples the resampler still holds (none when the rates agree).
  if (d->swr && swr_get_delay(d->swr, d->out.SampleRate) > 0) {
    // Null input makes the resampler give up its tail. finished stays set until a seek, so later
    // calls skip the loop above and come straight here.
    int maxOut = swr_get_out_samples(d->swr, 0);
    if (maxOut > 0) {
      block.resize(static_cast<size_t>(maxOut) * d->out.Channels);
      uint8_t* outPtr = reinterpret_cast<uint8_t*>(block.data());
      int got = swr_convert(d->swr, &outPtr, maxOut, nullptr, 0);
      block.resize(got > 0 ? static_cast<size_t>(got) * d->out.Channels : 0);
      if (got > 0) return got;
    }
  }
  return 0;
}

namespace {
void PutLE(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}
}  // namespace

int32_t DecodeFileToWav(const std::string& source, const std::string& dest) {
  TMediaDecoder dec;
  // The source is opened before the destination is created, so an unreadable source leaves an
  // existing destination file untouched.
  int32_t r = dec.Open(source);
  if (r != kMediaOk) return r;
  std::FILE* f = std::fopen(dest.c_str(), "wb");
  if (!f) return kMediaDestLocked;
  const TPcmFormat& pf = dec.Format();
  // The length is given explicitly because the literal contains zero bytes. They hold the place of
  // the RIFF size at offset 4, which is filled in at the end.
  std::fwrite("RIFF\0\0\0\0WAVEfmt ", 1, 16, f);
  PutLE(f, 16, 4);
  PutLE(f, 1, 2);
  PutLE(f, static_cast<uint32_t>(pf.Channels), 2);
  PutLE(f, static_cast<uint32_t>(pf.SampleRate), 4);
  PutLE(f, static_cast<uint32_t>(pf.SampleRate) * static_cast<uint32_t>(pf.BlockAlign()), 4);
  PutLE(f, static_cast<uint32_t>(pf.BlockAlign()), 2);
  PutLE(f, 16, 2);
  // Completes the 44-byte header; the size of the data sits at offset 40.
  std::fwrite("data\0\0\0\0", 1, 8, f);
  if (std::ferror(f)) { std::fclose(f); std::remove(dest.c_str()); return kMediaHeaderWrite; }
  uint64_t bytes = 0;
  std::vector<int16_t> block;
  int32_t n;
  while ((n = dec.Read(block)) > 0) {
    size_t want = block.size() * sizeof(int16_t);
    if (std::fwrite(block.data(), 1, want, f) != want) { r = kMediaDataWrite; break; }
    bytes += want;
  }
  if (n < 0) r = n;
  // The RIFF size leaves out the first 8 of the 44 header bytes: 1000 stereo frames are 4000
  // bytes, so 4036 goes to offset 4 and 4000 to offset 40.
  if (r == kMediaOk && bytes + 36 <= 0xFFFFFFFFull) {
    std::fseek(f, 4, SEEK_SET);
    PutLE(f, static_cast<uint32_t>(bytes + 36), 4);
    std::fseek(f, 40, SEEK_SET);
    PutLE(f, static_cast<uint32_t>(bytes), 4);
  }
  // Buffered data may reach the disk only in fclose, so a full disk can show up here first.
  if (std::fclose(f) != 0 && r == kMediaOk) r = kMediaDataWrite;
  // No partial file is left behind after an error.
  if (r != kMediaOk) std::remove(dest.c_str());
  return r;
}

}  // namespace vx::media
