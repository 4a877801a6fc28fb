// The media layer's classes as the program sees them: each call goes to the
// FFmpeg library module (media_module.h), opened on the first call that needs
// it, so a process that decodes nothing never loads FFmpeg. When the module
// cannot be loaded every call fails the way a missing codec does, and the
// reason goes to the error output once.
#include <cstdio>

#include "platform/media/media_errors.h"
#include "platform/media/media_module.h"
#include "platform/module_loader.h"

namespace vx::media {

namespace {

// Outcome of the single load attempt: either Module is set, or it is null and Error holds the
// reason.
struct TLoaded {
  const TMediaModule* Module = nullptr;
  std::string Error;
};

const TLoaded& Loaded() {
  // A function-local static is initialized once, even when several threads arrive together. A
  // failure is kept as well, so the load is not tried again while the process runs.
  static const TLoaded loaded = [] {
    TLoaded l;
    TProgramModule m = OpenProgramModule(kMediaModuleFile, kMediaModuleEntry);
    if (m.Entry) {
      // The symbol comes back untyped; this signature has to match vx_media_module in
      // media_module.cpp.
      auto entry = reinterpret_cast<const TMediaModule* (*)()>(m.Entry);
      const TMediaModule* module = entry();
      // Version is compared before any function pointer is used, because a table of another layout
      // would send calls to the wrong entries.
      if (module && module->Version == kMediaModuleVersion)
        l.Module = module;
      else
        l.Error = std::string("The media library ") + kMediaModuleFile + " is of another version of the program";
    } else {
      l.Error = m.Error;
    }
    if (!l.Module) {
      std::fprintf(stderr, "Audio and video decoding is not available. %s\n", l.Error.c_str());
      // Inside the initializer, so the message appears once however many calls fail afterwards.
      std::fflush(stderr);
    }
    return l;
  }();
  return loaded;
}

// Null when the module could not be loaded. Code without an object tests it before use; code
// holding a non-null `obj` need not, since only a loaded module can have made that object.
const TMediaModule* M() { return Loaded().Module; }

}  // namespace

const TMediaModule* MediaModule() { return M(); }
// Empty when the module loaded.
const std::string& MediaModuleError() { return Loaded().Error; }

// ---- Audio decoding ----

struct TMediaDecoder::Impl {
  // The module's own decoder, or null when there is no module. The methods below test this pointer
  // and otherwise return their failure value.
  void* obj = nullptr;
  // Format() returns a reference, so it needs something that lives as long as the decoder even
  // without a module: rate 0, channels 0, 16 bits.
  TPcmFormat none;
  ~Impl() {
    // Goes back to the module that allocated it; deleting a void pointer here could not run the
    // real destructor.
    if (obj) M()->FreeDecoder(obj);
  }
};

TMediaDecoder::TMediaDecoder() : d(std::make_unique<Impl>()) {
  // Constructing a decoder is enough to load the module, even if Open is never called.
  if (M()) d->obj = M()->NewDecoder();
}
TMediaDecoder::~TMediaDecoder() = default;

int32_t TMediaDecoder::Open(const std::string& path) { return d->obj ? M()->DecoderOpen(d->obj, path) : kMediaCreateFailed; }
// The table hands out a pointer into the module's decoder, dereferenced unchecked, so that entry
// must not return null. The reference is good only while this decoder lives.
const TPcmFormat& TMediaDecoder::Format() const { return d->obj ? *M()->DecoderFormat(d->obj) : d->none; }
int64_t TMediaDecoder::DurationFrames() const { return d->obj ? M()->DecoderDurationFrames(d->obj) : -1; }
bool TMediaDecoder::SeekFrame(int64_t frame) { return d->obj && M()->DecoderSeekFrame(d->obj, frame); }
int32_t TMediaDecoder::Read(std::vector<int16_t>& block) {
  if (!d->obj) return kMediaDecodeFailed;
  return M()->DecoderRead(d->obj, block);
}

int32_t DecodeFileToWav(const std::string& source, const std::string& dest) {
  // Reports the same code as Open on a decoder without a module.
  return M() ? M()->DecodeFileToWav(source, dest) : kMediaCreateFailed;
}

// ---- Audio encoding ----

struct TMediaEncoder::Impl {
  // Same ownership as in the decoder: made by NewEncoder, released by FreeEncoder, null without a
  // module.
  void* obj = nullptr;
  ~Impl() {
    if (obj) M()->FreeEncoder(obj);
  }
};

TMediaEncoder::TMediaEncoder() : d(std::make_unique<Impl>()) {
  if (M()) d->obj = M()->NewEncoder();
}
TMediaEncoder::~TMediaEncoder() = default;

int32_t TMediaEncoder::Open(const std::string& path, const TEncodeSettings& settings, const TPcmFormat& input) {
  // Without the module this looks to the caller like an encoder FFmpeg lacks, so one error path
  // covers both cases.
  return d->obj ? M()->EncoderOpen(d->obj, path, settings, input) : kEncoderMissing;
}
int32_t TMediaEncoder::Write(const int16_t* samples, int32_t frames) {
  return d->obj ? M()->EncoderWrite(d->obj, samples, frames) : kEncoderWriteFailed;
}
int32_t TMediaEncoder::Finish() { return d->obj ? M()->EncoderFinish(d->obj) : kEncoderWriteFailed; }
// An empty result can mean no module as well as no packets yet; Open's result tells the two apart.
std::vector<uint8_t> TMediaEncoder::TakePackets() { return d->obj ? M()->EncoderTakePackets(d->obj) : std::vector<uint8_t>(); }
int32_t TMediaEncoder::OutSampleRate() const { return d->obj ? M()->EncoderOutSampleRate(d->obj) : 0; }
int32_t TMediaEncoder::OutChannels() const { return d->obj ? M()->EncoderOutChannels(d->obj) : 0; }
int32_t TMediaEncoder::OutBitRate() const { return d->obj ? M()->EncoderOutBitRate(d->obj) : 0; }
int32_t TMediaEncoder::OutBlockAlign() const { return d->obj ? M()->EncoderOutBlockAlign(d->obj) : 0; }
int32_t TMediaEncoder::OutBitsPerSample() const { return d->obj ? M()->EncoderOutBitsPerSample(d->obj) : 0; }
std::vector<uint8_t> TMediaEncoder::Extradata() const { return d->obj ? M()->EncoderExtradata(d->obj) : std::vector<uint8_t>(); }

bool EncoderAvailable(const std::string& encoder, const std::string& container) {
  // False without a module, so callers can ask before offering an encoder. The call itself
  // triggers the load.
  return M() && M()->EncoderAvailable(encoder, container);
}
bool DecoderAvailableFor(const std::string& encoder) { return M() && M()->DecoderAvailableFor(encoder); }

// ---- Format chooser lists ----

const std::vector<TCodecEntry>& ListWaveEncoders() {
  // Static because the function returns a reference, which must outlive the call.
  static const std::vector<TCodecEntry> none;
  return M() ? *M()->ListWaveEncoders() : none;
}

std::string FormatTagName(uint16_t tag) {
  // Without the module's names the tag is shown as four hex digits: 0x55 becomes "Format 0x0055".
  if (M()) return M()->FormatTagName(tag);
  char buf[32];
  std::snprintf(buf, sizeof buf, "Format 0x%04X", tag);
  return buf;
}

const TCodecFormat* FindCodecFormat(const uint8_t* block, size_t size) {
  return M() ? M()->FindCodecFormat(block, size) : nullptr;
}

// ---- Video ----

std::string FfmpegErrorText(int code) {
  // The load error replaces FFmpeg's text here, whatever `code` is.
  return M() ? M()->FfmpegErrorText(code) : MediaModuleError();
}

// -1 is FFmpeg's own value for no pixel format.
int PixelFormatRgb32() { return M() ? M()->PixelFormatRgb32() : -1; }

struct TPictureScaler::Impl {
  void* obj = nullptr;
  ~Impl() {
    if (obj) M()->FreeScaler(obj);
  }
};

TPictureScaler::TPictureScaler() : d(std::make_unique<Impl>()) {
  if (M()) d->obj = M()->NewScaler();
}
TPictureScaler::~TPictureScaler() = default;

bool TPictureScaler::Scale(const uint8_t* const src[], const int srcStride[], int w, int h, int srcFormat,
                           uint8_t* const dst[], const int dstStride[], int dw, int dh, int dstFormat) {
  // False covers both a missing module and a scaling that failed.
  return d->obj && M()->Scale(d->obj, src, srcStride, w, h, srcFormat, dst, dstStride, dw, dh, dstFormat);
}

struct TVideoDecoder::Impl {
  void* obj = nullptr;
  // Returned by Info() when there is no module, for the same lifetime reason as the audio
  // decoder's `none`.
  TVideoInfo none;
  ~Impl() {
    if (obj) M()->FreeVideoDecoder(obj);
  }
};

TVideoDecoder::TVideoDecoder() : d(std::make_unique<Impl>()) {
  if (M()) d->obj = M()->NewVideoDecoder();
}
TVideoDecoder::~TVideoDecoder() = default;

int32_t TVideoDecoder::Open(const std::string& path) {
  return d->obj ? M()->VideoDecoderOpen(d->obj, path) : kMediaCreateFailed;
}
const TVideoInfo& TVideoDecoder::Info() const { return d->obj ? *M()->VideoDecoderInfo(d->obj) : d->none; }
const std::string& TVideoDecoder::LastError() const {
  // With no module the text is the load error, so a caller that shows LastError after a failed
  // Open gets the real cause.
  return d->obj ? *M()->VideoDecoderLastError(d->obj) : MediaModuleError();
}
bool TVideoDecoder::Seek(double seconds) { return d->obj && M()->VideoDecoderSeek(d->obj, seconds); }
bool TVideoDecoder::ReadFrame(TVideoFrame& frame, int32_t outWidth, int32_t outHeight) {
  // False has several causes, a missing module among them; LastError gives the text.
  return d->obj && M()->VideoDecoderReadFrame(d->obj, frame, outWidth, outHeight);
}

struct TVideoEncoder::Impl {
  // Released through the module's FreeVideoEncoder, like the other objects here.
  void* obj = nullptr;
  ~Impl() {
    if (obj) M()->FreeVideoEncoder(obj);
  }
};

TVideoEncoder::TVideoEncoder() : d(std::make_unique<Impl>()) {
  if (M()) d->obj = M()->NewVideoEncoder();
}
TVideoEncoder::~TVideoEncoder() = default;

int32_t TVideoEncoder::Open(const std::string& path, const TVideoEncodeSettings& settings, const TPcmFormat* audio) {
  // `audio` is passed on as a pointer, null included; the module's encoder decides what that
  // means.
  return d->obj ? M()->VideoEncoderOpen(d->obj, path, settings, audio) : kEncoderMissing;
}
int32_t TVideoEncoder::WriteFrame(const uint8_t* pixels) {
  return d->obj ? M()->VideoEncoderWriteFrame(d->obj, pixels) : kEncoderWriteFailed;
}
int32_t TVideoEncoder::WriteAudio(const int16_t* samples, int32_t frames) {
  return d->obj ? M()->VideoEncoderWriteAudio(d->obj, samples, frames) : kEncoderWriteFailed;
}
int32_t TVideoEncoder::Finish() { return d->obj ? M()->VideoEncoderFinish(d->obj) : kEncoderWriteFailed; }
// 0 without a module, the same as for an encoder that has written nothing.
int64_t TVideoEncoder::FramesWritten() const { return d->obj ? M()->VideoEncoderFramesWritten(d->obj) : 0; }
const std::string& TVideoEncoder::LastError() const {
  return d->obj ? *M()->VideoEncoderLastError(d->obj) : MediaModuleError();
}

}  // namespace vx::media
