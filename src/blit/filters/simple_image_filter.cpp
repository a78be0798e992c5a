#include "blit/filters/simple_image_filter.h"

#include <algorithm>
#include <new>

#include "blit/filters/filter_views.h"
#include "device/own_calls.h"
#include "platform/program.h"
#include "resource/resource.h"

namespace TORVA {
namespace {

enum SimpleSlot : uint32_t { OutputUav, IntermediateUav, InputSrv, IntermediateSrv };
enum SimpleProgramIndex : uint32_t { FilterPass, CopyBackPass, ExponentialFilterPass };
enum SimpleRootParameter : uint32_t { ViewTableParameter, StrengthParameter };

constexpr uint32_t SimpleGroupSize = 32;

// The filter passes do the least that their bindings allow, which is to take the image as it is;
// the copy-back pass copies. What each binds:
//   0  the filter: b0 (the strength); t0 (float 2D); u1 (unorm 2D)
//   1  the copy-back: t1 (float 2D); u0 (unorm 2D)
//   2  the filter of mode 1, with an exponential and logarithmic conversion: as 0. Its image is
//      sRGB, which t0 reads linear, so it puts the curve back where u1 writes without it.
constexpr Program SimpleProgram(uint32_t index, SimpleSlot from, SimpleSlot to,
                                bool intoSrgb = false) {
  return Program(
      ProgramRecord{.Operation = ProgramOperation::CopyView,
                    .Identity = 0x53460000 + index,
                    .Parameters = {from, to, SimpleGroupSize, SimpleGroupSize, intoSrgb}},
      {.UnorderedAccess = true, .GroupSize = {SimpleGroupSize, SimpleGroupSize, 1}});
}

constexpr std::array<Program, SimpleImageFilter::ProgramCount> SimplePrograms{
    SimpleProgram(FilterPass, InputSrv, IntermediateUav),
    SimpleProgram(CopyBackPass, IntermediateSrv, OutputUav),
    SimpleProgram(ExponentialFilterPass, InputSrv, IntermediateUav, true)};

}  // namespace

constinit const SubObjectKind SimpleImageFilterKind{
    SimpleImageFilter::GetPrivateSize(), SimpleImageFilter::Create, SimpleImageFilter::Destroy,
    SimpleImageFilter::AsFilter};

struct SimpleImageFilter::Record {
  D3D12DDI_HDESCRIPTORHEAP Heap{};
  uint32_t DescriptorSize = 0;
  HandleBlock<4> Block;
  FilterImage Image;
  SimpleImageFilter* Owner = nullptr;
  bool Eligible = false;
  Mode Selected = Mode::Plain;
  bool Resident = false;
  FilterResource Intermediate;

