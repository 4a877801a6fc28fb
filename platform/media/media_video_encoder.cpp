/*
 * Encodes BGRA pictures and optional 16-bit sound into a container file. Open sets up the streams
 * and encoders, then creates the file and writes its header; only after that, and until Finish, do
 * WriteFrame and WriteAudio accept data. Pictures go straight to Impl::Encode, while sound
 * collects in a pending buffer that FlushSound cuts into encoder frames. Encode writes the
 * resulting packets interleaved into the shared output. Finish drains the encoders before the
 * trailer, an order the container needs.
 */
#include <algorithm>
#include <cstring>

#include "platform/media/media_errors.h"
#include "platform/media/media_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

namespace vx::media {

struct TVideoEncoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  TPictureScaler scaler;
  TVideoEncodeSettings settings;
  TPcmFormat pcm;
  std::vector<int16_t> pending;  // sound not yet a whole encoder frame
  // Both the number of pictures taken and the next picture's timestamp, as the video time base is
  // one frame long.
  int64_t frames = 0;
  // Timestamp of the next sound frame, counted in samples per channel because the sound time base
  // is 1 / SampleRate.
  int64_t soundPts = 0;
  bool open = false;
  // True while a trailer is still owed; Finish clears it so that the destructor does not write a
  // second one.
  bool headerWritten = false;
  std::string error;

  ~Impl() {
    // Covers an encoder destroyed without Finish. The trailer goes out while the file is still
    // open; only Finish drains the encoders. The two streams belong to fmt and are freed with it.
    if (fmt && headerWritten) av_write_trailer(fmt);
    if (fmt && fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_free_context(fmt);
  }

  // Sends one frame (null: drain) and writes what the encoder gives back.
  bool Encode(AVCodecContext* c, AVStream* st, AVFrame* f) {
    int r = avcodec_send_frame(c, f);
    // AVERROR_EOF means this encoder was already drained, which is not treated as a failure.
    if (r < 0 && r != AVERROR_EOF) {
      error = FfmpegErrorText(r);
      return false;
    }
    for (;;) {
      r = avcodec_receive_packet(c, packet);
      // EAGAIN means the encoder wants more input, EOF that it is drained. Encoders may hold
      // pictures back, so success does not mean that a packet was written.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        error = FfmpegErrorText(r);
        return false;
      }
      // The muxer may have changed the stream's time base when the header was written. A timestamp
      // of 5 in tenths of a second becomes 500 in a stream that counts milliseconds.
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      // Takes over the packet's reference and leaves the packet blank, so it can be reused without
      // an unref. It may hold packets back to put sound and pictures in time order.
      r = av_interleaved_write_frame(fmt, packet);
      if (r < 0) {
        error = FfmpegErrorText(r);
        return false;
      }
    }
  }

  // Encodes whole audio frames of the pending sound (all of it when draining).
  bool FlushSound(bool all) {
    const int ch = pcm.Channels;
    // PCM encoders report a frame size of 0, as they take any length. The 1024 must agree with the
    // size Open gave the sound buffer, or the copy below could overrun it.
    const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
    // Sizes are per channel. After 2500 stereo frames, two blocks of 1024 are encoded and 452
    // frames (904 values) stay pending until more sound comes or Finish passes all.
    while (static_cast<int>(pending.size() / ch) >= size || (all && !pending.empty())) {
      const int n = std::min<int>(size, static_cast<int>(pending.size() / ch));
      sound->nb_samples = n;
      // The encoder may still hold a reference to the last block; this gives the frame a buffer of
      // its own before it is overwritten.
      if (av_frame_make_writable(sound) < 0) return false;
      std::memcpy(sound->data[0], pending.data(), static_cast<size_t>(n) * ch * 2);
      sound->pts = soundPts;
      soundPts += n;
      if (!Encode(audio, audioStream, sound)) return false;
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(n) * ch);
    }
    return true;
  }
};

TVideoEncoder::TVideoEncoder() : d(std::make_unique<Impl>()) {}
TVideoEncoder::~TVideoEncoder() = default;
int64_t TVideoEncoder::FramesWritten() const { return d->frames; }
const std::string& TVideoEncoder::LastError() const { return d->error; }

