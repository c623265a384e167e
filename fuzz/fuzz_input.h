// The fuzz targets' reader of their input: bytes, length-prefixed strings
// and the rest, with zeros past the end.

#ifndef TOLVEK_FUZZ_FUZZ_INPUT_H_
#define TOLVEK_FUZZ_FUZZ_INPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvek::testing {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes(size_t n) {
    n = std::min(n, size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  std::string String() { return Bytes(Byte()); }
  std::string Rest() { return Bytes(size_ - at_); }
  bool AtEnd() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A broken invariant: said, then the process aborts, which the fuzzer
// takes as a finding.
[[noreturn]] inline void Offence(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace tolvek::testing

#endif  // TOLVEK_FUZZ_FUZZ_INPUT_H_
