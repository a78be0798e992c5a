/*
 * Validates operator descriptions, plans their kernels and records the GPU work for GEMM,
 * normalisation, pooling and LSTM. Construction does the costly part: a description passes
 * validation and shape checks, a plan is made from it, and kernel slots are built under a key of
 * raw bytes. Initialize, where an operator has one, copies managed tensors into the persistent
 * resource, so it has to be recorded before an Execute that reads them there. Execute reads the
 * bindings by their table position and puts them in the order that the kernel takes, which often
 * differs. The LSTM records a chain of dispatches in which each step reads what the one before it
 * wrote.
 */
#include "ml/metacommand/operators.h"

#include "device/device.h"
#include "ml/metacommand/mvn_plan.h"
#include "ml/metacommand/parameters.h"
#include "ml/metacommand/pooling_plan.h"
#include "ml/metacommand/refusal.h"
#include "ml/metacommand/shapes.h"
#include "ml/metacommand/tensor_copy.h"
#include "ml/metacommand/trace.h"

namespace TORVA {
namespace {

// A description keys its kernel by the bytes that the runtime passed, without padding.
template <class Record>
Bytes KeyOf(const Record& record) {
  // Taking a prefix can drop trailing bytes only. Padding left in would make equal descriptions
  // produce different keys.
  return BytesOf(record).first(RecordSizeOf<Record>());
}

// As a non-template, this overload wins for a std::string. The template would key on the string
// object itself, pointer included, instead of on its text.
Bytes KeyOf(const std::string& options) { return BytesAt(options.data(), options.size()); }

// Runs in the constructor's initialiser list, so a refusal ends construction before any kernel
// slot is built. The code relies on Refuse not returning, since the plan is dereferenced right
// after the test.
GemmPlan ValidatedGemmPlan(const GemmDesc& desc, const AdapterInfo& info) {
  ValidateGemm(desc);
  std::optional<GemmPlan> plan = PlanGemm(desc, info);
  if (!plan) Refuse("No Shader code available");
  CheckGemmShapes(desc);
  // `*plan` is an lvalue, so without the move the whole plan would be copied.
  return std::move(*plan);
}

bool HasManagedOperand(const GemmDesc& desc) {
  return desc.ADesc.IsManaged() || desc.BDesc.IsManaged() || desc.CDesc.IsManaged();
}

// The device is checked before the description, so an adapter without support is refused whatever
// it was asked for. Both conditions must hold: core family 14 is refused even if the driver
// interface reports the metacommand.
KernelPlan ValidatedMvnPlan(const MvnDesc& desc, const AdapterInfo& info) {
  if (info.CoreFamily < 15 || !info.Ddi.HasMvnMetaCommand()) Refuse("No normalisation here");
  ValidateMvn(desc);
  CheckMvnShapes(desc);
  return PlanMvn(desc, info);
}

// Planning has to come last. PlanPooling indexes four dimensions and treats any data type but
// Float16 as float, which holds only once ValidatePooling has refused the rest.
KernelPlan ValidatedPoolingPlan(const PoolingDesc& desc, const AdapterInfo& info) {
  ValidatePooling(desc, info);
  CheckPoolingShapes(desc);
  return PlanPooling(desc);
}

// Checks the caller's argument, because the member is not built yet, and returns the same
// reference for the initialiser to copy. Desc therefore never holds a description that failed the
// checks.
const LstmDesc& ValidatedLstm(const LstmDesc& desc, const AdapterInfo& info) {
  if (info.CoreFamily < 15) Refuse("No LSTM here");
  ValidateLstm(desc);
  CheckLstmShapes(desc);
  return desc;
}

}  // namespace

// Members are initialised in the order of their declaration, and this depends on it: Plan and
// Placement read Desc, and Main reads both Plan and Desc. The member is used instead of the
// parameter throughout, so plan and key come from the same stored copy.
MetaCommandGemm::MetaCommandGemm(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind,
                                 const GemmDesc& desc)
    : MetaCommand(handle, device, kind),
      Desc(desc),
      Plan(ValidatedGemmPlan(Desc, device.Info())),
      Placement(PlaceManagedOperands(Desc)),
      Main(device, Plan.Kernel, KeyOf(Desc)) {
  // Copy stays empty when no operand is managed, which Initialize takes as nothing to do. The plan
  // comes from A even when just B or C is managed.
  if (HasManagedOperand(Desc)) {
    // All operands share A's data type, so one copy kernel serves each of them.
    const KernelPlan copy = PlanTensorCopy(Desc.ADesc);
    Copy.emplace(device, copy, KeyOf(copy.Options));
  }
}

RequiredSize MetaCommandGemm::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return GemmRequiredSize(Desc, Kind, stage, index);
}