namespace {

// The encoder's pixel format closest to 32-bit RGB: RGB itself when it takes
// it (lossless stays exact), else its first.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec) {
  const AVPixelFormat* formats = codec->pix_fmts;
  // No list means the encoder does not state its formats; YUV420P is then assumed.
  if (!formats) return AV_PIX_FMT_YUV420P;
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_BGRA || *f == AV_PIX_FMT_BGR0) return *f;
  return formats[0];
}

}  // namespace

// A failure at any step leaves open false, so later writes return kEncoderWriteFailed, and
// whatever was allocated is released by Impl's destructor.
int32_t TVideoEncoder::Open(const std::string& path, const TVideoEncodeSettings& s, const TPcmFormat* audio) {
  d->settings = s;
  if (s.Width <= 0 || s.Height <= 0 || s.FrameDurationMs <= 0) {
    d->error = "The picture size or the frame duration is not positive";
    return kEncoderRefused;
  }
  const AVCodec* vc = avcodec_find_encoder_by_name(s.Encoder.c_str());
  if (!vc || vc->type != AVMEDIA_TYPE_VIDEO) {
    d->error = "No video encoder \"" + s.Encoder + "\" here";
    return kEncoderMissing;
  }
  // The container follows from its name, not from the path's extension.
  if (avformat_alloc_output_context2(&d->fmt, nullptr, s.Container.c_str(), path.c_str()) < 0 || !d->fmt) {
    d->error = "No container \"" + s.Container + "\" here";
    return kEncoderMissing;
  }
  d->packet = av_packet_alloc();
  d->picture = av_frame_alloc();
  d->video = avcodec_alloc_context3(vc);
  d->videoStream = avformat_new_stream(d->fmt, nullptr);
  if (!d->packet || !d->picture || !d->video || !d->videoStream) {
    d->error = "Out of memory";
    return kEncoderRefused;
  }
  AVCodecContext* v = d->video;
  v->width = s.Width;
  v->height = s.Height;
  // One tick is one frame, so the frame number serves as timestamp: 100 ms gives a time base of
  // 100/1000 s and 10 frames per second.
  v->time_base = AVRational{s.FrameDurationMs, 1000};
  v->framerate = AVRational{1000, s.FrameDurationMs};
  v->pix_fmt = ChoosePixelFormat(vc);
  v->gop_size = 12;
  v->thread_count = 1;
  // Without a given rate, mpeg4 gets 4 bits per pixel with a floor of 400000: 320 x 240 gives
  // 307200 and is raised, 640 x 480 gives 1228800. The product is 64-bit so that large pictures do
  // not overflow.
  if (s.BitRate > 0) v->bit_rate = s.BitRate;
  else if (s.Encoder == "mpeg4") v->bit_rate = std::max<int64_t>(400000, int64_t(s.Width) * s.Height * 4);
  // Replaces the format chosen above with full-range YUV, before the encoder is opened with it.
  if (s.Encoder == "mjpeg") {
    v->pix_fmt = AV_PIX_FMT_YUVJ420P;
    v->color_range = AVCOL_RANGE_JPEG;
  }
  // Such containers keep the codec's headers in the file header. The flag must be set before
  // avcodec_open2 so that they are ready when the parameters are copied to the stream.
  if (d->fmt->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(v, vc, nullptr);
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return kEncoderRefused;
  }
  avcodec_parameters_from_context(d->videoStream->codecpar, v);
  d->videoStream->time_base = v->time_base;
  d->videoStream->avg_frame_rate = v->framerate;
  d->picture->format = v->pix_fmt;
  d->picture->width = s.Width;
  d->picture->height = s.Height;
  // Needs the format and size set above. This one picture is reused for every WriteFrame.
  if (av_frame_get_buffer(d->picture, 0) < 0) {
    d->error = "Out of memory";
    return kEncoderRefused;
  }

  // Without a usable sound format the file simply has no sound track: audio stays null and
  // WriteAudio fails.
  if (audio && audio->Channels > 0 && audio->SampleRate > 0) {
    d->pcm = *audio;
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    d->audio = ac ? avcodec_alloc_context3(ac) : nullptr;
    d->audioStream = avformat_new_stream(d->fmt, nullptr);
    d->sound = av_frame_alloc();
    if (!d->audio || !d->audioStream || !d->sound) {
      d->error = "No sound encoder here";
      return kEncoderMissing;
    }
    AVCodecContext* a = d->audio;
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    a->sample_rate = audio->SampleRate;
    av_channel_layout_default(&a->ch_layout, audio->Channels);
    a->time_base = AVRational{1, audio->SampleRate};
    r = avcodec_open2(a, ac, nullptr);
    if (r < 0) {
      d->error = FfmpegErrorText(r);
      return kEncoderRefused;
    }
    avcodec_parameters_from_context(d->audioStream->codecpar, a);
    d->audioStream->time_base = a->time_base;
    d->sound->format = AV_SAMPLE_FMT_S16;
    d->sound->sample_rate = audio->SampleRate;
    av_channel_layout_copy(&d->sound->ch_layout, &a->ch_layout);
    d->sound->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
    if (av_frame_get_buffer(d->sound, 0) < 0) {
      d->error = "Out of memory";
      return kEncoderRefused;
    }
  }
  // The file is created only once the encoders are open, so refused settings do not touch an
  // existing file at that path. Both streams must exist before the header is written.
  r = avio_open(&d->fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return kEncoderOutputRefused;
  }
  r = avformat_write_header(d->fmt, nullptr);
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return kEncoderOutputRefused;
  }
  d->headerWritten = true;
  d->open = true;
  return kMediaOk;
}

