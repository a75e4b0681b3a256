// Outcomes of host calls: a DOS error number, or a value. Error 0 means success.
#pragma once

#include <cstdint>
#include <utility>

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

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}         // NOLINT: implicit from a value
  Result(Status status) : error_(status.error()) {}     // NOLINT: implicit from a failure
  bool ok() const { return error_ == dos::Ok; }
  DosError error() const { return error_; }
  Status status() const { return Status(error_); }
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }

 private:
  T value_{};
  DosError error_ = dos::Ok;
};

}  // namespace host
