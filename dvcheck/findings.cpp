// The findings of one check, written as lines for a person or as JSON for a script.
#include "dvcheck/findings.h"

#include <utility>

namespace check {
namespace {

// Collects findings in the order they are told and turns them into text lines, JSON objects, a
// summary line and an exit status. Error, Warning and direct callers all pass through Add, which
// drops repeats, so counts and output cover distinct findings only. The totals are worked out from
// the list on demand. Strings are kept raw and are escaped as they are written, by Printable for
// text and by JsonString for JSON.
const char* SeverityWord(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

std::string JsonString(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      // Bytes of a DOS name are no UTF-8: each stands for itself.
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// The byte 1B comes out as \x1B. A backslash is passed through as it is, so the result is for
// reading and not for turning back into bytes.
std::string Printable(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      continue;
    }
    // No control byte or escape sequence of a stranger's name reaches a terminal or a log.
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string UnknownText(const std::string& why) { return "DVCHECK UNKNOWN: " + Printable(why) + "\n"; }

// Has the keys of the closing object that Findings::Json writes, so a script can read status in
// either case.
std::string UnknownJson(const std::string& why) {
  return "{\"summary\":" + JsonString("DVCHECK UNKNOWN: " + why) + ",\"errors\":0,\"warnings\":0,\"status\":3}\n";
}

void Findings::Add(Finding finding) {
  // The NULs keep the fields apart, so that AB with C and A with BC give different keys. The
  // repair text is no part of the key: two findings that differ only there count as one, and the
  // first is kept.
  std::string key = std::string(SeverityWord(finding.severity)) + '\0' + finding.dosName + '\0' + finding.hostPath + '\0' + finding.what;
  if (!told_.insert(std::move(key)).second) return;
  findings_.push_back(std::move(finding));
}

void Findings::Error(std::string dosName, std::string hostPath, std::string what, std::string repair) {
  Add({Severity::Error, std::move(dosName), std::move(hostPath), std::move(what), std::move(repair)});
}

void Findings::Warning(std::string dosName, std::string hostPath, std::string what, std::string repair) {
  Add({Severity::Warning, std::move(dosName), std::move(hostPath), std::move(what), std::move(repair)});
}

// Entries are matched by the singular word alone. A count of 0 still makes an entry, which the
// summary shows as 0 stored messages.
void Findings::Checked(const std::string& one, const std::string& many, long count) {
  for (Counted& counted : checked_) {
    if (counted.one == one) {
      counted.count += count;
      return;
    }
  }
  checked_.push_back({one, many, count});
}

int Findings::Errors() const {
  int n = 0;
  for (const Finding& f : findings_) n += f.severity == Severity::Error ? 1 : 0;
  return n;
}

int Findings::Warnings() const { return static_cast<int>(findings_.size()) - Errors(); }

int Findings::ExitStatus() const {
  if (Errors() > 0) return StatusError;
  return Warnings() > 0 ? StatusWarning : StatusOk;
}

std::string Findings::Summary() const {
  std::string line = Errors() > 0 ? "DVCHECK CRITICAL" : Warnings() > 0 ? "DVCHECK WARNING" : "DVCHECK OK";
  line += ": " + std::to_string(Errors()) + (Errors() == 1 ? " error, " : " errors, ") + std::to_string(Warnings()) +
          (Warnings() == 1 ? " warning" : " warnings");
  if (!checked_.empty()) {
    line += " (checked";
    bool first = true;
    for (const Counted& counted : checked_) {
      line += first ? " " : ", ";
      line += std::to_string(counted.count) + " " + (counted.count == 1 ? counted.one : counted.many);
      first = false;
    }
    line += ")";
  }
  return line;
}

std::string Findings::Text() const {
  std::string out;
  for (const Finding& f : findings_) {
    out += std::string(SeverityWord(f.severity)) + ": " + Printable(f.dosName) + ": " + Printable(f.hostPath) + ": " +
           Printable(f.what);
    if (!f.repair.empty()) out += "; repair: " + Printable(f.repair);
    out += "\n";
  }
  return out + Summary() + "\n";
}

std::string Findings::Json() const {
  std::string out;
  for (const Finding& f : findings_) {
    out += "{\"severity\":" + JsonString(SeverityWord(f.severity)) + ",\"file\":" + JsonString(f.dosName) +
           ",\"path\":" + JsonString(f.hostPath) + ",\"problem\":" + JsonString(f.what) +
           ",\"repair\":" + JsonString(f.repair) + "}\n";
  }
  out += "{\"summary\":" + JsonString(Summary()) + ",\"errors\":" + std::to_string(Errors()) +
         ",\"warnings\":" + std::to_string(Warnings()) + ",\"status\":" + std::to_string(ExitStatus()) + "}\n";
  return out;
}

}  // namespace check
