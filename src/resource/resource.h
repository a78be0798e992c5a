// A resource: its description, the layout objects of its surfaces and where each lies in GPU
// memory. It lives in its DDI handle. Only its own creation and destruction change the public
// fields, so any thread may read them; Mutex guards the backing allocation that tile mapping adds
// later.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "base/flags.h"
#include "device/memory/allocation_info.h"
#include "platform/callbacks.h"
#include "platform/ddi/object.h"
#include "platform/ddi/resource.h"
#include "platform/layout_library.h"
#include "resource/description.h"
#include "resource/layout_answers.h"

namespace TORVA {

class ExtensionHeap;
class HeapAllocation;

// Which auxiliary surfaces a resource has.
enum class AuxMask : uint32_t {
  None = 0,
  HiZ = 0x01,
  Stencil = 0x02,
  MultisampleControl = 0x04,
  ColorCompression = 0x08,  // The surface can be fast-cleared.
  Compression = 0x10,       // Lossless compression, of colour or depth.
  Unified = 0x20,           // The auxiliary data lies inside the main layout object.
  ClearColor = 0x40,
  SamplerFeedback = 0x80,  // The feedback data lies in the compression-control surface.

  // Each of these needs the compression-control surface.
  CompressionControl = ColorCompression | Compression | SamplerFeedback,
};
TORVA_FLAG_OPERATORS(AuxMask);

// One surface of a resource. It is all zero when the resource has no such surface.
struct SurfaceRecord : AllocationInfo {
  uint64_t Offset = 0;  // Within the resource; for the main surface, within its heap.
};

// The auxiliary surfaces that depend on compression. One that is part of the main surface refers
// to the main layout object.
struct AuxiliaryState {
  AuxMask Mask{};
  SurfaceRecord HiZ;
  bool HiZCompressed = false;  // Only for a single-sampled resource.
  SurfaceRecord CompressionControl;
  SurfaceRecord MultisampleControl;
};

// What was asked for when a sampler-feedback map was created. All zero for any other resource.
struct SamplerFeedbackRecord {
  Format RequestedFormat{};
  MipRegion Region;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// What decides a resource's layout, apart from its description.
struct LayoutOptions {
  bool Reserved = false;
  bool Presentable = false;
  bool CpuVisible = false;
  bool SamplerFeedback = false;
  bool ExtensionLayout = false;
  bool CompressionForbidden = false;

  // The resource fills these in from its identity.
  bool HasProtectedSession = false;
  uint32_t ProtectionTag = 0;
};

// Whose resource it is. An embedded resource has neither handle.
struct ResourceIdentity {
  RuntimeHandle RuntimeResource = nullptr;
  ProtectedSessionHandle ProtectedSession = nullptr;
};

class Resource : public DdiObject<Resource> {
 public:
  enum class Origin { Created, Opened, LargeHeap };

  // Lays the resource out and, if it is placed, gives it its addresses. A committed resource gets
  // them from its heap's constructor.
  Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
           const ResourceDescription& description, const LayoutOptions& options,
           const ClearValue* clearValue = nullptr);

  // Describes an allocation that another device created.
  Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
           const OpenHeapArgs& args);

