/*
 * Records a multi-pass compute filter over the slices of a 2D image into a command list.
 * Initialize builds what all images share: programs, signatures and the buffer of indirect
 * arguments. OnResourceCreated builds a Record per image, with its descriptor heap and
 * intermediates, and OnCommandListSubmit records the passes for a resource that has one. Both
 * kinds of object are built by calling one function twice, first to measure handle memory and then
 * to create. Residency is taken at the first recording and given up at destruction.
 */
#include "blit/filters/adaptive_image_filter.h"

#include <algorithm>
#include <new>
#include <span>

#include "blit/filters/filter_views.h"
#include "device/own_calls.h"
#include "platform/program.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

// Slots of a slice's set of views, in the order of the root signature's ranges.
enum AdaptiveSlot : uint32_t { ImageUav, FirstIntermediateUav, ArgumentUav = 6, ImageSrv };
// The intermediates fill slots 1 to 5, directly in front of ArgumentUav at 6. Another one would
// need that slot and the root signature's ranges to move along.
constexpr uint32_t AdaptiveIntermediateCount = 5;
enum AdaptiveIntermediate : uint32_t { R1, R2, R3, R4, R5 };

enum AdaptiveProgramIndex : uint32_t {
  Analysis = 0,
  SecondPass = 1,
  SecondPassUnorm = 2,
  // Programs 4 to 6 have no names here. They are reached by adding the selected Mode to this
  // index, so the order of the modes and of the write-back programs must agree.
  FirstWriteBack = 3,
  WriteArguments = 7,
};

// Each does the least that its bindings allow: the simulated GPU runs none of them. What each
// binds:
//   0  the analysis of a slice: t0; u1, u5 (2D); u2 (4-byte structured); u6 (raw)
//   1  the second pass: t0; u1, u5; u2, u3 (4-byte structured); u4 (8-byte structured); u6
//   2  the second pass of float formats written as unorm: as 1
//   3  the write-back of mode 0: u0 (float); u3, u4; u5; u6
//   4  mode 1, with an exponential and logarithmic conversion: as 3
//   5  mode 2: u0 (unorm); u3, u4; u5; u6
//   6  mode 3: u0 (uint); u3, u4; u5; u6
//   7  the dispatch arguments of the indirect passes: u2, u3 (4-byte structured); u6 (raw)
constexpr Program AdaptiveProgram(uint32_t index, std::array<uint32_t, 3> group) {
  return Program(ProgramRecord{.Identity = 0x41460000 + index},
                 {.UnorderedAccess = true, .GroupSize = {group[0], group[1], group[2]}});
}

// The position in this array is the AdaptiveProgramIndex.
constexpr std::array<Program, AdaptiveImageFilter::ProgramCount> AdaptivePrograms{
    AdaptiveProgram(0, {16, 16, 1}), AdaptiveProgram(1, {128, 1, 1}),
    AdaptiveProgram(2, {128, 1, 1}), AdaptiveProgram(3, {4, 32, 1}),
    AdaptiveProgram(4, {4, 32, 1}),  AdaptiveProgram(5, {4, 32, 1}),
    AdaptiveProgram(6, {4, 32, 1}),  AdaptiveProgram(7, {1, 1, 1})};

// Program 7 writes the indirect passes' arguments here, one dispatch of 12 bytes.
constexpr uint32_t AdaptiveArgumentBufferSize = 64;
// A dispatch argument is three 32-bit group counts.
constexpr uint32_t AdaptiveCommandStride = 12;

}  // namespace

constinit const SubObjectKind AdaptiveImageFilterKind{
    AdaptiveImageFilter::GetPrivateSize(), AdaptiveImageFilter::Create,
    AdaptiveImageFilter::Destroy, AdaptiveImageFilter::AsFilter};

// The filter's data for one image, constructed in storage that the resource's creator supplies.
// Block holds the memory of the driver handles for the heap and intermediates, so it may be freed
// only after those objects are destroyed.
struct AdaptiveImageFilter::Record {
  D3D12DDI_HDESCRIPTORHEAP Heap{};
  uint32_t DescriptorSize = 0;
  HandleBlock<16> Block;
  FilterImage Image;
  AdaptiveImageFilter* Owner = nullptr;
  bool Eligible = false;
  Mode Selected = Mode::Float;
  // Read and set under the owner's mutex while lists are recorded, since several lists may use one
  // image.
  bool Resident = false;
  std::array<FilterResource, AdaptiveIntermediateCount> Intermediates{};

