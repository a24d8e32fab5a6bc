// The network tests run in namespaces of their own: a private network with
// only the loopback interface up (nothing can leave the machine), a private
// process tree whose first process is the test program (when it ends, the
// kernel ends every server it left), and private mounts with a small
// temporary folder of its own (nothing can fill the disk, nothing is left
// behind). The folder is mounted on a new directory, not over /tmp, where
// the build itself may live.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "net/lab.h"

namespace {

bool bringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) ::close(fd);
  return up;
}

// In the first process of the new namespaces: its own /proc, and a small
// file system on |scratch| that the tests take for their temporary folder.
std::string prepareNamespaces(const std::string& scratch) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("private mounts: ") + std::strerror(errno);
  }
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    return std::string("mounting /proc: ") + std::strerror(errno);
  }
  if (::mount("tmpfs", scratch.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=768m,mode=1777") !=
      0) {
    return "mounting a small temporary folder on " + scratch + ": " + std::strerror(errno);
  }
  ::setenv("TMPDIR", scratch.c_str(), 1);
  if (!bringLoopbackUp()) return std::string("loopback: ") + std::strerror(errno);
  return {};
}

bool listsTests(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool listing = listsTests(argc, argv);  // before InitGoogleTest takes the flag out
  ::testing::InitGoogleTest(&argc, argv);
  // The user's choice of printer must not reach the servers' clients.
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  ::unsetenv("CUPS_SERVER");
  using pagitor::testing::setLabUnavailable;
  if (listing) return RUN_ALL_TESTS();
  if (::geteuid() != 0) {
    setLabUnavailable("the network tests need root, for a private network namespace");
    return RUN_ALL_TESTS();
  }
  // The directory the small file system is mounted on, made on the host.
  std::string scratch = (std::filesystem::temp_directory_path() / "pagitor-net-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) {
    setLabUnavailable(std::string("no temporary folder: ") + std::strerror(errno));
    return RUN_ALL_TESTS();
  }
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0) {
    ::rmdir(scratch.c_str());
    setLabUnavailable(std::string("no private namespaces here: ") + std::strerror(errno));
    return RUN_ALL_TESTS();
  }
  const pid_t first = ::fork();
  if (first < 0) return 1;
  if (first == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // the namespace goes with the test program
    setLabUnavailable(prepareNamespaces(scratch));
    return RUN_ALL_TESTS();
  }
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "the network tests ended on signal %d\n", WTERMSIG(status));
  }
  ::umount2(scratch.c_str(), MNT_DETACH);
  ::rmdir(scratch.c_str());
  // This process can start no more processes (its new children would be
  // in the ended namespace), nor can a leak checker at exit: it ends here.
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
