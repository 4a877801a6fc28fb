#pragma once
// A RIFF file described as the ordered list of its chunks: the format read,
// chunks added or changed (the "acid" loop chunk, metadata) and written back
// without moving the audio, and the audio edited in the file itself (silence
// inserted, frames deleted, 16-bit mono/stereo conversion, frames copied or
// mixed from another file). Only chunk headers and the bytes of non-audio
// chunks are held in memory.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vx {

using T_IFFID = char[4];
// Applied to every size field read or written: the identity for RIFF.
using TFuncIntCallback = int32_t (*)(int32_t);
int32_t RIFFIdentity(int32_t v);

// An open file of a description (read, or read and write).
class TChunkFile {
 public:
  TChunkFile() = default;
  ~TChunkFile();
  TChunkFile(const TChunkFile&) = delete;
  TChunkFile& operator=(const TChunkFile&) = delete;
  bool Open(const std::string& name, const char* mode);
  void Close();
  bool IsOpen() const { return f_ != nullptr; }
  int64_t Size() const;
  bool Seek(int64_t pos);
  int64_t Position() const;
  size_t Read(void* buf, size_t n);
  bool Write(const void* buf, size_t n);
  bool Truncate(int64_t size);

 private:
  std::FILE* f_ = nullptr;
};

class TRIFFchunk {
 public:
  TRIFFchunk();
  TRIFFchunk(const TRIFFchunk& clone);
  TRIFFchunk(const char* _chunkID, int32_t _chunkSize, int32_t _position, const void* _ptr, TFuncIntCallback _int);
  virtual ~TRIFFchunk() = default;
  // Reads the header at the file's position (and the bytes with storeData
  // when the whole chunk lies in the file); the file stays at the header.
  // Null when fewer than 8 bytes remain.
  static std::unique_ptr<TRIFFchunk> create(TChunkFile& fs, bool storeData, TFuncIntCallback _int);

  int32_t paddedChunkSize() const;
  bool compare(const TRIFFchunk& rc, int32_t level) const;
  virtual bool ReadFromFile(TChunkFile& fstream);
  virtual bool WriteToFile(TChunkFile& fstream, bool _addNullBytes);
  bool IsID(const char* id) const;

  char chunkID[4];
  int32_t chunkSize = 0;
  int32_t position = 0;
  uint8_t* ptr = nullptr;
  std::vector<uint8_t> data;
  TFuncIntCallback intFunc = RIFFIdentity;

 protected:
  // A field of `bytes` bytes at `offset`, or the shared scratch value when the
  // chunk's bytes do not hold it.
  void* Field(size_t offset, size_t bytes);
  void SetBytes(const void* src, int32_t size);
};

class TRIFFfmt : public TRIFFchunk {
 public:
  TRIFFfmt();
  explicit TRIFFfmt(const TRIFFchunk& header) : TRIFFchunk(header) {}
  static std::unique_ptr<TRIFFfmt> create(TChunkFile& fs);
  int16_t* pdatatype() { return static_cast<int16_t*>(Field(0, 2)); }
  uint16_t* pchannels() { return static_cast<uint16_t*>(Field(2, 2)); }
  uint32_t* psamplerate() { return static_cast<uint32_t*>(Field(4, 4)); }
  uint32_t* pbytespersecond() { return static_cast<uint32_t*>(Field(8, 4)); }
  uint16_t* pblockalign() { return static_cast<uint16_t*>(Field(12, 2)); }
  uint16_t* pbitdepth() { return static_cast<uint16_t*>(Field(14, 2)); }
};

class TRIFFacid : public TRIFFchunk {
 public:
  TRIFFacid();
  explicit TRIFFacid(const TRIFFchunk& header) : TRIFFchunk(header) {}
  static std::unique_ptr<TRIFFacid> create(TChunkFile& fs);
  uint32_t* pbitmask() { return static_cast<uint32_t*>(Field(0, 4)); }
  uint16_t* prootNote() { return static_cast<uint16_t*>(Field(4, 2)); }
  uint16_t* punknownShort() { return static_cast<uint16_t*>(Field(6, 2)); }
  float* punknownFloat() { return static_cast<float*>(Field(8, 4)); }
  uint32_t* pnumBeats() { return static_cast<uint32_t*>(Field(12, 4)); }
  uint16_t* psigNumerator() { return static_cast<uint16_t*>(Field(16, 2)); }
  uint16_t* psigDenominator() { return static_cast<uint16_t*>(Field(18, 2)); }
  float* ptempo() { return static_cast<float*>(Field(20, 4)); }
};

class TAUDdescription {
 public:
  TAUDdescription();
  virtual ~TAUDdescription() = default;

