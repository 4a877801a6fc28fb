#pragma once
// VST program (".fxp") and bank (".fxb") files: "CcnK" records, big-endian,
// in the parameter form ("FxCk", "FxBk") or the chunk form ("FPCh", "FBCh").
// Byte 9 tells the form ('x' parameters, anything else a chunk); the plug-in's
// id must match; byteSize and the magics are not relied on.
//
// The readers check the whole record before they change anything: a file that
// is shorter than the data its counts announce, or that belongs to another
// plug-in, raises TVstError and leaves the plug-in as it was. Values are set
// only for parameters and programs the plug-in has.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plugins/vst_abi.h"

namespace vx {

class TVstPlugIn;

// What the files read and write of a plug-in.
class TVstProgramTarget {
 public:
  virtual ~TVstProgramTarget() = default;
  // A plug-in without an instance is neither read nor written.
  virtual bool HasInstance() { return true; }
  virtual int32_t UniqueId() = 0;
  virtual int32_t PlugVersion() = 0;
  virtual int32_t NumParams() = 0;
  virtual int32_t NumPrograms() = 0;
  virtual bool HasChunks() = 0;
  virtual int32_t GetProgram() = 0;
  virtual void SetProgram(int32_t n) = 0;
  virtual std::string GetProgramName() = 0;
  virtual void SetProgramName(const std::string& name) = 0;
  virtual float GetParameter(int32_t i) = 0;
  virtual void SetParameter(int32_t i, float v) = 0;
  virtual std::vector<uint8_t> GetChunk(bool isPreset) = 0;
  virtual void SetChunk(const uint8_t* data, size_t size, bool isPreset) = 0;
  virtual void BeginLoadProgram(VstPatchChunkInfo* info) = 0;
  virtual void BeginLoadBank(VstPatchChunkInfo* info) = 0;
};

// The target of a loaded plug-in.
class TVstPlugInTarget : public TVstProgramTarget {
 public:
  explicit TVstPlugInTarget(TVstPlugIn& p) : P(p) {}
  bool HasInstance() override;
  int32_t UniqueId() override;
  int32_t PlugVersion() override;
  int32_t NumParams() override;
  int32_t NumPrograms() override;
  bool HasChunks() override;
  int32_t GetProgram() override;
  void SetProgram(int32_t n) override;
  std::string GetProgramName() override;
  void SetProgramName(const std::string& name) override;
  float GetParameter(int32_t i) override;
  void SetParameter(int32_t i, float v) override;
  std::vector<uint8_t> GetChunk(bool isPreset) override;
  void SetChunk(const uint8_t* data, size_t size, bool isPreset) override;
  void BeginLoadProgram(VstPatchChunkInfo* info) override;
  void BeginLoadBank(VstPatchChunkInfo* info) override;

 private:
  TVstPlugIn& P;
};

// Selects program programNr and gives its parameter-form record (header and
// values).
std::vector<uint8_t> BuildFxProgram(TVstProgramTarget& t, int32_t programNr);
// The stream forms: a program (the current one) and the bank.
std::vector<uint8_t> SavePreset(TVstProgramTarget& t);
std::vector<uint8_t> SaveBank(TVstProgramTarget& t);
// Raise TVstError ("preset file not for this plugin!", "bank file not for
// this plugin!", or a text naming a short file).
void LoadPreset(TVstProgramTarget& t, const uint8_t* data, size_t size);
void LoadBank(TVstProgramTarget& t, const uint8_t* data, size_t size);

// File forms: the writers replace the file through a temporary file (false
// when it cannot be written); the readers raise TVstError, also for a missing
// file ("preset file does not exist", "bank file does not exist").
bool SavePreset(TVstProgramTarget& t, const std::string& path);
bool SaveBank(TVstProgramTarget& t, const std::string& path);
void LoadPreset(TVstProgramTarget& t, const std::string& path);
void LoadBank(TVstProgramTarget& t, const std::string& path);

}  // namespace vx
