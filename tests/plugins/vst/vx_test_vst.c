// Test VST 2 plug-ins built in several variants (VX_VARIANT): an effect with
// three parameters and two programs, an instrument, an effect whose programs
// are opaque chunks, one that crashes when opened and one whose output is
// NaN, and a reverb-like effect whose tail after the input falls silent
// shrinks sixteenfold per processed block, and an effect with an editor of
// its own (it only records the window it was given and its idle calls; it
// asks the host for idle time when opened and counts the effIdle calls), and
// an effect with only the accumulating process (it adds its output). The interface records are declared here from the published layout.
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define VX_EFFECT 1
#define VX_SYNTH 2
#define VX_CHUNK 3
#define VX_CRASH 4
#define VX_NAN 5
#define VX_TAIL 6
#define VX_EDITOR 7
#define VX_ACCUM 8
// Channel layouts: one input and two outputs, each output the input; two
// inputs and six outputs (output j holds 0.01 * (j + 1), outputs 2 and 3
// said to be mono, 4 and 5 stereo); one that only accumulates (no
// replacing form) and adds 0.25 to each output.
#define VX_MONOIN 9
#define VX_SIXOUT 10
#define VX_ADDS 11

typedef struct AEffect AEffect;
typedef intptr_t (*HostCallback)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
struct AEffect {
  int32_t magic;
  intptr_t (*dispatcher)(AEffect*, int32_t, int32_t, intptr_t, void*, float);
  void (*process)(AEffect*, float**, float**, int32_t);
  void (*setParameter)(AEffect*, int32_t, float);
  float (*getParameter)(AEffect*, int32_t);
  int32_t numPrograms, numParams, numInputs, numOutputs, flags;
  intptr_t resvd1, resvd2;
  int32_t initialDelay, realQualities, offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32_t uniqueID, version;
  void (*processReplacing)(AEffect*, float**, float**, int32_t);
  void* processDoubleReplacing;
  char future[56];
};

typedef struct {
  int32_t numEvents;
  intptr_t reserved;
  void* events[2];
} Events;

typedef struct {
  int32_t type, byteSize, deltaFrames, flags, noteLength, noteOffset;
  unsigned char midiData[4];
  char rest[4];
} MidiEvent;

#define PROGRAMS 2
#define PARAMS 3
#define CHUNK_BYTES 1000

typedef struct {
  AEffect e;
  HostCallback host;
  float params[PROGRAMS][PARAMS];
  char names[PROGRAMS][32];
  int program;
  int opens, mainsOn;
  int processCalls;
  float tail;
  float level;
  unsigned char chunk[CHUNK_BYTES + 64];
  int chunkSize;
  struct { int16_t top, left, bottom, right; } rect;
  intptr_t editWindow;
  int editOpens, editCloses, editIdles;
  int idles;
  int identifies;
  char vendor[64];
} Plug;

// A call the plug-in makes into the host on request (vendor-specific index 9).
typedef struct {
  int32_t opcode, index;
  intptr_t value;
  void* ptr;
  float opt;
} HostCall;

static int32_t fourcc(const char* s) {
  return (int32_t)(((uint32_t)(unsigned char)s[0] << 24) | ((uint32_t)(unsigned char)s[1] << 16) |
                   ((uint32_t)(unsigned char)s[2] << 8) | (uint32_t)(unsigned char)s[3]);
}

