// Many small files replaced at once: one file's sync costs a wait for the disk, and the disk
// takes several at a time, so the data of a list is synced by a few threads side by side.
#include "platform/replacement_batch.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace host {

std::vector<Status> CommitTogether(std::vector<ReplacementFile>& files) {
  std::vector<Status> results(files.size());
  std::atomic<std::size_t> next{0};
  auto syncSome = [&] {
    for (std::size_t k = next++; k < files.size(); k = next++) results[k] = files[k].SyncAhead();
  };
  const std::size_t helpers = std::min<std::size_t>(files.size() / 16, 7);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(syncSome);
  syncSome();
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> directories;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!results[k].ok()) continue;   // the half-written file goes with the object
    results[k] = files[k].Commit();
    if (!results[k].ok()) continue;
    const std::string& target = files[k].TargetHostPath();
    std::string::size_type slash = target.find_last_of('/');
    directories.insert(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash));
  }
  for (const std::string& directory : directories) SyncDirectory(directory);
  return results;
}

}  // namespace host
