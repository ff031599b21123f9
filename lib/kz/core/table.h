// kz/core/table.h: the fixed tables and the resizable byte array.
// Every subscript is checked; one outside the table throws kz::SubscriptError, whose message is
// "Subscript out of range". Tables are meant for static storage, so they are zero at start-up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kz/core/errors.h"

namespace kz {

template <typename T, long First, long Last>
class Table {
 public:
  static constexpr long first = First;
  static constexpr long last = Last;
  static constexpr std::size_t size = static_cast<std::size_t>(Last - First + 1);

  T& operator[](long i) {
    if (i < First || i > Last) throw SubscriptError();
    return cells_[static_cast<std::size_t>(i - First)];
  }
  const T& operator[](long i) const {
    if (i < First || i > Last) throw SubscriptError();
    return cells_[static_cast<std::size_t>(i - First)];
  }
  // Raw storage for bulk copies that have checked their whole range first.
  T* data() { return cells_.data(); }
  const T* data() const { return cells_.data(); }
  // Back to the start-up state. A table of plain data is zeroed in one pass: filling it with T{}
  // would first build a zero copy of a whole element (a 900 KB image plane) and then copy it.
  void clear() {
    if constexpr (std::is_trivially_copyable_v<T>) {
      std::memset(static_cast<void*>(cells_.data()), 0, sizeof cells_);
    } else {
      cells_.fill(T{});
    }
  }

 private:
  std::array<T, size> cells_{};
};

// A fixed table of large slots, each a Table (a virtual file's bytes, an image plane), that
// remembers which slots were handed out since it was last cleared, so that clearing zeroes only
// those. Zeroing all of them would write megabytes that no one has touched since start-up, and so
// make the system hand the program all of that memory at every start. Subscripts are checked as in
// Table; a const subscript marks nothing, since nothing can be written through it.
template <typename T, long First, long Last>
class SlotTable {
 public:
  static constexpr long first = First;
  static constexpr long last = Last;
  static constexpr std::size_t size = static_cast<std::size_t>(Last - First + 1);

  T& operator[](long i) {
    T& slot = slots_[i];
    handed_out_[static_cast<std::size_t>(i - First)] = true;
    return slot;
  }
  const T& operator[](long i) const { return slots_[i]; }
  // Back to the start-up state: every slot handed out since the last clear is zeroed.
  void clear() {
    for (long i = First; i <= Last; ++i) {
      bool& handed_out = handed_out_[static_cast<std::size_t>(i - First)];
      if (!handed_out) continue;
      slots_[i].clear();
      handed_out = false;
    }
  }

 private:
  Table<T, First, Last> slots_;
  std::array<bool, size> handed_out_{};
};

// A byte array indexed from 0; its size is its upper bound + 1. Also used as a bit array, one
// stream bit per element.
class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(std::size_t n) : bytes_(n, 0) {}
  ByteArray(std::initializer_list<std::uint8_t> init) : bytes_(init) {}
  explicit ByteArray(std::vector<std::uint8_t> v) : bytes_(std::move(v)) {}

  std::uint8_t& operator[](long i) {
    if (i < 0 || static_cast<std::size_t>(i) >= bytes_.size()) throw SubscriptError();
    return bytes_[static_cast<std::size_t>(i)];
  }
  std::uint8_t operator[](long i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= bytes_.size()) throw SubscriptError();
    return bytes_[static_cast<std::size_t>(i)];
  }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Makes the array n zero bytes (a fresh array of n elements, as a resize that keeps nothing).
  void assign_zero(std::size_t n) { bytes_.assign(n, 0); }
  // Grows or shrinks the array, keeping its first elements.
  void resize(std::size_t n) { bytes_.resize(n, 0); }
  std::vector<std::uint8_t>& vec() { return bytes_; }
  const std::vector<std::uint8_t>& vec() const { return bytes_; }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  bool operator==(const ByteArray&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

using BitArray = ByteArray;

}  // namespace kz
