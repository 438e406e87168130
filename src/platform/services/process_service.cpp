// Restarting the program: the process replaces itself with the program at its executable's path,
// which after an installed update is the new version.
#include <dirent.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/services/services.hpp"

namespace tessaray::platform {

namespace {
// Listening sockets and files must not leak into the new process image.
void close_on_exec_all() {
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir("/proc/self/fd"));
  if (!dir) return;
  int own = dirfd(dir.get());
  while (dirent* e = readdir(dir.get())) {
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}
}  // namespace

void register_process_service(Bridge& bridge, std::vector<std::string> argv,
                              std::filesystem::path executable) {
  bridge.add("process.restart", RunOn::ui,
             [argv = std::move(argv), executable = std::move(executable)](const Json&) -> Result {
               spdlog::info("restarting");
               spdlog::default_logger()->flush();
               close_on_exec_all();
               std::vector<char*> raw;
               for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
               raw.push_back(nullptr);
               execv(executable.c_str(), raw.data());
               return fail(std::string("restart: ") + std::strerror(errno));
             });
}

}  // namespace tessaray::platform
