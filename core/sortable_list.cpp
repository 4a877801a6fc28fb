/*
 * Keeps strings with attached objects in a vector and orders them by a quicksort that reaches
 * items only through their indexes, so a descendant can change the order by overriding
 * CompareItems. Changes to the contents are bracketed by Changing and Changed, which call the
 * optional handlers. The sorted flag decides whether adding and finding use a binary search, and
 * changing direction or key on a sorted list sorts it again.
 */
#include "core/sortable_list.h"

#include <cwctype>

#include "core/language_text.h"

namespace vx {

TSortableList::TSortableList(bool ownsObjects) : ownsObjects_(ownsObjects) {}

TSortableList::~TSortableList() {
  // The handlers are dropped first so that Clear cannot call back into their owner during
  // destruction. A descendant's Clear override is not reached from here.
  OnChanging = nullptr;
  OnChange = nullptr;
  Clear();
}

void TSortableList::Changing() {
  if (OnChanging) OnChanging();
}

void TSortableList::Changed() {
  if (OnChange) OnChange();
}

// The first differing character decides, and otherwise the shorter string goes first: "ab" comes
// before "ABC", while "ab" equals "AB".
int TSortableList::CompareText(const std::string& a, const std::string& b) {
  // Letters compare without regard to case, the rest by character code.
  const std::u16string wa = Utf8ToWide(a), wb = Utf8ToWide(b);
  const size_t n = wa.size() < wb.size() ? wa.size() : wb.size();
  for (size_t i = 0; i < n; ++i) {
    const wint_t ca = std::towlower(wa[i]), cb = std::towlower(wb[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (wa.size() == wb.size()) return 0;
  return wa.size() < wb.size() ? -1 : 1;
}

int TSortableList::Add(const std::string& text) { return AddObject(text, nullptr); }

int TSortableList::AddObject(const std::string& text, TListObject* object) {
  int index = Count();
  // Find sets index even when the text is absent, and duplicates are accepted.
  if (sorted_) Find(text, index);
  Changing();
  items_.insert(items_.begin() + index, Item{text, object});
  Changed();
  return index;
}

void TSortableList::Exchange(int a, int b) {
  std::swap(items_.at(static_cast<size_t>(a)), items_.at(static_cast<size_t>(b)));
}

int TSortableList::IndexOf(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareText(items_[static_cast<size_t>(i)].text, text) == 0) return i;
  return -1;
}

void TSortableList::PutObject(int index, TListObject* object) {
  Item& item = items_.at(static_cast<size_t>(index));
  Changing();
  // Putting the same object back must not free it, as the item would then hold a dangling pointer.
  if (ownsObjects_ && item.object != object) delete item.object;
  item.object = object;
  Changed();
}

void TSortableList::Clear() {
  if (items_.empty()) return;
  Changing();
  if (ownsObjects_)
    for (Item& item : items_) delete item.object;
  items_.clear();
  Changed();
}

void TSortableList::Delete(int index) {
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TSortableList::DeleteIndexAndObject(int index) {
  if (ownsObjects_) {
    delete items_.at(static_cast<size_t>(index)).object;
    // Delete runs OnChanging while the item is still listed, so the freed pointer is cleared
    // before that.
    items_[static_cast<size_t>(index)].object = nullptr;
  }
  Delete(index);
}

bool TSortableList::Find(const std::string& text, int& index) const {
  if (!sorted_) {
    index = IndexOf(text);
    return index >= 0;
  }
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareText(items_[static_cast<size_t>(mid)].text, text);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // The search goes on to the left after a match, so index ends at the first equal item:
      // looking for b in a, b, b, c gives 1.
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

int TSortableList::CompareItems(int a, int b) const {
  return CompareText(items_[static_cast<size_t>(a)].text, items_[static_cast<size_t>(b)].text);
}

int TSortableList::DirectedCompare(int a, int b) const {
  return ascending_ ? CompareItems(a, b) : -CompareItems(a, b);
}

// In-place quicksort, the middle index as pivot; the pivot position follows
// its item when that item is exchanged. Not stable.
void TSortableList::QuickSort(int left, int right) {
  int i;
  do {
    i = left;
    int j = right;
    int p = (left + right) / 2;
    do {
      while (DirectedCompare(i, p) < 0) ++i;
      while (DirectedCompare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) Exchange(i, j);
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j);
    left = i;
  } while (i < right);
}

void TSortableList::Sort() {
  if (sorted_ || Count() < 2) return;
  Changing();
  QuickSort(0, Count() - 1);
  Changed();
}

void TSortableList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sort returns at once when the flag is set, so it has to run before the flag changes. Clearing
  // the flag leaves the order as it is.
  if (value) Sort();
  sorted_ = value;
}

void TSortableList::SetAscending(bool value) {
  if (ascending_ == value) return;
  ascending_ = value;
  if (sorted_) {
    // Switching the flag off and on is what makes Sort run again in the new direction.
    SetSorted(false);
    SetSorted(true);
  }
}

// The comparison here ignores the key; it serves descendants whose CompareItems reads Key().
void TSortableList::SetKey(int value) {
  if (key_ == value) return;
  key_ = value;
  if (sorted_) {
    SetSorted(false);
    SetSorted(true);
  }
}

}  // namespace vx
