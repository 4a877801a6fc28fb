// Test effects that misbehave when their code runs: one crashes, one hangs,
// one crashes only once the file named by VX_TEST_CRASH_FILE exists (so a
// scan passes it and a later load into a slot dies). Otherwise they copy
// their input to their output.
#include <lv2/core/lv2.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef struct {
  const float* in;
  float* out;
  float* gain;
} Bad;

static LV2_Handle instantiate_ok(const LV2_Descriptor* d, double rate, const char* path,
                                 const LV2_Feature* const* f) {
  (void)d; (void)rate; (void)path; (void)f;
  return calloc(1, sizeof(Bad));
}

static LV2_Handle instantiate_crash(const LV2_Descriptor* d, double rate, const char* path,
                                    const LV2_Feature* const* f) {
  (void)d; (void)rate; (void)path; (void)f;
  raise(SIGSEGV);
  return NULL;
}

static LV2_Handle instantiate_crash_later(const LV2_Descriptor* d, double rate, const char* path,
                                          const LV2_Feature* const* f) {
  const char* file = getenv("VX_TEST_CRASH_FILE");
  struct stat st;
  if (file && stat(file, &st) == 0) raise(SIGSEGV);
  return instantiate_ok(d, rate, path, f);
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Bad* b = (Bad*)h;
  if (port == 0) b->in = (const float*)data;
  else if (port == 1) b->out = (float*)data;
  else b->gain = (float*)data;
}

static void run_copy(LV2_Handle h, uint32_t n) {
  Bad* b = (Bad*)h;
  const float g = b->gain ? *b->gain : 1.0f;
  for (uint32_t i = 0; i < n; ++i) b->out[i] = b->in[i] * g;
}

static void run_hang(LV2_Handle h, uint32_t n) {
  (void)h; (void)n;
  for (;;) pause();
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor crash = {"urn:vxw:test:crash", instantiate_crash, connect, NULL, run_copy, NULL, cleanup, NULL};
static const LV2_Descriptor hang = {"urn:vxw:test:hang", instantiate_ok, connect, NULL, run_hang, NULL, cleanup, NULL};
static const LV2_Descriptor later = {"urn:vxw:test:crashlater", instantiate_crash_later, connect, NULL, run_copy, NULL,
                                     cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  switch (index) {
    case 0: return &crash;
    case 1: return &hang;
    case 2: return &later;
    default: return NULL;
  }
}
