// ACTION.DAT: the board's action file, 350-byte records of a name and four texts, no header.
#pragma once

#include <array>
#include <cstddef>

#include "common/pstring.h"

namespace torvanic {

inline constexpr const char* ActionFileName = "ACTION.DAT";

struct ActionRecord {
  bbs::PString<25> ActionName;                 // 0
  std::array<bbs::PString<80>, 4> ActionText;  // 26, 107, 188, 269
};
static_assert(sizeof(bbs::PString<80>) == 81);
static_assert(sizeof(ActionRecord) == 350);
static_assert(offsetof(ActionRecord, ActionText) == 26);

}  // namespace torvanic
