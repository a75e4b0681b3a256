// What the check found: one finding a line, an error or a warning about one file, with what a
// repair would do; the closing summary and the exit status of a monitoring check.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace check {

enum class Severity { Warning, Error };

struct Finding {
  Severity severity = Severity::Warning;
  std::string dosName;    // "USERS.IDX", "FCHAT.MIX", "HI-WATER.MRK"
  std::string hostPath;   // where it was looked for
  std::string what;       // what is wrong
  std::string repair;     // what a repair would do, and which run it would otherwise break
};

// Exit statuses as monitoring plugins give them.
inline constexpr int StatusOk = 0;
inline constexpr int StatusWarning = 1;
inline constexpr int StatusError = 2;
inline constexpr int StatusUnknown = 3;

class Findings {
 public:
  void Error(std::string dosName, std::string hostPath, std::string what, std::string repair);
  void Warning(std::string dosName, std::string hostPath, std::string what, std::string repair);
  // A finding as it is; one told already (two checks that open one file meet its fault) is not
  // told again.
  void Add(Finding finding);
  // What was looked at, counted for the summary ("1 listing", "4 listings").
  void Checked(const std::string& one, const std::string& many, long count = 1);

  const std::vector<Finding>& All() const { return findings_; }
  int Errors() const;
  int Warnings() const;
  int ExitStatus() const;

  // "error: USERS.IDX: /srv/bbs/DATA/USERS.IDX: ...; repair: ..." one line each, then the summary.
  std::string Text() const;
  // One JSON object a line, then one summary object.
  std::string Json() const;
  std::string Summary() const;

 private:
  std::vector<Finding> findings_;
  std::unordered_set<std::string> told_;
  struct Counted {
    std::string one, many;
    long count = 0;
  };
  std::vector<Counted> checked_;
};

// The one line of a check that could not be made (status 3), as text and as JSON.
std::string UnknownText(const std::string& why);
std::string UnknownJson(const std::string& why);

// A stranger's name or a path as shown: control bytes and bytes above 126 as \xNN.
std::string Printable(const std::string& text);

}  // namespace check
