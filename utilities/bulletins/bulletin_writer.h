// A bulletin written beside the old one and renamed over it when complete, so callers never see
// half a bulletin. Lines end with CR LF; failures are run-time failures.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace dvu {

class BulletinWriter {
 public:
  explicit BulletinWriter(std::string_view dosPath);
  void Line(std::string_view text = {});
  void Commit();

 private:
  void Flush();
  host::ReplacementFile file_;
  std::string pending_;
};

}  // namespace dvu
