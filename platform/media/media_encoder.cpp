/*
 * Converts interleaved 16-bit samples to the encoder's sample format, rate and channel count, then
 * queues them until a whole encoder frame is there. The packets the codec returns go to a
 * container file or, when no container was named, into a byte buffer. Open has to succeed before
 * Write, and Finish pushes out what the resampler, the queue and the codec still hold. All methods
 * share one Impl, whose destructor releases whatever a partly completed Open left behind.
 */
#include "platform/media/media_encoder.h"

#include <cstring>

#include "platform/media/media_errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace vx::media {

struct TMediaEncoder::Impl {
  // Stays null when no container is named; the other methods test it to choose between file output
  // and raw packets.
  AVFormatContext* fmt = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  TPcmFormat in;
  // Counts samples per channel at the output rate, which matches the codec time base of 1/rate.
  int64_t pts = 0;
  bool headerWritten = false;
  bool finished = false;
  std::vector<uint8_t> raw;

  ~Impl() {
    if (fmt) {
      // An encoder dropped after Open but before Finish still gets its trailer, though samples
      // left in the queue are not encoded. The trailer is written through `pb`, so this comes
      // before the close.
      if (headerWritten && !finished) av_write_trailer(fmt);
      if (!(fmt->oformat->flags & AVFMT_NOFILE) && fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }

  int32_t Drain() {
    for (;;) {
      int r = avcodec_receive_packet(codec, packet);
      // EAGAIN means the codec wants more input, EOF that it is fully flushed; both are a normal
      // end here.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return kMediaOk;
      if (r < 0) return kEncoderWriteFailed;
      if (fmt) {
        // Writing the header may have changed the stream's time base, so timestamps are converted
        // from the codec's.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's reference, so only the raw branch has to unref.
        r = av_interleaved_write_frame(fmt, packet);
        if (r < 0) return kEncoderWriteFailed;
      } else {
        raw.insert(raw.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
      }
    }
  }

  // Sends whole encoder frames from the queue; at the end also the rest.
  int32_t SendQueued(bool last) {
    // Codecs with a fixed frame size get exactly that many samples, others blocks of 4096. With a
    // size of 1152 and 3000 samples queued, two frames go out and 696 wait for the next call, or
    // leave as a short frame when `last` is set.
    int frameSize = codec->frame_size > 0 && !(codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                        ? codec->frame_size : 4096;
    while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
      int n = std::min(frameSize, av_audio_fifo_size(fifo));
      av_frame_unref(frame);
      frame->nb_samples = n;
      frame->format = codec->sample_fmt;
      frame->sample_rate = codec->sample_rate;
      if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0) return kEncoderWriteFailed;
      if (av_frame_get_buffer(frame, 0) < 0) return kEncoderWriteFailed;
      if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n) return kEncoderWriteFailed;
      frame->pts = pts;
      pts += n;
      if (avcodec_send_frame(codec, frame) < 0) return kEncoderWriteFailed;
      // Emptying the codec after each frame keeps the next send from being turned away with
      // EAGAIN.
      if (Drain() != kMediaOk) return kEncoderWriteFailed;
    }
    return kMediaOk;
  }

  int32_t Convert(const int16_t* samples, int32_t frames) {
    // An upper bound that includes samples the resampler still holds from earlier calls.
    int outMax = swr_get_out_samples(swr, frames);
    if (outMax < 0) return kEncoderWriteFailed;
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, codec->ch_layout.nb_channels, outMax > 0 ? outMax : 1,
                                           codec->sample_fmt, 0) < 0)
      return kEncoderWriteFailed;
    const uint8_t* inPtr = reinterpret_cast<const uint8_t*>(samples);
    // Null input with zero frames flushes the resampler's tail; Finish relies on this.
    int got = swr_convert(swr, planes, outMax, samples ? &inPtr : nullptr, frames);
    int32_t r = kMediaOk;
    if (got < 0 || (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got) != got))
      r = kEncoderWriteFailed;
    // One buffer holds all planes, so freeing the first frees them all; the pointer array is a
    // separate allocation.
    av_freep(&planes[0]);
    av_freep(&planes);
    return r;
  }
};

TMediaEncoder::TMediaEncoder() : d(std::make_unique<Impl>()) {}
TMediaEncoder::~TMediaEncoder() = default;

bool EncoderAvailable(const std::string& encoder, const std::string& container) {
  if (!avcodec_find_encoder_by_name(encoder.c_str())) return false;
  return container.empty() || av_guess_format(container.c_str(), nullptr, nullptr) != nullptr;
}

bool DecoderAvailableFor(const std::string& encoder) {
  const AVCodec* enc = avcodec_find_encoder_by_name(encoder.c_str());
  // Goes from encoder name to codec id to decoder, so "libmp3lame" asks for any MP3 decoder.
  return enc && avcodec_find_decoder(enc->id) != nullptr;
}

