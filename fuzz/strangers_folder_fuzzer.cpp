// A mail area as strangers may leave it, through TOSS and then PURGE: many files, names that hold
// "\", ":", ".." and control bytes, FIFOs, folders and symbolic links where stored messages are
// expected. Whatever is there, no file outside the mail area changes (a file of the board beside
// it, one outside the drive), a link to a secret owned by another user brings nothing of it into
// the base, and no run hangs (the fuzzer's timeout) or aborts.
// Input: the board's BoardFlags (16 bits), then entries until the input ends: a kind byte, a part
// for the name, a part for the bytes. Kinds (low 3 bits): 0 a numbered stored message, 1 a file
// of the name as given, 2 a FIFO, 3 a link to the secret outside the drive, 4 a link to a board
// file beside the area, 5 a folder, 6 HI-WATER.MRK as one of the others (the next kind byte).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "echomail/purge.h"
#include "echomail/toss.h"
#include "fuzz/echo_board.h"

namespace {

namespace fs = std::filesystem;

constexpr char Secret[] = "secret: 0123456789abcdef shadow hash\n";
constexpr char Keep[] = "a board file beside the mail area";
constexpr uid_t Stranger = 65534;   // nobody: the owner of the links when the fuzzer runs as root

// Outside the drive (beside the scratch directory), made once and removed at the end.
struct SecretFile {
  std::string path;
  SecretFile() {
    path = (fs::current_path().parent_path() / ("dravelon-fuzz-secret-" + std::to_string(::getpid()))).string();
  }
  ~SecretFile() { (void)::unlink(path.c_str()); }
  void Write() const {
    (void)::unlink(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    fuzz::Expect(f != nullptr && std::fputs(Secret, f) >= 0 && std::fclose(f) == 0, "the secret could not be written");
    (void)::chmod(path.c_str(), 0400);
  }
};

std::string Slurp(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

// A name as a directory entry can hold it: no "/" and no NUL, not "." or "..", not empty.
std::string EntryName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
    if (c == '\0') c = '_';
  }
  if (name.size() > 200) name.resize(200);
  if (name.empty() || name == "." || name == "..") name += "x";
  return name;
}

void MakeLink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return;
  if (::geteuid() == 0) (void)::lchown(link.c_str(), Stranger, Stranger);
}

void MakeEntry(std::uint8_t kind, const std::string& name, const std::string& bytes, const SecretFile& secret) {
  const std::string path = "MAIL/" + name;
  switch (kind & 7) {
    case 0:
    case 1: fuzz::Put(path, bytes); break;
    case 2: (void)::mkfifo(path.c_str(), 0600); break;
    case 3: MakeLink(secret.path, path); break;
    case 4: MakeLink("../DATA/KEEP.MSG", path); break;
    case 5: (void)::mkdir(path.c_str(), 0700); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::uint16_t flags = input.Word();
  fuzz::FreshBoard();
  static const SecretFile secret;
  secret.Write();
  fuzz::Put("KEEP.MSG", Keep);
  fuzz::Put("DATA/KEEP.MSG", Keep);
  fuzz::Put("MAIL/1.MSG", std::string(190, '\0'));
  // Names that a reader taking them as DOS paths would lead to the files beside the area.
  fuzz::Put("MAIL/..\\KEEP.MSG", "x");
  fuzz::Put("MAIL/C:\\DATA\\KEEP.MSG", "x");
  fuzz::Put("MAIL/\\DATA\\KEEP.MSG", "x");

  for (int entries = 0; entries < 64; ++entries) {
    const std::uint8_t kind = input.Byte();
    std::string name = input.Part();
    const std::string bytes = input.Part();
    if (name.empty() && bytes.empty() && kind == 0) break;
    if ((kind & 7) == 0 || ((kind & 7) >= 2 && (kind & 0x80) != 0)) {
      name = std::to_string(2 + (name.empty() ? 0 : static_cast<std::uint8_t>(name[0]) % 40)) + ".MSG";
    } else {
      name = EntryName(name);
    }
    if ((kind & 7) == 6) {
      name = "HI-WATER.MRK";
      (void)::unlink(("MAIL/" + name).c_str());
      MakeEntry(static_cast<std::uint8_t>(input.Byte() % 6), name, bytes, secret);
      continue;
    }
    if (fs::exists(fs::symlink_status("MAIL/" + name))) continue;
    MakeEntry(kind, name, bytes, secret);
  }

  (void)fuzz::RunEchoOnOneBoard(flags, [] { echo::Toss(); });
  const std::string brd = fuzz::Get("MSGS/GENERAL.BRD");
  if (::geteuid() == 0) {
    fuzz::Expect(brd.find("0123456789abcdef shadow") == std::string::npos, "a stranger's link brought a secret into the base");
  }
  (void)fuzz::RunEchoOnOneBoard(flags, [] {
    echo::Purge();
  });

  fuzz::Expect(Slurp(secret.path) == Secret, "the secret outside the drive changed");
  struct stat status {};
  fuzz::Expect(::stat(secret.path.c_str(), &status) == 0 && (status.st_mode & 07777) == 0400,
               "the secret's mode changed");
  fuzz::Expect(fuzz::Get("KEEP.MSG") == Keep, "a file beside the mail area changed");
  fuzz::Expect(fuzz::Get("DATA/KEEP.MSG") == Keep || ::geteuid() != 0, "a board file reached through a stranger's link changed");
  fuzz::Expect(fuzz::Exists("DATA/KEEP.MSG"), "a board file beside the mail area was deleted");
  return 0;
}
