#include "sim/layout/layout_script.h"

#include <algorithm>
#include <utility>

#include "sim/layout/library.h"

namespace TORVA::sim {
namespace {

std::mutex scriptMutex;
LayoutScript* currentScript = nullptr;

}  // namespace

LayoutScript::LayoutScript(const LayoutSettings& settings) : LayoutSettings(settings) {
  std::lock_guard lock(scriptMutex);
  layout::Expect(!std::exchange(currentScript, this), "two layout scripts at once");
}

LayoutScript::~LayoutScript() {
  std::lock_guard lock(scriptMutex);
  currentScript = nullptr;
}

uint32_t CacheControlFor(RlmUsage usage) {
  constexpr uint32_t Known[] = {0,  1,  6,  8,  21, 28, 29, 31, 32, 35, 36, 37, 38,  40,  41, 42,
                                43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 55, 56,  62,  65, 66,
                                67, 68, 69, 71, 72, 73, 74, 75, 78, 79, 81, 82, 241, 242, 243};
  const auto found = std::ranges::find(Known, ToUnderlying(usage));
  layout::Expect(found != std::end(Known), "cache control asked for an unknown usage");
  return 2 * static_cast<uint32_t>(found - Known + 1);
}

layout::ScriptAccess::ScriptAccess() : m_lock(scriptMutex), m_script(currentScript) {}

LayoutSettings layout::Settings() {
  std::lock_guard lock(scriptMutex);
  return currentScript ? LayoutSettings(*currentScript) : LayoutSettings{};
}

}  // namespace TORVA::sim
