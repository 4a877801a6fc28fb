/*
 * Writes frames of samples into a circular buffer and reads them back by delay. Writer and reader
 * are separate records that share the ring and a write index cell owned by the caller. The newest
 * sample lies one slot before that index, so delay d is found at index - 1 - d, wrapped into the
 * ring. Process on either side returns 1 if a needed pointer is missing.
 */
#include "harmony/ring_buffer.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

rpl_CB_Write* rpl_CB_WriteNew() {
  rpl_CB_Write* w = rpl_AllocRecord<rpl_CB_Write>();
  if (w) rpl_CB_WriteReset(w);
  return w;
}

void rpl_CB_WriteFree(rpl_CB_Write* w) { delete w; }

// Clears the record, so the input, ring and write index must be set again. The frame length then
// points to a cell inside this same record, so a plain copy would still read the original's cell.
int rpl_CB_WriteReset(rpl_CB_Write* w) {
  if (!w) return 0;
  *w = rpl_CB_Write{};
  w->OwnFrameLength = 64;
  w->FrameLengthPtr = &w->OwnFrameLength;
  return 0;
}

// Takes effect only while FrameLengthPtr points to the record's own cell, not after another cell
// has been set.
int rpl_CB_WriteSetFrameLength(rpl_CB_Write* w, int32_t n) {
  if (w) w->OwnFrameLength = n;
  return 0;
}

int rpl_CB_WriteSetInputPointer(rpl_CB_Write* w, const double* input) {
  if (w) w->Input = input;
  return 0;
}

int rpl_CB_WriteSetRing(rpl_CB_Write* w, double* ring, int32_t length) {
  if (!w) return 0;
  w->Ring = ring;
  w->RingLength = length;
  // Zeroes the buffer, so delays that reach back before the first written sample read as silence.
  if (ring)
    for (int32_t i = 0; i < length; ++i) ring[i] = 0.0;
  return 0;
}

int rpl_CB_WriteSetFrameLengthPointer(rpl_CB_Write* w, int32_t* cell) {
  if (w) w->FrameLengthPtr = cell;
  return 0;
}

int rpl_CB_WriteSetWriteIndexPointer(rpl_CB_Write* w, int32_t* cell) {
  if (!w) return 0;
  w->WriteIndexPtr = cell;
  // Attaching a cell also restarts it at 0, which affects a reader that shares it.
  if (cell) *cell = 0;
  return 0;
}

int rpl_CB_WriteProcess(rpl_CB_Write* w) {
  if (!w || !w->FrameLengthPtr || !w->Input || !w->Ring || !w->WriteIndexPtr) return 1;
  const int32_t n = *w->FrameLengthPtr;
  // A frame longer than the ring would overwrite its own first samples.
  if (n < 0 || n > w->RingLength) return 1;
  int32_t index = *w->WriteIndexPtr;
  if (index < 0 || index >= w->RingLength) index = 0;
  // Wraps sample by sample: in a ring of 512 with the index at 510, four samples go to slots 510,
  // 511, 0 and 1, and the index ends at 2.
  for (int32_t i = 0; i < n; ++i) {
    w->Ring[index] = w->Input[i];
    if (++index >= w->RingLength) index = 0;
  }
  *w->WriteIndexPtr = index;
  return 0;
}

int rpl_CB_WriteGetData(const rpl_CB_Write* w, int32_t delayStart, int32_t delayEnd, double* out) {
  int bad = 0;
  const char* op = "rpl_CB_WriteGetData";
  if (delayStart < 0)
    bad = rpl_ReportError(op, "delayStart must be  > 0.");
  else if (delayEnd < delayStart)
    bad = rpl_ReportError(op, "delayEnd must be >= delayStart.");
  else if (w && delayEnd >= w->RingLength)
    bad = rpl_ReportError(op, "delayEnd must be < circular buffer length.");
  if (!w || bad) return rpl_SetOutcome(w, bad);
  if (!w->Ring || !w->WriteIndexPtr || !out) return 1;
  const int32_t len = w->RingLength;
  const int32_t write = *w->WriteIndexPtr;
  // Starts at the oldest sample wanted. With 8 slots, a write index of 2 and delays 0 to 3, this
  // gives -2, wrapped to 6, and the loop reads slots 6, 7, 0 and 1.
  int32_t pos = write - delayEnd - 1;
  while (pos < 0) pos += len;
  for (int32_t d = delayEnd; d >= delayStart; --d) {
    *out++ = w->Ring[pos];
    if (++pos >= len) pos = 0;
  }
  return 0;
}

