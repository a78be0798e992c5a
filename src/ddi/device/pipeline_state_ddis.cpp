/*
 * Brings the creation arguments of several interface versions into the newest form and builds a
 * graphics or compute pipeline state from them. CreatePipeline first looks for a usable entry in
 * the pipeline library and otherwise works from the shaders and states in the arguments. The
 * entry's kind, or without an entry the presence of a compute shader, decides which class is
 * created. Destruction can first wait for submitted work, and RetrieveShaderComment builds its
 * text from an existing pipeline state.
 */
#include "ddi/device/pipeline_state_ddis.h"

#include <mutex>
#include <optional>

#include "adapter/assembler_library.h"
#include "pipeline/compile/extension_programs.h"
#include "pipeline/compute/compute_pipeline_state.h"
#include "pipeline/graphics/graphics_pipeline_state.h"
#include "pipeline/library/entry_records.h"
#include "pipeline/library/pipeline_library.h"
#include "pipeline/shader_comment.h"
#include "pipeline/state/depth_stencil_state.h"
#include "pipeline/state/rasterizer_state.h"
#include "queue/command_queue.h"

namespace TORVA {
namespace {

// A quick compile needs a background task to follow it up.
CompileMode ChooseCompileMode(const Device& device, bool suitsPipeline) {
  // All three conditions must hold: the caller's own, a task queue that allows background work,
  // and a core family below the limit. A core family equal to the limit already gets Final.
  const bool quick =
      suitsPipeline && device.TaskQueue.AllowsBackgroundWork() &&
      device.Info().CoreFamily < AdapterTraits_Vela2::CoreFamilyWithoutBackgroundCompile;
  return quick ? CompileMode::Quick : CompileMode::Final;
}

// There are two separate grounds. With AReplacesMultisampling set, a count of 4 gives true and a
// count of 1 does not; with heedsSetting, a PipelineStateSetting of 1 gives true for any count.
bool RendersSingleSampled(const Device& device, uint32_t sampleCount, bool heedsSetting) {
  return (sampleCount > 1 && device.SubObjects.AReplacesMultisampling) ||
         (heedsSetting && device.GetAdapter().Settings.PipelineStateSetting == 1);
}

ComputePipelineDescription DescribeCompute(const Device& device,
                                           const CommonPipelineStateArgs& args) {
  Shader* const shader = args.ComputeShader.Object();
  // The static_cast below relies on this stage check. A null shader passes and leaves
  // description.Shader null.
  Require(!shader || shader->Stage() == ShaderStage::Compute);
  ComputePipelineDescription description;
  description.Shader = static_cast<ComputeShader*>(shader);
  // A compute extension, or the device's MetaCommandsEnumerated flag, rules out the quick compile.
  description.Mode =
      ChooseCompileMode(device, !FindComputeExtension() && !device.MetaCommandsEnumerated);
  return description;
}

GraphicsPipelineDescription DescribeGraphics(const Device& device,
                                             const CreatePipelineStateArgs& args,
                                             bool heedsSampleSetting) {
  const CommonPipelineStateArgs& common = args.Common;
  GraphicsPipelineDescription description;
  // The order is positional: vertex, hull, domain, geometry, pixel, amplification, mesh. Stages
  // that are not used stay null. Root and CacheHandle are not set in this function; CreatePipeline
  // adds them through its completed lambda.
  description.Shaders = {
      common.VertexShader.ObjectOrNull(), common.HullShader.ObjectOrNull(),
      common.DomainShader.ObjectOrNull(), common.GeometryShader.ObjectOrNull(),
      common.PixelShader.ObjectOrNull(),  args.AmplificationShader.ObjectOrNull(),
      args.MeshShader.ObjectOrNull()};
  description.Elements = common.ElementLayout.ObjectOrNull();
  description.Rasterizer = common.RasterizerState.ObjectOrNull();
  description.Blend = common.BlendState.ObjectOrNull();
  description.DepthStencil = common.DepthStencilState.ObjectOrNull();
  description.IBStripCutValue = common.IBStripCutValue;
  description.TopologyType = common.TopologyType;
  description.NumRenderTargets = common.NumRenderTargets;
  description.RTVFormats = common.RTVFormats;
  description.DSVFormat = common.DSVFormat;
  description.Samples = common.SampleDesc;
  description.SampleMask = common.SampleMask;
  description.ViewInstancing = args.ViewInstancing;
  // Must use the same rule and inputs as singleSampled in CreatePipeline, which selects the stored
  // entry. If they differed, an entry of one sort could be paired with a description of the other.
  description.SingleSampled =
      RendersSingleSampled(device, common.SampleDesc.Count, heedsSampleSetting);
  // Mesh and amplification shaders, like a graphics extension, send the pipeline straight to
  // Final.
  description.Mode = ChooseCompileMode(
      device, !FindGraphicsExtension() && !args.MeshShader && !args.AmplificationShader);
  return description;
}

// The library's stored entry for the pipeline state, when it has one that suits the creation. The
// library takes note of the pipeline state either way.
std::optional<Bytes> StoredEntryFor(const Device& device, const CreatePipelineStateArgs& args,
                                    D3D12DDI_HPIPELINESTATE hState, bool singleSampled) {
  PipelineLibrary* const library = args.Library.Library.ObjectOrNull();
  if (!library) return std::nullopt;
  const uint64_t index = args.Library.Index;
  // The lookup comes before Name, so its answer cannot depend on the pipeline state being noted
  // now.
  const std::optional<Bytes> entry = library->StoredEntry(index);
  library->Name(index, hState);
  // The feature turns off loading only. Returning nullopt sends CreatePipeline to the shaders in
  // the arguments, as if nothing were stored.
  if (!entry || device.GetAdapter().AilFeatures.AilDisableLoadingPSOLibrary.IsEnabled()) {
    return std::nullopt;
  }
  // An entry stored with SingleSampled true is passed over when this creation works out to false,
  // and the other way round, since the sample setting or the device state may have changed since
  // it was stored.
  const auto header = BoundedReader(*entry).ReadAt<GraphicsEntryHeader>(0);
  if (header.SingleSampled != singleSampled) return std::nullopt;
  return entry;
}

// Takes the newest record, to which the older ones are a beginning.
void CreatePipeline(Device& device, const CreatePipelineStateArgs& args,
                    D3D12DDI_HPIPELINESTATE hState, RuntimeHandle hRTState,
                    bool heedsSampleSetting = true) {
  // A generic lambda, because the graphics and compute descriptions are separate types that share
  // the members Root and CacheHandle.
  const auto completed = [&](auto description) {
    description.Root = args.Common.RootSignature.ObjectOrNull();
    description.CacheHandle = hRTState;
    return description;
  };
  const bool singleSampled =
      RendersSingleSampled(device, args.Common.SampleDesc.Count, heedsSampleSetting);
  const std::optional<Bytes> entry = StoredEntryFor(device, args, hState, singleSampled);
  // An entry begins with its kind. A graphics entry is passed along with the full description, not
  // in place of it.
  if (entry && LoadUnaligned<EntryKind>(entry->data()) == EntryKind::Graphics) {
    CreateObject<GraphicsPipelineState>(
        hState, device, completed(DescribeGraphics(device, args, heedsSampleSetting)), *entry);
    return;
  }
  // An entry that is not graphics is taken as compute. DescribeCompute is bypassed, so no compile
  // mode is chosen and Mode keeps its default. The stage check is repeated here because the cast
  // needs it.
  if (entry) {
    Shader* const shader = args.Common.ComputeShader.ObjectOrNull();
    Require(!shader || shader->Stage() == ShaderStage::Compute);
    ComputePipelineDescription description;
    description.Shader = static_cast<ComputeShader*>(shader);
    CreateObject<ComputePipelineState>(hState, device, completed(description), *entry);
    return;
  }
  // Without an entry, a null compute shader handle means a graphics pipeline.
  if (args.Common.ComputeShader) {
    CreateObject<ComputePipelineState>(hState, device,
                                       completed(DescribeCompute(device, args.Common)));
  } else {
    CreateObject<GraphicsPipelineState>(
        hState, device, completed(DescribeGraphics(device, args, heedsSampleSetting)));
  }
}

// For applications that destroy a pipeline state while the GPU still runs it.
void WaitForLastSubmissions(Device& device) {
  // The submissions are recorded on the adapter, so device serves only to reach them, and each
  // wait goes through the device of the queue concerned.
  auto& feature = device.GetAdapter().AilFeatures.AilWaitOnDestroyPSO;
  if (!feature.IsEnabled()) return;
  // Held through all the waits, so the list cannot change under the loop. Other code that takes
  // this mutex is blocked until the last wait returns.
  const std::lock_guard lock(feature.Mutex);
  // Waits for the last recorded submission of every queue, whether or not it used this pipeline
  // state. With queues at fence values 7 and 12, both must be reached.
  for (const auto& [queue, last] : feature.Submissions) {
    queue->GetDevice().Callbacks.WaitFromCpu(last.SyncObject, last.FenceValue);
  }
}

}  // namespace

uint64_t DdiDevicePipelineState::CalcPrivatePipelineStateSize_Ddi12_30(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs_Ddi12_30* args) noexcept {
  // The driver passes no size function of its own, so args matter only to the sibling.
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivatePipelineStateSize_Ddi12_30, args));
}

