#include "sim/layout/layout_script.h"

#include <algorithm>
#include <atomic>

#include "sim/layout/library.h"

namespace TORVA::sim {
namespace {

// A script is the test's own state. While there is none, the library's calls take no lock: a lock
// that every thread takes would order them, which the real library does not, and the thread
// sanitizer would no longer see the driver's races between them.
std::mutex scriptMutex;

}  // namespace

std::atomic<LayoutScript*> layout::detail::currentScript = nullptr;
using layout::detail::currentScript;

LayoutScript::LayoutScript(const LayoutSettings& settings) : LayoutSettings(settings) {
  std::lock_guard lock(scriptMutex);
  layout::Expect(!currentScript.exchange(this, std::memory_order_relaxed),
                 "two layout scripts at once");
}

LayoutScript::~LayoutScript() {
  std::lock_guard lock(scriptMutex);
  currentScript.store(nullptr, std::memory_order_relaxed);
}

uint32_t CacheControlFor(RlmUsage usage) {
  constexpr uint32_t Known[] = {0,  1,  6,  8,  21, 28, 29, 31, 32, 35, 36, 37, 38,  40,  41, 42,
                                43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 55, 56,  62,  65, 66,
                                67, 68, 69, 71, 72, 73, 74, 75, 78, 79, 81, 82, 241, 242, 243};
  const auto found = std::ranges::find(Known, ToUnderlying(usage));
  layout::Expect(found != std::end(Known), "cache control asked for an unknown usage");
  return 2 * static_cast<uint32_t>(found - Known + 1);
}

void layout::ScriptAccess::Lock() {
  m_lock = std::unique_lock(scriptMutex);
  m_script = currentScript.load(std::memory_order_relaxed);
}

LayoutSettings layout::Settings() {
  const ScriptAccess script;
  return script ? LayoutSettings(*script) : LayoutSettings{};
}

}  // namespace TORVA::sim
