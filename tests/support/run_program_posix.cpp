/*
 * Runs a program as a forked child on POSIX, with standard input on /dev/null and standard output
 * and error on pipes, or error on a pseudo-terminal. The parent reads both channels together until
 * each reaches its end, then waits for the child. The pipes are made before the fork so both
 * processes share them, and each side then closes the ends it does not use. The parent only sees
 * the end of a channel once every writing copy is closed. The exit code and the signal are decoded
 * from the wait status.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace support {

namespace {

// Polls both descriptors and reads whichever is ready, so a child that fills one pipe while the
// other is unread cannot stall. A read of 0 or a failed read closes that descriptor and sets it to
// -1, which poll skips, and the loop ends when both are closed.
void ReadBoth(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // A failed poll, such as one cut short by a signal, is simply tried again.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

ProgramResult RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const RunOptions& options) {
  if (options.OwnConsole) throw std::runtime_error("POSIX has no console windows");
  int out_pipe[2];
  int err_pipe[2];
  int broken_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(broken_pipe) != 0)
    throw std::runtime_error("pipe failed");
  ::close(broken_pipe[0]);
  if (options.ErrorsToTerminal) {
    // The child's standard error is the terminal side; the test reads the other.
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    // The read end becomes the terminal's master side and the write end its slave side. Once the
    // child's copy of the slave closes, reads on the master fail, and ReadBoth closes it as at end
    // of file.
    if (::openpty(&err_pipe[0], &err_pipe[1], nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    if (options.FileSizeLimit >= 0) {
      // Past the limit a write fails with EFBIG instead of ending the process.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.FileSizeLimit), static_cast<rlim_t>(options.FileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.CloseOutput) ::close(1);
    else ::dup2(options.BrokenPipe ? broken_pipe[1] : out_pipe[1], 1);
    ::close(broken_pipe[1]);
    // The group id is taken from the same number as the user id. Supplementary groups are dropped
    // before setuid, because afterwards the process could no longer change them; any failure ends
    // the child with 126.
    if (options.RunAsUser >= 0 && ::getuid() == 0) {
      const gid_t group = static_cast<gid_t>(options.RunAsUser);
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 ||
          ::setuid(static_cast<uid_t>(options.RunAsUser)) != 0)
        ::_exit(126);
    }
    ::dup2(err_pipe[1], 2);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANGUAGE"}) ::unsetenv(name);
    ::setenv("LANG", "C.UTF-8", 1);
    // Entries without '=' are skipped, and a later entry overrides an earlier one and the LANG
    // default.
    for (const std::string& entry : options.Environment) {
      const std::size_t equals = entry.find('=');
      if (equals != std::string::npos) ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(broken_pipe[1]);
  ProgramResult result;
  ReadBoth(out_pipe[0], err_pipe[0], result.Output, result.Errors);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace support