uint64_t DdiDevicePipelineState::CalcPrivatePipelineStateSize(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs* args) noexcept {
  return SizeFrame(hDevice, Sibling(DeviceDdi::CalcPrivatePipelineStateSize, args));
}

HRESULT DdiDevicePipelineState::CreatePipelineState_Ddi12_2(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs_Ddi12_2* args) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    Require(args);
    // In this version the state handle sits inside args, and there is no runtime handle, so
    // CacheHandle becomes null. The library member keeps its default, and PipelineStateSetting is
    // not heeded.
    CreatePipeline(device, {args->Common}, args->PipelineState, nullptr,
                   /*heedsSampleSetting=*/false);
  });
}

HRESULT DdiDevicePipelineState::CreatePipelineState_Ddi12_10(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs_Ddi12_10* args,
    D3D12DDI_HPIPELINESTATE hState) noexcept {
  // The arguments are the same as in 12.20; only the runtime handle is lacking.
  return CreatePipelineState_Ddi12_20(hDevice, args, hState, nullptr);
}

HRESULT DdiDevicePipelineState::CreatePipelineState_Ddi12_20(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs_Ddi12_10* args,
    D3D12DDI_HPIPELINESTATE hState, RuntimeHandle hRTState) noexcept {
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    // Checked inside the frame and before args is dereferenced for the conversion below.
    Require(args);
    CreatePipeline(device, {args->Common, args->Library}, hState, hRTState);
  });
}