  Pageable Of(AdaptiveIntermediate name) const { return Intermediates[name].AsPageable(); }

  // Residency is asked for the record's objects, and given up, in these three lists.
  template <class Each>
  void ForEachResidencyList(Each each) const {
    // The spans point into these local arrays and are valid only during the call to `each`.
    const Pageable textures[] = {Of(R1), Of(R5)};
    const Pageable buffers[] = {Of(R2), Of(R3), Of(R4)};
    const Pageable heap[] = {{Heap.Area, HandleType::DescriptorHeap}};
    each(std::span<const Pageable>(textures));
    each(std::span<const Pageable>(buffers));
    each(std::span<const Pageable>(heap));
  }
};

AdaptiveImageFilter::AdaptiveImageFilter(const SubObjectSetup& setup) : m_client(setup) {}

// The argument buffer is evicted while it still exists, and the block goes last because the
// handles of the objects destroyed before it lie in its memory.
AdaptiveImageFilter::~AdaptiveImageFilter() {
  if (m_sharedResident) {
    const Pageable argumentBuffer = m_argumentBuffer.AsPageable();
    m_client.Evict({&argumentBuffer, 1});
    m_sharedResident = false;
  }
  for (FilterProgram& program : m_programs) DestroyFilterObject(m_client, program);
  DestroyFilterObject(m_client, m_rootSignature);
  DestroyFilterObject(m_client, m_sharedHeap);
  DestroyFilterObject(m_client, m_argumentBuffer);
  DestroyFilterObject(m_client, m_commandSignature);
  m_block.Free();
}

bool AdaptiveImageFilter::Create(const SubObjectSetup& setup, void* storage, uint32_t) {
  return ConstructFilter<AdaptiveImageFilter>(storage, setup);
}

bool AdaptiveImageFilter::Initialize() {
  const OwnCall call;
  // This first run only adds up the handle sizes. Allocate then obtains the memory in one piece,
  // and the second run places and creates the objects in it.
  BuildObjects(m_block);
  if (!m_block.Allocate()) return false;
  BuildObjects(m_block);
  m_initialized = Succeeded(call.Failure()) && m_descriptorSize != 0 && Created(m_rootSignature) &&
                  Created(m_commandSignature) && Created(m_argumentBuffer) &&
                  Created(m_sharedHeap) &&
                  std::ranges::all_of(m_programs, [](const auto& p) { return Created(p); });
  return m_initialized;
}

void AdaptiveImageFilter::Destroy(void* storage) noexcept {
  static_cast<AdaptiveImageFilter*>(storage)->~AdaptiveImageFilter();
}

// Runs once to measure and once to create. Both runs must ask the block for the same sizes in the
// same order, or the handles would not fit the memory that was measured.
void AdaptiveImageFilter::BuildObjects(HandleBlock<32>& block) {
  const FilterObjects objects(m_client, block);

  // u0 to u6 fill the slots in front of the SRV's.
  const DescriptorRange ranges[] = {{.RangeType = DescriptorRangeType::UnorderedAccess,
                                     .NumDescriptors = ImageSrv,
                                     .OffsetInDescriptorsFromTableStart = AppendedRange},
                                    {.RangeType = DescriptorRangeType::ShaderResource,
                                     .NumDescriptors = 1,
                                     .OffsetInDescriptorsFromTableStart = AppendedRange}};
  // All bindings sit in one table, so moving to another slice takes no more than a new table
  // handle.
  const RootParameter table{.ParameterType = RootParameterType::DescriptorTable,
                            .DescriptorTable = {2, ranges},
                            .Visibility = ShaderVisibility::All};
  const StaticSampler sampler = FilterSampler();
  m_rootSignature = objects.RootSignature({1, &table, 1, &sampler, 0});

  for (uint32_t i = 0; i < ProgramCount; ++i)
    m_programs[i] = objects.Program(m_rootSignature, AdaptivePrograms[i].Words());

  const IndirectArgumentDesc dispatch{.Type = IndirectArgumentType::Dispatch};
  // The signature changes no root arguments, only dispatches, so it needs no root signature.
  const CreateCommandSignatureArgs signature{AdaptiveCommandStride, 1, &dispatch, {}, 0};
  m_commandSignature = {
      block.Next(m_client.Call(DeviceDdi::CalcPrivateCommandSignatureSize, &signature))};
  // The handle is null in the measuring run, which keeps the create call to the second run.
  if (m_commandSignature)
    m_client.Call(DeviceDdi::CreateCommandSignature, &signature, m_commandSignature);

  m_argumentBuffer = objects.Resource(FilterBuffer(AdaptiveArgumentBufferSize));
  // This heap is never bound to a list. It holds the source from which each record copies its view
  // of the argument buffer, and a copy source must not be shader-visible.
  m_sharedHeap = objects.DescriptorHeap(1, DescriptorHeapFlags::CpuVisible);
  // What follows asks the driver about real objects, which the measuring run does not have.
  if (!objects.Creating() || !Created(m_sharedHeap)) return;

  m_descriptorSize =
      m_client.Call(DeviceDdi::GetDescriptorSizeInBytes, DescriptorHeapType::CbvSrvUav);
  m_argumentView = m_client.Call(DeviceDdi::GetCPUDescriptorHandleForHeapStart, m_sharedHeap);
  const UnorderedAccessViewDesc view =
      RawBufferView(m_argumentBuffer.Resource, AdaptiveArgumentBufferSize);
  m_client.Call(DeviceDdi::CreateUnorderedAccessView, &view, m_argumentView);
}

