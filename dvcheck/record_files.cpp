// Record files of the data folder, the user index against the user file, the file listings.
#include "dvcheck/record_files.h"

#include <cstring>
#include <vector>

#include "actions/action_record.h"
#include "dvcheck/setup.h"
#include "utilities/filesort/file_base_records.h"
#include "utilities/oneliners/oneliner_list.h"
#include "utilities/users/name_order.h"
#include "utilities/users/user_index_entry.h"
#include "utilities/users/user_record.h"

namespace check {
namespace {

struct RecordFileKind {
  const char* name;
  std::size_t recordSize;
  const char* readers;
  Presence presence;   // Required: a nightly dvu MAINT reports it missing and ends with status 1
  const char* writers; // the runs that rewrite it, empty for none
};

// One row is enough to have a further file tested for size. USERS.DAT and FBOARDS.DAT are asked
// for as Required here; CheckUserIndex and CheckListings open the same files as Optional.
const RecordFileKind RecordFiles[] = {
    {"USERS.DAT", dvu::UserRecordSize, "dvu's user functions (ONETIME, ZEROUSER, NAMEFIX, BDAY, TOP)", Presence::Required, "dvu ONETIME and ZEROUSER"},
    {"USERS.IDX", sizeof(dvu::UserIndexEntry), "dvu DELEMAIL", Presence::Optional, "dvu NAMEFIX"},
    {"MBOARDS.DAT", sizeof(echo::BoardRecord), "d_echo", Presence::Optional, "d_echo TOSS"},
    {"FBOARDS.DAT", sizeof(dvu::FileBaseRecord), "dvu FSORT", Presence::Required, ""},
    {"NETWORK.DAT", sizeof(echo::NetworkRecord), "d_echo", Presence::Optional, ""},
    {"RUMOR.DAT", sizeof(dvu::Oneliner), "dvu 1EDIT", Presence::Optional, "dvu 1EDIT"},
    {"ACTION.DAT", sizeof(torvanic::ActionRecord), "torvanic and the board", Presence::Optional, "torvanic"},
};

// Zero takes the plural form; the forms may be whole phrases with a verb.
std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The user file's names and deletion marks, read a slice at a time.
struct UserNames {
  std::vector<std::string> names;   // record k at k; record 0 unused
  // Same numbering as names; ReadUsers sizes both together, so one range check serves for both.
  std::vector<bool> deleted;
};

// False on a failed or short read; users is then filled in part and must not be used. For 2,500
// records the slices are 1,024, 1,024 and 452.
bool ReadUsers(const host::QuietReader& file, std::int64_t records, UserNames& users) {
  constexpr std::int64_t slice = 1024;
  std::vector<dvu::UserRecord> buffer(static_cast<std::size_t>(slice));
  // Sized up front, because the loop stores by record number instead of appending.
  users.names.resize(static_cast<std::size_t>(records));
  users.deleted.resize(static_cast<std::size_t>(records));
  for (std::int64_t first = 0; first < records; first += slice) {
    const std::int64_t count = std::min(slice, records - first);
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(dvu::UserRecord);
    host::Result<std::size_t> got = file.ReadAt(first * static_cast<std::int64_t>(sizeof(dvu::UserRecord)), buffer.data(), bytes);
    if (!got.ok() || got.value() != bytes) return false;
    for (std::int64_t i = 0; i < count; ++i) {
      const dvu::UserRecord& user = buffer[static_cast<std::size_t>(i)];
      users.names[static_cast<std::size_t>(first + i)] = user.UserName.str();
      users.deleted[static_cast<std::size_t>(first + i)] = user.Deleted != 0;
    }
  }
  return true;
}

}  // namespace

// Goes on to the next file when one cannot be opened or measured, so one bad file does not hide
// the state of the others.
void CheckRecordFiles(Findings& findings) {
  const std::string& data = Folders().data;
  if (data.empty()) return;
  for (const RecordFileKind& kind : RecordFiles) {
    const std::string path = JoinHost(data, kind.name);
    std::optional<host::QuietReader> file = OpenBoardFile(findings, kind.name, path, kind.presence, kind.readers, Writers{kind.writers});
    if (!file) continue;
    host::Result<std::int64_t> size = file->Size();
    if (!size.ok()) continue;
    findings.Checked("record file", "record files");
    const auto recordSize = static_cast<std::int64_t>(kind.recordSize);
    const std::int64_t over = size.value() % recordSize;
    // An empty file would pass the remainder test below, as 0 is a multiple of any size, so
    // NETWORK.DAT needs this test of its own. The continue keeps a short file from being reported
    // a second time as torn.
    if (std::strcmp(kind.name, "NETWORK.DAT") == 0 && size.value() < recordSize) {
      findings.Error(kind.name, path, Plural(size.value(), "byte", "bytes") + ", less than its one record of " +
                     std::to_string(recordSize) + " bytes",
                     "restore NETWORK.DAT from a backup or write it again with the board's setup; d_echo ends at its start");
      continue;
    }
    // With records of 100 bytes and a file of 1,050, over is 50 and the advice is to cut to 1,000
    // bytes, which leaves 10 whole records.
    if (over != 0) {
      findings.Error(kind.name, path,
                     Plural(size.value(), "byte", "bytes") + ": not a whole number of " + std::to_string(recordSize) +
                         "-byte records (" + Plural(over, "byte", "bytes") + " of a torn record at the end)",
                     "cut the file to " + std::to_string(size.value() - over) + " bytes (" +
                         Plural(size.value() / recordSize, "whole record", "whole records") +
                         "), after a copy; " + kind.readers + " pass over the torn record, the board may not");
    }
  }
}

// Every finding on the index rests on a full read of USERS.DAT; if that fails, nothing is said
// about USERS.IDX.
void CheckUserIndex(Findings& findings) {
  const std::string& data = Folders().data;
  if (data.empty()) return;
  const std::string usersPath = JoinHost(data, "USERS.DAT");
  const std::string indexPath = JoinHost(data, "USERS.IDX");
  std::optional<host::QuietReader> usersFile = OpenBoardFile(findings, "USERS.DAT", usersPath, Presence::Optional, "dvu");
  if (!usersFile) return;
  std::optional<host::QuietReader> indexFile = OpenBoardFile(findings, "USERS.IDX", indexPath, Presence::Optional, "dvu DELEMAIL");
  host::Result<std::int64_t> usersSize = usersFile->Size();
  if (!usersSize.ok()) return;
  std::int64_t records = usersSize.value() / static_cast<std::int64_t>(dvu::UserRecordSize);
  // The cap comes before the reading, so record numbers end at 32,767 and the cast to 16 bits
  // further down loses nothing.
  if (records > dvu::MaxUserRecords) {
    findings.Warning("USERS.DAT", usersPath,
                     Plural(records, "record", "records") + ", more than the 32,768 that record numbers can reach",
                     "nothing can reach the records past 32,767; move those accounts out");
    records = dvu::MaxUserRecords;
  }
  UserNames users;
  if (!ReadUsers(*usersFile, records, users)) return;
  // Record 0 is no account, hence one less than the records; an empty file gives 0 and not -1.
  findings.Checked("account", "accounts", records > 0 ? records - 1 : 0);

  // What NAMEFIX would write: the accounts not marked deleted, in name order.
  std::vector<dvu::UserIndexEntry> wanted;
  for (std::int64_t k = 1; k < records; ++k) {
    if (users.deleted[static_cast<std::size_t>(k)]) continue;
    dvu::UserIndexEntry entry{};
    entry.UserName.assign(users.names[static_cast<std::size_t>(k)]);
    entry.RecordNumber = static_cast<std::uint16_t>(k);
    wanted.push_back(entry);
  }
  // The comparison below goes position by position, so this order has to be the one NAMEFIX
  // writes; any other would make a good index look different.
  dvu::SortIndexEntries(wanted);

  if (!indexFile) {
    // No warning when there is no account to index, nor when the file is there but could not be
    // opened.
    if (!wanted.empty() && host::Inspect(indexPath).kind == host::EntryKind::Missing) {
      findings.Warning("USERS.IDX", indexPath, "the user index is not there",
                       "run dvu NAMEFIX, which writes it (" + Plural(static_cast<std::int64_t>(wanted.size()), "entry", "entries") +
                           "); DELEMAIL would take every user for gone");
    }
    return;
  }
  host::Result<std::int64_t> indexSize = indexFile->Size();
  if (!indexSize.ok()) return;
  const std::int64_t indexRecords = indexSize.value() / static_cast<std::int64_t>(sizeof(dvu::UserIndexEntry));
  // Record 0 of the index is left out as well: 101 records give 100 entries, and found[i] is
  // record i + 1 of the file. The test against 1 keeps an empty file from giving a negative size.
  std::vector<dvu::UserIndexEntry> found(static_cast<std::size_t>(indexRecords > 1 ? indexRecords - 1 : 0));
  if (!found.empty()) {
    const std::size_t bytes = found.size() * sizeof(dvu::UserIndexEntry);
    // Starts one entry into the file to pass over record 0.
    host::Result<std::size_t> got = indexFile->ReadAt(static_cast<std::int64_t>(sizeof(dvu::UserIndexEntry)), found.data(), bytes);
    if (!got.ok() || got.value() != bytes) return;
  }

  // Entries that point at no account of that name are wrong for every reader; the rest differ
  // from the rebuilt index only in order or completeness.
  std::int64_t wrong = 0, firstWrong = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::int64_t k = found[i].RecordNumber.get();
    // The range tests stand first because k comes from the file and is used as a subscript right
    // after; && stops before the vectors are touched.
    const bool ok = k >= 1 && k < records && !users.deleted[static_cast<std::size_t>(k)] &&
                    users.names[static_cast<std::size_t>(k)] == found[i].UserName.view();
    // The count goes up for bad entries alone, since && skips the increment when ok holds. The
    // stored number is the record in the file, one above i.
    if (!ok && wrong++ == 0) firstWrong = static_cast<std::int64_t>(i) + 1;
  }
  std::int64_t differing = 0, firstDiffering = 0;
  const std::size_t common = std::min(found.size(), wanted.size());
  for (std::size_t i = 0; i < common; ++i) {
    // One missing entry shifts all that follow it. With A, B, C, D wanted and A, C, D found,
    // entries 2 and 3 differ and the missing fourth adds one, so 3 are reported, the first at 2.
    if (found[i].RecordNumber.get() != wanted[i].RecordNumber.get() || found[i].UserName.view() != wanted[i].UserName.view()) {
      if (differing++ == 0) firstDiffering = static_cast<std::int64_t>(i) + 1;
    }
  }
  const std::int64_t lengthGap = static_cast<std::int64_t>(found.size()) - static_cast<std::int64_t>(wanted.size());
  // When the common part agrees, the first difference lies just past it: 98 entries found of 100
  // wanted gives differing 2 and firstDiffering 99.
  if (differing == 0 && lengthGap != 0) firstDiffering = static_cast<std::int64_t>(common) + 1;
  differing += lengthGap < 0 ? -lengthGap : lengthGap;

