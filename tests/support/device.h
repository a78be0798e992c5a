// A device of the driver that is linked into the test, on an adapter of its own.
//
//   TestDevice device;
//   TestDevice older({.Version = {Interface12_10}, .Info = HostBackedInfo()});

#pragma once

#include "device/device.h"
#include "sim/runtime/device.h"
#include "tests/support/adapter.h"

namespace TORVA::test {

// The default GPU, changed by a function of the information.
template <class Change>
AdapterInfo InfoWith(Change change) {
  AdapterInfo info = sim::DefaultAdapterInfo();
  change(info);
  return info;
}

// A GPU that uses the CPU's addresses.
inline AdapterInfo HostBackedInfo() {
  return InfoWith([](AdapterInfo& info) { info.Features = {.HostBackedMode = true}; });
}

// A GPU with memory of its own, for which commands are written to host shadows.
inline AdapterInfo LocalMemoryInfo() {
  return InfoWith([](AdapterInfo& info) { info.Features.LocalMemory = true; });
}

// A GPU that compresses surfaces.
inline AdapterInfo CompressionInfo() {
  return InfoWith([](AdapterInfo& info) { info.Features.Compression = true; });
}

struct DeviceSetup {
  DdiVersion Version = NewestDdiVersion;
  AdapterInfo Info = sim::DefaultAdapterInfo();
  AdapterConfig Config;
};

// A base, so that the adapter outlives the device.
struct TestDeviceAdapter {
  TestAdapter Adapter;
};

class TestDevice : public TestDeviceAdapter, public sim::Device {
 public:
  explicit TestDevice(const DeviceSetup& setup = {})
      : TestDeviceAdapter{TestAdapter(setup.Info, setup.Config)},
        sim::Device(Adapter, setup.Version) {}

  TORVA::Device& Driver() const { return *Handle().Object(); }
};

}  // namespace TORVA::test
