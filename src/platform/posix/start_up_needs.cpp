#include "platform/posix/start_up_needs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace merivand {

namespace {

// The controlling terminal, the session's and the keyboard thread's pipes,
// the hand-over timer and the flow's wake-up between them, the form file
// with its replacement and directory, and a printer command's pipes, with a
// little room.
constexpr int kDescriptors = 18;
// Room for the heap and the screens beyond what is mapped at start.
constexpr std::size_t kMemoryRoom = std::size_t{4} << 20;
constexpr std::size_t kDefaultStack = std::size_t{8} << 20;
// The stack the main flow and the keyboard thread each get (ulimit -s): the
// terminal's description is read with large buffers on it, and the print
// spooler's library goes deeper; 128 KiB is the least seen to start.
constexpr std::size_t kStack = std::size_t{512} << 10;
constexpr std::size_t kKiB = 1024;

// How many more descriptors this process can open, up to `wanted`.
int FreeDescriptors(int wanted) {
  std::vector<int> held;
  const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (first >= 0) {
    held.push_back(first);
    while (static_cast<int>(held.size()) < wanted) {
      const int more = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
      if (more < 0) break;
      held.push_back(more);
    }
  }
  for (const int fd : held) ::close(fd);
  return static_cast<int>(held.size());
}

// The size of a thread's stack, as a new thread gets it.
std::size_t StackSize() {
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return kDefaultStack;
  return static_cast<std::size_t>(stack.rlim_cur);
}

// Whether `size` bytes of address space can still be mapped.
bool CanMap(std::size_t size) {
  void* block = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return false;
  ::munmap(block, size);
  return true;
}

// A process counts against the same limits as a thread does (ulimit -u,
// the control group's task count). A child that ends leaves nothing behind
// here, where a thread that ends runs the C library's clean-up of its
// per-thread state, code the program would otherwise not touch before its
// own end: a child keeps that out of the resident memory.
bool CanStartThread() {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) ::_exit(0);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

std::string MissingForStartUp() {
  if (const std::size_t stack = StackSize(); stack < kStack) {
    return "stack too small: " + std::to_string(kStack / kKiB) + " KiB are needed, " + std::to_string(stack / kKiB) +
           " KiB are allowed (ulimit -s)";
  }
  const int free = FreeDescriptors(kDescriptors);
  if (free < kDescriptors) {
    return "too few file descriptors: " + std::to_string(kDescriptors) + " are needed, " + std::to_string(free) +
           " are free (ulimit -n)";
  }
  if (!CanMap(StackSize() + kMemoryRoom)) return "not enough memory: the address space is too small (ulimit -v)";
  if (!CanStartThread()) {
    if (!CanMap(StackSize())) return "not enough memory for the keyboard thread (ulimit -v)";
    return "cannot start the keyboard thread: too many processes or threads (ulimit -u)";
  }
  return {};
}

}  // namespace merivand