  // The wanted list holds good entries only, so a wrong entry is also a differing one. Reporting
  // the error alone avoids two findings with the same cure.
  if (wrong > 0) {
    const dvu::UserIndexEntry& entry = found[static_cast<std::size_t>(firstWrong - 1)];
    findings.Error("USERS.IDX", indexPath,
                   Plural(wrong, "entry names", "entries name") + " an account that is not in USERS.DAT under that name "
                   "(first: entry " + std::to_string(firstWrong) + ", \"" + entry.UserName.str() + "\" at record " +
                   std::to_string(entry.RecordNumber.get()) + ")",
                   "run dvu NAMEFIX, which rebuilds the index from USERS.DAT (" +
                       Plural(static_cast<std::int64_t>(wanted.size()), "entry", "entries") + "); until then DELEMAIL keeps mail of users who are gone");
  } else if (differing > 0) {
    findings.Warning("USERS.IDX", indexPath,
                     "differs from the index NAMEFIX would write from USERS.DAT in " + Plural(differing, "entry", "entries") +
                         " (first at entry " + std::to_string(firstDiffering) + "; " + std::to_string(found.size()) + " there, " +
                         std::to_string(wanted.size()) + " wanted)",
                     "run dvu NAMEFIX; until then DELEMAIL flags mail of users missing from the index");
  }
}

