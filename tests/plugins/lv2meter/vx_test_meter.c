/* A small LV2 effect with the ports a plug-in's own UI talks through: audio
   passes unchanged, "level" (a control output) holds each block's peak, and
   the atom output "notify" echoes every atom the atom input "control"
   received; once anything arrived there (the UI said it is listening) each
   block also sends its peak as an atom:Float, as meters do. The atom input
   "time" takes the transport position: "frame" (a control output) holds the
   last time:frame received, -1 before any. */
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#define METER_URI "urn:vxw:test:meter"
enum { PORT_IN = 0, PORT_OUT, PORT_CONTROL, PORT_NOTIFY, PORT_LEVEL, PORT_TIME, PORT_FRAME };

typedef struct {
  const float* in;
  float* out;
  const LV2_Atom_Sequence* control;
  LV2_Atom_Sequence* notify;
  float* level;
  const LV2_Atom_Sequence* time;
  float* frame;
  LV2_Atom_Forge forge;
  LV2_URID atomFloat, atomLong, atomObject, timePosition, timeFrame;
  float lastFrame;
  int listening;
} Meter;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path, const LV2_Feature* const* f) {
  (void)d; (void)rate; (void)path;
  LV2_URID_Map* map = NULL;
  for (int i = 0; f && f[i]; ++i)
    if (!strcmp(f[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)f[i]->data;
  if (!map) return NULL;
  Meter* m = (Meter*)calloc(1, sizeof(Meter));
  lv2_atom_forge_init(&m->forge, map);
  m->atomFloat = map->map(map->handle, LV2_ATOM__Float);
  m->atomLong = map->map(map->handle, LV2_ATOM__Long);
  m->atomObject = map->map(map->handle, LV2_ATOM__Object);
  m->timePosition = map->map(map->handle, LV2_TIME__Position);
  m->timeFrame = map->map(map->handle, LV2_TIME__frame);
  m->lastFrame = -1;
  return m;
}

static void connect_port(LV2_Handle h, uint32_t port, void* data) {
  Meter* m = (Meter*)h;
  switch (port) {
    case PORT_IN: m->in = (const float*)data; break;
    case PORT_OUT: m->out = (float*)data; break;
    case PORT_CONTROL: m->control = (const LV2_Atom_Sequence*)data; break;
    case PORT_NOTIFY: m->notify = (LV2_Atom_Sequence*)data; break;
    case PORT_LEVEL: m->level = (float*)data; break;
    case PORT_TIME: m->time = (const LV2_Atom_Sequence*)data; break;
    case PORT_FRAME: m->frame = (float*)data; break;
  }
}

static void run(LV2_Handle h, uint32_t n) {
  Meter* m = (Meter*)h;
  float peak = 0;
  for (uint32_t i = 0; i < n; ++i) {
    m->out[i] = m->in[i];
    if (fabsf(m->in[i]) > peak) peak = fabsf(m->in[i]);
  }
  *m->level = peak;
  LV2_ATOM_SEQUENCE_FOREACH(m->time, ev) {
    if (ev->body.type != m->atomObject) continue;
    const LV2_Atom_Object* obj = (const LV2_Atom_Object*)&ev->body;
    if (obj->body.otype != m->timePosition) continue;
    const LV2_Atom* frame = NULL;
    lv2_atom_object_get(obj, m->timeFrame, &frame, 0);
    if (frame && frame->type == m->atomLong) m->lastFrame = (float)((const LV2_Atom_Long*)frame)->body;
  }
  *m->frame = m->lastFrame;
  const uint32_t space = m->notify->atom.size;
  lv2_atom_forge_set_buffer(&m->forge, (uint8_t*)m->notify, space);
  LV2_Atom_Forge_Frame frame;
  lv2_atom_forge_sequence_head(&m->forge, &frame, 0);
  LV2_ATOM_SEQUENCE_FOREACH(m->control, ev) {
    m->listening = 1;
    lv2_atom_forge_frame_time(&m->forge, 0);
    lv2_atom_forge_write(&m->forge, &ev->body, sizeof(LV2_Atom) + ev->body.size);
  }
  if (m->listening) {
    lv2_atom_forge_frame_time(&m->forge, 0);
    lv2_atom_forge_float(&m->forge, peak);
  }
  lv2_atom_forge_pop(&m->forge, &frame);
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor descriptor = {METER_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &descriptor : NULL; }
