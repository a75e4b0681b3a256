// The write-back of many new files started on a thread beside the main one. Starting it costs
// the caller the file system's allocation of the data's blocks (tens of microseconds a file);
// made there, it runs side by side with the writing of the next files. Only the start is made
// there: the wait for the data (File::WaitForData) stays on the caller's thread, with every call
// that can fail, in a fixed order.
#pragma once

#include <memory>
#include <thread>

#include "platform/file.h"

namespace host {

class WriteBackStarter {
 public:
  WriteBackStarter();
  ~WriteBackStarter();   // every start queued made, and the thread ended
  WriteBackStarter(const WriteBackStarter&) = delete;
  WriteBackStarter& operator=(const WriteBackStarter&) = delete;

  // Queues the start of the file's write-back; the file stays open until Drain has returned.
  void Start(const File& file);
  // Returns once every start queued has been made.
  void Drain();

 private:
  struct Shared;
  void Work();
  std::unique_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace host
