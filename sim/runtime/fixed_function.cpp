/*
 * Builds the driver's element layout, blend, depth-stencil and rasterizer states, and supplies
 * default descriptions for the last three. The constructors lead to MakeState, which asks the
 * driver for a size and then creates the object there. Callers always fill in the newest form of a
 * description; on the way to MakeState it is cut short or converted to the form that the device's
 * version reads.
 */
#include "sim/runtime/fixed_function.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"

namespace TORVA::sim {
namespace {

// The description gets a block of exactly its version's length, so that a longer read is caught.
template <class Desc, class T>
Object<T> MakeState(Device& device, DeviceDdi::CalcSizeSlot<Desc> size,
                    DeviceDdi::CreateSlot<Desc, DdiHandle<T>> create,
                    typename Object<T>::DestroySlot destroy, Bytes description) {
  const std::vector<std::byte> block(description.begin(), description.end());
  // Both driver calls read this one block. It lives only as long as this function, and the lambda
  // below refers to it, so creation has to finish before the return.
  const auto* const desc = reinterpret_cast<const Desc*>(block.data());
  return {device, device.Check(size, desc), destroy,
          [&](DdiHandle<T> handle) { device.Check(create, desc, handle); }};
}

bool IsOldestInterface(const Device& device) { return device.Version().Interface == Interface12_2; }

// The result is how much of the front of DepthStencilDesc the driver is given, so older forms must
// match the start of the newest one. Only the two interfaces named here get a shorter form.
size_t DepthStencilDescSize(const Device& device) {
  if (IsOldestInterface(device)) return DepthStencilDescSize_Ddi12_2;
  if (device.Version().Interface == Interface12_10) return DepthStencilDescSize_Ddi12_10;
  return sizeof(DepthStencilDesc);
}

Object<TORVA::BlendState> MakeBlendState(Device& device, const BlendDesc& desc) {
  using namespace DeviceDdi;
  if (IsOldestInterface(device)) {
    // The oldest interface has its own size and create slots but shares the destroy slot. Fields
    // past the end of its shorter description are dropped without notice.
    return MakeState(device, CalcPrivateBlendStateSize_Ddi12_2, CreateBlendState_Ddi12_2,
                     DestroyBlendState, BytesAt(&desc, sizeof(BlendDesc_Ddi12_2)));
  }
  return MakeState(device, CalcPrivateBlendStateSize, CreateBlendState, DestroyBlendState,
                   BytesOf(desc));
}

Object<TORVA::RasterizerState> MakeRasterizerState(Device& device, const RasterizerDesc& desc) {
  using namespace DeviceDdi;
  // From this build on, the description is passed on unchanged. Earlier versions take the depth
  // bias as an integer.
  if (device.Version() >= DdiVersion::Of(Interface12_80, 99)) {
    return MakeState(device, CalcPrivateRasterizerStateSize_Build99, CreateRasterizerState_Build99,
                     DestroyRasterizerState, BytesOf(desc));
  }
  // The cast carries every field over bit by bit, and compiles only while both structures have the
  // same size. The bias must then be converted by value: 2.75 becomes 2 and -1.5 becomes -1,
  // whereas the raw bits of 1.0 would read as 1065353216.
  auto older = std::bit_cast<IntegerBiasRasterizerDesc>(desc);
  older.DepthBias = static_cast<int32_t>(desc.DepthBias);
  const size_t size = IsOldestInterface(device) ? RasterizerDescSize_Ddi12_2 : sizeof older;
  return MakeState(device, CalcPrivateRasterizerStateSize, CreateRasterizerState,
                   DestroyRasterizerState, BytesAt(&older, size));
}

}  // namespace

// Each target gets source × 1 + destination × 0, so 0.3 written over 0.8 gives 0.3, in all
// channels.
BlendDesc DefaultBlendDesc() {
  BlendDesc desc{};
  std::ranges::fill(desc.RenderTarget,
                    RenderTargetBlendDesc{.SrcBlend = Blend::One,
                                          .DestBlend = Blend::Zero,
                                          .BlendOp = BlendOperation::Add,
                                          .SrcBlendAlpha = Blend::One,
                                          .DestBlendAlpha = Blend::Zero,
                                          .BlendOpAlpha = BlendOperation::Add,
                                          .LogicOp = LogicOperation::NoOp,
                                          .RenderTargetWriteMask = ColorMask::All});
  return desc;
}

// A depth of 0.4 passes against a stored 0.5 and replaces it, while an equal 0.5 fails. The
// stencil test passes for both faces and keeps the stored value, so it has no effect until a
// caller changes it.
DepthStencilDesc DefaultDepthStencilDesc() {
  using enum StencilOperation;
  constexpr StencilFaceDesc Face{Keep, Keep, Keep, ComparisonFunc::Always};
  return {.DepthEnable = true,
          .DepthWriteMask = DepthWrite::All,
          .DepthFunc = ComparisonFunc::Less,
          .FrontEnable = true,
          .BackEnable = true,
          .StencilReadMask = UINT8_MAX,
          .StencilWriteMask = UINT8_MAX,
          .FrontFace = Face,
          .BackFace = Face,
          .BackStencilReadMask = UINT8_MAX,
          .BackStencilWriteMask = UINT8_MAX};
}

RasterizerDesc DefaultRasterizerDesc() {
  return {.Fill = FillMode::Solid, .Cull = CullMode::Back, .DepthClipEnable = true};
}

// Only the pointer and the count are copied into MakeState's block. The elements stay in the
// caller's vector, which must stay unchanged until construction ends.
ElementLayout::ElementLayout(Device& device, const std::vector<InputElementDesc>& elements)
    : Object(MakeState(device, DeviceDdi::CalcPrivateElementLayoutSize,
                       DeviceDdi::CreateElementLayout, DeviceDdi::DestroyElementLayout,
                       BytesOf(CreateElementLayoutArgs{elements.data(),
                                                       static_cast<uint32_t>(elements.size())}))) {}

BlendState::BlendState(Device& device, const BlendDesc& desc)
    : Object(MakeBlendState(device, desc)) {}

DepthStencilState::DepthStencilState(Device& device, const DepthStencilDesc& desc)
    : Object(MakeState(device, DeviceDdi::CalcPrivateDepthStencilStateSize,
                       DeviceDdi::CreateDepthStencilState, DeviceDdi::DestroyDepthStencilState,
                       BytesAt(&desc, DepthStencilDescSize(device)))) {}

RasterizerState::RasterizerState(Device& device, const RasterizerDesc& desc)
    : Object(MakeRasterizerState(device, desc)) {}

}  // namespace TORVA::sim
