/*
 * Starts the memory-layout library for an adapter and asks it once for each cached usage, so that
 * later lookups are array reads. Initialize runs under Guard inside the constructor, and
 * DestroyContext serves both a failed construction and the destructor.
 */
#include "adapter/layout_binding.h"

#include <algorithm>

#include "base/exception.h"

namespace TORVA {
namespace {

// The library's usage code for each position of CachePolicy.
constexpr std::array<uint32_t, 44> CachedUsages{
    44, 45, 46, 73, 74, 75, 49, 52, 78, 55, 51, 32, 31, 54, 56, 69, 71, 66, 72, 29,  47,  43,
    65, 68, 67, 1,  6,  48, 49, 35, 36, 37, 38, 40, 42, 41, 35, 50, 81, 79, 28, 242, 243, 62};

}  // namespace

LayoutBinding::LayoutBinding(const char* libraryName, AdapterInfoRecord& record,
                             const AdapterInfo& info)
    : m_library(libraryName) {
  const HRESULT result = Guard([&] { Initialize(record, info); });
  // The destructor does not run for an object whose constructor throws, so a context made before
  // the failure is destroyed here.
  if (Failed(result)) DestroyContext();
  ThrowIfFailed(result);
}

LayoutBinding::~LayoutBinding() { DestroyContext(); }

void LayoutBinding::Initialize(AdapterInfoRecord& record, const AdapterInfo& info) {
  const auto initialize = m_library.Find<InitializeRlmFunction>(InitializeRlmName);
  Require(initialize, E_FAIL);
  // Comes before the library is given the address of the features.
  if (info.Features.RestrictLayoutFeatures) record.WithdrawRestrictedLayoutFeature();

  const RlmInitRecord init{.Platform = record.Platform,
                           .Features = &record.Features,
                           .Workarounds = &record.Workarounds,
                           .HardwareTables = &record.HardwareTable,
                           .BusAddress = info.LayoutLibraryValue,
                           .DeviceName = &record.DeviceName};
  initialize(&init, &m_context);
  Require(m_context, E_FAIL);

  // VertexBuffer is position 3, where the usage code is 73, so element 3 receives the library's
  // answer for 73.
  std::ranges::transform(CachedUsages, m_cacheControls.begin(), [this](uint32_t usage) {
    return m_context->CacheControl(RlmUsage{usage});
  });
}

void LayoutBinding::DestroyContext() noexcept {
  const auto destroy = m_library.Find<RlmAdapterDestroyFunction>(RlmAdapterDestroyName);
  if (destroy && m_context) Guard([&] { destroy(&m_context); });
}

}  // namespace TORVA
