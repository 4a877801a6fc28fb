/*
 * Checks a string list that can carry an object with each entry and keep itself sorted. Sorting
 * goes through the virtual CompareItems, so a descendant can order by its objects; the direction
 * is applied outside that comparison. Whether the list frees its objects is fixed by the
 * constructor's flag, and a counter of live objects shows at which calls it does.
 */
#include "core/sortable_list.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx {
namespace {

std::vector<std::string> Items(const TSortableList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

// Counts live objects so the tests can see which the list frees.
struct Tracked : TListObject {
  explicit Tracked(int* alive) : alive_(alive) { ++*alive_; }
  ~Tracked() override { --*alive_; }
  int* alive_;
};

// Compares by a number kept in the object, as the bar-change list does.
struct ByNumber : TListObject {
  explicit ByNumber(int n) : n(n) {}
  int n;
};
class TNumberList : public TSortableList {
 public:
  TNumberList() : TSortableList(true) {}
  int CompareItems(int a, int b) const override {
    // The casts rely on each object in the list being a ByNumber.
    return static_cast<ByNumber*>(Objects(a))->n - static_cast<ByNumber*>(Objects(b))->n;
  }
};

TEST(SortableList, SortsCaseInsensitivelyInEitherDirection) {
  TSortableList list(false);
  for (const char* s : {"b", "A", "c"}) list.Add(s);
  int changes = 0;
  // Set after the adds, so only the two reorderings below are counted.
  list.OnChange = [&] { ++changes; };
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(changes, 1);
  list.SetAscending(false);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "A"}));
  list.Sort();  // already marked sorted: nothing happens
  EXPECT_EQ(changes, 2);
}

TEST(SortableList, AscendingOnAnUnsortedListDoesNotReorder) {
  TSortableList list(false);
  for (const char* s : {"b", "A", "c"}) list.Add(s);
  // On an unsorted list this only stores the direction; the Sort below uses it.
  list.SetAscending(false);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "A", "c"}));
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "A"}));
}

TEST(SortableList, LargeListsSortFully) {
  TSortableList list(false);
  // 7919 shares no factor with 1000, so the 500 numbers differ, and adding 1000 gives each four
  // digits, which makes text order match number order.
  for (int i = 0; i < 500; ++i) list.Add(std::to_string((i * 7919) % 1000 + 1000));
  list.Sort();
  for (int i = 1; i < list.Count(); ++i) ASSERT_LE(list.Strings(i - 1), list.Strings(i));
}

TEST(SortableList, FindIsBinaryWhenSortedElseLinear) {
  TSortableList list(false);
  for (const char* s : {"delta", "alpha", "charlie"}) list.Add(s);
  int index = -1;
  EXPECT_TRUE(list.Find("ALPHA", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("bravo", index));
  list.SetSorted(true);
  EXPECT_TRUE(list.Find("Charlie", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("bravo", index));
  EXPECT_EQ(index, 1);  // where it would go
  list.Add("bravo");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
}

TEST(SortableList, OwnedObjectsAreFreedOnlyWhereTheListSaysSo) {
  int alive = 0;
  // This one is taken out with Delete, so the test has to free it itself.
  auto* kept = new Tracked(&alive);
  {
    TSortableList list(true);
    list.AddObject("a", kept);
    list.AddObject("b", new Tracked(&alive));
    list.AddObject("c", new Tracked(&alive));
    list.AddObject("d", new Tracked(&alive));
    EXPECT_EQ(alive, 4);
    list.Delete(0);
    EXPECT_EQ(alive, 4);  // Delete leaves the object alive
    list.DeleteIndexAndObject(0);
    EXPECT_EQ(alive, 3);
    list.PutObject(0, new Tracked(&alive));  // replaces and frees "c"'s object
    EXPECT_EQ(alive, 3);
    // Frees the objects of the two entries left; kept, no longer in the list, is the one still
    // alive.
    list.Clear();
    EXPECT_EQ(alive, 1);
    list.AddObject("e", new Tracked(&alive));
  }
  EXPECT_EQ(alive, 1);  // the destructor clears
  delete kept;

  TSortableList borrowing(false);
  // This object is on the stack and must not be freed by the list; the final count of 1 shows that
  // neither removal did so.
  Tracked stays(&alive);
  borrowing.AddObject("x", &stays);
  borrowing.DeleteIndexAndObject(0);
  borrowing.AddObject("y", &stays);
  borrowing.Clear();
  EXPECT_EQ(alive, 1);
}

TEST(SortableList, DescendantsSortByTheirOwnKey) {
  TNumberList list;
  // Equal strings leave the object's number as the only thing to sort by.
  for (int n : {30, 10, 20}) list.AddObject("bar", new ByNumber(n));
  list.SetSorted(true);
  EXPECT_EQ(static_cast<ByNumber*>(list.Objects(0))->n, 10);
  EXPECT_EQ(static_cast<ByNumber*>(list.Objects(2))->n, 30);
  list.SetKey(1);  // a key change re-sorts a sorted list
  list.SetAscending(false);
  EXPECT_EQ(static_cast<ByNumber*>(list.Objects(0))->n, 30);
}

}  // namespace
}  // namespace vx