int32_t TMediaEncoder::Open(const std::string& path, const TEncodeSettings& s, const TPcmFormat& input) {
  if (input.Bits != 16 || input.Channels < 1 || input.SampleRate < 1) return kEncoderRefused;
  d->in = input;
  const AVCodec* enc = avcodec_find_encoder_by_name(s.Encoder.c_str());
  if (!enc || enc->type != AVMEDIA_TYPE_AUDIO) return kEncoderMissing;
  if (!s.Container.empty()) {
    const AVOutputFormat* of = av_guess_format(s.Container.c_str(), nullptr, nullptr);
    if (!of) return kEncoderMissing;
    if (avformat_alloc_output_context2(&d->fmt, of, nullptr, path.c_str()) < 0 || !d->fmt) return kEncoderMissing;
  }
  d->codec = avcodec_alloc_context3(enc);
  d->frame = av_frame_alloc();
  d->packet = av_packet_alloc();
  if (!d->codec || !d->frame || !d->packet) return kEncoderMissing;
  int rate = s.SampleRate > 0 ? s.SampleRate : input.SampleRate;
  int channels = s.Channels > 0 ? s.Channels : input.Channels;
  d->codec->sample_rate = rate;
  av_channel_layout_default(&d->codec->ch_layout, channels);
  // Fallback for encoders that list no 16-bit form; a list of FLTP and S16P ends up as S16P.
  d->codec->sample_fmt = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // Prefer a 16-bit form when the encoder takes one, so nothing is rounded twice.
  if (enc->sample_fmts)
    for (const AVSampleFormat* f = enc->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) { d->codec->sample_fmt = *f; break; }
  // The list ends with 0, and null means the encoder states no limits. An unlisted rate is
  // refused, not moved to the nearest one.
  if (enc->supported_samplerates) {
    bool ok = false;
    for (const int* r = enc->supported_samplerates; *r; ++r) ok |= *r == rate;
    if (!ok) return kEncoderRefused;
  }
  if (s.BitRate > 0) d->codec->bit_rate = s.BitRate;
  d->codec->time_base = AVRational{1, rate};
  // Has to be set before avcodec_open2, which then puts the codec's setup data in extradata for
  // the container header.
  if (d->fmt && (d->fmt->oformat->flags & AVFMT_GLOBALHEADER)) d->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(d->codec, enc, nullptr) < 0) return kEncoderRefused;

  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, input.Channels);
  int r = swr_alloc_set_opts2(&d->swr, &d->codec->ch_layout, d->codec->sample_fmt, rate, &inLayout,
                              AV_SAMPLE_FMT_S16, input.SampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  if (r < 0 || swr_init(d->swr) < 0) return kEncoderRefused;
  d->fifo = av_audio_fifo_alloc(d->codec->sample_fmt, channels, 4096);
  if (!d->fifo) return kEncoderMissing;

  if (d->fmt) {
    d->stream = avformat_new_stream(d->fmt, nullptr);
    if (!d->stream) return kEncoderMissing;
    d->stream->time_base = d->codec->time_base;
    if (avcodec_parameters_from_context(d->stream->codecpar, d->codec) < 0) return kEncoderRefused;
    for (const auto& [key, value] : s.Tags)
      if (!value.empty()) av_dict_set(&d->fmt->metadata, key.c_str(), value.c_str(), 0);
    if (!(d->fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&d->fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
      return kEncoderOutputRefused;
    // Tags and stream parameters must be in place by now, because the header is written from them.
    if (avformat_write_header(d->fmt, nullptr) < 0) return kEncoderOutputRefused;
    d->headerWritten = true;
  }
  return kMediaOk;
}

int32_t TMediaEncoder::Write(const int16_t* samples, int32_t frames) {
  // Also rejects calls after an Open that failed before the header was written.
  if (!d->swr || d->finished || (d->fmt && !d->headerWritten)) return kEncoderWriteFailed;
  if (frames <= 0) return kMediaOk;
  if (d->Convert(samples, frames) != kMediaOk) return kEncoderWriteFailed;
  return d->SendQueued(false);
}

int32_t TMediaEncoder::Finish() {
  if (!d->swr || d->finished || (d->fmt && !d->headerWritten)) return kEncoderWriteFailed;
  int32_t r = d->Convert(nullptr, 0);
  if (r == kMediaOk) r = d->SendQueued(true);
  if (r == kMediaOk && avcodec_send_frame(d->codec, nullptr) < 0) r = kEncoderWriteFailed;
  if (r == kMediaOk) r = d->Drain();
  if (d->fmt) {
    // Runs even after an earlier error so the file is still completed and closed; `r` keeps the
    // first failure.
    if (av_write_trailer(d->fmt) < 0 && r == kMediaOk) r = kEncoderWriteFailed;
    if (!(d->fmt->oformat->flags & AVFMT_NOFILE) && avio_closep(&d->fmt->pb) < 0 && r == kMediaOk)
      r = kEncoderWriteFailed;
  }
  // Stops the destructor from writing a second trailer and makes later Write or Finish calls fail.
  d->finished = true;
  return r;
}

std::vector<uint8_t> TMediaEncoder::TakePackets() { return std::exchange(d->raw, {}); }

int32_t TMediaEncoder::OutSampleRate() const { return d->codec ? d->codec->sample_rate : 0; }
int32_t TMediaEncoder::OutChannels() const { return d->codec ? d->codec->ch_layout.nb_channels : 0; }
int32_t TMediaEncoder::OutBitRate() const { return d->codec ? static_cast<int32_t>(d->codec->bit_rate) : 0; }
int32_t TMediaEncoder::OutBlockAlign() const { return d->codec ? d->codec->block_align : 0; }
int32_t TMediaEncoder::OutBitsPerSample() const {
  if (!d->codec) return 0;
  int bits = d->codec->bits_per_coded_sample;
  // Falls back on the codec id, which gives 16 for 16-bit PCM and 0 for codecs without a fixed
  // sample size.
  if (bits == 0) bits = av_get_bits_per_sample(d->codec->codec_id);
  return bits;
}
std::vector<uint8_t> TMediaEncoder::Extradata() const {
  if (!d->codec || !d->codec->extradata) return {};
  return {d->codec->extradata, d->codec->extradata + d->codec->extradata_size};
}

}  // namespace vx::media
