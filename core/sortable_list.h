#pragma once
// A string list with an object per item that can own those objects and sort
// itself by an overridable comparison, in either direction. The main window
// keeps its lists of open windows in such lists; the per-bar change records
// live in a descendant that compares by bar number.
#include <functional>
#include <string>
#include <vector>

namespace vx {

// Base of the objects a list can own.
class TListObject {
 public:
  virtual ~TListObject() = default;
};

class TSortableList {
 public:
  explicit TSortableList(bool ownsObjects);
  virtual ~TSortableList();
  TSortableList(const TSortableList&) = delete;
  TSortableList& operator=(const TSortableList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(static_cast<size_t>(index)).text; }
  TListObject* Objects(int index) const { return items_.at(static_cast<size_t>(index)).object; }
  bool OwnsObjects() const { return ownsObjects_; }

  // Adds at the end, or at the sorted position when the list is sorted.
  int Add(const std::string& text);
  int AddObject(const std::string& text, TListObject* object);
  void Exchange(int a, int b);
  int IndexOf(const std::string& text) const;

  virtual void PutObject(int index, TListObject* object);
  virtual void Clear();
  // Removes the item; its object stays alive.
  virtual void Delete(int index);
  // Frees the item's object when the list owns it, then removes the item.
  void DeleteIndexAndObject(int index);
  // Binary search when sorted (index = the insertion point when absent),
  // else a linear search; case-insensitive.
  virtual bool Find(const std::string& text, int& index) const;
  virtual void Sort();
  // Negative when item a goes before item b: the case-insensitive comparison
  // of their strings. Descendants compare by their own key.
  virtual int CompareItems(int a, int b) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  bool Ascending() const { return ascending_; }
  void SetAscending(bool value);
  int Key() const { return key_; }
  void SetKey(int value);

  std::function<void()> OnChanging;
  std::function<void()> OnChange;

  // The comparison of strings the list uses.
  static int CompareText(const std::string& a, const std::string& b);

 protected:
  void Changing();
  void Changed();

 private:
  struct Item {
    std::string text;
    TListObject* object = nullptr;
  };
  void QuickSort(int left, int right);
  int DirectedCompare(int a, int b) const;

  std::vector<Item> items_;
  bool ownsObjects_;
  bool sorted_ = false;
  bool ascending_ = true;
  int key_ = 0;
};

}  // namespace vx
