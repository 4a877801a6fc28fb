/*
 * Opens a media file with libavformat, decodes its best video stream with libavcodec and converts
 * each picture to tightly packed BGRA with libswscale. Open must return kMediaOk before Seek or
 * ReadFrame is used; it fills the info and the time base that both of them rely on. ReadFrame
 * pulls pictures through Impl::Decode, dates them with FramePts and passes them to the scaler.
 * Seek only moves the read position and leaves a target in skipUntil, which the next ReadFrame
 * uses up by dropping earlier pictures.
 */
#include "platform/media/media_video.h"

#include <cmath>
#include <filesystem>

#include "platform/media/media_errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vx::media {

std::string FfmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // For a code it does not know, av_strerror still writes a generic text, so its return value is
  // not needed.
  av_strerror(code, text, sizeof text);
  return text;
}

int PixelFormatRgb32() { return AV_PIX_FMT_BGRA; }

struct TPictureScaler::Impl {
  SwsContext* sws = nullptr;
  ~Impl() { sws_freeContext(sws); }
};

TPictureScaler::TPictureScaler() : d(std::make_unique<Impl>()) {}
TPictureScaler::~TPictureScaler() = default;

bool TPictureScaler::Scale(const uint8_t* const src[], const int srcStride[], int w, int h, int srcFormat,
                           uint8_t* const dst[], const int dstStride[], int dw, int dh, int dstFormat) {
  if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return false;
  // The cached context is reused while sizes and formats match; otherwise FFmpeg frees it and
  // returns a new one or null. The result must therefore replace the old pointer, which may no
  // longer be valid.
  d->sws = sws_getCachedContext(d->sws, w, h, static_cast<AVPixelFormat>(srcFormat), dw, dh,
                                static_cast<AVPixelFormat>(dstFormat), SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d->sws) return false;
  // The whole source goes in as one slice from row 0, so a complete conversion reports exactly dh
  // output rows; an error code or a smaller count is a failure.
  return sws_scale(d->sws, src, srcStride, 0, h, dst, dstStride) == dh;
}

struct TVideoDecoder::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  TPictureScaler scaler;
  // Negative means no picture. av_find_best_stream stores its own error code here, so test for <
  // 0, not for -1.
  int stream = -1;
  TVideoInfo info;
  std::string error;
  double timeBase = 0;
  // Seconds; stands in for frames that carry no duration of their own, 0 when the rate is unknown.
  double frameDuration = 0;
  double skipUntil = -1;  // after a seek: frames that end before this are dropped
  // Set once the decoder has been told that no more packets come; Seek clears it.
  bool flushed = false;

  ~Impl() {
    // Each of these calls accepts a null pointer, so an Impl that Open left half built is released
    // the same way.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }

  // The next decoded frame into `frame`; false at the end or on an error.
  bool Decode() {
    for (;;) {
      // Ask for a picture before reading, since one packet may yield none or several. Only EAGAIN,
      // the decoder's request for input, leads on to the file.
      const int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) {
        error = FfmpegErrorText(r);
        return false;
      }
      if (flushed) return false;
      const int rd = av_read_frame(fmt, packet);
      if (rd < 0) {
        flushed = true;
        // A null packet starts draining: pictures the decoder still holds come out on the next
        // rounds, then AVERROR_EOF ends the loop. A read error takes the same path as the end of
        // the file.
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        const int s = avcodec_send_packet(codec, packet);
        // A damaged packet does not end decoding: it is passed over and reading goes on with the
        // next one.
        if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) {
          av_packet_unref(packet);
          error = FfmpegErrorText(s);
          return false;
        }
      }
      // av_read_frame hands over a reference for packets of other streams too, so it is released
      // on every round or its data would leak.
      av_packet_unref(packet);
    }
  }

  double FramePts() const {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return 0;
    // Times count from the stream's own start. With a time base of 1/90000, a start of 900 and a
    // timestamp of 4500, the result is 3600 / 90000 = 0.04 s.
    const int64_t start = fmt->streams[stream]->start_time;
    if (start != AV_NOPTS_VALUE) ts -= start;
    return static_cast<double>(ts) * timeBase;
  }
};

TVideoDecoder::TVideoDecoder() : d(std::make_unique<Impl>()) {}
TVideoDecoder::~TVideoDecoder() = default;

const TVideoInfo& TVideoDecoder::Info() const { return d->info; }
const std::string& TVideoDecoder::LastError() const { return d->error; }

