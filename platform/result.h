// Outcomes of host calls: a DOS error number, or a value. Error 0 means success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

// Debug and sanitizer builds stop at a value read from a failed result (and at a result made
// from a success without a value); a release build reads the empty value as before.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define DRAVELON_CHECKED_RESULTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVELON_CHECKED_RESULTS 1
#endif
#endif

namespace host {

using DosError = std::uint16_t;

// The DOS error numbers that the programs report.
namespace dos {
inline constexpr DosError Ok = 0;
inline constexpr DosError FileNotFound = 2;
inline constexpr DosError PathNotFound = 3;
inline constexpr DosError TooManyOpenFiles = 4;
inline constexpr DosError AccessDenied = 5;      // also a sharing conflict
inline constexpr DosError InvalidHandle = 6;
inline constexpr DosError NotEnoughMemory = 8;
inline constexpr DosError InvalidDrive = 15;
inline constexpr DosError NotSameDevice = 17;    // a rename across file systems
inline constexpr DosError NoMoreFiles = 18;
inline constexpr DosError ShortRead = 100;        // fewer bytes than a whole record
inline constexpr DosError WriteFault = 101;       // disk full, short write
inline constexpr DosError FileNotOpen = 103;
}  // namespace dos

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  constexpr Status(DosError error) : error_(error) {}  // NOLINT: implicit from an error number
  constexpr bool ok() const { return error_ == dos::Ok; }
  constexpr DosError error() const { return error_; }

 private:
  DosError error_ = dos::Ok;
};

namespace result_detail {
[[noreturn]] inline void Misused(const char* what, DosError error) {
  std::fprintf(stderr, "host::Result: %s (DOS error %u)\n", what, static_cast<unsigned>(error));
  std::abort();
}
}  // namespace result_detail

// A value, or the DOS error that stood in its way: value() is for a result that is ok().
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit from a value
  Result(Status status) : error_(status.error()) {      // NOLINT: implicit from a failure
#ifdef DRAVELON_CHECKED_RESULTS
    if (status.ok()) result_detail::Misused("a result made from a success has no value", error_);
#endif
  }
  bool ok() const { return error_ == dos::Ok; }
  DosError error() const { return error_; }
  Status status() const { return Status(error_); }
  T& value() & {
    Checked();
    return value_;
  }
  const T& value() const& {
    Checked();
    return value_;
  }
  T&& value() && {
    Checked();
    return std::move(value_);
  }

 private:
  void Checked() const {
#ifdef DRAVELON_CHECKED_RESULTS
    if (!ok()) result_detail::Misused("value() read from a failed result", error_);
#endif
  }

  T value_{};
  DosError error_ = dos::Ok;
};

}  // namespace host