// A trouble with one base leads on to the next; only a failure to read FBOARDS.DAT itself ends the
// check.
void CheckListings(const Board& board, Findings& findings) {
  const std::string& data = Folders().data;
  if (data.empty()) return;
  const std::string basesPath = JoinHost(data, "FBOARDS.DAT");
  std::optional<host::QuietReader> file = OpenBoardFile(findings, "FBOARDS.DAT", basesPath, Presence::Optional, "dvu FSORT");
  if (!file) return;
  host::Result<std::int64_t> size = file->Size();
  if (!size.ok()) return;
  // Rounded down to whole records; CheckRecordFiles reports a torn one.
  std::vector<dvu::FileBaseRecord> bases(static_cast<std::size_t>(size.value() / static_cast<std::int64_t>(sizeof(dvu::FileBaseRecord))));
  if (bases.empty()) return;
  host::Result<std::size_t> got = file->ReadAt(0, bases.data(), bases.size() * sizeof(dvu::FileBaseRecord));
  if (!got.ok() || got.value() != bases.size() * sizeof(dvu::FileBaseRecord)) return;
  const std::string dataDos = board.config.DataPath.str();
  for (const dvu::FileBaseRecord& base : bases) {
    findings.Checked("listing", "listings");
    // This flag decides where the listing lies: in the base's own folder when set, in the data
    // folder when not.
    const bool inBasePath = (base.FileBaseFlags & dvu::ListingInBasePath) != 0;
    const std::string name = base.ListingName.str() + ".DIR";
    std::string folder = data;
    if (!inBasePath && !base.FileBasePath.empty()) {
      // Only the board reads this folder (its files for download); no run of the suite breaks.
      std::optional<std::string> files = HostPathOf(findings, name + " (FileBasePath of FBOARDS.DAT)", base.FileBasePath.str());
      if (files && host::Inspect(*files).targetKind != host::EntryKind::Directory) {
        findings.Warning(name + " (FileBasePath of FBOARDS.DAT)", base.FileBasePath.str() + " = " + *files,
                         "the folder of file base \"" + base.FileBaseName.str() + "\" is not there",
                         "create it or correct FileBasePath (a mount, a drive variable); the board cannot offer the base's files");
      }
    }
    // Here FSORT writes into the folder, so it gets the full check for a writer; when that fails
    // the listing is not looked for.
    if (inBasePath) {
      std::optional<std::string> checked =
          CheckFolder(findings, name + " (FileBasePath of FBOARDS.DAT)", base.FileBasePath.str(), Writers{"dvu FSORT"});
      if (!checked) continue;
      folder = *checked;
    }
    std::optional<std::string> hostPath = HostPathOf(findings, name, (inBasePath ? base.FileBasePath.str() : dataDos) + name);
    if (!hostPath) continue;
    std::optional<host::QuietReader> listing = OpenBoardFile(findings, name, *hostPath, Presence::Optional, "dvu FSORT", Writers{"dvu FSORT"});
    if (!listing) {
      // This warning is for a missing listing; for one that is there but did not open, the loop
      // just moves on.
      if (host::Inspect(*hostPath).kind == host::EntryKind::Missing) {
        findings.Warning(name, *hostPath, "the listing of file base \"" + base.FileBaseName.str() + "\" is not there",
                         "none needed: dvu FSORT creates it empty; restore it from a backup if the base had files");
      }
      continue;
    }
    host::Result<std::int64_t> listingSize = listing->Size();
    if (!listingSize.ok()) continue;
    const auto recordSize = static_cast<std::int64_t>(dvu::ListingRecordSize);
    const std::int64_t records = listingSize.value() / recordSize;
    // 1,500 bytes hold 10 whole records of 146 and 40 bytes over, so the advice is to cut to
    // 1,460. There is no continue, as the whole records can still be judged.
    if (listingSize.value() % recordSize != 0) {
      findings.Error(name, *hostPath,
                     Plural(listingSize.value(), "byte", "bytes") + ": not a whole number of 146-byte records",
                     "cut it to " + std::to_string(records * recordSize) + " bytes (the whole records), after a copy; FSORT and the board leave the torn record out");
    }
    // Has to come before the header is read and before records - 1 is used, which would be -1
    // here.
    if (records == 0) {
      findings.Error(name, *hostPath, "the listing holds no header record",
                     "remove it, and dvu FSORT creates it empty; restore it from a backup if the base had files");
      continue;
    }
    dvu::ListingHeader header;
    host::Result<std::size_t> read = listing->ReadAt(0, &header, sizeof header);
    if (!read.ok() || read.value() != sizeof header) continue;
    // Record 0 is the header, so 11 records hold 10 entries. An EntryCount from 0 to 10 passes, 12
    // is an error and so is -1; a count below what the file holds draws no finding.
    const std::int64_t count = header.EntryCount.get();
    if (count < 0) {
      findings.Error(name, *hostPath, "EntryCount is " + std::to_string(count) + ", below 0",
                     "set EntryCount to the " + Plural(records - 1, "entry", "entries") + " the file holds; FSORT sorts nothing meanwhile");
    } else if (count > records - 1) {
      findings.Error(name, *hostPath,
                     "EntryCount is " + std::to_string(count) + " but the file holds only " + Plural(records - 1, "entry", "entries"),
                     "set EntryCount to " + std::to_string(records - 1) + " (the entries that are there); dvu FSORT ends with a run-time failure (#100) reading past the end");
    }
  }
}

}  // namespace check
