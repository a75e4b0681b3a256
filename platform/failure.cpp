// The run-time failure: an unchecked file error that ends the program through its termination report.
#include "platform/failure.h"

namespace host {

void Fail(DosError number) { throw RunTimeFailure{number}; }

}  // namespace host