  std::array<Pageable, 2> Pageables() const {
    return {Intermediate.AsPageable(), Pageable{Heap.Area, HandleType::DescriptorHeap}};
  }
};

SimpleImageFilter::SimpleImageFilter(const SubObjectSetup& setup, uint32_t strength)
    : m_client(setup), m_strength(strength) {}

SimpleImageFilter::~SimpleImageFilter() {
  for (FilterProgram& program : m_programs) DestroyFilterObject(m_client, program);
  DestroyFilterObject(m_client, m_rootSignature);
  m_block.Free();
}

bool SimpleImageFilter::Create(const SubObjectSetup& setup, void* storage, uint32_t strength) {
  return ConstructFilter<SimpleImageFilter>(storage, setup, strength);
}

bool SimpleImageFilter::Initialize() {
  const OwnCall call;
  BuildObjects();
  if (!m_block.Allocate()) return false;
  BuildObjects();
  m_initialized = Succeeded(call.Failure()) && Created(m_rootSignature) &&
                  std::ranges::all_of(m_programs, [](const auto& p) { return Created(p); });
  return m_initialized;
}

void SimpleImageFilter::Destroy(void* storage) noexcept {
  static_cast<SimpleImageFilter*>(storage)->~SimpleImageFilter();
}

void SimpleImageFilter::BuildObjects() {
  const FilterObjects objects(m_client, m_block);
  const DescriptorRange ranges[] = {{.RangeType = DescriptorRangeType::UnorderedAccess,
                                     .NumDescriptors = 2,
                                     .OffsetInDescriptorsFromTableStart = AppendedRange},
                                    {.RangeType = DescriptorRangeType::ShaderResource,
                                     .NumDescriptors = 2,
                                     .OffsetInDescriptorsFromTableStart = AppendedRange}};
  const RootParameter parameters[] = {
      {.ParameterType = RootParameterType::DescriptorTable,
       .DescriptorTable = {2, ranges},
       .Visibility = ShaderVisibility::All},
      {.ParameterType = RootParameterType::Constants,
       .Constants = {.ShaderRegister = 0, .RegisterSpace = 0, .Num32BitValues = 1},
       .Visibility = ShaderVisibility::All}};
  const StaticSampler sampler = FilterSampler();
  m_rootSignature = objects.RootSignature({2, parameters, 1, &sampler, 0});
  for (uint32_t i = 0; i < ProgramCount; ++i)
    m_programs[i] = objects.Program(m_rootSignature, SimplePrograms[i].Words());
}

bool SimpleImageFilter::OnResourceCreated(D3D10DDI_HRESOURCE hResource, const ResourceArgs& args,
                                          void* storage) {
  static_assert(sizeof(Record) <= RecordSize);
  if (!storage || args.Width > MaxFilterWidth) return false;
  auto& record = *new (storage) Record{.Image = FilterImage::Of(hResource, args), .Owner = this};
  const Format format = record.Image.Format;
  record.Eligible = record.Image.ArraySize <= MaxSlices && record.Image.IsTexture2D &&
                    format != Format::R10G10B10A2Unorm;
  const bool exponential = format == Format::R8G8B8A8UnormSrgb ||
                           format == Format::B8G8R8A8UnormSrgb || ToUnderlying(format) == 93;
  record.Selected = exponential ? Mode::Exponential : Mode::Plain;

  if (record.Eligible) {
    const OwnCall call;
    record.Eligible = BuildRecord(record) && record.Block.Allocate() && BuildRecord(record) &&
                      Succeeded(call.Failure());
  }
  if (record.Eligible) return true;
  Release(record);
  return false;
}

bool SimpleImageFilter::BuildRecord(Record& record) const {
  const FilterObjects objects(m_client, record.Block);
  const FilterImage& image = record.Image;
  record.Heap =
      objects.DescriptorHeap(SlotsPerSlice * image.ArraySize,
                             DescriptorHeapFlags::CpuVisible | DescriptorHeapFlags::ShaderVisible);
  const FilterViews views(m_client, record.Heap, SlotsPerSlice, objects.Creating());
  if (objects.Creating()) record.DescriptorSize = views.DescriptorSize();

  const Format uavFormat = FilterUnorderedAccessFormat(m_client, image.Format);
  for (uint32_t slice = 0; slice < image.ArraySize; ++slice) {
    views.Write(slice, InputSrv, ImageSliceSrv(image, slice, image.Format));
    views.Write(slice, OutputUav, ImageSliceUav(image, slice, uavFormat));
  }

  // It waits for the close step in the unordered-access state, which that step leaves it in.
  ResourceArgs intermediate = FilterTexture(image.Width, image.Height, image.Format);
  intermediate.InitialState = ResourceStates::UnorderedAccess;
  record.Intermediate = objects.Resource(intermediate);
  const D3D10DDI_HRESOURCE texture = record.Intermediate.Resource;
  // The copy-back reads the intermediate in the format that the filter pass wrote it in. A view
  // without a format would read it in the surface state's default format instead.
  for (uint32_t slice = 0; slice < image.ArraySize; ++slice) {
    views.Write(slice, IntermediateUav, TextureUav(texture, uavFormat));
    views.Write(slice, IntermediateSrv, TextureSrv(texture, uavFormat));
  }
  return !objects.Creating() ||
         (Created(record.Heap) && record.DescriptorSize != 0 && Created(record.Intermediate));
}

void SimpleImageFilter::Release(Record& record) noexcept {
  if (record.Resident) {
    const std::array<Pageable, 2> pageables = record.Pageables();
    m_client.Evict(pageables);
    record.Resident = false;
  }
  DestroyFilterObject(m_client, record.Intermediate);
  DestroyFilterObject(m_client, record.Heap);
  record.Block.Free();
  record.~Record();
}

void SimpleImageFilter::ReleaseResourceData(void* record) noexcept {
  Release(*static_cast<Record*>(record));
}

bool SimpleImageFilter::Serves(const Resource& resource) const {
  return resource.SimpleFilterData != nullptr;
}

void SimpleImageFilter::OnCommandListSubmit(Resource& resource, D3D12DDI_HCOMMANDLIST hList) {
  if (resource.SimpleFilterData)
    OnCommandListClose(*static_cast<Record*>(resource.SimpleFilterData), hList);
}

// Lists that close with the same resource at once share its record.
void SimpleImageFilter::MakeResident(Record& record) {
  std::scoped_lock lock(m_mutex);
  if (record.Resident) return;
  const std::array<Pageable, 2> pageables = record.Pageables();
  m_client.MakeResident(pageables);
  record.Resident = true;
}

void SimpleImageFilter::OnCommandListClose(Record& record, D3D12DDI_HCOMMANDLIST hList) {
  const auto record_ = [&](auto ddi, auto... args) { m_client.Record(hList, ddi, args...); };
  const auto barriers = [&](std::initializer_list<ResourceBarrierRecord> list) {
    record_(ListDdi::ResourceBarrier, static_cast<uint32_t>(list.size()), list.begin());
  };

  record_(ListDdi::SetComputeRootSignature, m_rootSignature);
  record_(ListDdi::SetComputeRoot32BitConstant, uint32_t{StrengthParameter}, m_strength, 0u);
  record_(ListDdi::SetDescriptorHeaps, 1u, &record.Heap);
  const D3D12DDI_GPU_DESCRIPTOR_HANDLE table =
      m_client.Call(DeviceDdi::GetGPUDescriptorHandleForHeapStart, record.Heap);
  record_(ListDdi::SetComputeRootDescriptorTable, uint32_t{ViewTableParameter}, table);

  const uint32_t filter = record.Selected == Mode::Exponential ? ExponentialFilterPass : FilterPass;
  MakeResident(record);

  const FilterImage& image = record.Image;
  const D3D10DDI_HRESOURCE intermediate = record.Intermediate.Resource;
  const uint32_t groupsX = GroupsOver(image.Width, SimpleGroupSize);
  const uint32_t groupsY = GroupsOver(image.Height, SimpleGroupSize);
  using enum ResourceStates;
  for (uint32_t slice = 0; slice < image.ArraySize; ++slice) {
    if (slice != 0) {
      record_(ListDdi::SetComputeRootDescriptorTable, uint32_t{ViewTableParameter},
              SliceTable(table, slice, SlotsPerSlice, record.DescriptorSize));
    }
    const uint32_t subresource = image.SliceSubresource(slice);
    barriers({Transition(image.Resource, subresource, Common, NonPixelShaderResource)});
    record_(ListDdi::SetPipelineState, m_programs[filter].PipelineState);
    record_(ListDdi::Dispatch, groupsX, groupsY, 1u);
    barriers({UavBarrier(intermediate)});
    // The intermediate has one slice, whichever slice of the image it holds.
    barriers({Transition(image.Resource, subresource, NonPixelShaderResource, UnorderedAccess),
              Transition(intermediate, 0, UnorderedAccess, NonPixelShaderResource)});
    record_(ListDdi::SetPipelineState, m_programs[CopyBackPass].PipelineState);
    record_(ListDdi::Dispatch, groupsX, groupsY, 1u);
    barriers({UavBarrier(image.Resource)});
    barriers({Transition(image.Resource, subresource, UnorderedAccess, Common),
              Transition(intermediate, 0, NonPixelShaderResource, UnorderedAccess)});
  }
}

}  // namespace TORVA
