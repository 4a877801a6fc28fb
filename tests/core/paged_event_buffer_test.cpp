/*
 * Checks a record buffer that stores its records in pages made on demand, with the same tests run
 * on two buffer kinds. Records go in by index with Put or in order with Append; Commit then turns
 * what was appended into the readable part, which FindIndex searches by tick. Overflow reports an
 * index past the last page, and Reset clears it and opens the buffer for writing again.
 */
#include "core/paged_event_buffer.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

template <typename Buf>
class PagedEventBufferTest : public ::testing::Test {};
using BufferKinds = ::testing::Types<TEventBuf12, TEventBuf14>;
TYPED_TEST_SUITE(PagedEventBufferTest, BufferKinds);

TYPED_TEST(PagedEventBufferTest, PagesFillOnFirstUseAndStopAfterTheSixth) {
  TypeParam buf;
  using Rec = std::remove_cvref_t<decltype(buf.At(0))>;
  // index, page it lands on, stored
  struct TCase {
    uint16_t Index;
    int Page;
    bool Stored;
  };
  // A page holds 5000 records, so index 5000 is the first of page 1 and 29999 the last of page 5.
  // The rows share one buffer, so the refused index comes last: the rows before it expect Overflow
  // still clear.
  const TCase cases[] = {{4999, 0, true}, {5000, 1, true}, {29999, 5, true}, {30000, -1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    Rec r{};
    r.Time = c.Index + 1;
    if (c.Page > 0) EXPECT_FALSE(buf.PageAllocated(c.Page));
    buf.Put(r, c.Index);
    Rec back{};
    back.Time = -7;
    buf.Get(back, c.Index);
    if (c.Stored) {
      EXPECT_TRUE(buf.PageAllocated(c.Page));
      EXPECT_EQ(back.Time, c.Index + 1);
      EXPECT_FALSE(buf.Overflow);
    } else {
      EXPECT_TRUE(buf.Overflow);
      EXPECT_EQ(back.Time, -7);  // left as it was
    }
  }
  buf.Reset();
  EXPECT_FALSE(buf.Overflow);
  for (int p = 1; p < kEventBufPages; ++p) EXPECT_FALSE(buf.PageAllocated(p));
  EXPECT_TRUE(buf.PageAllocated(0));
}

TYPED_TEST(PagedEventBufferTest, AppendCommitAndFindByTick) {
  TypeParam buf;
  using Rec = std::remove_cvref_t<decltype(buf.At(0))>;
  buf.Commit();
  EXPECT_EQ(buf.FindIndex(0), 0);  // empty committed buffer
  // The Commit above ended the writing, so Reset has to open it again before the records below can
  // be committed.
  buf.Reset();
  // 12000 records fill two pages and part of a third, so the searches have to cross page borders.
  for (int i = 0; i < 12000; ++i) {
    Rec r{};
    r.Time = i * 10;
    buf.Append(r);
  }
  EXPECT_EQ(buf.CommittedCount, 0);  // nothing readable before the commit
  buf.Commit();
  EXPECT_EQ(buf.CommittedCount, 12000);
  EXPECT_EQ(buf.WriteCount, 0);
  buf.Commit();  // not writing: nothing changes
  EXPECT_EQ(buf.CommittedCount, 12000);
  struct TFind {
    int32_t Tick;
    uint16_t Index;
  };
  // The answer is the first record at or after the tick: 1 falls between 0 and 10 and gives index
  // 1, while 119991 lies past the last record's 119990 and gives the count, 12000.
  for (TFind f : {TFind{0, 0}, TFind{-5, 0}, TFind{1, 1}, TFind{50000, 5000}, TFind{119990, 11999}, TFind{119991, 12000},
                  TFind{1 << 30, 12000}}) {
    SCOPED_TRACE(f.Tick);
    EXPECT_EQ(buf.FindIndex(f.Tick), f.Index);
    // Started from an earlier answer, before or after it, the search ends
    // where the walk from the first record does, and leaves the cursor there.
    for (uint16_t from : {uint16_t{0}, uint16_t{4999}, uint16_t{12000}, uint16_t{60000}}) {
      uint16_t cursor = from;
      EXPECT_EQ(buf.FindIndex(f.Tick, &cursor), f.Index) << from;
      EXPECT_EQ(cursor, f.Index);
    }
  }
  // Records of one tick: the first of them, wherever the search starts.
  buf.Reset();
  for (int32_t t : {0, 10, 10, 10, 20}) {
    Rec r{};
    r.Time = t;
    buf.Append(r);
  }
  buf.Commit();
  for (uint16_t from : {uint16_t{0}, uint16_t{3}, uint16_t{5}}) {
    uint16_t cursor = from;
    EXPECT_EQ(buf.FindIndex(10, &cursor), 1) << from;
  }
  buf.ResetCommitted();
  EXPECT_EQ(buf.CommittedCount, 0);
  EXPECT_FALSE(buf.Writing);
}

TYPED_TEST(PagedEventBufferTest, AppendPastTheLastPageKeepsWhatWasWritten) {
  TypeParam buf;
  using Rec = std::remove_cvref_t<decltype(buf.At(0))>;
  // Six pages of 5000 take 30000 records, so the last five appends are refused.
  for (int i = 0; i < 30005; ++i) {
    Rec r{};
    r.Time = i;
    buf.Append(r);
  }
  EXPECT_TRUE(buf.Overflow);
  buf.Commit();
  EXPECT_EQ(buf.CommittedCount, 30000);
  EXPECT_EQ(buf.At(29999).Time, 29999);
  EXPECT_EQ(buf.At(0).Time, 0);
}

TYPED_TEST(PagedEventBufferTest, NotesNeedNoteNumberVelocityAndDuration) {
  using Rec = std::remove_cvref_t<decltype(std::declval<TypeParam&>().At(0))>;
  struct TCase {
    uint8_t Status, Note, Velocity;
    uint16_t Duration;
    bool Note_;
  };
  // Each false row breaks just one condition: velocity 0, duration 0, note 0, or a status outside
  // 0x90 to 0x9F.
  const TCase cases[] = {{0x90, 60, 90, 120, true},  {0x9F, 60, 90, 1, true},   {0x90, 60, 0, 120, false},
                         {0x90, 60, 90, 0, false},   {0x90, 0, 90, 120, false}, {0x80, 60, 90, 120, false},
                         {0xB0, 60, 90, 120, false}, {254, 2, 4, 120, false}};
  for (const TCase& c : cases) {
    Rec r{};
    r.Status = c.Status;
    r.Data1 = c.Note;
    r.Data2 = c.Velocity;
    r.Duration = c.Duration;
    EXPECT_EQ(IsNoteEvent(r), c.Note_) << int(c.Status) << " " << int(c.Note) << " " << int(c.Velocity) << " "
                                       << c.Duration;
  }
}

}  // namespace
}  // namespace vx
