/*
 * Replaces the program's executable with an unpacked package. install_package writes the package
 * to a temporary file in the executable's folder, runs that file through self_check, and has
 * reported_version read the version from its answer. Only when that version is the offered one and
 * newer than the running one is the current executable kept under a second name and the new file
 * renamed over it. Until the rename, an error return leaves the executable's path untouched and
 * removes the temporary file.
 */
#include "platform/updater/install.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/unique_fd.hpp"
#include "platform/updater/package.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace tessaray::platform::updater {

namespace {

std::string system_error(int code) { return std::strerror(code); }

// Removes a file when it goes out of scope unless told to keep it.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  // Covers each early return of install_package, so a refused update leaves no unpacked file
  // behind.
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void keep() { kept_ = true; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool kept_ = false;
};

// Turns a waitpid status into words; the exit code and the signal number may be read only after
// the matching WIF test.
std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended abnormally";
}

// Makes a rename in the folder durable. Failures are ignored, because the new file is already in
// place by then.
void sync_folder(const fs::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Keeps the current executable as `previous`: a second name for the same file when the file
// system allows it, else a copy.
std::expected<void, std::string> keep_previous(const fs::path& executable, const fs::path& previous) {
  std::error_code ec;
  // link() fails if the name already exists, so the file kept by an earlier update has to go
  // first. An error here is not reported: the link or the copy that follows decides the result.
  fs::remove(previous, ec);
  if (::link(executable.c_str(), previous.c_str()) == 0) return {};
  fs::copy_file(executable, previous, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected("keep " + previous.string() + ": " + ec.message());
  return {};
}

}  // namespace

// Gives the child one time limit for both its output and its exit. It runs in three steps: spawn
// with stdout on a pipe, read until end of file, then collect the exit status.
std::expected<std::string, std::string> self_check(const fs::path& program, std::chrono::milliseconds limit) {
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile. The child gets its copy
  // through dup2, which does not carry the flag over.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected("pipe: " + system_error(errno));
  UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // nothing of ours leaks into the child
  std::string path = program.string(), flag = "--version";
  char* argv[] = {path.data(), flag.data(), nullptr};
  pid_t pid = 0;
  int spawned = 0;
  // A thread that forks while the file was still open for writing holds it briefly ("text file
  // busy"); that passes within moments.
  for (int attempt = 0; attempt < 20; ++attempt) {
    spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    // Only "text file busy" is worth another try; success and other errors end the loop. Twenty
    // attempts with 50 ms between them make about one second.
    if (spawned != ETXTBSY) break;
    ::usleep(50000);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::unexpected(system_error(spawned));
  ::close(write_end.release());  // the child holds the only write end: EOF when it exits

  auto deadline = std::chrono::steady_clock::now() + limit;
  auto left_ms = [&] {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never below 0, because poll takes a negative timeout as "wait without limit".
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
  };
  std::string output;
  bool timed_out = false;
  while (true) {
    pollfd p{read_end.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, left_ms());
    if (ready < 0 && errno == EINTR) continue;
    // 0 means that the time is up. A negative value is a poll error; the loop ends without a
    // timeout and the exit status decides.
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char chunk[4096];
    ssize_t n = ::read(read_end.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Beyond 64 KiB the output is still read but dropped, so that a talkative child does not block
    // on a full pipe. The size is tested before appending, so up to one more chunk can be added.
    if (output.size() < 65536) output.append(chunk, static_cast<std::size_t>(n));
  }
  int status = 0;
  // End of file does not prove that the child has exited, as it may only have closed its stdout.
  // It is therefore polled every 10 ms, within the same deadline.
  while (!timed_out) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::unexpected("wait: " + system_error(errno));
    if (left_ms() == 0) {
      timed_out = true;
      break;
    }
    ::usleep(10000);
  }
  if (timed_out) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::unexpected("no answer within " + std::to_string(limit.count()) + " ms");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(exit_text(status));
  // Without a newline find gives npos, and the whole output is the answer.
  return output.substr(0, output.find('\n'));
}

std::expected<Version, std::string> reported_version(std::string_view answer) {
  while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) answer.remove_suffix(1);
  // In "Tessaray 0.3.5" the last blank is at index 8, so the word is "0.3.5". An answer without a
  // blank is taken whole.
  const auto space = answer.find_last_of(" \t");
  const std::string_view word = space == std::string_view::npos ? answer : answer.substr(space + 1);
  if (word.empty()) return std::unexpected(std::string("no version in its answer"));
  auto version = parse_version(word);
  if (!version)
    return std::unexpected("no version in its answer \"" + std::string(answer.substr(0, 80)) + "\"");
  return version;
}

std::expected<void, std::string> install_package(const fs::path& package, const fs::path& executable,
                                                 const ExpectedVersion& expected,
                                                 const InstallOptions& options) {
  const fs::path folder = executable.parent_path();
  const std::string name = executable.filename().string();

  std::string pattern = (folder / ("." + name + ".update-XXXXXX")).string();
  // mkostemp replaces the six X in `pattern` itself, so from here on it holds the name of the file
  // created. TemporaryFile must therefore be built after this call.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return std::unexpected("cannot write beside " + executable.string() + ": " + system_error(errno));
  UniqueFd out(fd);
  TemporaryFile unpacked(pattern);

  auto unpacked_size = unpack_package(package, out.get());
  if (!unpacked_size)
    return std::unexpected("unpack " + package.filename().string() + ": " + unpacked_size.error());
  struct stat current {};
  // Takes over the executable's permission bits and adds read, write and execute for the owner:
  // 0555 becomes 0755. If the executable cannot be examined, 0755 is used.
  mode_t mode = ::stat(executable.c_str(), &current) == 0 ? (current.st_mode & 07777) | S_IRWXU : 0755;
  // The file must be on disk before it can replace the old one, and closed before self_check,
  // since Linux does not execute a file that is open for writing. The result of close is checked
  // because a write error may surface only there.
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0 || ::close(out.release()) != 0)
    return std::unexpected("write " + unpacked.path().string() + ": " + system_error(errno));

  auto started = self_check(unpacked.path(), options.start_limit);
  if (!started) return std::unexpected("the new version does not start: " + started.error());
  // The signed program says which version it is; a package of an older version published under a
  // newer number is refused here.
  auto reported = reported_version(*started);
  if (!reported) return std::unexpected("the new program reports " + reported.error());
  if (*reported != expected.offered)
    return std::unexpected("the new program reports version " + reported->text() + ", not the offered " +
                           expected.offered.text());
  // Matching the offer is not enough. If 0.3.4 is offered and reported while 0.3.5 runs, the check
  // above passes and this one refuses. Build metadata does not count, so 0.3.5+build.7 is not
  // newer than 0.3.5.
  if (*reported <= expected.running)
    return std::unexpected("the new program's version " + reported->text() + " is not newer than this one (" +
                           expected.running.text() + ")");

  // Must come before the rename, which takes the old file's name away; afterwards there would be
  // nothing left to keep.
  if (auto kept = keep_previous(executable, folder / (name + ".previous")); !kept)
    return std::unexpected(kept.error());
  if (::rename(unpacked.path().c_str(), executable.c_str()) != 0)
    return std::unexpected("replace " + executable.string() + ": " + system_error(errno));
  // The temporary name went away with the rename, so the destructor must not unlink that path any
  // more.
  unpacked.keep();
  sync_folder(folder);
  return {};
}

}  // namespace tessaray::platform::updater
