/*
 * Describes one side of a copy to the hardware as surface states. The constructor fills a
 * template, m_whole, with what all pieces share: layout, extent and auxiliary surface. Each Encode
 * then works on a copy of it, so one encoder can serve any number of slices or buffer rectangles.
 * For a slice, either the hardware is told the level and array element, or the address is moved to
 * the level and the remaining offset is returned in OffsetX and OffsetY, which the caller must add
 * to its coordinates. The steps within each path depend on fields set by earlier ones, so their
 * order matters.
 */
#include "blit/copy/copy_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "descriptor/surface_encoding.h"

namespace TORVA {
namespace {

using hw::SurfaceFormat;
using hw::SurfaceType;

// The codes of the two alignment fields.
constexpr uint32_t AlignTo4 = 1, AlignTo8 = 2, AlignTo16 = 3;

// A footprint takes precedence over the layout. Without one no depth pitch is given here, so the
// code below reads DepthPitch only after checking for a footprint.
BlitFootprint ExtentOf(const CopySide& side) {
  if (side.Footprint) return *side.Footprint;
  const RlmLayout& layout = *side.Layout;
  return {Low32(layout.Width()), layout.Height(), layout.Depth(), layout.Pitch()};
}

RlmUsage UsageOf(CopyRole role) {
  if (role == CopyRole::Source) return RlmUsage::ShaderResource;
  return role == CopyRole::Destination ? RlmUsage::RenderTarget : RlmUsage::None;
}

// The fields hold the count less one, so `count` must be at least 1 or they would wrap.
void SetSliceCount(hw::SurfaceState& state, uint32_t count) {
  state.Set(state.DepthMinus1, count - 1);
  state.Set(state.ViewExtentMinus1, count - 1);
}

// 0 for a format that is not one of the integer copy formats.
uint32_t BytesOfCopyFormat(SurfaceFormat format) {
  switch (format) {
    case SurfaceFormat::R8Uint: return 1;
    case SurfaceFormat::R16Uint: return 2;
    case SurfaceFormat::R32Uint: return 4;
    case SurfaceFormat::R32G32Uint: return 8;
    case SurfaceFormat::R32G32B32A32Uint: return 16;
    // Tells ApplyScale to leave the pitch as it is.
    default: return 0;
  }
}

}  // namespace

// Keeps Width and the state in step. Width is stored separately because it is read back when a
// surface is scaled, widened or checked against the strip limit. For anything but a buffer, a
// width of 0 would wrap in the state.
void CopySurface::SetWidth(uint32_t width) {
  Width = width;
  if (IsBuffer()) {
    State.SetBufferEntries(width);
  } else {
    State.Set(State.WidthMinus1, width - 1);
  }
}

// The order of the steps counts: DescribeExtent reads the vertical alignment that DescribeLayout
// has set, and DescribeBlocks overrides the type, array and mip fields that DescribeExtent has
// filled. Raw samples are described as a surface with one sample.
CopySurfaceEncoder::CopySurfaceEncoder(const Adapter& adapter, const CopySide& side, CopyRole role,
                                       bool rawSamples)
    : m_layouts(adapter.Layout()),
      m_side(side),
      m_layout(*side.Layout),
      m_isSource(role == CopyRole::Source),
      m_extent(ExtentOf(side)),
      m_blockCompressed(m_layouts.IsBlockCompressed(side.Format.Code())) {
  DescribeLayout(adapter, role);
  DescribeExtent(rawSamples ? 1 : m_layout.SampleCount());
  if (m_blockCompressed && !side.Format.Desc->IsPacked()) DescribeBlocks();
  DescribeAuxSurface();
}

void CopySurfaceEncoder::DescribeLayout(const Adapter& adapter, CopyRole role) {
  hw::SurfaceState& state = m_whole.State;
  state.Set(state.Address, m_side.Base());
  state.Set(state.Tiling, TileModeOfKind(m_layout.TileKind()));
  state.Set(state.LayoutExtension, TestBit(m_layout.SurfaceExtension(), 0));
  // On family A the cache policy follows the role in the copy, elsewhere the layout alone.
  state.SetMocs(adapter.Info.IsFamilyA() ? m_layouts.CacheControl(UsageOf(role))
                                         : m_layouts.CacheControl(m_layout),
                m_layout.ProtectionTag() != 0);
  state.Set(state.VerticalAlignment, m_layout.VerticalAlignment());
  state.Set(state.HorizontalAlignment, m_layout.HorizontalAlignment());
  // A footprint of raw samples still lies in its layout's array slices.
  if (!m_side.Footprint || m_layout.ArraySize() > 1) {
    state.Set(state.QPitchDiv4, m_layout.QPitch() / 4);
  }
  state.Set(state.CornerTexelMode, m_layout.Has(InfoFlags::ExtensionLayout));
  state.Set(state.TiledResourceMode, ToUnderlying(m_layout.StandardTiling()));
  state.Set(state.MipTailStart, m_layout.MipTailStart());
  state.Set(state.DepthStencilResource, m_side.DepthStencil);
}

void CopySurfaceEncoder::DescribeExtent(uint32_t samples) {
  hw::SurfaceState& state = m_whole.State;
  switch (m_side.Type()) {
    case RlmResourceType::None:
    case RlmResourceType::Texture1D: state.SetType(SurfaceType::Texture1D); break;
    case RlmResourceType::Texture2D:
    case RlmResourceType::Primary:
      state.SetType(SurfaceType::Texture2D);
      state.Set(state.SamplePalette, samples > 1 ? state.CenterPalette : 0);
      // A power of two becomes its exponent: 4 samples give 3 - 1 = 2. Without the lower bound of
      // 1, a count of 0 would wrap.
      state.Set(state.SamplesLog2, std::bit_width(std::max(samples, 1u)) - 1);
      break;
    case RlmResourceType::Texture3D: state.SetType(SurfaceType::Texture3D); break;
    // The rest is a buffer, which needs just its number of entries, so height, pitch, mips and
    // slices are skipped.
    default: state.SetType(SurfaceType::Buffer); return m_whole.SetWidth(m_extent.Width);
  }

  m_whole.SetWidth(m_extent.Width);
  if (state.Get(state.Type) != SurfaceType::Texture1D) {
    state.Set(state.HeightMinus1, m_extent.Height - 1);
  }
  // A pitch of 0 would wrap to the largest value.
  if (m_extent.RowPitch != 0) state.Set(state.PitchMinus1, m_extent.RowPitch - 1);
  // For a destination this same field selects the level to draw to, so SelectMip later replaces
  // the value where a level is chosen.
  state.Set(state.MipCountOrLod, m_layout.MaxMipLevel());
  if (state.Get(state.Type) == SurfaceType::Texture3D) return DescribeVolume();

  const uint32_t slices = m_side.Footprint ? 1 : m_layout.ArraySize();
  state.Set(state.Array, slices > 1);
  SetSliceCount(state, slices);
}

void CopySurfaceEncoder::DescribeVolume() {
  hw::SurfaceState& state = m_whole.State;
  SetSliceCount(state, m_extent.Depth);
  if (!m_side.Footprint) return;

  const uint32_t alignment = state.Get(state.VerticalAlignment);
  // The distance between slices is turned from bytes into rows and rounded up to the alignment,
  // whose codes 1, 2 and 3 stand for 4, 8 and 16 rows. With a depth pitch of 25600 and a row pitch
  // of 256 there are 100 rows, which AlignTo8 makes 104, stored as 26.
  const uint32_t rows = alignment == 0
                            ? m_extent.DepthPitch
                            : AlignUp(m_extent.DepthPitch / m_extent.RowPitch, 2u << alignment);
  state.Set(state.QPitchDiv4, rows / 4);
}

// Blocks cannot be drawn to, so each becomes one texel of a plain surface.
void CopySurfaceEncoder::DescribeBlocks() {
  // One slice and one level are enough, because AddressByOffset leads to each level and depth
  // slice by address.
  hw::SurfaceState& state = m_whole.State;
  state.SetType(SurfaceType::Texture2D);
  state.Set(state.Array, false);
  state.Set(state.ViewExtentMinus1, 0);
  state.Set(state.MipCountOrLod, 0);
}

void CopySurfaceEncoder::DescribeAuxSurface() {
  hw::SurfaceState& state = m_whole.State;
  const CopyAuxSurface& aux = m_side.Aux;
  const bool media = m_layout.Has(InfoFlags::MediaCompressed);
  if (media) {
    state.Set(state.MediaCompression);
  } else {
    state.Set(state.AuxAddress, aux.Address);
    state.Set(state.AuxiliaryMode, aux.Mode);
  }

  // Reads the mode set just above, so it has to come after it. A render-compressed layout has
  // pitches to describe only in the compressed multisample mode.
  const bool hasPitches = m_layout.Has(InfoFlags::RenderCompressed)
                              ? state.Get(state.AuxiliaryMode) == hw::AuxMode::CompressedMultisample
                              : !media;
  if (aux.Layout && hasPitches) {
    state.Set(state.AuxPitchInTilesMinus1, aux.Layout->AuxPitchInTiles() - 1);
    state.Set(state.AuxQPitchDiv4, aux.Layout->AuxQPitch() / 4);
  }
  // The clear colour is given by address, and 0 means that there is none.
  if (aux.Mode != hw::AuxMode::None && m_side.ClearColor) {
    state.EnableClearAddress(m_side.ClearColor);
  }
}

CopySurface CopySurfaceEncoder::Encode(const SurfaceSlice& slice, const CopyFormat& format) const {
  CopySurface surface = m_whole;
  // Set before the paths below, since AddressPlane may replace it for a chroma plane.
  surface.State.Set(surface.State.Format, format.Format);

  // The hardware finds a level by itself only where it sees the elements that were laid out.
  const uint32_t code = m_side.Format.Code();
  // Volumes, blocks, pairs and triples are excluded. The last three are seen in elements of
  // another size than the layout's, so the hardware would work out the position of a level
  // wrongly.
  const bool findsLevel = m_side.Type() != RlmResourceType::Texture3D && !m_blockCompressed &&
                          code != RlmFormat::Yuy2Pairs && code != RlmFormat::UyvyPairs &&
                          !m_side.Format.IsTriple();
  // The order of the tests matters: planar formats go first, and a tiled volume must be caught
  // before the general path by offset.
  if (m_layouts.IsPlanar(code)) {
    AddressPlane(surface, slice);
  } else if (m_side.IsStandardTiledVolume()) {
    AddressTiledVolume(surface, slice, format);
  } else if (findsLevel) {
    AddressLevel(surface, slice, format);
  } else {
    AddressByOffset(surface, slice, format);
  }
  return surface;
}

hw::SurfaceState CopySurfaceEncoder::Encode(const BufferRectangle& rectangle,
                                            uint64_t offset) const {
  // Folds a run of bytes into a two-dimensional surface, replacing the buffer type of the
  // template. The offset goes into the address, so the rectangle begins at column 0 and row 0.
  hw::SurfaceState state = m_whole.State;
  state.SetType(SurfaceType::Texture2D);
  // Any size other than 1 is taken to be 16 bytes.
  state.Set(state.Format,
            rectangle.ElementBytes == 1 ? SurfaceFormat::R8Uint : SurfaceFormat::R32G32B32A32Uint);
  state.Set(state.WidthMinus1, rectangle.Width - 1);
  state.Set(state.HeightMinus1, rectangle.Rows - 1);
  state.Set(state.PitchMinus1, rectangle.Pitch() - 1);
  state.Set(state.Address, m_side.Base() + offset);
  SetSliceCount(state, m_layout.ArraySize());
  SelectMip(state, 0);
  DisableEmptyMipTail(state);
  return state;
}

void CopySurfaceEncoder::AddressLevel(CopySurface& surface, const SurfaceSlice& slice,
                                      const CopyFormat& format) const {
  hw::SurfaceState& state = surface.State;
  // Must precede ApplyScale, which looks at this field to decide whether the slice distance needs
  // scaling.
  state.Set(state.MinArrayElement, slice.ArraySlice);
  SelectMip(state, slice.Mip);
  ApplyScale(surface, format);
  ApplyArraySize(state, slice.ArraySlice);
  // Reads the count that ApplyArraySize has just stored. If the slice is the last one, a single
  // slice remains and the surface is no longer an array.
  if (m_layout.ArraySize() > 1) state.Set(state.Array, state.Get(state.DepthMinus1) != 0);
}

void CopySurfaceEncoder::AddressByOffset(CopySurface& surface, const SurfaceSlice& slice,
                                         const CopyFormat& format) const {
  hw::SurfaceState& state = surface.State;
  const uint32_t z = m_side.Type() == RlmResourceType::Texture3D ? slice.DepthSlice : 0;
  // Sizes halve with each level but stay at least 1: a width of 100 is 12 at level 3 and 1 at
  // level 7. They are then converted to elements, such as blocks.
  const Box level =
      m_side.Format.ToElements(Box{.Right = std::max(m_extent.Width >> slice.Mip, 1u),
                                   .Bottom = std::max(m_extent.Height >> slice.Mip, 1u)});
  surface.SetWidth(level.Width());
  // Scales the width of the level alone. MoveToLevel has to follow, because it adds an offset that
  // it scales itself.
  ApplyScale(surface, format);
  ApplyArraySize(state, slice.ArraySlice);
  MoveToLevel(surface, m_side.Locate(slice.Mip, slice.ArraySlice, z), level.Height(), format.Scale);
  // Replaces the address from MoveToLevel, since the slices of a footprint are DepthPitch bytes
  // apart whatever the layout says.
  if (m_side.Footprint) state.Set(state.Address, m_side.Base() + uint64_t{z} * m_extent.DepthPitch);
  // The level is now the surface's first, while the template still holds the highest level in this
  // field. A source needs no change, as its MinLod has not been set.
  if (!m_isSource) SelectMip(state, 0);
}

// The address leads to the level. A destination names its slice here, and a source in its vertices.
void CopySurfaceEncoder::AddressTiledVolume(CopySurface& surface, const SurfaceSlice& slice,
                                            const CopyFormat& format) const {
  hw::SurfaceState& state = surface.State;
  state.SetType(SurfaceType::Texture3D);
  // The surface keeps its full depth, because the address leads to the level and not to the slice.
  SetSliceCount(state, m_extent.Depth);

  const RlmOffsetRequest place = m_layout.QueryOffset({.MipLevel = slice.Mip, .CubeFace = 0});
  const uint32_t qPitch =
      m_side.Footprint ? m_extent.DepthPitch / m_extent.RowPitch : m_layout.QPitch();
  state.Set(state.QPitchDiv4, qPitch / 4);
  // Render.Z is where the level starts in depth. The planner passes a source's slice as the depth
  // of its vertices, so adding it here too would count it twice.
  state.Set(state.MinArrayElement, place.Render.Z + (m_isSource ? 0 : slice.DepthSlice));
  SelectMip(state, 0);

  const Box level = m_side.Format.ToElements(
      Box{.Right = m_layout.MipWidth(slice.Mip), .Bottom = m_layout.MipHeight(slice.Mip)});
  surface.SetWidth(level.Width());
  if (m_side.Format.HasBlocks() || m_side.Format.IsTriple()) ApplyScale(surface, format);
  MoveToLevel(surface, place, level.Height(), format.Scale);
}

void CopySurfaceEncoder::AddressPlane(CopySurface& surface, const SurfaceSlice& slice) const {
  hw::SurfaceState& state = surface.State;
  const uint32_t code = m_side.Format.Code();
  if (slice.Plane == ChromaPlane && ChromaSubsampling(code) > 1) {
    state.Set(state.Format,
              code == RlmFormat::Nv12 ? SurfaceFormat::R8G8Unorm : SurfaceFormat::R16G16Unorm);
  }
  ApplyArraySize(state, slice.ArraySlice);
  // A footprint holds the one plane alone, so its extent and base address already fit.
  if (m_side.Footprint) return;

  if (slice.Plane == ChromaPlane && m_side.Format.Desc->IsMultiPlane()) {
    // With a divisor of 2, a 1920 x 1080 surface has a chroma plane of 960 x 540.
    const uint32_t divisor = ChromaSubsampling(m_layout.Format());
    surface.SetWidth(m_extent.Width / divisor);
    state.Set(state.HeightMinus1, m_extent.Height / divisor - 1);
  }
  const RlmOffsetRequest place = m_layout.QueryOffset(
      {.ArrayIndex = slice.ArraySlice, .MipLevel = slice.Mip, .Plane = slice.Plane});
  state.Set(state.Address, m_side.Base() + RenderOffsetOf(place));
  // The offset within the tile goes into the state here, in units of 4 elements and 4 rows, so
  // OffsetX and OffsetY are left alone and the caller's coordinates need no shift.
  state.Set(state.XOffsetDiv4, place.Render.X / ElementBytes() / 4);
  state.Set(state.YOffsetDiv4, place.Render.Y / 4);
}

// Makes a level the surface's first. It may begin inside a tile, so the surface grows by that much.
void CopySurfaceEncoder::MoveToLevel(CopySurface& surface, const RlmOffsetRequest& place,
                                     uint32_t rows, float scale) const {
  hw::SurfaceState& state = surface.State;
  // Render.X is in bytes. The result counts unscaled elements, as the planner scales it together
  // with its own column.
  surface.OffsetX = place.Render.X / ElementBytes();
  surface.OffsetY = place.Render.Y;
  if (!m_side.Footprint) {
    // Width is already in copy elements, so the offset is scaled before it is added: 64 elements
    // at scale 0.25 add 16.
    surface.SetWidth(surface.Width + std::lround(static_cast<float>(surface.OffsetX) * scale));
    rows += surface.OffsetY;
  }
  state.Set(state.Address, m_side.Base() + RenderOffsetOf(place));
  state.Set(state.HeightMinus1, rows - 1);
  DisableEmptyMipTail(state);
}

// A source is sampled from MinLod on and keeps its mip count, whereas a destination names its
// level in the field that holds that count.
void CopySurfaceEncoder::SelectMip(hw::SurfaceState& state, uint32_t mip) const {
  if (m_isSource) {
    state.Set(state.MinLod, mip);
  } else {
    state.Set(state.MipCountOrLod, mip);
  }
}

void CopySurfaceEncoder::ApplyScale(CopySurface& surface, const CopyFormat& format) const {
  if (format.Scale == 1) return;
  hw::SurfaceState& state = surface.State;
  // Computed in double, because a float cannot hold every 32-bit width exactly.
  const double width = surface.Width * double{format.Scale};
  if (surface.IsBuffer()) {
    // Entries are rounded down here, but texels are rounded up below: a width of 5 at scale 0.25
    // gives 1 entry or 2 texels. The pitch of a buffer is the size of its element and has to
    // follow the format.
    surface.SetWidth(static_cast<uint32_t>(std::min<double>(width, UINT32_MAX)));
    if (const uint32_t bytes = BytesOfCopyFormat(format.Format)) {
      state.Set(state.PitchMinus1, bytes - 1);
    }
  } else {
    surface.SetWidth(static_cast<uint32_t>(std::clamp<double>(std::ceil(width), 1, UINT32_MAX)));
  }

  // Wider elements are padded to the same bytes by a smaller count.
  if (m_layout.HorizontalAlignment() == AlignTo16 && format.Ratio > 1) {
    // 16 elements take the same bytes as 8 of twice the size or 4 of four times the size.
    state.Set(state.HorizontalAlignment, format.Ratio == 2 ? AlignTo8 : AlignTo4);
  }
  // The slices of a one-dimensional array are a number of elements apart.
  if (state.Get(state.Type) == SurfaceType::Texture1D && state.Get(state.MinArrayElement) != 0) {
    // The field holds a quarter of the distance. A value of 32 means 128 elements, which at scale
    // 0.25 become 32 and are stored as 8.
    const auto elements = static_cast<float>(state.Get(state.QPitchDiv4) * 4);
    state.Set(state.QPitchDiv4, static_cast<uint32_t>(elements * format.Scale) / 4);
  }
}

void CopySurfaceEncoder::ApplyArraySize(hw::SurfaceState& state, uint32_t arraySlice) const {
  // Counts the slices from `arraySlice` to the end, so slice 4 of 6 leaves 2. `arraySlice` must be
  // below the array size, or the count would wrap.
  if (m_layout.ArraySize() > 1) SetSliceCount(state, m_layout.ArraySize() - arraySlice);
}

void CopySurfaceEncoder::DisableEmptyMipTail(hw::SurfaceState& state) const {
  // A start of 0 would place the surface's first level in the mip tail, so the largest value moves
  // the start out of reach.
  if (m_layout.MipTailStart() == 0) state.Set(state.MipTailStart, state.MipTailStart.Max);
}

uint32_t CopySurfaceEncoder::ElementBytes() const {
  // Used as a divisor, hence the lower bound of 1 for layouts with fewer than 8 bits per pixel.
  return m_side.Footprint ? m_side.Format.Bytes() : std::max(m_layout.BitsPerPixel() / 8, 1u);
}

}  // namespace TORVA