// The mode decides the write-back program, and Unorm also switches the second pass. A format not
// listed is treated as Float.
AdaptiveImageFilter::Mode AdaptiveImageFilter::SelectMode(Format format) const {
  switch (ToUnderlying(format)) {
    case 2:
    case 6:
    case 10:
    case 16:
    case 26:
    case 34:
    case 41:
    case 54: return Mode::Unorm;
    case 29:
    case 91:
    case 93: return Mode::Exponential;
    // Here the device decides: without typed unordered access to the format, the image is written
    // back as uint.
    case 24: return m_client.HasTypedUnorderedAccess(format) ? Mode::Float : Mode::Uint;
    default: return Mode::Float;
  }
}

// Returns true only if a complete Record now lives in the storage. On false no live record is left
// there: either none was constructed, or Release has already ended it.
bool AdaptiveImageFilter::OnResourceCreated(D3D10DDI_HRESOURCE hResource, const ResourceArgs& args,
                                            void* storage) {
  static_assert(sizeof(Record) <= RecordSize);
  if (!storage || args.Width > MaxFilterWidth) return false;
  auto& record = *new (storage) Record{.Image = FilterImage::Of(hResource, args), .Owner = this};
  record.Eligible = record.Image.ArraySize <= MaxSlices && record.Image.IsTexture2D;
  record.Selected = SelectMode(record.Image.Format);

  if (record.Eligible) {
    const OwnCall call;
    // Measure, allocate, create, in that order. The first step to fail skips the rest, and driver
    // errors reported along the way are checked at the end.
    record.Eligible = BuildRecord(record, record.Block) && record.Block.Allocate() &&
                      BuildRecord(record, record.Block) && Succeeded(call.Failure());
  }
  if (record.Eligible) return true;
  Release(record);
  return false;
}

