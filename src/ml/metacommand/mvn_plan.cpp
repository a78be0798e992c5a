/*
 * Plans the kernel that normalises each batch and channel plane: checks the description, splits a
 * plane among the workers of one group and writes the kernel's options. CopyMvnDesc has to come
 * first, because PlanMvn writes the strides as it finds them. ValidateMvn ensures the single data
 * type from which PlanMvn chooses half precision or not. PlaceManagedMvnTensors lays out the
 * managed bias and scale, and PlanMvn takes the scale's offset from it.
 */
#include "ml/metacommand/mvn_plan.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "base/checked.h"
#include "ml/metacommand/checks.h"
#include "ml/metacommand/refusal.h"

namespace TORVA {
namespace {

// Zero for a tensor that is absent or not managed; otherwise the kept bytes rounded up, so 100
// bytes take 128.
uint64_t ManagedBytes(const Optional<MetaCommandTensorDesc>& tensor) {
  if (!tensor.Present() || !tensor.Desc.IsManaged()) return 0;
  return AlignUpChecked(tensor.Desc.KeptBytes(), 64);
}

// Sizes and strides are indexed batch, channel, height, width, so X is index 3. With
// batchPitchOfOne false, a batch size of 1 gets a pitch of 0, and each batch index then reads the
// same data.
void WriteTensor(OptionWriter& options, const char* prefix, const MetaCommandTensorDesc& tensor,
                 uint64_t offset = 0, bool batchPitchOfOne = true) {
  const std::string name(prefix);
  const auto define = [&](const char* field, uint64_t value) {
    options.Define((name + field).c_str(), value);
  };
  define("_SIZE_X", tensor.Size[3]);
  define("_SIZE_Y", tensor.Size[2]);
  define("_FEATURE_NUM", tensor.Size[1]);
  define("_BATCH_NUM", tensor.Size[0]);
  define("_OFFSET", offset);
  define("_X_PITCH", tensor.Stride[3]);
  define("_Y_PITCH", tensor.Stride[2]);
  define("_FEATURE_PITCH", tensor.Stride[1]);
  // A scale or bias for a single batch serves them all.
  define("_BATCH_PITCH", batchPitchOfOne || tensor.Size[0] != 1 ? tensor.Stride[0] : 0);
}

// False means one value per channel, spread over the whole plane.
bool PerElement(const MetaCommandTensorDesc& tensor) {
  return tensor.Size[2] != 1 || tensor.Size[3] != 1;
}

}  // namespace

MvnDesc CopyMvnDesc(const MvnDesc& source) {
  MetaCommandChecks::AlignedStrides({&source.InputDesc, &source.OutputDesc,
                                     source.ScaleDesc.Present() ? &source.ScaleDesc.Desc : nullptr,
                                     source.BiasDesc.Present() ? &source.BiasDesc.Desc : nullptr});
  // The alignment check above sees the caller's own strides; from here on the missing ones are
  // filled in, in the copy only.
  MvnDesc desc = source;
  desc.InputDesc.ResolveStrides();
  desc.OutputDesc.ResolveStrides();
  if (desc.BiasDesc.Present()) desc.BiasDesc.Desc.ResolveStrides();
  if (desc.ScaleDesc.Present()) desc.ScaleDesc.Desc.ResolveStrides();
  return desc;
}

void ValidateMvn(const MvnDesc& desc) {
  MetaCommandChecks::MvnAttributes(desc.Attributes);
  const uint64_t precision = desc.Attributes.Precision;
  // The float kernels would run over integer data of another width.
  if (precision > static_cast<uint64_t>(TensorDataType::Float16)) Refuse("Unsupported precision");

  // The tensors in the order of the checks: input, bias, scale, output.
  std::vector<const MetaCommandTensorDesc*> tensors{&desc.InputDesc};
  if (desc.BiasDesc.Present()) tensors.push_back(&desc.BiasDesc.Desc);
  if (desc.ScaleDesc.Present()) tensors.push_back(&desc.ScaleDesc.Desc);
  tensors.push_back(&desc.OutputDesc);
  // Each property is tested on all present tensors before the next one, so the order of the lines
  // below decides which refusal is reported.
  const auto all = [&](auto test) {
    return std::ranges::all_of(tensors, [&](const MetaCommandTensorDesc* t) { return test(*t); });
  };

  if (!all([&](const auto& t) { return t.DataType == precision; })) Refuse("Mixed precision");
  if (!all([](const auto& t) { return t.DimensionCount != 0 && t.GetNumElements() != 0; })) {
    Refuse("An empty tensor");
  }
  if (!all([](const auto& t) { return !t.IsBroadcasted(); })) Refuse("A broadcast tensor");
  if (!all([](const auto& t) { return t.GetLayout() == TensorLayout::Nchw; })) Refuse("Not NCHW");
  if (!all([](const auto& t) { return t.DimensionCount == 4; })) Refuse("Not four dimensions");
  if (desc.InputDesc.IsManaged() || desc.OutputDesc.IsManaged()) Refuse("Managed input or output");
}

// The largest group the device allows, at most 1024. With 672 threads, 96 units and 6 subslices, 7
// * 96 * 8 / 6 = 896, which rounds down to 512. WorkSize may lower this further, and half
// precision gets twice the room there.
uint32_t MvnGroupLimit(const AdapterInfo& info, bool half) {
  const GpuTopology& topology = info.Topology;
  uint64_t threads = 0;
  // A topology without units allows no group of more than one worker.
  if (topology.ExecutionUnitCount != 0 && topology.SubsliceCount != 0) {
    threads = uint64_t{topology.ThreadCount / topology.ExecutionUnitCount} *
              topology.ExecutionUnitCount * 8 / topology.SubsliceCount;
  }
  const uint64_t groups = std::min<uint64_t>(threads ? std::bit_floor(threads) : 0, 1024);
  return static_cast<uint32_t>(std::min<uint64_t>(groups, info.WorkSize >> (half ? 2 : 3)));
}

// Doubles the group and halves the share of each worker until a limit is met. A plane of 100 with
// a limit of 512 goes through 2/50, 4/25 and 8/12 to 16/6, leaving 4 items over.
MvnWork MvnWorkSizes(uint32_t planeSize, uint32_t limit) {
  MvnWork work{1, planeSize, 0};
  if (planeSize >= 2 && limit >= 2) {
    while (true) {
      const uint32_t previousItems = work.ItemsPerWorker;
      const uint32_t previousSize = work.GroupSize;
      work.GroupSize *= 2;
      work.ItemsPerWorker /= 2;
      // Another doubling would pass the limit, so the group never exceeds it. The 64-bit factor
      // keeps the product from wrapping.
      if (4ull * previousSize > limit) break;
      // Small shares stop once the group has caught up with them, which also ends the loop before
      // a share reaches 0. Larger shares go on: a plane of 50176 passes 256/196 and ends at
      // 512/98.
      if (previousItems <= 65 && work.GroupSize >= work.ItemsPerWorker) break;
    }
  }
  // Repeated halving rounds down just as one division would, so GroupSize * ItemsPerWorker +
  // Leftovers is again planeSize.
  work.Leftovers = planeSize % work.GroupSize;
  return work;
}

MvnPlacement PlaceManagedMvnTensors(const MvnDesc& desc) {
  const uint64_t bias = ManagedBytes(desc.BiasDesc), scale = ManagedBytes(desc.ScaleDesc);
  const uint64_t elementSize = desc.ScaleDesc.Desc.ElementSize();
  // The offset counts scale elements, not bytes: a managed bias of 128 bytes before a two-byte
  // scale gives 64. A scale that is not managed starts at 0.
  return {.ScaleOffset = scale && elementSize ? bias / elementSize : 0,
          .PersistentBytes = AddChecked(bias, scale)};
}

KernelPlan PlanMvn(const MvnDesc& desc, const AdapterInfo& info) {
  const MetaCommandTensorDesc& input = desc.InputDesc;
  const MetaCommandTensorDesc& output = desc.OutputDesc;
  const MvnAttributes& attributes = desc.Attributes;
  const bool half = input.DataType == static_cast<uint64_t>(TensorDataType::Float16);
  const auto planeSize = NarrowChecked<uint32_t>(MultiplyChecked(output.Size[2], output.Size[3]));
  const auto planes = NarrowChecked<uint32_t>(MultiplyChecked(output.Size[0], output.Size[1]));
  const MvnWork work = MvnWorkSizes(planeSize, MvnGroupLimit(info, half));

  // One group per plane, with the planes along Y; LWS below is the number of workers in it.
  KernelPlan plan{.Kernel = MlKernel::Mvn, .ThreadGroups = {1, planes, 1}};
  OptionWriter options;
  options.Define("DATA_SET_SIZE", uint64_t{planeSize})
      .Define("DATA_SETS_COUNT", uint64_t{planes})
      .Define("ITEMS_NUM", uint64_t{work.ItemsPerWorker})
      .Define("LEFTOVERS", uint64_t{work.Leftovers})
      .Define("LWS", uint64_t{work.GroupSize})
      .Flag("NORMALIZE_VARIANCE", attributes.NormalizeVariance != 0)
      .Define("EPSILON", attributes.Epsilon)
      .Flag("BIAS_USED", desc.BiasDesc.Present())
      .Flag("SCALE_USED", desc.ScaleDesc.Present());
  WriteTensor(options, "INPUT", input);
  WriteTensor(options, "OUTPUT", output);
  options.UnitType(half);
  if (attributes.Activation.Code() != Activation::None) {
    options.Activation(attributes.Activation.Code(), attributes.Activation.Alpha,
                       attributes.Activation.Beta, "=1");
  }
  if (desc.BiasDesc.Present()) {
    // The bias offset is 0 whether managed or not, since a managed bias comes first in the
    // persistent memory.
    WriteTensor(options, "BIAS", desc.BiasDesc.Desc, 0, false);
    options.Flag("BIAS_PER_ELEM", PerElement(desc.BiasDesc.Desc));
  }
  if (desc.ScaleDesc.Present()) {
    WriteTensor(options, "SCALE", desc.ScaleDesc.Desc, PlaceManagedMvnTensors(desc).ScaleOffset,
                false);
    options.Flag("SCALE_PER_ELEM", PerElement(desc.ScaleDesc.Desc));
  }
  plan.Options = options.Take().substr(1);  // The first define comes without its blank.
  return plan;
}

}  // namespace TORVA
