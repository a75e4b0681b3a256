// FSORT: puts the listing of every file base in FBOARDS.DAT into order by one key.
// Each listing is read whole, classified, put in order in memory and written back once, beside
// the old file and renamed over it; a listing already in order and without extra records is left alone.
// The ordering runs on threads of its own while this thread reads the next listings and writes.
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/background_work.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure.h"
#include "platform/failure_report.h"
#include "platform/file.h"
#include "utilities/filesort/file_base_records.h"
#include "utilities/filesort/listing_sort.h"
#include "utilities/shell/console_library.h"
#include "utilities/shell/dvu_state.h"
#include "utilities/shell/function_window.h"
#include "utilities/shell/functions.h"

namespace dvu {
namespace {

constexpr std::int64_t RecordSize = static_cast<std::int64_t>(ListingRecordSize);

// The listing lies in FileBasePath when bit 2 of FileBaseFlags is set, else in DataPath.
std::string ListingPath(const FileBaseRecord& base) {
  std::string directory = (base.FileBaseFlags & ListingInBasePath) != 0 ? base.FileBasePath.str()
                                                                        : State().config.DataPath.str();
  return directory + base.ListingName.str() + ".DIR";
}

void WriteSortingLine(const FileBaseRecord& base) {
  WriteColoured("Sorting " + Fg(3) + StripPipeCodes(base.FileBaseName.view()));
}

void EndSortingLine(ListingClass kind) {
  WriteLine(Fg(11) + (kind == ListingClass::InOrder ? " " : " *") + Fg(7));
}

// A listing that does not exist gets a header alone, EntryCount 0, the other header bytes zero.
// It is written whole under a hidden name and renamed into place with its data on the disk, so
// that neither a kill nor a power cut leaves an empty file under the listing's name (which every
// later FSORT would find damaged).
void CreateEmptyListing(const std::string& path) {
  ListingHeader header{};
  header.EntryCount = 0;
  host::ReplacementFile replacement = host::Check(host::ReplacementFile::Begin(path));
  host::Check(replacement.Write(&header, sizeof header));
  host::Check(replacement.Commit());
}

// Listings read ahead of the one written next; they are put in order meanwhile, each on a thread
// of its own. A fixed number, so that the run's file operations come in the same order on every
// machine, and the memory held stays bounded (a listing holds at most 32,767 entries).
constexpr std::size_t ListingsInFlight = 4;
// A shorter listing is put in order when its turn comes, on this thread: a thread of its own
// would cost more than it saves.
constexpr std::int64_t EntriesWorthAThread = 2000;

// One base on its way through the run: its listing read, put in order beside this thread, then
// reported and written back, in the order of the bases.
struct ListingJob {
  enum class Stage { Waiting, Created, Damaged, Read, Failed };
  FileBaseRecord base{};
  std::string path;
  Stage stage = Stage::Waiting;
  bool readFirstInLine = false;         // another name of an earlier listing: read once that one is written
  host::File listing;                   // open from its read until it is written back
  host::FileIdentity identity;
  std::vector<ListingEntry> records;    // the header in record 0, then entries 1 to n
  bool extraRecords = false;
  Classification found;
  host::DosError failure = 0;           // Failed: the error of its read, for when its turn comes
  std::future<void> ordered;            // last: waited for before the records go
};

using Jobs = std::deque<std::unique_ptr<ListingJob>>;

// Classifies the entries and puts them in the order found (on a thread of its own).
void OrderListing(ListingJob& job, SortKey key, SortOrder sortOrder) {
  std::span<ListingEntry> entries(job.records.data() + 1, job.records.size() - 1);
  ListingOrder order(entries, key, sortOrder);
  job.found = order.Classify();
  switch (job.found.kind) {
    case ListingClass::InOrder: return;
    case ListingClass::FullSort: order.FullSort(); break;
    case ListingClass::Reversal: order.Reverse(); break;
    case ListingClass::FrontInsertion: order.FrontInsert(job.found.lastOutOfOrder); break;
  }
  order.Arrange(entries);
}

// A listing read ahead must not be a file that an earlier listing, not written back yet, will
// replace: that one is written first (two bases may name one listing, even under two names).
bool ReachesEarlier(const ListingJob& job, const Jobs& jobs, bool byIdentity) {
  for (const auto& earlier : jobs) {
    if (earlier.get() == &job) return false;
    if (earlier->stage != ListingJob::Stage::Read) continue;
    if (byIdentity ? earlier->identity == job.identity
                   : host::UpperAsciiText(earlier->path) == host::UpperAsciiText(job.path)) {
      return true;
    }
  }
  return false;
}

// Opens and reads the listing of a base and starts putting it in order. False, having read
// nothing, while an earlier listing still to be written is the same file.
bool ReadListing(ListingJob& job, const Jobs& jobs, SortKey key, SortOrder sortOrder,
                 std::vector<std::vector<ListingEntry>>& spare) {
  if (ReachesEarlier(job, jobs, false)) return false;
  host::Result<host::File> opened = host::File::Open(job.path, State().openMode);
  if (opened.error() == host::dos::FileNotFound) {
    CreateEmptyListing(job.path);
    job.stage = ListingJob::Stage::Created;
    return true;
  }
  job.listing = host::Check(std::move(opened));
  job.identity = host::Check(job.listing.Identity());
  if (ReachesEarlier(job, jobs, true)) {
    host::Check(job.listing.Close());
    job.readFirstInLine = true;
    return false;
  }

  std::int64_t size = host::Check(job.listing.Size());
  ListingHeader header{};
  std::int64_t count = -1;
  if (size >= RecordSize) {
    host::Check(job.listing.Seek(0));
    host::Check(job.listing.Read(&header, sizeof header));
    count = header.EntryCount;
  }
  // An EntryCount below 0 or beyond the records that the file holds: the listing is not touched.
  if (count < 0 || (count + 1) * RecordSize > size) {
    host::Check(job.listing.Close());
    job.stage = ListingJob::Stage::Damaged;
    return true;
  }

  if (!spare.empty()) {
    job.records = std::move(spare.back());
    spare.pop_back();
  }
  job.records.resize(static_cast<std::size_t>(count) + 1);
  std::memcpy(static_cast<void*>(job.records.data()), &header, sizeof header);
  if (count > 0) host::Check(job.listing.Read(job.records.data() + 1, static_cast<std::size_t>(count) * ListingRecordSize));
  job.extraRecords = size > (count + 1) * RecordSize;
  job.stage = ListingJob::Stage::Read;
  auto order = [&job, key, sortOrder] { OrderListing(job, key, sortOrder); };
  job.ordered = count >= EntriesWorthAThread ? host::RunBeside(order) : std::async(std::launch::deferred, order);
  return true;
}

// A listing read ahead that cannot be read ends the run only when its turn comes, once the bases
// before it are sorted and shown, as when each listing is read in its turn. False when it failed.
bool ReadListingOrHoldFailure(ListingJob& job, const Jobs& jobs, SortKey key, SortOrder sortOrder,
                              std::vector<std::vector<ListingEntry>>& spare) {
  try {
    return ReadListing(job, jobs, key, sortOrder, spare);
  } catch (const host::RunTimeFailure& failure) {
    job.listing = host::File();   // let go, so that it stops no replacement of an earlier listing
    job.stage = ListingJob::Stage::Failed;
    job.failure = failure.number;
    return false;
  }
}

// Header, entries 1 to n in their new order, nothing after them.
void ReplaceListing(const std::string& path, const std::vector<ListingEntry>& records) {
  host::ReplacementFile replacement = host::Check(host::ReplacementFile::Begin(path));
  host::Check(replacement.Write(records.data(), records.size() * ListingRecordSize));
  host::Check(replacement.Commit());
}

// The base's line, then its listing written back when its order changed or records follow its entries.
void FinishListing(ListingJob& job) {
  if (job.stage == ListingJob::Stage::Failed) host::Fail(job.failure);
  WriteSortingLine(job.base);
  switch (job.stage) {
    case ListingJob::Stage::Created: EndSortingLine(ListingClass::InOrder); return;
    case ListingJob::Stage::Damaged: WriteLine(Fg(7) + " - damaged listing, left as it is"); return;
    default: break;
  }
  job.ordered.get();
  EndSortingLine(job.found.kind);
  if (job.found.kind != ListingClass::InOrder || job.extraRecords) ReplaceListing(job.path, job.records);
  host::Check(job.listing.Close());
}

// Every base of FBOARDS.DAT in turn. The files are read and written on this thread alone, in an
// order fixed by the bases: a few listings are read ahead of the one written next, in base order,
// and the screen shows each base's line just before its listing is written, as it always has.
void SortBases(host::RecordFile& boards, SortKey key, SortOrder sortOrder) {
  const std::int64_t baseCount = host::Check(boards.RecordCount());
  std::int64_t nextBase = 0;
  Jobs jobs;
  std::vector<std::vector<ListingEntry>> spare;
  while (nextBase < baseCount || !jobs.empty()) {
    while (jobs.size() < ListingsInFlight && nextBase < baseCount) {
      auto job = std::make_unique<ListingJob>();
      host::Check(boards.Read(nextBase++, job->base));
      job->path = ListingPath(job->base);
      jobs.push_back(std::move(job));
    }
    for (const auto& job : jobs) {
      if (job->stage == ListingJob::Stage::Failed) break;
      if (job->stage != ListingJob::Stage::Waiting) continue;
      if (job->readFirstInLine && job != jobs.front()) break;
      if (!ReadListingOrHoldFailure(*job, jobs, key, sortOrder, spare)) break;   // the rest wait behind it
    }
    FinishListing(*jobs.front());
    if (jobs.front()->records.capacity() > 0) spare.push_back(std::move(jobs.front()->records));
    jobs.pop_front();
  }
}

}  // namespace

void Fsort(char sortType, char sortOrder) {
  FunctionWindow window("FSORT", StatusWindow);
  char typeLetter = host::UpperAscii(sortType);
  char orderLetter = host::UpperAscii(sortOrder);
  std::optional<SortKey> key = SortKeyFromLetter(typeLetter);
  std::optional<SortOrder> order = SortOrderFromLetter(orderLetter);
  if (!key || !order) {
    host::ReportUsageError(std::string("dvu: FSORT: unknown sort type \"") + typeLetter + orderLetter +
                           "\" (dvu --help lists them)");
    window.ReportAndPause("Invalid Parameters");
    return;
  }

  // FBOARDS.DAT is only read.
  host::OpenMode readMode{host::Access::ReadOnly, State().openMode.sharing};
  host::Result<host::RecordFile> opened = host::RecordFile::Open(DataFile("FBOARDS.DAT"), readMode, sizeof(FileBaseRecord));
  if (!opened.ok()) {
    window.ReportOpenError("FBOARDS.DAT", DataFile("FBOARDS.DAT"), opened.error());
    return;
  }
  host::RecordFile boards = std::move(opened).value();

  host::console::KeepRow();   // a brief transcript's line for FSORT
  WriteLine("FSORT: Sorting file bases - Sort type: " + Fg(3) + typeLetter + Fg(7) + " Order: " + Fg(3) +
            orderLetter + Fg(7));
  window.OpenList(ListWindow);

  SortBases(boards, *key, *order);

  host::Check(boards.Close());
  PauseCountdown(4);
}

}  // namespace dvu