void MetaCommandGemm::Initialize(CommandList& list, Bytes parameters) const {
  // The legacy kind stops here because its initialisation table holds a single binding, the
  // persistent resource. Reading four bindings from such a record would run past its end.
  if (Kind != MetaCommandKind::Gemm || parameters.empty() || !Copy) return;
  // At initialisation the persistent resource directly follows the three inputs, at 3. At
  // execution the output sits between them, which moves it to 4.
  constexpr uint32_t Persistent = Binding::InitPersistentOf3;
  const auto bindings = ReadBindings<Persistent + 1>(parameters);
  MetaCommandRecorder recorder(list, m_computeSelect);
  // Offsets come from Placement, fixed at construction, so the order of these copies has no effect
  // on where an operand lands.
  if (Desc.CDesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.CDesc.Desc, bindings[Binding::GemmC],
                       bindings[Persistent], Placement.C);
  }
  if (Desc.ADesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.ADesc, bindings[Binding::GemmA], bindings[Persistent],
                       Placement.A);
  }
  if (Desc.BDesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.BDesc, bindings[Binding::GemmB], bindings[Persistent],
                       Placement.B);
  }
}

void MetaCommandGemm::Execute(CommandList& list, Bytes parameters) const {
  const auto bindings = ReadBindings<Binding::GemmPersistent + 1>(parameters);
  const uint32_t persistent = bindings[Binding::GemmPersistent];
  // Managed operands all resolve to the persistent resource, so with A and B both managed the same
  // handle is passed twice.
  const auto operand = [&](const MetaCommandTensorDesc& tensor, uint32_t binding) {
    return tensor.IsManaged() ? persistent : bindings[binding];
  };
  uint32_t a = operand(Desc.ADesc, Binding::GemmA), b = operand(Desc.BDesc, Binding::GemmB);
  // The swap comes after the lookup, so each operand is still tested against its own description.
  // With handles 10 for A and 20 for B, a swapping plan passes 20 and then 10.
  if (Plan.SwapOperands) std::swap(a, b);
  KernelValues values;
  values.Add(a);
  values.Add(b);
  // An absent C is left out and not passed as zero, so the output moves up from the fourth place
  // to the third.
  if (Desc.CDesc.Present()) values.Add(operand(Desc.CDesc.Desc, Binding::GemmC));
  values.Add(bindings[Binding::GemmOutput]);
  MetaCommandRecorder(list, m_computeSelect).Dispatch(Main, values);
  TraceGemmExecution(Desc);
}

MetaCommandMvn::MetaCommandMvn(D3D12DDI_HMETACOMMAND handle, Device& device, const MvnDesc& desc)
    : MetaCommand(handle, device, MetaCommandKind::Mvn),
      Desc(desc),
      Main(device, ValidatedMvnPlan(Desc, device.Info()), KeyOf(Desc)) {
  // Builds one copy kernel from the first managed tensor, trying the bias before the scale. When
  // both are managed, the plan made for the bias copies the scale as well.
  for (const Optional<MetaCommandTensorDesc>* tensor : {&Desc.BiasDesc, &Desc.ScaleDesc}) {
    if (!tensor->IsManaged()) continue;
    const KernelPlan copy = PlanTensorCopy(tensor->Desc);
    Copy.emplace(device, copy, KeyOf(copy.Options));
    break;
  }
}