  // A resource whose memory the layout library owns: one committed with `heap`, whose arguments
  // are `heapArgs`, or, with both null, one placed in such a heap.
  Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
           const ResourceDescription& description, Heap* heap, const HeapArgs* heapArgs,
           const ClearValue* clearValue);

  ~Resource();

  Device& GetDevice() const { return m_device; }
  GpuAddress Address() const { return Main.GpuVa; }
  bool Has(AuxMask bits) const { return HasAny(Aux.Mask, bits); }
  bool IsPlaced() const { return Placement != nullptr; }
  bool IsProtected() const { return Identity.ProtectedSession != nullptr; }
  bool IsLibraryOwned() const { return Main.LibraryAllocation; }

  // Places every surface in memory that begins at `base`.
  void AssignAddresses(GpuAddress base, KernelHandle allocation, uint64_t offset);

  // For when the memory turns out to be uncompressed although the plan was not.
  void DropCompression();

  const ResourceIdentity Identity;
  const Origin Source;
  std::optional<uint32_t> ProtectionTag;  // The video sibling's tag for the protected session.
  ResourceDescription Desc;  // As laid out, which may differ from what the runtime asked for.

  SurfaceRecord Main;
  LayoutAnswers MainAnswers;            // Of Main.LayoutResource.
  bool Planar = false;                  // By its format, as the layout library counts planes.
  std::array<SurfaceRecord, 2> Planes;  // Only the standard swizzle lays planes out on their own.
  uint32_t ExtraPlaneCount = 0;
  SurfaceRecord Stencil;
  AuxiliaryState Aux;
  std::optional<AuxiliaryState> SavedAux;  // As it was before compression was dropped.
  SurfaceRecord ClearColor;
  ResourceAllocation Allocation;

  bool Reserved = false;
  bool HasStencil = false;  // By the family of its format; Aux says whether it has the surface.
  bool Presentable = false;
  bool CpuVisible = false;
  bool InSystemPool = false;
  bool ExtensionLayout = false;
  bool AccelerationStructure = false;
  SamplerFeedbackRecord Feedback;
  ClearValue OptimizedClearValue;

  Resource* Placement = nullptr;  // The resource that stands for the heap that this one lies in.
  Heap* OwningHeap = nullptr;     // Null for a reserved resource.
  std::shared_ptr<ExtensionHeap> Extension;

  // The image filters' records, which lie behind the handle area. Null when a filter keeps none.
  void* AdaptiveFilterData = nullptr;
  void* SimpleFilterData = nullptr;

  std::mutex Mutex;
  std::unique_ptr<HeapAllocation> Backing;  // The auxiliary mapping table of a reserved resource.

  // Barriers, clears and copies honour these. No way of creating a resource sets them.
  bool AuxCapable = false;
  bool CompressedFormat = false;
  bool NeedsFullFlush = false;
  bool AuxiliaryStateValid = false;
  uint32_t UavClearCount = 0;

 private:
  // The other constructors delegate to this one, so that the destructor undoes a half-built object.
  Resource(D3D10DDI_HRESOURCE handle, Device& device, const ResourceIdentity& identity,
           Origin source);

  void Initialize(const ResourceDescription& description, LayoutOptions options,
                  const ClearValue* clearValue);
  void Adopt(const ResourceDescription& description, const ClearValue* clearValue);

  // Creates the layout objects of Desc. Whatever it has stored here when it throws is released.
  void BuildLayout(const LayoutOptions& options);

  void MapTiledSurface(SurfaceRecord& surface, uint64_t offset, KernelHandle allocation,
                       GpuAddress base);
  void MapPrivateRange(uint64_t offset);
  void AssignAuxiliaryAddresses(GpuAddress origin);
  void DropUnbackedSurfaces(bool backed);
  void PlaceInsideMain(SurfaceRecord& surface, RlmSurfaceKind kind) const;
  void PlaceBehindMain(SurfaceRecord& surface, GpuAddress origin) const;
  RlmPageTableManager* CompressionTableOf(const SurfaceRecord& surface) const;
  void AddCompressionEntries(const SurfaceRecord& surface) const;
  void RemoveCompressionEntries(const SurfaceRecord& surface) const noexcept;

  void RebuildLayout(const OpenedAllocation& allocation);
  void AdoptUnifiedAux();
  void DescribeOpened();
  void KeepLayoutAnswers();

  void InitializeLarge(const ResourceDescription& description, const HeapArgs* heapArgs,
                       const ClearValue* clearValue);
  void CommitWithMainSurface(const RlmLightRecord& record, Heap& heap);
  void PlaceMainSurface(const RlmLightRecord& record, RlmHandle allocation, Heap* heap);
  void PlaceWithSeparateStencil(const RlmLightRecord& main, const RlmLightRecord& stencil,
                                Heap* heap, const HeapArgs* heapArgs);
  void BindMainSurface(uint64_t sizeOverride);
  void BindAuxiliarySurfaces();

  void ReleaseBacking() noexcept;
  void ReleaseSurfaces() noexcept;
  void ReleaseAddressRanges() noexcept;
  void ReleaseSurface(SurfaceRecord& surface) noexcept;
  void ReleaseLayoutSubAllocations(RlmLayout& layout);
  bool HasOwnLayout(const SurfaceRecord& surface) const {
    return surface.LayoutResource && surface.LayoutResource != Main.LayoutResource;
  }

  Device& m_device;
  std::array<RlmRangeRelease, 3> m_tiledRanges;  // Of the main surface and the extra planes.
  uint32_t m_tiledRangeCount = 0;
  D3DDDICB_FREEGPUVIRTUALADDRESS m_privateRange{};
  bool m_heapOwnsMainLayout = false;  // A large heap releases its memory through that object.
};

}  // namespace TORVA
