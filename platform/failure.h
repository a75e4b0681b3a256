// The run-time failure: an unchecked file error that ends the program through its termination report.
#pragma once

#include "platform/result.h"

namespace host {

// Thrown only by Fail and the Check helpers; caught only by each program's one termination path.
struct RunTimeFailure {
  DosError number;
};

[[noreturn]] void Fail(DosError number);

// A failed status ends the program with its DOS error number.
inline void Check(Status status) {
  if (!status.ok()) Fail(status.error());
}

template <class T>
T Check(Result<T> result) {
  if (!result.ok()) Fail(result.error());
  return std::move(result).value();
}

}  // namespace host
