/*
 * Turns a convolution description into a main kernel with optional preparation passes, and records
 * them into command lists. Construction validates the description, plans it and builds the kernels
 * that the plan names. Initialize fills the persistent resource with managed weights and bias, the
 * mask and the Winograd parameters. Execute then records the weight pass and the input transform
 * ahead of the main kernel, and MainValues picks the resource that each pass left its result in.
 * An atomic flag shared by executions tells whether kept weights have already been placed.
 */
#include "device/device.h"
#include "ml/metacommand/operators.h"
#include "ml/metacommand/parameters.h"
#include "ml/metacommand/shapes.h"
#include "ml/metacommand/trace.h"

namespace TORVA {
namespace {

// The execution's bindings.
enum : uint32_t {
  BoundInput,
  BoundFilter,
  BoundBias,
  BoundOutput,
  BoundPersistent,
  BoundTemporary
};
// And the initialisation's of the current form; the legacy form binds only the persistent one.
enum : uint32_t { InitInput, InitFilter, InitBias, InitPersistent, InitTemporary };

// A pass that the plan leaves out keeps its slot empty, and the recording methods test the slot to
// decide whether the pass runs.
void Build(std::optional<MlKernelSlot>& slot, Device& device,
           const std::optional<KeyedKernel>& kernel) {
  if (kernel) slot.emplace(device, kernel->Plan, BytesAt(kernel->Key.data(), kernel->Key.size()));
}

}  // namespace

// Validation comes first, as the later steps rely on four dimensions and nonzero sizes. The
// description is copied because ResolveConvolution rewrites its strides, and the plan and the
// object both need the rewritten ones.
PreparedConvolution PrepareConvolution(const ConvolutionDesc& desc, const AdapterInfo& info) {
  ValidateConvolution(desc, info);
  PreparedConvolution prepared{desc, {}};
  const ConvolutionGeometry geometry = ResolveConvolution(prepared.Desc);
  prepared.Plan = PlanConvolution(prepared.Desc, geometry, info);
  // Once a kernel takes the description, whether it stays inside the tensors.
  CheckConvolutionShapes(prepared.Desc, geometry);
  return prepared;
}

// The preparation runs as an argument of the delegated constructor, so a refusal is thrown before
// the base or any kernel is built.
MetaCommandConvolution::MetaCommandConvolution(D3D12DDI_HMETACOMMAND handle, Device& device,
                                               MetaCommandKind kind, const ConvolutionDesc& desc)
    : MetaCommandConvolution(handle, device, kind, PrepareConvolution(desc, device.Info())) {}

// Main reads the member Plan, since the parameter's plan has been moved from by then. The class
// must therefore declare Plan ahead of Main.
MetaCommandConvolution::MetaCommandConvolution(D3D12DDI_HMETACOMMAND handle, Device& device,
                                               MetaCommandKind kind, PreparedConvolution prepared)
    : MetaCommand(handle, device, kind),
      Desc(prepared.Desc),
      Plan(std::move(prepared.Plan)),
      Main(device, Plan.Main.Plan, BytesAt(Plan.Main.Key.data(), Plan.Main.Key.size())) {
  Build(Transform, device, Plan.Transform);
  Build(Reorder, device, Plan.Reorder);
  Build(Copy, device, Plan.Copy);
  Build(Mask, device, Plan.Mask);
  Build(WinogradParameters, device, Plan.WinogradParameters);
}

RequiredSize MetaCommandConvolution::RequiredParameterSize(MetaCommandStage stage,
                                                           uint32_t index) const {
  return ConvolutionRequiredSize(Desc, Kind, Plan.PersistentBytes, Plan.TemporaryBytes, stage,
                                 index);
}

void MetaCommandConvolution::Initialize(CommandList& list, Bytes parameters) const {
  if (parameters.empty()) return;
  const ConvolutionLayout& layout = Plan.Layout;
  if (Kind == MetaCommandKind::LegacyConvolution) {
    const uint32_t persistent = ReadBindings<1>(parameters)[0];
    // The legacy form has no weights or bias to place here; Execute deals with its filter.
    if (!Mask && !WinogradParameters) return;
    MetaCommandRecorder recorder(list, m_computeSelect);
    if (Mask) recorder.Dispatch(*Mask, {{persistent}, 1});
    if (WinogradParameters) recorder.Dispatch(*WinogradParameters, {{persistent}, 1});
    return;
  }
  const auto bindings = ReadBindings<InitPersistent + 1>(parameters);
  const uint32_t persistent = bindings[InitPersistent];
  const bool managedFilter = Desc.FilterDesc.IsManaged();
  // Returns before a recorder is made when there is nothing to place or generate.
  if (!managedFilter && !Desc.BiasDesc.IsManaged() && !Mask && !WinogradParameters) return;
  MetaCommandRecorder recorder(list, m_computeSelect);
  if (Desc.BiasDesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.BiasDesc.Desc, bindings[InitBias], persistent,
                       layout.BiasOffset);
  }
  // Managed weights take one of two routes into the persistent resource: the reorder pass writes
  // them in the kernel's arrangement, or a plain copy puts them at the filter's offset. The copy
  // needs the plan to have supplied Copy.
  if (managedFilter && Reorder) {
    recorder.Dispatch(*Reorder, {{bindings[InitFilter], persistent}, 2});
  } else if (managedFilter) {
    CopyIntoPersistent(recorder, *Copy, Desc.FilterDesc, bindings[InitFilter], persistent,
                       layout.FilterOffset);
  }
  if (Mask) recorder.Dispatch(*Mask, {{persistent}, 1});
  if (WinogradParameters) recorder.Dispatch(*WinogradParameters, {{persistent}, 1});
}