// Without objects, when the image has fewer than four pixels or its count wraps.
bool AdaptiveImageFilter::BuildRecord(Record& record, HandleBlock<16>& block) const {
  const FilterImage& image = record.Image;
  const uint32_t pixels = image.Width * image.Height;
  // The lower bound gives each buffer at least one element, and the upper one keeps `pixels + 3`
  // below from wrapping.
  if (pixels < 4 || pixels > UINT32_MAX - 3) return false;

  const FilterObjects objects(m_client, block);
  const uint32_t slices = image.ArraySize;
  // Each slice has its own run of slots. The heap is shader-visible because the passes bind it,
  // and CPU-visible because the views are written from here.
  record.Heap = objects.DescriptorHeap(
      SlotsPerSlice * slices, DescriptorHeapFlags::CpuVisible | DescriptorHeapFlags::ShaderVisible);
  FilterViews views(m_client, record.Heap, SlotsPerSlice, objects.Creating());
  if (objects.Creating()) record.DescriptorSize = views.DescriptorSize();

  // The format for unordered access may differ from the image's own, so the two views of a slice
  // are given theirs separately.
  const Format uavFormat = FilterUnorderedAccessFormat(m_client, image.Format);
  for (uint32_t slice = 0; slice < slices; ++slice) {
    views.Write(slice, ImageSrv, ImageSliceSrv(image, slice, image.Format));
    views.Write(slice, ImageUav, ImageSliceUav(image, slice, uavFormat));
  }

  // Halves are rounded up, so a width of 5 gives 3 and the odd last column keeps a place.
  const uint32_t halfWidth = image.Width / 2 + image.Width % 2;
  const uint32_t halfHeight = image.Height / 2 + image.Height % 2;
  // For 1920 by 1080, 2073600 pixels, these are 518400, 345600 and 1036800 elements, hence buffers
  // of 2073600, 1382400 and 8294400 bytes. The textures are 960 by 1080 and 960 by 540.
  const uint32_t wordsA = pixels / 4, wordsB = (pixels + 3) / 6, pairs = pixels / 2;
  const std::array<ResourceArgs, AdaptiveIntermediateCount> descs{
      FilterTexture(halfWidth, image.Height, Format::R8Uint),
      FilterBuffer(pixels & ~3u),
      FilterBuffer(uint64_t{4} * wordsB),
      FilterBuffer(uint64_t{8} * pairs),
      FilterTexture(halfWidth, halfHeight, Format::R32Uint),
  };
  // The views are described without a resource, which the loop below fills in once the object has
  // its handle. The entries must keep the order of `descs`.
  const std::array<UnorderedAccessViewDesc, AdaptiveIntermediateCount> uavs{
      TextureUav({}, Format::R8Uint), TypedBufferUav({}, Format::R32Uint, wordsA),
      TypedBufferUav({}, Format::R32Uint, wordsB), TypedBufferUav({}, Format::R32G32Uint, pairs),
      TextureUav({}, Format::R32Uint)};
  for (uint32_t name = R1; name <= R5; ++name) {
    FilterResource& intermediate = record.Intermediates[name];
    intermediate = objects.Resource(descs[name]);
    UnorderedAccessViewDesc uav = uavs[name];
    uav.hResource = intermediate.Resource;
    // There is one set of intermediates for the whole image. Every slice's table points at the
    // same five, so the slices have to be filtered one after another.
    for (uint32_t slice = 0; slice < slices; ++slice)
      views.Write(slice, FirstIntermediateUav + name, uav);
  }
  for (uint32_t slice = 0; slice < slices; ++slice) views.Copy(slice, ArgumentUav, m_argumentView);

  // The measuring run has created nothing yet and so has nothing to check.
  return !objects.Creating() ||
         (Created(record.Heap) && record.DescriptorSize != 0 &&
          std::ranges::all_of(record.Intermediates, [](const auto& r) { return Created(r); }));
}

// Evicts, destroys the objects, frees their handle memory and only then ends the record itself. It
// does not free the storage, and it also serves for a record whose creation stopped halfway.
void AdaptiveImageFilter::Release(Record& record) noexcept {
  if (record.Resident) {
    record.ForEachResidencyList([&](std::span<const Pageable> list) { m_client.Evict(list); });
    record.Resident = false;
  }
  for (FilterResource& intermediate : record.Intermediates)
    DestroyFilterObject(m_client, intermediate);
  DestroyFilterObject(m_client, record.Heap);
  record.Block.Free();
  record.~Record();
}

void AdaptiveImageFilter::ReleaseResourceData(void* record) noexcept {
  Release(*static_cast<Record*>(record));
}

bool AdaptiveImageFilter::Serves(const Resource& resource) const {
  return resource.AdaptiveFilterData != nullptr;
}

void AdaptiveImageFilter::OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) {
  if (resource.AdaptiveFilterData)
    OnCommandListClose(*static_cast<Record*>(resource.AdaptiveFilterData), hList);
}

// The filter's own objects once for the filter, and each record's once for the record. Lists that
// close at once may share either.
void AdaptiveImageFilter::MakeResident(Record& record) {
  // One lock covers the shared flag and the record's. Each is set after a single request, which
  // the destructor or Release answers with a single Evict.
  std::scoped_lock lock(m_mutex);
  if (!m_sharedResident) {
    const Pageable argumentBuffer = m_argumentBuffer.AsPageable();
    m_client.MakeResident({&argumentBuffer, 1});
    m_sharedResident = true;
  }
  if (record.Resident) return;
  record.ForEachResidencyList([&](std::span<const Pageable> list) { m_client.MakeResident(list); });
  record.Resident = true;
}

