// The fault hook of test builds (see fault_injection.h).
#include "platform/fault_injection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace host::fault {
namespace {

// Counts the host calls of each kind and makes one chosen call fail, as two environment variables
// ask. The first Take reads them through Load and Parse into one static plan; each Take then
// raises the counter of its kind and compares it with the planned number. The Step it returns
// tells the caller whether to make the call, shorten it or fail. At exit WriteCounts puts the same
// plan's counters in a file, and a plan that Parse cannot use ends the process through Refuse.
constexpr const char* KindNames[] = {"open", "close", "read",  "write", "seek", "truncate",
                                     "rename", "delete", "search", "chdir", "sync"};
constexpr int KindCount = static_cast<int>(Kind::Count);
// The names are indexed by the value of Kind, so both lists must keep the same order; this checks
// their length only.
static_assert(sizeof KindNames / sizeof KindNames[0] == KindCount);

// The host error that the layer reports as each DOS error number.
struct DosRow {
  int dos;
  int errnoValue;
};
constexpr DosRow DosRows[] = {{2, ENOENT}, {3, ENOTDIR}, {4, EMFILE},  {5, EACCES},  {6, EBADF},
                              {8, ENOMEM}, {17, EXDEV},  {100, EIO},   {101, ENOSPC}};

struct Plan {
  bool loaded = false;
  int kind = -1;            // the kind of call that fails; -1: none
  long long at = 0;         // its number, counted from 1
  int errnoValue = 0;
  bool shorten = false;
  bool fired = false;
  bool afterShort = false;  // the call after a short read or write: the end of the file, or disk full
  long long calls[KindCount] = {};
  std::string countFile;
};

// Built on the first call, which comes before Load registers WriteCounts, so the exit handler runs
// while the plan and its string still exist.
Plan& ThePlan() {
  static Plan plan;
  return plan;
}

// Leaves by _exit, so no exit handler runs and a refused plan writes no count file.
[[noreturn]] void Refuse(const char* text) {
  const char prefix[] = "DRAVELON_FAULT: ";
  (void)!::write(2, prefix, sizeof prefix - 1);
  (void)!::write(2, text, std::strlen(text));
  (void)!::write(2, "\n", 1);
  ::_exit(125);
}

void WriteCounts() {
  const Plan& plan = ThePlan();
  if (plan.countFile.empty()) return;
  std::string text;
  for (int k = 0; k < KindCount; ++k) text += std::string(KindNames[k]) + " " + std::to_string(plan.calls[k]) + "\n";
  if (plan.fired) text += std::string("fired ") + KindNames[plan.kind] + " " + std::to_string(plan.at) + "\n";
  // A direct system call that does not pass through Take, so the plan cannot make it fail.
  int fd = ::open(plan.countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  (void)::close(fd);
}

// "kind:n:error" with error a DOS number or "short".
void Parse(Plan& plan, const std::string& text) {
  std::string::size_type first = text.find(':');
  // A missing first colon leaves second at npos too, so one test covers both. "write:7:101" splits
  // at 5 and 7 into "write", 7 and "101", which becomes ENOSPC.
  std::string::size_type second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) Refuse("expected kind:number:error");
  std::string kind = text.substr(0, first);
  for (int k = 0; k < KindCount; ++k) {
    if (kind == KindNames[k]) plan.kind = k;
  }
  if (plan.kind < 0) Refuse("unknown kind of call");
  plan.at = std::atoll(text.substr(first + 1, second - first - 1).c_str());
  if (plan.at < 1) Refuse("the call number counts from 1");
  std::string error = text.substr(second + 1);
  if (error == "short") {
    if (plan.kind != static_cast<int>(Kind::Read) && plan.kind != static_cast<int>(Kind::Write)) {
      Refuse("only a read or a write can be short");
    }
    plan.shorten = true;
    return;
  }
  // Text that is no number gives 0, which has no row in the table and is therefore refused below.
  int dos = std::atoi(error.c_str());
  for (const DosRow& row : DosRows) {
    if (row.dos == dos) plan.errnoValue = row.errnoValue;
  }
  if (plan.errnoValue == 0) Refuse("no host error stands for that DOS error");
}

void Load(Plan& plan) {
  plan.loaded = true;
  if (const char* count = std::getenv("DRAVELON_FAULT_COUNT"); count != nullptr && *count != '\0') {
    plan.countFile = count;
    std::atexit(WriteCounts);
  }
  if (const char* fault = std::getenv("DRAVELON_FAULT"); fault != nullptr && *fault != '\0') Parse(plan, fault);
}

}  // namespace

Step Take(Kind kind) {
  Plan& plan = ThePlan();
  if (!plan.loaded) Load(plan);
  const int k = static_cast<int>(kind);
  // Counted before the kind is compared, so the totals are complete even when no fault is planned.
  const long long number = ++plan.calls[k];
  if (k != plan.kind) return {};
  // Tested before the number, because the follow-up call is one past it: with "read:3:short" the
  // 3rd read is halved, the 4th finds the end and the 5th is normal again.
  if (plan.afterShort) {
    plan.afterShort = false;
    // After half a write the disk is full; after half a read the file ends.
    if (kind == Kind::Write) return Step{ENOSPC, false, false};
    return Step{0, false, true};
  }
  if (number != plan.at) return {};
  plan.fired = true;
  if (plan.shorten) {
    plan.afterShort = true;
    return Step{0, true, false};
  }
  return Step{plan.errnoValue, false, false};
}

}  // namespace host::fault
