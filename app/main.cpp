// The process entry: the standard process start-up, then `run`.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "startup/run.hpp"

namespace {

// Standard input, output and error are opened on the null device when closed at start.
void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

}  // namespace

int main() {
  open_standard_streams();
  std::signal(SIGPIPE, SIG_IGN);
  brevino::app::run();
}