int32_t TVideoEncoder::WriteFrame(const uint8_t* pixels) {
  if (!d->open) return kEncoderWriteFailed;
  // The encoder may still refer to the previous picture's buffer, which must not change under it.
  if (av_frame_make_writable(d->picture) < 0) return kEncoderWriteFailed;
  const int w = d->settings.Width, h = d->settings.Height;
  const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
  const int srcStride[4] = {w * 4, 0, 0, 0};
  // Both formats share the input's byte order, so the pixels are copied unchanged. The copy goes
  // row by row because the frame's line size may be padded beyond w * 4.
  if (d->picture->format == AV_PIX_FMT_BGRA || d->picture->format == AV_PIX_FMT_BGR0) {
    for (int y = 0; y < h; ++y)
      std::memcpy(d->picture->data[0] + static_cast<ptrdiff_t>(y) * d->picture->linesize[0], pixels + static_cast<size_t>(y) * w * 4,
                  static_cast<size_t>(w) * 4);
  } else if (!d->scaler.Scale(src, srcStride, w, h, AV_PIX_FMT_BGRA, d->picture->data, d->picture->linesize, w, h,
                              d->picture->format)) {
    d->error = "The picture cannot be converted for the encoder";
    return kEncoderWriteFailed;
  }
  d->picture->pts = d->frames++;
  return d->Encode(d->video, d->videoStream, d->picture) ? kMediaOk : kEncoderWriteFailed;
}

int32_t TVideoEncoder::WriteAudio(const int16_t* samples, int32_t frames) {
  if (!d->open || !d->audio) return kEncoderWriteFailed;
  // The samples are copied, so the caller may reuse its buffer at once. Whole frames are added,
  // which keeps pending a multiple of the channel count.
  d->pending.insert(d->pending.end(), samples, samples + static_cast<ptrdiff_t>(frames) * d->pcm.Channels);
  return d->FlushSound(false) ? kMediaOk : kEncoderWriteFailed;
}

int32_t TVideoEncoder::Finish() {
  if (!d->open) return kEncoderWriteFailed;
  // Cleared first, so further writes or a second Finish fail instead of reaching drained encoders.
  d->open = false;
  bool ok = true;
  // The last short block must go in before the null frame, after which the encoder takes no more
  // input.
  if (d->audio) ok = d->FlushSound(true) && d->Encode(d->audio, d->audioStream, nullptr);
  // The call stands left of && so that the pictures are drained even when the sound failed.
  ok = d->Encode(d->video, d->videoStream, nullptr) && ok;
  d->headerWritten = false;
  if (av_write_trailer(d->fmt) < 0) ok = false;
  // Closing flushes buffered output, so a write error can first show here. It also nulls pb, which
  // keeps the destructor from closing it again.
  if (avio_closep(&d->fmt->pb) < 0) ok = false;
  return ok ? kMediaOk : kEncoderWriteFailed;
}

}  // namespace vx::media
