#pragma once
// The JACK driver's recording and level-meter queues. The buffer switch runs
// on the driver's thread and touches no window or file: it copies each
// buffer's input pairs into a preallocated ring and hands the output peaks to
// the meters. The main window's 10 ms timer (and the transport's stop) drains
// the ring on the main thread: the input meters get every block, and while
// recording each block goes to its port's take file.
//
// Nothing is dropped silently: when the ring is full the block is counted
// as lost and written as silence in its place, so later input stays in time,
// and the loss is reported after the stop.
//
// Threads: CreateAsioQueues, FreeAsioQueues, FeedVUFromAsio and
// CloseAsioTakeFiles on the main thread; QueueAsioInputBlock,
// CommitAsioInputBlocks and QueueAsioOutputForVU on the driver's thread,
// where they allocate nothing and take no lock.
#include <atomic>
#include <cstdint>

#include "audioengine/level_queue.h"

namespace vx {

extern TLevelQueue AsioOutputLevelQueue;

// Makes the ring for the input pairs in use (after the driver's buffers).
void CreateAsioQueues(int32_t inputPorts);
void FreeAsioQueues();
int32_t InputRingSize();

// Driver thread: one port's two channels of the current buffer half, then
// the commit of the whole slot.
void QueueAsioInputBlock(int32_t port, const void* left, const void* right);
void CommitAsioInputBlocks();
// Driver thread: peaks of the metered port's interleaved stereo floats (the
// main thread's drain hands them on, joined, to the output meters).
void QueueAsioOutputForVU(const float* mix, int32_t frames);

// Blocks queued from now on are recorded (the input start); with "ASIO
// Always On" from the third block on.
void MarkAsioRecordStart();
// Passes of the metered port the output meters take at a time (at least
// 50 ms of them); 0 while the driver has no rate or buffers.
int32_t AsioMeterBlocksPerFeed();
// Main thread: drains the ring into the meters and the take files.
void FeedVUFromAsio();
// Drains what is left and closes the take files.
void CloseAsioTakeFiles();
// Stops the driver, its take files closed first.
void StopAsioWithTakes();

}  // namespace vx
