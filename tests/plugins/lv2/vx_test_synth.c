/* A small LV2 instrument for the tests: every note-on starts a sine at the
   note's pitch with an exponential decay, so each onset is a sharp step in
   the output; expression (controller 11, 127 at the start) scales the notes
   that start after it; "gain" scales it; "nan" set to 1 makes every output sample NaN
   (a faulty plug-in). The last time position it was given shows on its
   control outputs: tempo, bar, beat in the bar, and the meter as beats per
   bar times 100 plus the beat unit. */
#include <lv2/atom/atom.h>
#include <lv2/time/time.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#define SYNTH_URI "urn:vxw:test:synth"
enum { PORT_MIDI = 0, PORT_LEFT, PORT_RIGHT, PORT_GAIN, PORT_NAN, PORT_BPM, PORT_BAR, PORT_BARBEAT, PORT_METER };
#define VOICES 16

typedef struct {
  const LV2_Atom_Sequence* midi;
  float* left;
  float* right;
  const float* gain;
  const float* nan;
  float* heard[4];
  LV2_URID midiEvent;
  LV2_URID object, position, bpm, bar, barBeat, beatsPerBar, beatUnit;
  double rate;
  struct { int note; double phase, step, amp; } voice[VOICES];
  int next;
  int expression;
} Synth;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f) {
  (void)d; (void)path;
  LV2_URID_Map* map = NULL;
  for (int i = 0; f && f[i]; ++i)
    if (!strcmp(f[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)f[i]->data;
  if (!map) return NULL;
  Synth* s = (Synth*)calloc(1, sizeof(Synth));
  s->rate = rate;
  s->expression = 127;
  s->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
  s->object = map->map(map->handle, LV2_ATOM__Object);
  s->position = map->map(map->handle, LV2_TIME__Position);
  s->bpm = map->map(map->handle, LV2_TIME__beatsPerMinute);
  s->bar = map->map(map->handle, LV2_TIME__bar);
  s->barBeat = map->map(map->handle, LV2_TIME__barBeat);
  s->beatsPerBar = map->map(map->handle, LV2_TIME__beatsPerBar);
  s->beatUnit = map->map(map->handle, LV2_TIME__beatUnit);
  return s;
}

static void connect_port(LV2_Handle h, uint32_t port, void* data) {
  Synth* s = (Synth*)h;
  switch (port) {
    case PORT_MIDI: s->midi = (const LV2_Atom_Sequence*)data; break;
    case PORT_LEFT: s->left = (float*)data; break;
    case PORT_RIGHT: s->right = (float*)data; break;
    case PORT_GAIN: s->gain = (const float*)data; break;
    case PORT_NAN: s->nan = (const float*)data; break;
    case PORT_BPM: case PORT_BAR: case PORT_BARBEAT: case PORT_METER: s->heard[port - PORT_BPM] = (float*)data; break;
  }
}

static void run(LV2_Handle h, uint32_t n) {
  Synth* s = (Synth*)h;
  LV2_ATOM_SEQUENCE_FOREACH(s->midi, ev) {
    if (ev->body.type == s->object && ((const LV2_Atom_Object*)&ev->body)->body.otype == s->position) {
      const LV2_Atom *bpm = NULL, *bar = NULL, *beat = NULL, *perBar = NULL, *unit = NULL;
      lv2_atom_object_get((const LV2_Atom_Object*)&ev->body, s->bpm, &bpm, s->bar, &bar, s->barBeat, &beat,
                          s->beatsPerBar, &perBar, s->beatUnit, &unit, 0);
      if (bpm && s->heard[0]) *s->heard[0] = ((const LV2_Atom_Float*)bpm)->body;
      if (bar && s->heard[1]) *s->heard[1] = (float)((const LV2_Atom_Long*)bar)->body;
      if (beat && s->heard[2]) *s->heard[2] = ((const LV2_Atom_Float*)beat)->body;
      if (perBar && unit && s->heard[3])
        *s->heard[3] = ((const LV2_Atom_Float*)perBar)->body * 100 + (float)((const LV2_Atom_Int*)unit)->body;
      continue;
    }
    if (ev->body.type != s->midiEvent) continue;
    const uint8_t* m = (const uint8_t*)(ev + 1);
    if ((m[0] & 0xF0) == 0xB0 && m[1] == 11) s->expression = m[2];
    if ((m[0] & 0xF0) == 0x90 && m[2] > 0) {
      int v = s->next++ % VOICES;
      s->voice[v].note = m[1];
      s->voice[v].phase = 0;
      s->voice[v].step = 2 * M_PI * 440.0 * pow(2.0, (m[1] - 69) / 12.0) / s->rate;
      s->voice[v].amp = 0.3 * m[2] / 127.0 * s->expression / 127.0;
    }
  }
  const double decay = exp(-1.0 / (0.05 * s->rate));
  const float g = s->gain ? *s->gain : 1.0f;
  for (uint32_t i = 0; i < n; ++i) {
    double x = 0;
    for (int v = 0; v < VOICES; ++v) {
      if (s->voice[v].amp < 1e-6) continue;
      x += s->voice[v].amp * sin(s->voice[v].phase);
      s->voice[v].phase += s->voice[v].step;
      s->voice[v].amp *= decay;
    }
    float y = (float)(x * g);
    if (s->nan && *s->nan > 0.5f) y = NAN;
    s->left[i] = y;
    s->right[i] = y;
  }
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor descriptor = {SYNTH_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &descriptor : NULL; }