HRESULT DdiDevicePipelineState::CreatePipelineState_Ddi12_30(
    D3D12DDI_HDEVICE hDevice, const CreatePipelineStateArgs_Ddi12_30* args,
    D3D12DDI_HPIPELINESTATE hState, RuntimeHandle hRTState) noexcept {
  const auto sibling = Sibling(DeviceDdi::CreatePipelineState_Ddi12_30, args, hState, hRTState);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    Require(args);
    // Adds view instancing to the 12.20 members. The mesh and amplification shaders keep their
    // defaults.
    CreatePipeline(device, {args->Common, args->Library, args->ViewInstancing}, hState, hRTState);
  });
}

HRESULT DdiDevicePipelineState::CreatePipelineState(D3D12DDI_HDEVICE hDevice,
                                                    const CreatePipelineStateArgs* args,
                                                    D3D12DDI_HPIPELINESTATE hState,
                                                    RuntimeHandle hRTState) noexcept {
  const auto sibling = Sibling(DeviceDdi::CreatePipelineState, args, hState, hRTState);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    CreatePipeline(device, Required(args), hState, hRTState);
  });
}

HRESULT DdiDevicePipelineState::CreatePipelineState_Build99(D3D12DDI_HDEVICE hDevice,
                                                            const CreatePipelineStateArgs* args,
                                                            D3D12DDI_HPIPELINESTATE hState,
                                                            RuntimeHandle hRTState) noexcept {
  // Does the same work as CreatePipelineState but gives the frame no sibling.
  return ResultFrame(hDevice, NoSibling, [&](Device& device) {
    CreatePipeline(device, Required(args), hState, hRTState);
  });
}

void DdiDevicePipelineState::DestroyPipelineState(D3D12DDI_HDEVICE hDevice,
                                                  D3D12DDI_HPIPELINESTATE hState) noexcept {
  VoidFrame(hDevice, Sibling(DeviceDdi::DestroyPipelineState, hState), [&](Device& device) {
    Require(hState);
    // Must come before DestroyObject, because the GPU may still be running the pipeline state.
    WaitForLastSubmissions(device);
    DestroyObject(hState);
  });
}

HRESULT DdiDevicePipelineState::RetrieveShaderComment(D3D12DDI_HDEVICE hDevice,
                                                      D3D12DDI_HPIPELINESTATE hState,
                                                      wchar_t* buffer,
                                                      uint64_t* sizeInBytes) noexcept {
  const auto sibling = Sibling(DeviceDdi::RetrieveShaderComment, hState, buffer, sizeInBytes);
  return ResultFrame(hDevice, sibling, [&](Device& device) {
    const AssemblerFuncs& assembler = LoadAssemblerLibrary(device.GetAdapter());
    // The size pointer is required, while buffer is passed on as it came. The HRESULT of
    // DeliverShaderComment becomes the result of the body.
    return DeliverShaderComment(BuildShaderComment(assembler, Required(hState)), buffer,
                                Required(sizeInBytes));
  });
}

}  // namespace TORVA
