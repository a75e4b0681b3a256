// RUMOR.DAT held in memory: paging, goto, edit, add and delete on the table of oneliners.
#include "utilities/oneliners/oneliner_list.h"

#include <algorithm>
#include <cstring>

namespace dvu {

// Copies the file's records into a vector, works on them there and copies them back. StoreCurrent
// and DeleteCurrent index with current_ - 1, so each change of position must leave current_
// between 1 and Count(), or at 0 when the list is empty. StoreCurrent, Add and DeleteCurrent set
// changed_, and nothing here clears it.
OnelinerList OnelinerList::FromBytes(std::string_view bytes) {
  OnelinerList list;
  std::size_t whole = bytes.size() / sizeof(Oneliner);
  list.lines_.resize(whole);
  if (whole > 0) std::memcpy(list.lines_.data(), bytes.data(), whole * sizeof(Oneliner));
  list.current_ = whole > 0 ? 1 : 0;
  return list;
}

std::string OnelinerList::ToBytes() const {
  std::string bytes(lines_.size() * sizeof(Oneliner), '\0');
  if (!lines_.empty()) std::memcpy(bytes.data(), lines_.data(), bytes.size());
  return bytes;
}

void OnelinerList::KeepInRange() {
  if (lines_.empty()) {
    current_ = 0;
    return;
  }
  if (current_ > Count()) current_ = 1;
  if (current_ < 1) current_ = Count();
}

void OnelinerList::GoTo(std::int32_t number) {
  if (number >= 1 && number <= Count()) current_ = number;
}

void OnelinerList::StoreCurrent(std::string_view text) {
  if (lines_.empty()) return;
  lines_[static_cast<std::size_t>(current_ - 1)].assign(text);
  changed_ = true;
}

void OnelinerList::Add(std::string_view text) {
  lines_.emplace_back();
  lines_.back().assign(text);
  current_ = Count();
  changed_ = true;
}

int OnelinerList::DeleteCurrent() {
  if (lines_.empty()) return 0;
  int reported = current_;
  lines_.erase(lines_.begin() + (current_ - 1));
  // Of five oneliners, deleting 5 shows 4 rather than wrapping to 1; deleting 2 stays at 2, which
  // was 3 before.
  if (reported > Count()) current_ = reported - 1;
  changed_ = true;
  KeepInRange();
  return reported;
}

}  // namespace dvu
