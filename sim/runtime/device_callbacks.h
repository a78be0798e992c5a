// The families of callbacks that a device puts into its two tables.
//
// Calls knows each callback by the name of its slot, whichever table it is in: "Allocate", "Lock",
// "WaitFromCpu". A paging request that is made to answer E_PENDING, or that a device which defers
// paging is given, is carried out all the same, and its fence stays behind until it is waited for.

#pragma once

#include "sim/runtime/device.h"

namespace TORVA::sim {

void InstallMemoryCallbacks(Device& device);
void InstallKernelObjectCallbacks(Device& device);
void InstallSubmissionCallbacks(Device& device);

// Runs a callback's work on the device that `name` stands for, unless the call is to fail.
template <class Work>
HRESULT ServeCallback(std::string_view callback, RuntimeHandle name, Work work) {
  const StandInCall call(callback);
  return call.Fails() ? call.Result() : work(Device::Named(name));
}

// The same for a callback that releases something, which it does even when it fails.
template <class Work>
HRESULT ServeRelease(std::string_view callback, RuntimeHandle name, Work work) {
  const StandInCall call(callback, CallKind::Releasing);
  const HRESULT result = work(Device::Named(name));
  return call.Fails() ? call.Result() : result;
}

// The same for a request that has a paging fence.
template <class Work>
HRESULT ServePaging(std::string_view callback, RuntimeHandle name, uint64_t& fenceValue,
                    Work work) {
  const StandInCall call(callback);
  if (call.Fails() && call.Result() != E_PENDING) return call.Result();

  Device& device = Device::Named(name);
  const bool pending = call.Fails() || device.DefersPaging;
  if (const HRESULT result = work(device); result != S_OK) return result;
  fenceValue = device.Kernel.SubmitPaging(pending);
  return pending ? E_PENDING : S_OK;
}

}  // namespace TORVA::sim
