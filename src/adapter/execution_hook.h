// Where a performance tool attaches to the adapter, to watch and redirect the GPU's work.
//
// Every user tests Enabled first, and any entry may be empty. The entries never change once the
// adapter exists. The fences are shared by all its devices, under the mutex.

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <unordered_map>

namespace TORVA {

class Device;
class Resource;

enum class ReportedStage : uint32_t {
  Hull = 1,
  Domain = 2,
  Vertex = 3,
  Pixel = 4,
  Compute = 5,
  Geometry = 6,
};

struct KernelReport {
  ReportedStage Stage;
  uint32_t SimdWidth;
  const void* Instructions;
  uint32_t InstructionSize;
  uint64_t KernelKey;
  uint64_t ReportId;  // The tool is asked for a replacement under this number.
  uint64_t PipelineId;
  uint64_t Reserved = 0;
  const char* Name = "";
  // The compiler's debug information about the kernel.
  uint64_t DebugData;
  uint64_t DebugMap;
  uint32_t DebugDataSize;
};

// Which draw or dispatch a tool is told of.
struct ReportedCall {
  uint64_t PipelineId;
  uint64_t ListId;
  uint64_t CallIndex;
};

struct ToolInterface {
  static constexpr uint32_t KeepKernel = 0xFFFFFFFF;

  // Also turns the shader cache off, so that the tool sees every kernel compiled.
  bool Enabled = false;
  uint64_t Context = 0;          // Carried in the compile input of graphics pipelines.
  uint64_t CompilerOptions = 0;  // Carried in that of compute pipelines.

  std::function<void(Device&, const KernelReport&)> ReportKernel;
  std::function<void(Device&, const ReportedCall&)> NotifyDraw;
  std::function<void(Device&, const ReportedCall&)> NotifyDispatch;
  std::function<void(Device&, const ReportedCall&, const Resource* countBuffer)> NotifyIndirect;
  // Answers the start offset of a kernel to run instead, or KeepKernel.
  std::function<uint32_t(Device&, uint64_t reportId, const ReportedCall&)> OverrideKernel;
  // `fenceValue` is what the queue's tool fence will hold when the lists have run.
  std::function<void(Device&, uint64_t queueId, std::span<const uint64_t> listIds,
                     uint64_t fenceValue)>
      NotifyExecute;
};

// Tells a tool how far one queue has come.
struct ToolFence {
  uint32_t SyncObject = 0;
  const volatile uint64_t* Value = nullptr;
  uint64_t NextValue = 1;
};

struct ExecutionHookState : ToolInterface {
  explicit ExecutionHookState(const ToolInterface& tool) : ToolInterface(tool) {}

  std::mutex Mutex;
  std::unordered_map<uint64_t, ToolFence> Fences;  // By queue id.
};

}  // namespace TORVA