static intptr_t dispatch(AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
  Plug* p = (Plug*)e->object;
  (void)opt;
  switch (op) {
    case 0:
#if VX_VARIANT == VX_CRASH
      raise(SIGSEGV);
#endif
      p->opens++;
#if VX_VARIANT == VX_EDITOR
      p->host(&p->e, 14, 0, 0, 0, 0);  // audioMasterNeedIdle
#endif
      return 0;
    case 1: return 0;
    case 2:
      if (value >= 0 && value < PROGRAMS) p->program = (int)value;
      return 0;
    case 3: return p->program;
    case 4: strncpy(p->names[p->program], (const char*)ptr, 31); return 0;
    case 5: strcpy((char*)ptr, p->names[p->program]); return 0;
    case 6: strcpy((char*)ptr, "dB"); return 0;
    case 7: {
      char* s = (char*)ptr;
      int v = (int)(p->params[p->program][index] * 100);
      s[0] = (char)('0' + (v / 100) % 10); s[1] = (char)('0' + (v / 10) % 10); s[2] = (char)('0' + v % 10); s[3] = 0;
      return 0;
    }
    case 8: {
      static const char* n[PARAMS] = {"Gain", "Tone", "Mix"};
      if (index >= 0 && index < PARAMS) strcpy((char*)ptr, n[index]);
      return 0;
    }
    case 12:
      if (value == 1) p->mainsOn++;
      return 0;
#if VX_VARIANT == VX_EDITOR
    case 13: *(void**)ptr = &p->rect; return 1;
    case 14:
      p->editWindow = (intptr_t)ptr;
      p->editOpens++;
      return 1;
    case 15: p->editCloses++; return 0;
    case 19: p->editIdles++; return 1;
    case 53: p->idles++; return 1;
#endif
    case 22: p->identifies++; return 0;
    case 23:
      *(void**)ptr = p->chunk;
      return p->chunkSize;
    case 24:
      if (value > 0 && value <= CHUNK_BYTES + 64) {
        memcpy(p->chunk, ptr, (size_t)value);
        p->chunkSize = (int)value;
      }
      return 0;
    case 25: {
      const Events* ev = (const Events*)ptr;
      for (int i = 0; i < ev->numEvents; ++i) {
        const MidiEvent* m = (const MidiEvent*)ev->events[i];
        if (m->type == 1 && (m->midiData[0] & 0xF0) == 0x90) p->level = m->midiData[2] ? m->midiData[2] / 127.0f : 0;
        if (m->type == 1 && (m->midiData[0] & 0xF0) == 0x80) p->level = 0;
      }
      return 1;
    }
    case 29:
      if (index >= 0 && index < PROGRAMS) { strcpy((char*)ptr, p->names[index]); return 1; }
      return 0;
#if VX_VARIANT == VX_SIXOUT
    case 34:
      if (index < 0 || index >= 6) return 0;
      memset(ptr, 0, 128);
      *(int32_t*)((char*)ptr + 68) = index >= 4 ? 1 : 0;  // arrangementType
      return 1;
#endif
    case 35: return VX_VARIANT == VX_SYNTH ? 2 : 1;
    case 45: strcpy((char*)ptr, "VX Test VST"); return 1;
    case 47: strcpy((char*)ptr, p->vendor[0] ? p->vendor : "VX"); return 1;
    case 48: strcpy((char*)ptr, "Test"); return 1;
    // Vendor-specific: index 1 answers how often the plug-in was opened, 2 how
    // often switched on, 3 how many blocks it processed; the editor: 4 the
    // window it was opened in, 5 its opens, 6 its closes, 7 its idle calls,
    // 8 the plug-in's effIdle calls; 9 calls the host with the HostCall at
    // ptr and answers its answer; 10 takes the text at ptr as its vendor
    // string; 11 answers how often the host sent effIdentify.
    case 50:
      switch (index) {
        case 9: {
          const HostCall* c = (const HostCall*)ptr;
          return p->host(&p->e, c->opcode, c->index, c->value, c->ptr, c->opt);
        }
        case 10: strncpy(p->vendor, (const char*)ptr, sizeof p->vendor - 1); return 0;
        case 11: return p->identifies;
        case 1: return p->opens;
        case 2: return p->mainsOn;
        case 3: return p->processCalls;
        case 4: return p->editWindow;
        case 5: return p->editOpens;
        case 6: return p->editCloses;
        case 7: return p->editIdles;
        case 8: return p->idles;
        default: return 0;
      }
    case 58: return 2400;
    default: return 0;
  }
}

static void setParameter(AEffect* e, int32_t i, float v) {
  Plug* p = (Plug*)e->object;
  if (i >= 0 && i < PARAMS) p->params[p->program][i] = v;
}
static float getParameter(AEffect* e, int32_t i) {
  Plug* p = (Plug*)e->object;
  return i >= 0 && i < PARAMS ? p->params[p->program][i] : 0.0f;
}

