// DRAVELON.CFG: the board's system configuration record, read once per run and never written.
#include "common/system_config.h"

#include "platform/failure.h"
#include "platform/process.h"

namespace bbs {

std::string ConfigPathFromEnvironment() {
  std::string home = host::Environment("DBBS");
  std::string path = home.empty() ? std::string(ConfigFileName) : home + "\\" + ConfigFileName;
  if (path.size() > 160) path.resize(160);
  return path;
}

host::Result<SystemConfig> ReadSystemConfig(const std::string& dosPath, host::OpenMode mode) {
  auto opened = host::RecordFile::Open(dosPath, mode, sizeof(SystemConfig));
  if (!opened.ok()) return opened.status();
  host::RecordFile file = std::move(opened).value();
  SystemConfig config;
  host::Check(file.Read(0, config));
  host::Check(file.Close());
  return config;
}

}  // namespace bbs
