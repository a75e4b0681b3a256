// RUMOR.DAT held in memory: the oneliners, the one shown, and whether anything was changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pstring.h"

namespace dvu {

// One record of RUMOR.DAT; the file has no header.
using Oneliner = bbs::PString<65>;
static_assert(sizeof(Oneliner) == 66);

// Oneliners are numbered 1 to Count(); current is 0 only while the list is empty.
class OnelinerList {
 public:
  // The whole records of the file's bytes; a trailing partial record is left out.
  static OnelinerList FromBytes(std::string_view bytes);
  std::string ToBytes() const;

  int Count() const { return static_cast<int>(lines_.size()); }
  int Current() const { return current_; }
  bool Changed() const { return changed_; }
  bool Empty() const { return lines_.empty(); }
  const Oneliner& At(int number) const { return lines_[static_cast<std::size_t>(number - 1)]; }

  void Next() { ++current_; KeepInRange(); }
  void Previous() { --current_; KeepInRange(); }
  // Numbers outside 1 to Count() leave the current oneliner as it is.
  void GoTo(std::int32_t number);
  // Stores the text (cut to 65 characters) as the current oneliner; bytes behind it stay.
  void StoreCurrent(std::string_view text);
  // A new oneliner at the end, which becomes the current one.
  void Add(std::string_view text);
  // Deletes the current oneliner; returns the number reported ("Deleted #n").
  int DeleteCurrent();

 private:
  // After the last comes the first and before the first the last.
  void KeepInRange();

  std::vector<Oneliner> lines_;
  int current_ = 0;
  bool changed_ = false;
};

}  // namespace dvu
