// The tag module's counted allocation pair. Every ID3v2 field text and every
// work buffer of the ID3v2 commands is taken and given back through it, and
// `nalloc` counts the buffers currently taken, so a caller can tell that a
// sequence of commands gave back everything it took ("v2cleanup" returns the
// count after its release).
//
// Internal to the tag module and its tests: the engine's entry point never
// sees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::tags {

// A buffer of `size` bytes (at least one), or nullptr when memory runs out.
// Counts +1 on success.
char* countedAlloc(std::size_t size);

// Gives a buffer back; counts -1. nullptr is ignored and not counted.
void countedFree(char* buffer);

// The number of buffers currently taken from countedAlloc.
int32_t nalloc();

// A buffer of the counted allocator that is given back at scope exit.
class CountedBuffer {
 public:
  CountedBuffer() = default;
  explicit CountedBuffer(std::size_t size) : data_(countedAlloc(size)), size_(data_ ? size : 0) {}
  ~CountedBuffer() { countedFree(data_); }
  CountedBuffer(const CountedBuffer&) = delete;
  CountedBuffer& operator=(const CountedBuffer&) = delete;

  bool ok() const { return data_ != nullptr; }
  char* data() { return data_; }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data_); }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vek::tags
