// A growable byte buffer that, unlike std::string, does not zero the room it
// hands out: rows are written straight into it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace gascalc_table {

class text_buffer {
 public:
  text_buffer() = default;
  text_buffer(text_buffer&& other) noexcept { swap(other); }
  text_buffer& operator=(text_buffer&& other) noexcept {
    text_buffer(std::move(other)).swap(*this);
    return *this;
  }
  void swap(text_buffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Room for at least `n` more bytes after the end; grows (allocates) when
  // needed. The pointer is valid until the next call that grows.
  char* room(size_t n) {
    if (capacity_ - size_ < n) grow(size_ + n);
    return data_.get() + size_;
  }
  // Makes room for `n` more bytes in one allocation, if there is not.
  void reserve(size_t n) {
    if (capacity_ - size_ < n) grow(size_ + n);
  }
  // Marks everything up to `end`, a pointer into the last room, as written.
  void commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
  // Marks `n` more bytes of the last room as written.
  void commit_size(size_t n) { size_ += n; }
  void append(std::string_view s) {
    char* p = room(s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    size_ += s.size();
  }
  void truncate(size_t size) { size_ = size; }
  // Drops the first `n` bytes, moving the rest to the front.
  void erase_front(size_t n) {
    if (n < size_) std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ = n < size_ ? size_ - n : 0;
  }
  void clear() { size_ = 0; }
  // Frees the storage when it has grown past `limit` bytes.
  void release_above(size_t limit) {
    if (capacity_ > limit) data_.reset(), capacity_ = 0, size_ = 0;
  }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_.get(); }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void grow(size_t need) {
    size_t capacity = capacity_ == 0 ? need : 2 * capacity_;
    if (capacity < need) capacity = need;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace gascalc_table