  virtual void Init();
  virtual bool clear();
  virtual int32_t ReadAudioFile(const std::string&) { return -4; }
  virtual bool audioDefined() { return false; }
  virtual int32_t totalFrames() = 0;
  virtual int32_t bytesOfFrames(int32_t _frames) = 0;
  virtual int32_t absByteOfFrame(int32_t& _frame) { return byteOfFrame(_frame); }
  virtual double audioDuration() { return 0; }
  virtual int32_t deleteFrames(int32_t frameFrom, int32_t frameTotal);
  virtual int32_t insertFrames(int32_t frameFrom, int32_t frameTotal);
  virtual bool audioSpecifications(int32_t* _dataType, int32_t* _channels, int32_t* _bitdepth, int32_t* _sampleRate,
                                   bool* _bigEndian) {
    (void)_dataType, (void)_channels, (void)_bitdepth, (void)_sampleRate, (void)_bigEndian;
    return false;
  }
  virtual TRIFFchunk* fundamentalFormatChunk() { return nullptr; }
  virtual TRIFFchunk* fundamentalDataChunk() { return nullptr; }
  virtual int32_t mainSizeInclude() { return 0; }
  virtual int32_t convertToMono16Bit(double mixLeft, double mixRight);
  virtual int32_t convertToStereo16Bit(double mixLeft, double mixRight);

  int32_t chunks() const { return static_cast<int32_t>(chunklist.size()); }
  TRIFFchunk* chunk(uint32_t idx) const { return idx < chunklist.size() ? chunklist[idx].get() : nullptr; }
  void addChunk(std::unique_ptr<TRIFFchunk> _newchunk) { chunklist.push_back(std::move(_newchunk)); }
  int32_t ReadFile(const std::string& _filename, const char* _headerID, TFuncIntCallback _int);
  int32_t sizeofAllChunks() const;
  TRIFFchunk* appendChunk(const TRIFFchunk* clone, int32_t dupeLevel, bool autoPosition);
  int32_t repositionChunks();
  int32_t writeAllChunks(TChunkFile* fstream, bool _addNullBytes);
  bool GenerateScrapName(bool reuseExisting);
  int32_t byteOfFrame(int32_t& _frame);
  int32_t addMetaData(TAUDdescription* srcdesc);

  char headerID[4];
  uint32_t mainSize = 0;
  char headerID2[4];
  std::vector<std::unique_ptr<TRIFFchunk>> chunklist;
  std::string filename;
  std::string scrapname;
  TFuncIntCallback intFunc = RIFFIdentity;

 protected:
  // Replaces the described file by the edited scrap file and reads it again.
  int32_t ReplaceWithScrap();
  // Sets the format after a channel conversion.
  virtual void SetChannels16(int32_t) {}
};

class TWAVdescription : public TAUDdescription {
 public:
  TWAVdescription();
  // Null when the file is not a RIFF WAVE file with "fmt " and "data".
  static std::unique_ptr<TWAVdescription> create(const std::string& _filename);
  // Creates (or overwrites) a file with a 44-byte header and no audio.
  static std::unique_ptr<TWAVdescription> create(const std::string& _filename, int32_t _datatype, int32_t _channels,
                                                 int32_t _samplerate, int32_t _bitdepth);

  void Init() override;
  bool clear() override;
  int32_t ReadAudioFile(const std::string& _filename) override;
  bool audioDefined() override { return fmt_Chunk && dataChunk; }
  int32_t totalFrames() override;
  int32_t bytesOfFrames(int32_t _frames) override;
  int32_t absByteOfFrame(int32_t& _frame) override;
  double audioDuration() override;
  bool audioSpecifications(int32_t* _dataType, int32_t* _channels, int32_t* _bitdepth, int32_t* _sampleRate,
                           bool* _bigEndian) override;
  TRIFFchunk* fundamentalFormatChunk() override { return fmt_Chunk; }
  TRIFFchunk* fundamentalDataChunk() override { return dataChunk; }
  int32_t mainSizeInclude() override { return 4; }
  int32_t convertToMono16Bit(double mixLeft, double mixRight) override;
  int32_t convertToStereo16Bit(double mixLeft, double mixRight) override;

  double getAcidLoopTempo();
  bool wFormatExtensibleIsPCM();
  int32_t copyoverframes(int32_t srcFrameFrom, int32_t srcFrameTo, int32_t dstFrameAt, int32_t channelSelect,
                         float _overdub, float _underdub, TWAVdescription* wavdesc);

  TRIFFfmt* fmt_Chunk = nullptr;
  TRIFFchunk* dataChunk = nullptr;
  TRIFFacid* acidChunk = nullptr;

 protected:
  void SetChannels16(int32_t channels) override;
};

}  // namespace vx
