#pragma once
// Fresh shared records and one-record tempo and meter maps for each test, set
// up through the program's own start-up routines.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx::test {

class SongMapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    // A fresh song has no changes, whatever the test before this one did.
    Song.SongModified = false;
  }

  // Tempo changes (tick, BPM) after the 120 BPM record at tick 0.
  static void SetTempos(std::initializer_list<std::pair<int32_t, double>> changes) {
    for (const auto& [tick, bpm] : changes) ASSERT_TRUE(InsertTempo(tick, false, bpm));
  }

  // Appends a meter change at a measure (after the last one) as a song reader does.
  static void AddMeter(uint16_t measure, uint8_t numerator, uint8_t denominator) {
    const int32_t time = MeasureToTick(measure);
    MeterRec* r = AllocMeterRec();
    ASSERT_NE(r, nullptr);
    r->Measure = measure;
    r->Time = time;
    r->Numerator = numerator;
    r->Denominator = denominator;
    r->last = MeterTail;
    MeterTail->next = r;
    MeterTail = r;
  }

  static bool InTempoMap(const TempoRec* rec) {
    for (TempoRec* r = TempoHead;; r = r->next) {
      if (r == rec) return true;
      if (r == TempoTail) return false;
    }
  }
};

}  // namespace vx::test
