#pragma once
// Circular buffer writer and reader of the harmony engine. The write index
// cell is shared: it names the slot the next sample goes to.
#include <cstdint>

namespace vx {

struct rpl_CB_Write {
  const double* Input;
  double* Ring;
  int32_t* FrameLengthPtr;
  int32_t* WriteIndexPtr;
  int32_t RingLength;
  int32_t OwnFrameLength;
};

rpl_CB_Write* rpl_CB_WriteNew();
void rpl_CB_WriteFree(rpl_CB_Write* w);
int rpl_CB_WriteReset(rpl_CB_Write* w);
int rpl_CB_WriteSetFrameLength(rpl_CB_Write* w, int32_t n);  // the record's own cell
int rpl_CB_WriteSetInputPointer(rpl_CB_Write* w, const double* input);
int rpl_CB_WriteSetRing(rpl_CB_Write* w, double* ring, int32_t length);
int rpl_CB_WriteSetFrameLengthPointer(rpl_CB_Write* w, int32_t* cell);
int rpl_CB_WriteSetWriteIndexPointer(rpl_CB_Write* w, int32_t* cell);
int rpl_CB_WriteProcess(rpl_CB_Write* w);
// Samples with delays delayStart..delayEnd (0 = newest) into out, oldest first.
int rpl_CB_WriteGetData(const rpl_CB_Write* w, int32_t delayStart, int32_t delayEnd, double* out);

enum : int32_t { rpl_CB_Nearest = 0, rpl_CB_Linear = 1 };

struct rpl_CB_Read {
  const double* Ring;
  const double* Delays;
  double* Output;
  const int32_t* WriteIndexPtr;
  int32_t NumDelays;
  int32_t RingLength;
  int32_t Mode;
};

rpl_CB_Read* rpl_CB_ReadNew();
void rpl_CB_ReadFree(rpl_CB_Read* r);
int rpl_CB_ReadSetRing(rpl_CB_Read* r, const double* ring, int32_t length);
int rpl_CB_ReadSetDelaysPointer(rpl_CB_Read* r, const double* delays);
int rpl_CB_ReadSetOutputPointer(rpl_CB_Read* r, double* output);
int rpl_CB_ReadSetWriteIndexPointer(rpl_CB_Read* r, const int32_t* cell);
int rpl_CB_ReadSetNumDelays(rpl_CB_Read* r, int32_t n);
int rpl_CB_ReadSetMode(rpl_CB_Read* r, int32_t mode);
int rpl_CB_ReadProcess(rpl_CB_Read* r);

}  // namespace vx