static void processReplacing(AEffect* e, float** in, float** out, int32_t n) {
  Plug* p = (Plug*)e->object;
  ++p->processCalls;
#if VX_VARIANT == VX_TAIL
  // Sound in the block rings on at full scale; silence lets it fade.
  int loud = 0;
  for (int c = 0; c < e->numInputs; ++c)
    for (int32_t i = 0; i < n; ++i)
      if (fabsf(in[c][i]) > 1e-6f) loud = 1;  // above the host's anti-denormal offset
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) out[c][i] = in[c][i] + p->tail;
  p->tail = loud ? 1.0f : p->tail / 16.0f;
  return;
#endif
#if VX_VARIANT == VX_MONOIN
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) out[c][i] = in[0][i];
  return;
#elif VX_VARIANT == VX_SIXOUT
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) out[c][i] = 0.01f * (float)(c + 1);
  return;
#endif
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) {
#if VX_VARIANT == VX_SYNTH
      out[c][i] = p->level * 0.5f;
#elif VX_VARIANT == VX_NAN
      out[c][i] = NAN;
#else
      out[c][i] = in[c][i] * p->params[p->program][0] * 2.0f;
#endif
    }
  (void)in;
  (void)p;
}

// The accumulating process: adds gain x input to what the outputs hold.
static void processAccumulating(AEffect* e, float** in, float** out, int32_t n) {
  Plug* p = (Plug*)e->object;
  ++p->processCalls;
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) out[c][i] += in[c][i] * p->params[p->program][0] * 2.0f;
}
#if VX_VARIANT == VX_ADDS
static void process(AEffect* e, float** in, float** out, int32_t n) {
  (void)in;
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < n; ++i) out[c][i] += 0.25f;
}
#endif

__attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host) {
  if (host(0, 1, 0, 0, 0, 0) == 0) return 0;  // the host's version
  Plug* p = (Plug*)calloc(1, sizeof(Plug));
  p->host = host;
  p->e.magic = fourcc("VstP");
  p->e.dispatcher = dispatch;
  p->e.setParameter = setParameter;
  p->e.getParameter = getParameter;
  p->e.processReplacing = processReplacing;
  p->e.numPrograms = PROGRAMS;
  p->e.numParams = PARAMS;
  p->e.numInputs = VX_VARIANT == VX_SYNTH ? 0 : VX_VARIANT == VX_MONOIN ? 1 : 2;
  p->e.numOutputs = VX_VARIANT == VX_SIXOUT ? 6 : 2;
  p->e.flags = 1 << 4;  // replacing
#if VX_VARIANT == VX_ADDS
  p->e.flags = 0;
  p->e.processReplacing = 0;
  p->e.process = process;
#endif
#if VX_VARIANT == VX_SYNTH
  p->e.flags |= 1 << 8;
  p->e.uniqueID = fourcc("VxSy");
#elif VX_VARIANT == VX_CHUNK
  p->e.flags |= 1 << 5;
  p->e.uniqueID = fourcc("VxCh");
  for (int i = 0; i < CHUNK_BYTES; ++i) p->chunk[i] = (unsigned char)(i * 7);
  p->chunkSize = CHUNK_BYTES;
#elif VX_VARIANT == VX_TAIL
  p->e.uniqueID = fourcc("VxTl");
#elif VX_VARIANT == VX_ACCUM
  p->e.flags = 0;
  p->e.processReplacing = 0;
  p->e.process = processAccumulating;
  p->e.uniqueID = fourcc("VxAc");
#elif VX_VARIANT == VX_EDITOR
  p->e.flags |= 1;  // an editor of its own
  p->e.uniqueID = fourcc("VxEd");
  p->rect.right = 320;
  p->rect.bottom = 200;
#else
  p->e.uniqueID = fourcc("VxEf");
#endif
  p->e.version = 7;
  p->e.object = p;
  for (int k = 0; k < PROGRAMS; ++k)
    for (int i = 0; i < PARAMS; ++i) p->params[k][i] = 0.5f;
  strcpy(p->names[0], "Init");
  strcpy(p->names[1], "Second");
  return &p->e;
}