// The order of the values is the order of the kernel's arguments. The GEMM-based family takes
// weights before input, the others input, output, then weights. Absent bias, mask or parameters
// add no value, so the later ones move up.
KernelValues MetaCommandConvolution::MainValues(const std::array<uint32_t, 6>& bindings) const {
  const ConvolutionLayout& layout = Plan.Layout;
  const bool suppliedWeights = !Desc.FilterDesc.IsKept();
  const uint32_t persistent = bindings[BoundPersistent];
  const uint32_t input =
      layout.Transform != InputTransform::None ? bindings[BoundTemporary] : bindings[BoundInput];
  // Kept weights are read from the persistent resource. Supplied ones come from the temporary
  // resource if a reorder pass wrote them there, and otherwise straight from the caller's binding.
  const uint32_t weights = !suppliedWeights                        ? persistent
                           : layout.Reorder != WeightReorder::None ? bindings[BoundTemporary]
                                                                   : bindings[BoundFilter];
  const uint32_t bias = Desc.BiasDesc.IsManaged() ? persistent : bindings[BoundBias];
  KernelValues values;
  if (layout.Family == ConvolutionFamily::GemmBased) {
    values.Add(weights);
    values.Add(input);
    if (Desc.BiasDesc.Present()) values.Add(bias);
    values.Add(bindings[BoundOutput]);
    return values;
  }
  values.Add(input);
  values.Add(bindings[BoundOutput]);
  values.Add(weights);
  if (Desc.BiasDesc.Present()) values.Add(bias);
  if (layout.OutputMask) values.Add(persistent);
  if (layout.WinogradParameters) values.Add(persistent);
  return values;
}

void MetaCommandConvolution::Execute(CommandList& list, Bytes parameters) const {
  const auto bindings = ReadBindings<6>(parameters);
  // Read once, so that the weight pass and the wait below agree even if another execution sets the
  // flag meanwhile. The acquire pairs with the release at the end.
  const bool placed = m_weightsPlaced.load(std::memory_order_acquire);
  MetaCommandRecorder recorder(list, m_computeSelect);

  // Weights supplied at every execution are reordered every time; static ones only the first
  // time, into the persistent resource; managed ones were placed by the initialisation.
  bool weightPass = false;
  if (!placed && !Desc.FilterDesc.IsManaged()) {
    const bool kept = Desc.FilterDesc.Is(TensorFlags::Static);
    if (Reorder) {
      recorder.Dispatch(
          *Reorder,
          {{bindings[BoundFilter], bindings[kept ? BoundPersistent : BoundTemporary]}, 2});
      weightPass = true;
    } else if (kept) {
      // Supplied weights without a reorder pass reach neither branch, as the main kernel reads
      // them where they are.
      CopyIntoPersistent(recorder, *Copy, Desc.FilterDesc, bindings[BoundFilter],
                         bindings[BoundPersistent], Plan.Layout.FilterOffset);
      weightPass = true;
    }
  }
  if (Transform)
    recorder.Dispatch(*Transform, {{bindings[BoundInput], bindings[BoundTemporary]}, 2});

  // The legacy form waits for the passes until its weights have been placed.
  const bool legacyFirst = Kind == MetaCommandKind::LegacyConvolution && !placed;
  recorder.Dispatch(Main, MainValues(bindings), Plan.ExecutePrePass || weightPass || legacyFirst);
  // The flag records that the weight pass was recorded, not that it has run, so a list recorded
  // later depends on this one executing first. Supplied weights leave it unset and are prepared
  // again each time.
  if (Desc.FilterDesc.IsKept()) m_weightsPlaced.store(true, std::memory_order_release);
  TraceConvolutionExecution(Desc);
}

}  // namespace TORVA
