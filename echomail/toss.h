// TOSS: stored messages above each directory's high-water mark appended to the board's base.
#pragma once

namespace echo {

void Toss();

}  // namespace echo