RequiredSize MetaCommandMvn::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return MvnRequiredSize(Desc, stage, index);
}

void MetaCommandMvn::Initialize(CommandList& list, Bytes parameters) const {
  if (parameters.empty() || !Copy) return;
  constexpr uint32_t Persistent = Binding::InitPersistentOf3;
  const auto bindings = ReadBindings<Persistent + 1>(parameters);
  // The bias first, and a managed scale behind it.
  MetaCommandRecorder recorder(list, m_computeSelect);
  if (Desc.BiasDesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.BiasDesc.Desc, bindings[Binding::MvnBias],
                       bindings[Persistent], 0);
  }
  // The offset is worked out again from the description, so it has to agree with the placement
  // that the main kernel was planned for.
  if (Desc.ScaleDesc.IsManaged()) {
    CopyIntoPersistent(recorder, *Copy, Desc.ScaleDesc.Desc, bindings[Binding::MvnScale],
                       bindings[Persistent],
                       static_cast<uint32_t>(PlaceManagedMvnTensors(Desc).ScaleOffset));
  }
}

void MetaCommandMvn::Execute(CommandList& list, Bytes parameters) const {
  const auto bindings = ReadBindings<Binding::MvnPersistent + 1>(parameters);
  const uint32_t persistent = bindings[Binding::MvnPersistent];
  // A present scale or bias that is not managed comes from its own binding.
  const auto tensor = [&](const Optional<MetaCommandTensorDesc>& desc, uint32_t binding) {
    if (desc.Desc.IsManaged()) return persistent;
    Require(bindings[binding]);
    return bindings[binding];
  };
  Require(bindings[Binding::MvnInput] && bindings[Binding::MvnOutput]);
  // The kernel takes input, output, bias, scale, whereas the bindings arrive as input, scale,
  // bias, output. Absent tensors are dropped, so a scale without a bias takes the third place.
  KernelValues values;
  values.Add(bindings[Binding::MvnInput]);
  values.Add(bindings[Binding::MvnOutput]);
  if (Desc.BiasDesc.Present()) values.Add(tensor(Desc.BiasDesc, Binding::MvnBias));
  if (Desc.ScaleDesc.Present()) values.Add(tensor(Desc.ScaleDesc, Binding::MvnScale));
  MetaCommandRecorder(list, m_computeSelect).Dispatch(Main, values);
}

MetaCommandPooling::MetaCommandPooling(D3D12DDI_HMETACOMMAND handle, Device& device,
                                       MetaCommandKind kind, const PoolingDesc& desc)
    : MetaCommand(handle, device, kind),
      Desc(desc),
      Main(device, ValidatedPoolingPlan(Desc, device.Info()), KeyOf(Desc)) {}

RequiredSize MetaCommandPooling::RequiredParameterSize(MetaCommandStage stage,
                                                       uint32_t index) const {
  return PoolingRequiredSize(Desc, Kind, stage, index);
}

void MetaCommandPooling::Execute(CommandList& list, Bytes parameters) const {
  const auto bindings = ReadBindings<Binding::PoolingOutput + 1>(parameters);
  // A managed input is read from the persistent resource.
  const uint32_t input =
      Desc.InputDesc.IsManaged()
          ? ReadBindings<Binding::PoolingPersistent + 1>(parameters)[Binding::PoolingPersistent]
          : bindings[Binding::PoolingInput];
  // Both handles must be nonzero before anything is recorded.
  Require(input && bindings[Binding::PoolingOutput]);
  KernelValues values;
  values.Add(input);
  values.Add(bindings[Binding::PoolingOutput]);
  MetaCommandRecorder(list, m_computeSelect).Dispatch(Main, values);
}

