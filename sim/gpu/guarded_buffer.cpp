#include "sim/gpu/guarded_buffer.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/bits.h"
#include "sim/gpu/opencl_runner.h"

namespace TORVA::sim {
namespace {

// A kernel that walks past its view by a wrong stride lands far from it; these reaches keep most
// such walks on pages that report them. Reserved, they cost address space only.
constexpr size_t ReachAbove = size_t{256} << 20;
constexpr size_t ReachBelow = size_t{16} << 20;
constexpr std::byte PaddingByte{0xA5};

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// One buffer in use, for the report. Only relaxed operations touch these: a report is the end of
// the process, and nothing else reads them.
struct Entry {
  std::atomic<uintptr_t> Begin{0};  // Of the reservation; 0 while the entry is free.
  std::atomic<uintptr_t> End{0};
  std::atomic<uintptr_t> Data{0};
  std::atomic<uintptr_t> Size{0};
  std::atomic<const char*> Name{nullptr};
};
// More buffers than all kernels that run at once on all threads ever hold.
constexpr size_t EntryCount = 1024;
static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the report reads the entries from a signal handler");
Entry g_entries[EntryCount];
struct sigaction g_previousSegv, g_previousBus;

// What a signal handler may call: write(2), digit by digit.
void Say(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}
void SayNumber(uint64_t value, bool negative = false) {
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  if (negative) *--at = '-';
  Say(at);
}

const char* AccessOf(void* context) {
#if defined(__x86_64__)
  // The page fault's error code has bit 1 set for a write.
  const auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  return registers[REG_ERR] & 2 ? "a write" : "a read";
#else
  (void)context;
  return "an access";
#endif
}

void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = signal == SIGBUS ? g_previousBus : g_previousSegv;
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    // Returning repeats the access, which the default action then ends.
    ::signal(signal, SIG_DFL);
  }
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const Entry& entry : g_entries) {
    const uintptr_t begin = entry.Begin.load(std::memory_order_relaxed);
    if (!begin || address < begin || address >= entry.End.load(std::memory_order_relaxed)) {
      continue;
    }
    // Threads of one kernel often fault together; the first one reports, and the others wait for
    // the end of the process. The reporting thread comes back only when the handler before this
    // one returned and the access was repeated: then the default action ends the process.
    static std::atomic<pid_t> reporter{0};
    pid_t first = 0;
    if (!reporter.compare_exchange_strong(first, gettid(), std::memory_order_relaxed)) {
      if (first != gettid()) {
        for (;;) pause();
      }
      ::signal(signal, SIG_DFL);
      return;
    }
    const uintptr_t data = entry.Data.load(std::memory_order_relaxed);
    const char* const name = entry.Name.load(std::memory_order_relaxed);
    Say("\nGPU fault: ");
    Say(AccessOf(context));
    Say(" of byte ");
    SayNumber(address >= data ? address - data : data - address, address < data);
    Say(" of ");
    Say(name ? name : "a kernel's buffer");
    Say(", which holds ");
    SayNumber(entry.Size.load(std::memory_order_relaxed));
    Say(" bytes: the kernel went outside its view.\n");
    // The fault goes on to whoever watched for faults before, so that a sanitizer or a fuzzer
    // reports it in its own way too, or else to the default action, which ends the process.
    break;
  }
  PassOn(signal, info, context);
}

void WatchFaults() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &g_previousSegv);
    sigaction(SIGBUS, &action, &g_previousBus);
    return true;
  }();
  (void)installed;
}

size_t Claim(uintptr_t begin) {
  for (size_t i = 0; i < EntryCount; ++i) {
    uintptr_t free = 0;
    if (g_entries[i].Begin.compare_exchange_strong(free, begin, std::memory_order_relaxed)) {
      return i;
    }
  }
  throw OpenClError("more buffers in use at once than the GPU can report on");
}

}  // namespace

GuardedBuffer::GuardedBuffer(std::span<const std::byte> bytes, std::string name, GuardedEdge edge)
    : m_size(bytes.size()), m_name(std::move(name)) {
  WatchFaults();
  m_accessibleSize = AlignUp(std::max<size_t>(m_size, 1), PageSize());
  m_reservationSize = ReachBelow + m_accessibleSize + ReachAbove;
  void* const reservation = mmap(nullptr, m_reservationSize, PROT_NONE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reservation == MAP_FAILED) {
    throw OpenClError("no address space for a buffer of " + std::to_string(m_size) + " bytes");
  }
  m_reservation = static_cast<std::byte*>(reservation);
  m_accessible = m_reservation + ReachBelow;
  if (mprotect(m_accessible, m_accessibleSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(m_reservation, m_reservationSize);
    throw OpenClError("no memory for a buffer of " + std::to_string(m_size) + " bytes");
  }
  // An empty view is placed on the first inaccessible byte, which nothing may touch.
  const bool atEnd = edge == GuardedEdge::End || m_size == 0;
  m_data = atEnd ? m_accessible + m_accessibleSize - m_size : m_accessible;
  std::fill_n(m_accessible, m_accessibleSize, PaddingByte);
  std::copy(bytes.begin(), bytes.end(), m_data);

  try {
    m_entry = Claim(reinterpret_cast<uintptr_t>(m_reservation));
  } catch (...) {
    munmap(m_reservation, m_reservationSize);
    throw;
  }
  Entry& entry = g_entries[m_entry];
  entry.End.store(reinterpret_cast<uintptr_t>(m_reservation + m_reservationSize),
                  std::memory_order_relaxed);
  entry.Data.store(reinterpret_cast<uintptr_t>(m_data), std::memory_order_relaxed);
  entry.Size.store(m_size, std::memory_order_relaxed);
  entry.Name.store(m_name.c_str(), std::memory_order_relaxed);
}

GuardedBuffer::~GuardedBuffer() {
  Entry& entry = g_entries[m_entry];
  entry.Name.store(nullptr, std::memory_order_relaxed);
  entry.Begin.store(0, std::memory_order_relaxed);
  munmap(m_reservation, m_reservationSize);
}

bool GuardedBuffer::PaddingIntact() const {
  const auto padding = [](std::byte b) { return b == PaddingByte; };
  return std::all_of(m_accessible, m_data, padding) &&
         std::all_of(m_data + m_size, m_accessible + m_accessibleSize, padding);
}

}  // namespace TORVA::sim
