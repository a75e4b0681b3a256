// The names of USERS.IDX (entries 1 to the last) held as a set of exact bytes, so that a
// name is looked up once instead of scanning the index for every message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/file.h"

namespace dvu {

class UserNameSet {
 public:
  // Reads every entry after the placeholder of an open USERS.IDX; a failed read is a run-time failure.
  void Load(host::RecordFile& index);
  // Same length and the same bytes: no case folding, no trimming.
  bool Contains(std::string_view name) const { return names_.find(name) != names_.end(); }
  std::size_t Size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> names_;
};

}  // namespace dvu
