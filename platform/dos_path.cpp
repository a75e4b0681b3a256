// DOS paths to host paths: drive letters from DRAVELON_DRIVE_<letter>, components matched without
// regard to case, and the DOS name and wildcard rules.
#include "platform/dos_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/directory_names.h"
#include "platform/dos_errors.h"
#include "platform/posix_calls.h"
#include "platform/process.h"
#include "platform/standard_error.h"

namespace host {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) { return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }

// The hint for an unmapped drive is printed once per drive letter and run.
void HintUnmappedDrive(char letter) {
  static std::bitset<26> hinted;
  std::size_t index = static_cast<std::size_t>(letter - 'A');
  if (hinted.test(index)) return;
  hinted.set(index);
  std::string hint = (ProgramName().empty() ? std::string() : ProgramName() + ": ") + "Drive " + letter + ": is not mapped: set DRAVELON_DRIVE_" + letter +
                     " to the host directory that stands for it.\n";
  (void)posix::Write(2, hint.data(), hint.size());
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) components.push_back(path.substr(start, end - start));   // doubled slashes count as one
    start = end + 1;
  }
  return components;
}

bool Exists(const std::string& hostPath) {
  struct stat status {};
  return posix::PathStatus(hostPath, &status).ok();
}

std::string Join(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

// The entry of `directory` ("" for the current one) that matches `name` without regard to case,
// read from the directory: the first in byte order when several do; empty when there is none or
// the directory is not there. A directory that cannot be read is that failure, not "no such
// file": a caller would otherwise create a second file beside the one it could not see.
Result<std::string> SearchDirectory(const std::string& directory, std::string_view name) {
  std::string best;
  posix::Outcome read = ReadDirectoryNames(directory.empty() ? std::string(".") : directory, [&](const std::string& entry) {
    if (!SameDosName(entry, name)) return;
    if (best.empty() || entry < best) best = entry;
  });
  if (!read.ok() && (read.error == ENOENT || read.error == ENOTDIR)) return std::string();
  if (!read.ok()) return Status(DosErrorFromErrno(read.error, Operation::Directory));
  return best;
}

// A name with few letters has few spellings: trying each is cheaper than reading a large
// directory, and keeps creating numbered files ("1234.MSG") in a full directory fast.
constexpr int MaxProbedLetters = 4;

// The same for a name of at most MaxProbedLetters letters, by trying its spellings in byte order
// (upper case before lower case, from the left).
std::string ProbeSpellings(const std::string& directory, std::string_view name, const std::vector<std::size_t>& letters) {
  const unsigned count = 1u << letters.size();
  std::string spelling(name);
  for (unsigned variant = 0; variant < count; ++variant) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
      bool lower = (variant >> (letters.size() - 1 - i)) & 1u;
      char c = UpperAscii(name[letters[i]]);
      spelling[letters[i]] = lower ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (spelling != name && Exists(Join(directory, spelling))) return spelling;
  }
  return {};
}

Result<std::string> CaseInsensitiveMatch(const std::string& directory, std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsAsciiLetter(name[i])) letters.push_back(i);
  }
  if (letters.empty()) return std::string();
  if (letters.size() <= static_cast<std::size_t>(MaxProbedLetters)) return ProbeSpellings(directory, name, letters);
  return SearchDirectory(directory, name);
}

}  // namespace

Result<std::string> ToHostPath(std::string_view dosPath) {
  // A name from a damaged record may hold a NUL byte. The host would cut the path there and
  // reach some other file (a base's index and message file the same one, a mark written over
  // a file of another name); such a path names no file at all.
  if (dosPath.find('\0') != std::string_view::npos) return Status(dos::PathNotFound);
  std::string base;        // the host path resolved so far; empty: the current directory
  std::string_view rest = dosPath;
  if (HasDrive(dosPath)) {
    char letter = UpperAscii(dosPath[0]);
    std::string root = Environment(std::string("DRAVELON_DRIVE_") + letter);
    if (root.empty()) {
      HintUnmappedDrive(letter);
      return Status(dos::PathNotFound);
    }
    base = root;
    rest = dosPath.substr(2);
  } else if (!dosPath.empty() && IsSeparator(dosPath[0])) {
    base = "/";
  }

  std::vector<std::string_view> components = SplitComponents(rest);
  // Most paths exist as spelled, or all but their last name does: find the longest part that
  // exists as spelled from the end, so that only the rest is looked up without regard to case.
  std::size_t asSpelled = components.size();
  std::string prefix;
  for (; asSpelled > 0; --asSpelled) {
    prefix = base;
    for (std::size_t i = 0; i < asSpelled; ++i) prefix = Join(prefix, components[i]);
    if (Exists(prefix)) break;
  }
  if (asSpelled > 0) base = std::move(prefix);

  bool searching = true;   // false once a component is missing: the rest keeps its spelling
  for (std::size_t i = asSpelled; i < components.size(); ++i) {
    std::string_view component = components[i];
    std::string exact = Join(base, component);
    // The first name after the part found is known not to exist as spelled.
    bool knownMissing = i == asSpelled;
    if (!searching || component == "." || component == ".." || (!knownMissing && Exists(exact))) {
      base = std::move(exact);
      continue;
    }
    Result<std::string> match = CaseInsensitiveMatch(base, component);
    if (!match.ok()) return match.status();
    if (match.value().empty()) {
      searching = false;
      base = std::move(exact);
      continue;
    }
    base = Join(base, match.value());
  }
  if (!rest.empty() && IsSeparator(rest.back()) && !base.empty() && base.back() != '/') base += '/';
  if (base.empty()) base = ".";
  return base;
}