MetaCommandLstm::MetaCommandLstm(D3D12DDI_HMETACOMMAND handle, Device& device, const LstmDesc& desc)
    : MetaCommand(handle, device, MetaCommandKind::Lstm), Desc(ValidatedLstm(desc, device.Info())) {
  const uint64_t direction = Desc.Attributes.Direction;
  constexpr LstmElement Sets[] = {LstmElement::First, LstmElement::Later};
  // The GEMM kernels are shared by both directions, since the direction reaches them as a dispatch
  // constant. The enum value is the array index, so First and Later must be 0 and 1 in some order.
  for (const LstmElement set : Sets) {
    const LstmGemmKey key = GemmKeyOf(Desc, set, false);
    Gemm[static_cast<size_t>(set)].emplace(device, PlanLstmGemm(Desc, set), KeyOf(key));
  }
  for (const bool backward : {false, true}) {
    // `runs` holds the direction setting under which this side is not needed. A forward layer
    // skips the backward kernels, a backward layer skips the forward ones, and any other setting
    // matches neither and builds both.
    const auto runs =
        static_cast<uint64_t>(backward ? LstmDirection::Forward : LstmDirection::Backward);
    if (direction == runs) continue;
    for (const LstmElement set : Sets) {
      const LstmElementwiseKey key = ElementwiseKeyOf(Desc, set, backward);
      (backward ? Backward : Forward)[static_cast<size_t>(set)].emplace(
          device, PlanLstmElementwise(Desc, set, backward), KeyOf(key));
    }
  }
}

RequiredSize MetaCommandLstm::RequiredParameterSize(MetaCommandStage stage, uint32_t index) const {
  return LstmRequiredSize(Desc, stage, index);
}

// Execute uses this to choose the order of elements and EmitPass to choose the kernel slot. It has
// to agree with the constructor's choice of slots, or EmitPass would dereference an empty one.
bool MetaCommandLstm::RunsBackward(uint32_t direction) const {
  const bool backwardOnly =
      Desc.Attributes.Direction == static_cast<uint64_t>(LstmDirection::Backward);
  return direction == 1 || (direction == 0 && backwardOnly);
}

// Records one element of one direction as two dispatches: a GEMM that writes to temporary memory,
// then an elementwise kernel that turns this into the hidden and cell state. The second always
// asks for a barrier, since it reads what the first wrote.
void MetaCommandLstm::EmitPass(MetaCommandRecorder& recorder,
                               const std::array<uint32_t, 13>& bindings, LstmElement set,
                               uint32_t direction, uint32_t element, uint32_t hiddenElement,
                               bool gemmBarrier) const {
  const LstmTensors<MetaCommandTensorDesc>& t = Desc.Tensors;
  const auto index = static_cast<size_t>(set);
  const bool first = set == LstmElement::First;
  const uint32_t temporary = bindings[Binding::LstmTemporary];
  // Positions in the execution table: eight inputs take 0 to 7, then come the single output at 8,
  // the sequence at 9 and the cell output at 10.
  const uint32_t sequence = bindings[9], single = bindings[8];
  // The next element reads its hidden state back from an output, from the sequence if there is one
  // and otherwise from the single output. A cell state without an output of its own is kept in
  // temporary memory.
  const uint32_t hiddenOutput = t.SequenceOutputDesc.Present() ? sequence : single;
  const uint32_t cell = t.CellSingleOutputDesc.Present() ? bindings[10] : temporary;

  KernelValues gemm;
  gemm.Add(bindings[0]);
  gemm.Add(bindings[1]);
  if (t.BiasDesc.Present()) gemm.Add(bindings[3]);
  // A first element with no initial hidden state has nothing to recur on, so the recurrence
  // weights go too. Without a bias that leaves three handles, against five for a later element.
  if (!first || t.HiddenInitDesc.Present()) {
    gemm.Add(bindings[2]);
    gemm.Add(first ? bindings[4] : hiddenOutput);
  }
  gemm.Add(temporary);
  const uint32_t gemmWords[] = {element, hiddenElement, direction};
  const MlKernelSlot& gemmSlot = *Gemm[index];
  recorder.Dispatch(gemmSlot, gemm.View(), gemmWords, gemmSlot.Plan.ThreadGroups, gemmBarrier);

  const bool backward = RunsBackward(direction);
  KernelValues gates;
  gates.Add(temporary);
  if (t.SequenceOutputDesc.Present()) gates.Add(sequence);
  if (t.SingleOutputDesc.Present()) gates.Add(single);
  gates.Add(cell);
  // The cell is bound a second time as the previous state, which a later element updates in place.
  // A first element takes the initial cell state, or no handle at all.
  if (!first) {
    gates.Add(cell);
  } else if (t.CellMemInitDesc.Present()) {
    gates.Add(bindings[5]);
  }
  const uint32_t gateWords[] = {element, direction};
  const MlKernelSlot& gateSlot = *(backward ? Backward : Forward)[index];
  recorder.Dispatch(gateSlot, gates.View(), gateWords, gateSlot.Plan.ThreadGroups, true);
  TraceLstmPasses(Desc, first, element, direction);
}