int32_t TVideoDecoder::Open(const std::string& path) {
  std::error_code ec;
  // Turns away directories, and also URLs, which avformat_open_input would otherwise accept. The
  // error_code overload keeps a failed lookup from throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    d->error = "No such file";
    return kMediaNotRecognized;
  }
  int r = avformat_open_input(&d->fmt, path.c_str(), nullptr, nullptr);
  if (r >= 0) r = avformat_find_stream_info(d->fmt, nullptr);
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return kMediaNotRecognized;
  }
  // The container's duration is in AV_TIME_BASE units, millionths of a second: 2500000 gives 2.5.
  if (d->fmt->duration != AV_NOPTS_VALUE && d->fmt->duration > 0)
    d->info.DurationSec = static_cast<double>(d->fmt->duration) / AV_TIME_BASE;
  d->info.HasAudio = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  d->stream = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->stream < 0) return kMediaOk;  // sound only: no picture
  AVStream* st = d->fmt->streams[d->stream];
  const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!dec) {
    d->error = "No decoder for " + std::string(avcodec_get_name(st->codecpar->codec_id));
    return kMediaCreateFailed;
  }
  d->codec = avcodec_alloc_context3(dec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->codec || !d->packet || !d->frame) {
    d->error = "Out of memory";
    return kMediaCreateFailed;
  }
  r = avcodec_parameters_to_context(d->codec, st->codecpar);
  if (r >= 0) {
    // Must be set before avcodec_open2, which fixes the decoder's threading.
    d->codec->thread_count = 1;
    r = avcodec_open2(d->codec, dec, nullptr);
  }
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return kMediaCreateFailed;
  }
  d->info.Width = st->codecpar->width;
  d->info.Height = st->codecpar->height;
  d->timeBase = av_q2d(st->time_base);
  // The average rate is preferred, r_frame_rate is the fallback. 30000/1001 gives about 29.97
  // frames per second and a frame duration of about 0.0334 s.
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) d->info.FrameRate = av_q2d(rate);
  d->frameDuration = d->info.FrameRate > 0 ? 1.0 / d->info.FrameRate : 0;
  return kMediaOk;
}

bool TVideoDecoder::Seek(double seconds) {
  if (d->stream < 0) return false;
  if (seconds < 0) seconds = 0;
  AVStream* st = d->fmt->streams[d->stream];
  // Reverses FramePts: 1.0 s at a time base of 1/90000 is 90000, plus a start of 900 is 90900.
  int64_t ts = static_cast<int64_t>(std::floor(seconds / d->timeBase));
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  // Backward lands on a key frame at or before the target, from which the pictures up to it can be
  // decoded.
  int r = av_seek_frame(d->fmt, d->stream, ts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    d->error = FfmpegErrorText(r);
    return false;
  }
  // Discards pictures from the old position and ends draining, so reading works again after the
  // end of the stream was reached.
  avcodec_flush_buffers(d->codec);
  d->flushed = false;
  d->skipUntil = seconds;
  return true;
}

bool TVideoDecoder::ReadFrame(TVideoFrame& out, int32_t outWidth, int32_t outHeight) {
  if (d->stream < 0) return false;
  for (;;) {
    if (!d->Decode()) return false;
    const double pts = d->FramePts();
    double duration = d->frameDuration;
    // The frame's own duration wins over the average one, which matters where the frame rate
    // varies.
    if (d->frame->pkt_duration > 0) duration = static_cast<double>(d->frame->pkt_duration) * d->timeBase;
    // A frame whose successor starts at or before the seek target is not the
    // one shown there.
    if (d->skipUntil >= 0 && pts + duration <= d->skipUntil + 1e-6) {
      // At 25 frames per second and a target of 1.0, the frame at 0.96 ends at 1.00 and is
      // dropped, and the one at 1.00 is returned. For 1.01 the frame at 1.00 ends at 1.04 and is
      // kept. The 1e-6 absorbs rounding.
      av_frame_unref(d->frame);
      continue;
    }
    d->skipUntil = -1;
    // Each side falls back separately, so the aspect ratio is not kept: 100 x 0 for a 640 x 480
    // picture gives 100 x 480.
    const int w = outWidth > 0 ? outWidth : d->frame->width;
    const int h = outHeight > 0 ? outHeight : d->frame->height;
    out.Width = w;
    out.Height = h;
    out.Pts = pts;
    out.Pixels.resize(static_cast<size_t>(w) * h * 4);
    // BGRA is packed into one plane, so only the first pointer and stride are used; rows follow
    // each other without padding.
    uint8_t* dst[4] = {out.Pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    const bool ok = d->scaler.Scale(d->frame->data, d->frame->linesize, d->frame->width, d->frame->height,
                                    d->frame->format, dst, dstStride, w, h, AV_PIX_FMT_BGRA);
    av_frame_unref(d->frame);
    if (!ok) {
      d->error = "The picture cannot be converted";
      return false;
    }
    return true;
  }
}

}  // namespace vx::media