Result<std::string> ToHostPathForCreation(std::string_view dosPath) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return hostPath;
  std::string& path = hostPath.value();
  if (path.empty() || path.back() == '/') return hostPath;
  struct stat status {};
  if (posix::LinkStatus(path, &status).ok()) return hostPath;   // there already (a dangling link included)
  std::string::size_type slash = path.find_last_of('/');
  std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  for (std::string::size_type i = start; i < path.size(); ++i) path[i] = UpperAscii(path[i]);
  return hostPath;
}

std::string_view DirectoryPart(std::string_view dosPath) {
  std::size_t cut = dosPath.find_last_of("\\/");
  if (cut != std::string_view::npos) return dosPath.substr(0, cut + 1);
  if (HasDrive(dosPath)) return dosPath.substr(0, 2);
  return {};
}

std::string_view NamePart(std::string_view dosPath) { return dosPath.substr(DirectoryPart(dosPath).size()); }

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

namespace {

// '*' takes any run of characters, '?' one character other than a dot, or none where the name's
// part ends (so "??.MSG" finds "1.MSG", as on DOS).
bool MatchWildcards(std::string_view pattern, std::string_view name) {
  const std::size_t p = pattern.size();
  const std::size_t n = name.size();
  // matches[j]: pattern[0, i) matches name[0, j), row by row over i.
  std::vector<char> matches(n + 1, 0), next(n + 1, 0);
  matches[0] = 1;
  for (std::size_t i = 0; i < p; ++i) {
    char c = pattern[i];
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t j = 0; j <= n; ++j) {
      if (!matches[j]) continue;
      if (c == '*') {
        for (std::size_t k = j; k <= n; ++k) next[k] = 1;
        break;
      }
      if (c == '?') {
        if (j < n && name[j] != '.') next[j + 1] = 1;
        if (j == n || name[j] == '.') next[j] = 1;
        continue;
      }
      if (j < n && UpperAscii(name[j]) == UpperAscii(c)) next[j + 1] = 1;
    }
    matches.swap(next);
  }
  return matches[n] != 0;
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (MatchWildcards(pattern, name)) return true;
  bool nameHasDot = name.find('.') != std::string_view::npos;
  if (nameHasDot) return false;
  // A name without an extension matches "NAME.*" and "NAME." as it matches "NAME".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return MatchWildcards(pattern.substr(0, pattern.size() - 2), name);
  }
  if (!pattern.empty() && pattern.back() == '.') return MatchWildcards(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

namespace {

// Removes "." and resolves ".." within the components (never above the root).
std::vector<std::string_view> Normalize(const std::vector<std::string_view>& components) {
  std::vector<std::string_view> out;
  for (std::string_view component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(component);
  }
  return out;
}

std::string JoinComponents(const std::vector<std::string_view>& components, char separator) {
  std::string out(1, separator);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += separator;
    out += components[i];
  }
  return out;
}

}  // namespace

Result<std::string> FullPath(std::string_view dosPath) {
  if (HasDrive(dosPath)) {
    std::string drive{UpperAscii(dosPath[0]), ':'};
    return drive + JoinComponents(Normalize(SplitComponents(dosPath.substr(2))), '\\');
  }
  if (!dosPath.empty() && IsSeparator(dosPath[0])) return JoinComponents(Normalize(SplitComponents(dosPath)), '/');
  Result<std::string> current = CurrentDirectory();
  if (!current.ok()) return current;
  std::vector<std::string_view> components = SplitComponents(current.value());
  for (std::string_view component : SplitComponents(dosPath)) components.push_back(component);
  return JoinComponents(Normalize(components), '/');
}

Result<std::string> CurrentDirectory() {
  std::string path;
  posix::Outcome outcome = posix::CurrentDirectory(&path);
  if (!outcome.ok()) return Status(DosErrorFromErrno(outcome.error, Operation::Directory));
  return path;
}

Status ChangeDirectory(std::string_view dosPath) {
  Result<std::string> hostPath = ToHostPath(dosPath);
  if (!hostPath.ok()) return hostPath.status();
  posix::Outcome outcome = posix::ChangeDirectory(hostPath.value());
  if (!outcome.ok()) return DosErrorFromErrno(outcome.error, Operation::Directory);
  return {};
}

}  // namespace host
