#pragma once
// The handle table: 32-bit handles that stand for native pointers where a
// record keeps an address in a 32-bit field (the packed payload of sysex and
// audio-region events, notification parameters). The platform layer is one
// shared library, so the program and the engine library see one table.
//
// Registering and releasing take a lock and may run on any thread; looking a
// handle up never blocks and is safe on any thread while another registers.
// One pointer has one handle at a time: registering it again gives the same
// handle. Handle 0 stands for nil. A released handle is given out again only
// after every other free handle, so a stale handle rarely meets a new block.
#include <cstddef>
#include <cstdint>

namespace vx {

using THandle = uint32_t;

// The handle of p, registering it when it has none; 0 for nil, and 0 when
// the table is full.
THandle RegisterHandle(void* p);
// The handle p already has, 0 when it has none.
THandle FindHandle(const void* p);
// The pointer of a handle; nil for 0, a released or an unknown handle.
void* HandleTarget(THandle h);
// Forgets the handle (its pointer is not freed); unknown handles are ignored.
void ReleaseHandle(THandle h);
// Forgets the handle of p, when it has one.
void ReleasePointerHandle(const void* p);
// Number of live handles.
size_t LiveHandleCount();

}  // namespace vx
