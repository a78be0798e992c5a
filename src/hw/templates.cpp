#include "hw/templates.h"

#include <cstdint>

namespace TORVA::hw {
namespace {

constexpr uint32_t CopyMarkerId = 0x12345;
constexpr uint32_t InternalAttributeCount = 2;
constexpr uint32_t AuxKernelRegisterStart = 2;
constexpr uint32_t CopyKernelRegisterStart = 6;
constexpr PipeControl RenderTargetFlush{Pipe::RenderTargetCacheFlush | Pipe::CsStall};

// Vertices arrive in screen space, and the render target is writeable.
void SetScreenSpaceDefaults(Clip& clip, PsBlend& blend) {
  clip.Set(clip.PerspectiveDivideDisable);
  clip.Set(clip.MaxViewportIndex, clip.MaxViewportIndex.Max);
  blend.Set(blend.HasWriteableRenderTarget);
}

void SetPixelDefaults(PixelRun& run) {
  SetScreenSpaceDefaults(run.Clip, run.PsBlend);
  run.Sbe.Set(Sbe::AttributeCount, InternalAttributeCount);
  for (uint32_t i = 0; i < SbeSwiz::SourceAttribute.Size; ++i) {
    run.SbeSwiz.Set(SbeSwiz::SourceAttribute[i], i);
  }
  run.PsExtra.Set(PsExtra::Valid);
  run.PsExtra.Set(PsExtra::AttributeEnable);
}

// A clear's attributes are its value, which must not be interpolated.
void SetClearPixelDefaults(PixelRun& run) {
  SetPixelDefaults(run);
  run.Sbe.Set(Sbe::ConstantInterpolation, BitRange(InternalAttributeCount - 1, 0));
}

// A copy's attributes are source coordinates, and its kernel runs for each sample.
void SetCopyPixelDefaults(PixelRun& run) {
  SetPixelDefaults(run);
  run.Wm.Set(Wm::PerspectivePixelBarycentrics);
  run.PsExtra.Set(PsExtra::PerSample);
}

Ps PlainKernel() {
  Ps ps;
  ps.Set(ps.RetainDenormals);
  ps.Set(ps.Dispatch16);
  ps.Set(ps.MaxThreadsMinus1, InternalPixelThreadLimit);
  return ps;
}

// The kernel of a draw that works on the auxiliary surface.
Ps AuxKernel() {
  Ps ps = PlainKernel();
  ps.Set(ps.SingleProgramFlow);
  ps.Set(ps.OrderIndependent);
  ps.Set(ps.RegisterStart, AuxKernelRegisterStart);
  return ps;
}

Ps CopyKernel() {
  Ps ps = PlainKernel();
  ps.Set(ps.SingleProgramFlow);
  ps.Set(ps.BindingTableEntries, 1);
  ps.Set(ps.RegisterStart, CopyKernelRegisterStart);
  return ps;
}

// With no vertices, the user supplies both their count and the buffer's size.
template <size_t ElementCount>
void SetDrawDefaults(const VertexLayoutRun<ElementCount>& layout, OneVertexBuffer& vertices,
                     Primitive& primitive, uint32_t vertexCount = 0) {
  VertexBuffer& buffer = vertices.Entries[0];
  buffer.Set(buffer.Pitch, layout.VertexBytes);
  buffer.Set(buffer.SizeInBytes, vertexCount * layout.VertexBytes);
  primitive.Set(primitive.VertexCount, vertexCount);
  primitive.Set(primitive.InstanceCount, 1);
}

void ClampToTargetFormat(DynamicStateImage& image, size_t targetCount) {
  for (size_t i = 0; i < targetCount; ++i) {
    image.Blend.Entries[i].Set(BlendEntry::ClampRange, ColorClampRange::RenderTargetFormat);
  }
}

template <class Template>
void SetCopyDefaults(Template& copy, size_t clampedTargets) {
  SetCopyPixelDefaults(copy.Prologue.Pixel);
  copy.Setup.Ps = CopyKernel();
  SetDrawDefaults(copy.Prologue.VertexLayout, copy.Draw.Vertices, copy.Draw.Primitive,
                  RectangleVertexCount);
  ClampToTargetFormat(copy.Dynamic, clampedTargets);
}

}  // namespace

RenderTargetClearTemplate::RenderTargetClearTemplate() {
  Prologue.Flush = RenderTargetFlush;
  SetClearPixelDefaults(Prologue.Pixel);
  Setup.Ps = PlainKernel();
  SetDrawDefaults(Prologue.VertexLayout, Draw.Vertices, Draw.Primitive);
  ClampToTargetFormat(Dynamic, 1);
}

FastClearTemplate::FastClearTemplate() {
  SetClearPixelDefaults(Prologue.Pixel);
  Draw.Ps = AuxKernel();
  Draw.Ps.Set(Ps::FastClear);
  SetDrawDefaults(Prologue.VertexLayout, Setup.Vertices, Draw.Primitive, RectangleVertexCount);
  ClampToTargetFormat(Dynamic, 1);
}

CopyBlitTemplate::CopyBlitTemplate() {
  Prologue.Marker.Set(Noop::WriteIdentification);
  Prologue.Marker.Set(Noop::Identification, CopyMarkerId);
  SetCopyDefaults(*this, 2);
}

DepthStencilClearTemplate::DepthStencilClearTemplate() {
  Prologue.Flush = PipeControl(Pipe::DepthCacheFlush | Pipe::DepthStall | Pipe::CsStall,
                               PostSync::WriteImmediate, 0, reinterpret_cast<uintptr_t>(this));
  auto& pixel = Prologue.Pixel;
  SetScreenSpaceDefaults(pixel.Clip, pixel.PsBlend);
  pixel.Sbe.Set(Sbe::UrbReadOffset, 0);
  pixel.Sbe.Set(Sbe::UrbReadLength, 0);
  pixel.Ps = PlainKernel();
  pixel.Ps.Set(Ps::OrderIndependent);
  SetDrawDefaults(Prologue.VertexLayout, Draw.Vertices, Draw.Primitive);
  ClampToTargetFormat(Dynamic, 1);
}

UavClearTemplate::UavClearTemplate() {
  Prologue.Flush = RenderTargetFlush;
  SetClearPixelDefaults(Prologue.Pixel);
  Setup.Ps = PlainKernel();
  Setup.Ps.Set(Ps::MaxThreadsMinus1, 0);
  Draw.Topology = VfTopology(Topology::PointList);
  SetDrawDefaults(Prologue.VertexLayout, Draw.Vertices, Draw.Primitive);
}

ResolveTemplate::ResolveTemplate() { SetCopyDefaults(*this, 1); }

TileCopyTemplate::TileCopyTemplate() { SetCopyDefaults(*this, 2); }

PartialResolveTemplate::PartialResolveTemplate() {
  Prologue.Flush = RenderTargetFlush;
  SetClearPixelDefaults(Prologue.Pixel);
  Draw.Ps = AuxKernel();
  Draw.Ps.Set(Ps::Resolve, ResolveType::Partial);
  SetDrawDefaults(Prologue.VertexLayout, Draw.Vertices, Draw.Primitive);
  ClampToTargetFormat(Dynamic, 1);
}

HizOpTemplate::HizOpTemplate() {
  Prologue.Ps.Set(Ps::RetainDenormals);
  Setup.ClearValue.Params.Set(ClearParams::Valid);
}

DepthClearHizOpTemplate::DepthClearHizOpTemplate() {
  Prologue.Ps.Set(Ps::RetainDenormals);
  Prologue.Ps.Set(Ps::OrderIndependent);
  Prologue.Ps.Set(Ps::MaxThreadsMinus1, InternalPixelThreadLimit);
  Setup.ClearValue.Params.Set(ClearParams::Valid);
}

BlitterCopyTemplate::BlitterCopyTemplate() {
  FastCopy.Flush.Set(FlushDw::InvalidateTlb);
  SourceCopy.Flush.Set(FlushDw::InvalidateTlb);
}

const CommandTemplates Templates{};

}  // namespace TORVA::hw
