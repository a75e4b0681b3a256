// A scratch drive C: for host layer tests: a fresh directory mapped by DRAVELON_DRIVE_C, with
// helpers that make and read fixture files directly on the host disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"

namespace host_test {

class ScratchDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    root_ = scratch_->path().string();
    savedCwd_ = std::filesystem::current_path();
    ::setenv("DRAVELON_DRIVE_C", root_.c_str(), 1);
  }

  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    ::unsetenv("DRAVELON_DRIVE_C");
    scratch_.reset();
  }

  // Host path of a name under drive C: ("BBS/DATA/USERS.DAT").
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  void Put(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string Get(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool There(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }

  unsigned Mode(const std::string& relative) const {
    struct stat status {};
    ::stat(Host(relative).c_str(), &status);
    return status.st_mode & 07777;
  }

  void SetMode(const std::string& relative, unsigned mode) const { ::chmod(Host(relative).c_str(), mode); }

  // Stores a Samba-style DOS attribute value; false when the file system refuses it.
  bool SetDosAttribute(const std::string& relative, const std::string& value) const {
    return ::setxattr(Host(relative).c_str(), "user.DOSATTRIB", value.c_str(), value.size() + 1, 0) == 0;
  }

  // The names in a directory, sorted.
  std::vector<std::string> Names(const std::string& relative) const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(Host(relative))) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::optional<test_support::ScratchFolder> scratch_;
  std::string root_;
  std::filesystem::path savedCwd_;
};

}  // namespace host_test