// Records the whole filter for one image. Its own root signature, descriptor heap and pipeline
// state remain set on the list afterwards.
void AdaptiveImageFilter::OnCommandListClose(Record& record, D3D12DDI_HCOMMANDLIST hList) {
  const auto record_ = [&](auto ddi, auto... args) { m_client.Record(hList, ddi, args...); };
  const auto barriers = [&](std::initializer_list<ResourceBarrierRecord> list) {
    record_(ListDdi::ResourceBarrier, static_cast<uint32_t>(list.size()), list.begin());
  };
  const auto use = [&](uint32_t program) {
    record_(ListDdi::SetPipelineState, m_programs[program].PipelineState);
  };
  const auto indirect = [&] {
    // Both indirect passes read one dispatch from offset 0 of the same buffer, so WriteArguments
    // has to run again before each of them.
    record_(ListDdi::ExecuteIndirect, m_commandSignature, 1u,
            BufferPlacement{m_argumentBuffer.Resource, 0}, BufferPlacement{});
  };

  const FilterImage& image = record.Image;
  const D3D10DDI_HRESOURCE argumentBuffer = m_argumentBuffer.Resource;
  const D3D10DDI_HRESOURCE r1 = record.Intermediates[R1].Resource,
                           r3 = record.Intermediates[R3].Resource,
                           r4 = record.Intermediates[R4].Resource,
                           r5 = record.Intermediates[R5].Resource;

  // The root signature and heap come before the table: setting a root signature drops earlier root
  // arguments, and the table handle refers to the bound heap.
  record_(ListDdi::SetComputeRootSignature, m_rootSignature);
  record_(ListDdi::SetDescriptorHeaps, 1u, &record.Heap);
  const D3D12DDI_GPU_DESCRIPTOR_HANDLE table =
      m_client.Call(DeviceDdi::GetGPUDescriptorHandleForHeapStart, record.Heap);
  record_(ListDdi::SetComputeRootDescriptorTable, 0u, table);

  const uint32_t secondPass = record.Selected == Mode::Unorm ? SecondPassUnorm : SecondPass;
  // Mode 2, for example, runs program 5.
  const uint32_t writeBack = FirstWriteBack + ToUnderlying(record.Selected);
  MakeResident(record);

  using enum ResourceStates;
  for (uint32_t slice = 0; slice < image.ArraySize; ++slice) {
    // The table set above is already that of slice 0.
    if (slice != 0) {
      record_(ListDdi::SetComputeRootDescriptorTable, 0u,
              SliceTable(table, slice, SlotsPerSlice, record.DescriptorSize));
    }
    const uint32_t subresource = image.SliceSubresource(slice);
    // Only this slice's subresource changes state. It is read by the analysis and the second pass,
    // and written by the write-back alone.
    barriers({Transition(image.Resource, subresource, Common, NonPixelShaderResource)});
    use(Analysis);
    // The group count is based on 28 by 28 pixels, although the program declares groups of 16 by
    // 16 threads.
    record_(ListDdi::Dispatch, GroupsOver(image.Width, 28), GroupsOver(image.Height, 28), 1u);
    // The passes hand their results on through unordered-access views, so each one's writes must
    // be complete before the next one reads them.
    barriers({UavBarrier(r1), UavBarrier(r5), UavBarrier(r1), UavBarrier(argumentBuffer)});
    use(WriteArguments);
    // The program has one thread per group, so two threads run. They lie along x here and along y
    // after the second pass, which is the only difference between the two dispatches.
    record_(ListDdi::Dispatch, 2u, 1u, 1u);
    barriers({UavBarrier(argumentBuffer)});
    use(secondPass);
    indirect();
    barriers({UavBarrier(r3), UavBarrier(r4), UavBarrier(r5), UavBarrier(argumentBuffer)});
    use(WriteArguments);
    record_(ListDdi::Dispatch, 1u, 2u, 1u);
    barriers({UavBarrier(argumentBuffer)});
    // The second pass was the last to read the image, so it can now become the target of the
    // write-back.
    barriers({Transition(image.Resource, subresource, NonPixelShaderResource, UnorderedAccess)});
    use(writeBack);
    indirect();
    barriers({UavBarrier(image.Resource)});
    // The slice returns to the state it started from, which the next recording expects to find.
    barriers({Transition(image.Resource, subresource, UnorderedAccess, Common)});
  }
}

}  // namespace TORVA