void MetaCommandLstm::Execute(CommandList& list, Bytes parameters) const {
  const LstmTensors<MetaCommandTensorDesc>& t = Desc.Tensors;
  const auto bindings = ReadBindings<Binding::LstmTemporary + 1>(parameters);
  // Each binding of a present tensor is needed, and the scratch memory.
  const Optional<MetaCommandTensorDesc>* optional[] = {
      &t.BiasDesc,     &t.HiddenInitDesc,   &t.CellMemInitDesc,    &t.SequenceLengthsDesc,
      &t.PeepholeDesc, &t.SingleOutputDesc, &t.SequenceOutputDesc, &t.CellSingleOutputDesc};
  Require(bindings[0] && bindings[1] && bindings[2] && bindings[Binding::LstmTemporary]);
  // The array's order must follow the binding table, since entry i is checked against binding 3 +
  // i: the single output is entry 5 and binding 8.
  for (uint32_t i = 0; i < std::size(optional); ++i) {
    if (optional[i]->Present() && !optional[i]->Desc.IsManaged()) Require(bindings[3 + i]);
  }

  // Reads the second dimension: the sequence length of the input, and the number of directions of
  // the weights. Any other rank gives zero, and with zero directions nothing is recorded.
  const auto dimensionOf = [](const MetaCommandTensorDesc& tensor) -> uint32_t {
    const bool shaped = tensor.DimensionCount == 4 || tensor.DimensionCount == 5;
    return shaped ? static_cast<uint32_t>(tensor.Size[1]) : 0;
  };
  const uint32_t elements = dimensionOf(t.InputDesc), directions = dimensionOf(t.WeightDesc);
  MetaCommandRecorder recorder(list, m_computeSelect);
  // Each direction starts from its own end: of five elements, a forward one begins at 0 and a
  // backward one at 4. The very first dispatch has no earlier work to wait for, so it alone goes
  // without a barrier.
  for (uint32_t d = 0; d < directions; ++d) {
    const uint32_t element = RunsBackward(d) ? elements - 1 : 0;
    EmitPass(recorder, bindings, LstmElement::First, d, element, 0, d != 0);
  }
  const bool sequence = t.SequenceOutputDesc.Present();
  // Step k needs the state of step k - 1 in the same direction, so steps are the outer loop. A
  // sequence of one element is finished already.
  for (uint32_t k = 1; k < elements; ++k) {
    for (uint32_t d = 0; d < directions; ++d) {
      const bool backward = RunsBackward(d);
      const uint32_t element = backward ? elements - 1 - k : k;
      // The hidden state comes from the neighbour handled just before. With five elements and k =
      // 2, forward handles element 2 and reads 1, while backward handles 2 and reads 3. Without a
      // sequence output there is a single state to read, at 0.
      const uint32_t hidden = !sequence ? 0 : backward ? elements - k : k - 1;
      EmitPass(recorder, bindings, LstmElement::Later, d, element, hidden, true);
    }
  }
}

}  // namespace TORVA