rpl_CB_Read* rpl_CB_ReadNew() {
  rpl_CB_Read* r = rpl_AllocRecord<rpl_CB_Read>();
  if (r) {
    r->NumDelays = 64;
    r->Mode = rpl_CB_Nearest;
  }
  return r;
}

void rpl_CB_ReadFree(rpl_CB_Read* r) { delete r; }

int rpl_CB_ReadSetRing(rpl_CB_Read* r, const double* ring, int32_t length) {
  if (r) {
    r->Ring = ring;
    r->RingLength = length;
  }
  return 0;
}

int rpl_CB_ReadSetDelaysPointer(rpl_CB_Read* r, const double* delays) {
  if (r) r->Delays = delays;
  return 0;
}

int rpl_CB_ReadSetOutputPointer(rpl_CB_Read* r, double* output) {
  if (r) r->Output = output;
  return 0;
}

int rpl_CB_ReadSetWriteIndexPointer(rpl_CB_Read* r, const int32_t* cell) {
  if (r) r->WriteIndexPtr = cell;
  return 0;
}

int rpl_CB_ReadSetNumDelays(rpl_CB_Read* r, int32_t n) {
  if (r) r->NumDelays = n;
  return 0;
}

int rpl_CB_ReadSetMode(rpl_CB_Read* r, int32_t mode) {
  if (r) r->Mode = mode;
  return 0;
}

int rpl_CB_ReadProcess(rpl_CB_Read* r) {
  if (!r || !r->Ring || !r->Delays || !r->Output || !r->WriteIndexPtr) return 1;
  if (r->NumDelays < 0 || r->Mode < 0 || r->RingLength <= 0) return 1;
  if (r->NumDelays > 0 && r->Delays[0] < 0.0) return 1;
  const int32_t len = r->RingLength;
  const double write = *r->WriteIndexPtr;
  for (int32_t i = 0; i < r->NumDelays; ++i) {
    double d = r->Delays[i];
    if (r->Mode == rpl_CB_Nearest) {
      // Longer delays are held to the oldest sample, which sits in the slot that will be written
      // next.
      if (d > len - 0.5) d = len - 0.5;
      // Rounds to the nearest slot, with an exact half going to the newer sample. For index 2,
      // delay 0.5 gives slot 1 and delay 0.6 gives slot 0.
      int32_t pos = static_cast<int32_t>(std::floor(write - d - 1.0 + 0.5));
      if (pos < 0) pos += len;
      if (pos < 0 || pos >= len) pos = ((pos % len) + len) % len;
      r->Output[i] = r->Ring[pos];
    } else {
      if (d > len - 1.0) d = len - 1.0;
      double h = write - d - 1.0;
      if (h < 0.0) h += len;
      const double fl = std::floor(h);
      // The fraction is the share of the newer neighbour. With 8 slots, index 2 and delay 1.25, h
      // is -0.25, wrapped to 7.75, so the output is 0.25 of slot 7 plus 0.75 of slot 0.
      const double frac = h - fl;
      int32_t i0 = static_cast<int32_t>(fl);
      if (i0 < 0 || i0 >= len) i0 = ((i0 % len) + len) % len;
      const int32_t i1 = i0 + 1 >= len ? 0 : i0 + 1;
      r->Output[i] = (1.0 - frac) * r->Ring[i0] + frac * r->Ring[i1];
    }
  }
  return 0;
}

}  // namespace vx
