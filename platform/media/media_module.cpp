// The FFmpeg library module's entry: the media classes of this module behind
// the table the program's media layer calls. Everything else in the module is
// hidden (built with hidden visibility), so its classes never meet the
// program's classes of the same names, which forward here.
#include "platform/media/media_module.h"

extern "C" {
#include <libavutil/log.h>
}

namespace vx::media {

namespace {

// FFmpeg reports damaged input on stderr; the callers report it their way.
// Set once as the module loads, before any of its classes runs.
const bool kQuiet = [] {
  // The level is global to the libavutil this module uses, so it covers every decoder and encoder
  // in it.
  av_log_set_level(AV_LOG_QUIET);
  return true;
}();

// Undoes the conversion to void* made by the New entries. T must be exactly the class that was
// created, as nothing checks it at run time.
template <class T>
T* As(void* p) {
  return static_cast<T*>(p);
}
// Chosen for entries that take a const pointer, so those can call only const methods.
template <class T>
const T* As(const void* p) {
  return static_cast<const T*>(p);
}

// Filled by position, so the order must follow TMediaModule member by member. Swapping two entries
// with the same signature, such as OutSampleRate and OutChannels, would still compile and return
// wrong values. The lambdas capture nothing, which is what lets them convert to plain function
// pointers. Strings and vectors cross as C++ objects, so the program and the module need the same
// standard library layout.
const TMediaModule kModule = {
    kMediaModuleVersion,

    [] { return static_cast<void*>(new TMediaDecoder); },
    [](void* p) { delete As<TMediaDecoder>(p); },
    [](void* p, const std::string& path) { return As<TMediaDecoder>(p)->Open(path); },
    [](void* p) { return &As<TMediaDecoder>(p)->Format(); },
    [](void* p) { return As<TMediaDecoder>(p)->DurationFrames(); },
    [](void* p, int64_t frame) { return As<TMediaDecoder>(p)->SeekFrame(frame); },
    [](void* p, std::vector<int16_t>& block) { return As<TMediaDecoder>(p)->Read(block); },
    [](const std::string& source, const std::string& dest) { return DecodeFileToWav(source, dest); },

    [] { return static_cast<void*>(new TMediaEncoder); },
    [](void* p) { delete As<TMediaEncoder>(p); },
    [](void* p, const std::string& path, const TEncodeSettings& s, const TPcmFormat& in) {
      // Inside the module this name is the FFmpeg-backed class, not the forwarding one in
      // media_loader.cpp; hidden visibility keeps the two apart.
      return As<TMediaEncoder>(p)->Open(path, s, in);
    },
    [](void* p, const int16_t* samples, int32_t frames) { return As<TMediaEncoder>(p)->Write(samples, frames); },
    [](void* p) { return As<TMediaEncoder>(p)->Finish(); },
    [](void* p) { return As<TMediaEncoder>(p)->TakePackets(); },
    [](const void* p) { return As<TMediaEncoder>(p)->OutSampleRate(); },
    [](const void* p) { return As<TMediaEncoder>(p)->OutChannels(); },
    [](const void* p) { return As<TMediaEncoder>(p)->OutBitRate(); },
    [](const void* p) { return As<TMediaEncoder>(p)->OutBlockAlign(); },
    [](const void* p) { return As<TMediaEncoder>(p)->OutBitsPerSample(); },
    [](const void* p) { return As<TMediaEncoder>(p)->Extradata(); },
    [](const std::string& encoder, const std::string& container) { return EncoderAvailable(encoder, container); },
    [](const std::string& encoder) { return DecoderAvailableFor(encoder); },

    [] { return &ListWaveEncoders(); },
    [](uint16_t tag) { return FormatTagName(tag); },
    [](const uint8_t* block, size_t size) { return FindCodecFormat(block, size); },

    [](int code) { return FfmpegErrorText(code); },
    [] { return PixelFormatRgb32(); },
    [] { return static_cast<void*>(new TPictureScaler); },
    [](void* p) { delete As<TPictureScaler>(p); },
    [](void* p, const uint8_t* const src[], const int srcStride[], int w, int h, int srcFormat, uint8_t* const dst[],
       const int dstStride[], int dw, int dh, int dstFormat) {
      // The plane and stride arrays are passed on as pointers, so they stay the caller's and must
      // be valid for the whole call.
      return As<TPictureScaler>(p)->Scale(src, srcStride, w, h, srcFormat, dst, dstStride, dw, dh, dstFormat);
    },

    [] { return static_cast<void*>(new TVideoDecoder); },
    [](void* p) { delete As<TVideoDecoder>(p); },
    [](void* p, const std::string& path) { return As<TVideoDecoder>(p)->Open(path); },
    [](const void* p) { return &As<TVideoDecoder>(p)->Info(); },
    [](const void* p) { return &As<TVideoDecoder>(p)->LastError(); },
    [](void* p, double seconds) { return As<TVideoDecoder>(p)->Seek(seconds); },
    [](void* p, TVideoFrame& frame, int32_t w, int32_t h) { return As<TVideoDecoder>(p)->ReadFrame(frame, w, h); },

    [] { return static_cast<void*>(new TVideoEncoder); },
    [](void* p) { delete As<TVideoEncoder>(p); },
    [](void* p, const std::string& path, const TVideoEncodeSettings& s, const TPcmFormat* audio) {
      // Settings and the audio format arrive by reference or pointer from the program's side and
      // are handed on unchanged.
      return As<TVideoEncoder>(p)->Open(path, s, audio);
    },
    [](void* p, const uint8_t* pixels) { return As<TVideoEncoder>(p)->WriteFrame(pixels); },
    [](void* p, const int16_t* samples, int32_t frames) { return As<TVideoEncoder>(p)->WriteAudio(samples, frames); },
    [](void* p) { return As<TVideoEncoder>(p)->Finish(); },
    [](const void* p) { return As<TVideoEncoder>(p)->FramesWritten(); },
    [](const void* p) { return &As<TVideoEncoder>(p)->LastError(); },
};

}  // namespace

}  // namespace vx::media

// C linkage keeps the symbol name unmangled, so it can be found by the string in
// kMediaModuleEntry; renaming one means renaming both. The visibility attribute exports it despite
// the hidden default. The table is a constant of the module, so the caller must not free it and
// may keep the pointer as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const vx::media::TMediaModule* vx_media_module() {
  return &vx::media::kModule;
}
