// Memory in anonymous mappings of its own: the store's reserved range and the graphs'
// large arrays, both with huge pages where the system allows them.
#pragma once

#include <cstddef>

namespace lumetra {

// A private anonymous mapping of `bytes`, or nullptr when the system refuses it. With
// `reserve_only` no swap is set aside: a page costs memory only once it is written.
void* MapAnonymous(std::size_t bytes, bool reserve_only);
void Unmap(void* p, std::size_t bytes);
// Hands the pages of [p, p + bytes) back to the system; they read as zeros again.
void DiscardPages(void* p, std::size_t bytes);
// Asks for huge pages over [p, p + bytes): a paint reads a few bytes from every few
// kilobytes of many arrays, and small pages miss the TLB and cost more faults to fill.
void AdviseHugePages(void* p, std::size_t bytes);

// Raw memory in its own mapping, rounded up to whole huge pages.
class MappedBytes {
 public:
  MappedBytes() = default;
  explicit MappedBytes(std::size_t bytes);
  MappedBytes(MappedBytes&& o) noexcept;
  MappedBytes& operator=(MappedBytes&& o) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// A fixed-size array of trivially copyable values, uninitialised, in its own mapping.
template <typename T>
class MappedArray {
 public:
  MappedArray() = default;
  explicit MappedArray(std::size_t count) : bytes_(count * sizeof(T)), size_(count) {}
  T* data() const { return static_cast<T*>(bytes_.data()); }
  T& operator[](std::size_t i) const { return data()[i]; }
  std::size_t size() const { return size_; }

 private:
  MappedBytes bytes_;
  std::size_t size_ = 0;
};

}  // namespace lumetra
