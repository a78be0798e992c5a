// Where a draw's vertices come from, how they are joined, and where stream output puts them.

#include "commandlist/pipeline_packets.h"
#include "draw/state_binding.h"
#include "hw/vertex_commands.h"
#include "pipeline/graphics/graphics_pipeline_state.h"

namespace TORVA {
namespace {

constexpr hw::Topology EncodeTopology(PrimitiveTopology topology) {
  using enum PrimitiveTopology;
  switch (topology) {
    case LineList: return hw::Topology::LineList;
    case LineStrip: return hw::Topology::LineStrip;
    case TriangleList: return hw::Topology::TriangleList;
    case TriangleStrip: return hw::Topology::TriangleStrip;
    case TriangleFan: return hw::Topology::TriangleFan;
    case LineListAdjacency: return hw::Topology::LineListAdjacency;
    case LineStripAdjacency: return hw::Topology::LineStripAdjacency;
    case TriangleListAdjacency: return hw::Topology::TriangleListAdjacency;
    case TriangleStripAdjacency: return hw::Topology::TriangleStripAdjacency;
    default: break;
  }
  // The patch lists are taken as consecutive values: PatchList3 lies two above PatchList1 and
  // gives 2 + 1 = 3 control points. Whatever else the switch does not name becomes a point list.
  if (topology < PatchList1 || topology > PatchList32) return hw::Topology::PointList;
  return hw::PatchList(ToUnderlying(topology) - ToUnderlying(PatchList1) + 1);
}

// Some applications draw other patches than their hull shader takes.
[[gnu::cold]] void ForcePatchTopology(CommandList& list, PrimitiveTopology requested) {
  const GraphicsPipelineState* const pipeline = BoundGraphicsPipeline(list);
  const uint32_t points = pipeline ? pipeline->InputControlPoints : 0;
  // The recursion ends because the inner IaSetTopology requests the size that the pipeline takes.
  // If the hull shader takes 4 points and 3 are requested, the batch gets both commands, and the
  // later one, with 4, is in force. Outside a restore, Restore.Topology then holds the list of 4
  // while Draw.Topology holds that of 3, which the outer call sets last.
  if (points != 0 && PatchListTopology(points) != requested)
    IaSetTopology(list, PatchListTopology(points));
}

constexpr hw::IndexFormat EncodeIndexFormat(Format format) {
  switch (format) {
    case Format::R16Uint: return hw::IndexFormat::Word;
    case Format::R32Uint: return hw::IndexFormat::Dword;
    default: return hw::IndexFormat::Byte;
  }
}

uint32_t CacheControlByFamily(const CommandList& list, CachePolicy usual, CachePolicy familyA) {
  return list.GetAdapter().CacheControl(list.Info().IsFamilyA() ? familyA : usual);
}

// The hardware cannot state a size below one dword.
bool TakesStreamOutput(const StreamOutputBufferView& view) {
  return view.BufferLocation != 0 && view.SizeInBytes >= sizeof(uint32_t);
}

// Writes the command for a refused view too, which turns the slot off, and keeps a copy of it in
// StreamOutput together with the slot's enable bit.
void SetStreamOutputTarget(CommandList& list, uint32_t slot, const StreamOutputBufferView& view) {
  hw::SoBuffer buffer(slot);
  buffer.Set(buffer.Mocs, list.GetAdapter().CacheControl(CachePolicy::StreamOutput));
  const bool enabled = TakesStreamOutput(view);
  if (enabled) {
    buffer.Set(buffer.Enable);
    buffer.Set(buffer.WriteStreamOffset);
    buffer.Set(buffer.UseOffsetAddress);
    buffer.Set(buffer.Address, view.BufferLocation);
    // TakesStreamOutput guarantees at least 4 bytes, so the subtraction cannot wrap. A view of 10
    // bytes gives 10 / 4 - 1 = 1, that is two dwords, and its last 2 bytes stay unused.
    buffer.Set(buffer.SizeInDwordsMinus1, view.SizeInBytes / sizeof(uint32_t) - 1);
    buffer.Set(buffer.OffsetAddress, view.BufferFilledSizeLocation);
    buffer.Set(buffer.StreamOffset, buffer.OffsetFromMemory);
  }
  list.Batch(PipelineKind::Graphics).Emit<hw::SoBuffer>(buffer);

  StreamOutputState& state = list.StreamOutput;
  state.Buffers[slot] = buffer;
  // Clears the slot's bit before setting it: from 0b0101, enabling slot 1 gives 0b0111 and
  // disabling slot 0 gives 0b0100.
  state.EnabledSlots = (state.EnabledSlots & ~(1u << slot)) | uint32_t{enabled} << slot;
}

}  // namespace

void IaSetTopology(CommandList& list, PrimitiveTopology topology) {
  // While saved state is being put back, the saved value must not be replaced by what is being
  // set.
  if (!list.Restore.Restoring) list.Restore.Topology = topology;
  list.Batch(PipelineKind::Graphics).Emit<hw::VfTopology>(EncodeTopology(topology));
  if (list.GetAdapter().AilFeatures.AilCheckInputTopology.IsEnabled()) [[unlikely]]
    ForcePatchTopology(list, topology);
  list.Draw.Topology = topology;
  list.Restore.Mask &= ~RestoreMask::Topology;
}

void IASetIndexBuffer(CommandList& list, const IndexBufferView* view) {
  auto& buffer = list.Batch(PipelineKind::Graphics).Emit<hw::IndexBuffer>();
  // The command then stays as constructed. An unknown format has to be caught here, since
  // EncodeIndexFormat would turn it into Byte.
  if (!view || view->Format == Format::Unknown) return;
  buffer.Set(buffer.Mocs,
             CacheControlByFamily(list, CachePolicy::IndexBuffer, CachePolicy::IndexBufferFamilyA));
  buffer.Set(buffer.Format, EncodeIndexFormat(view->Format));
  buffer.Set(buffer.ApplicationBuffer);
  buffer.Set(buffer.Address, view->BufferLocation);
  buffer.Set(buffer.SizeInBytes, view->SizeInBytes);
}

void IASetVertexBuffers(CommandList& list, uint32_t startSlot, uint32_t count,
                        const VertexBufferView* views) {
  if (count == 0) return;
  RestoreState& saved = list.Restore;
  if (startSlot == 0 && !saved.Restoring) saved.VertexBuffer0 = views ? *views : VertexBufferView{};

  const uint32_t mocs =
      CacheControlByFamily(list, CachePolicy::VertexBuffer, CachePolicy::VertexBufferFamilyA);
  std::byte* const place =
      list.Batch(PipelineKind::Graphics).Reserve(hw::VertexBuffers::BytesFor(count));
  const auto buffers = hw::ConstructWithEntries<hw::VertexBuffers>(place, count).Entries;
  for (uint32_t i = 0; i < count; ++i) {
    // A null array unbinds the whole range: its slots get an empty view, whose size of 0 sets Null
    // below.
    const VertexBufferView view = views ? views[i] : VertexBufferView{};
    hw::VertexBuffer& buffer = buffers[i];
    buffer.Set(buffer.Slot, startSlot + i);
    buffer.Set(buffer.ApplicationBuffer, views != nullptr);
    buffer.Set(buffer.Mocs, views ? mocs : 0);
    buffer.Set(buffer.Null, view.SizeInBytes == 0);
    buffer.Set(buffer.Pitch, view.StrideInBytes);
    buffer.Set(buffer.Address, view.BufferLocation);
    buffer.Set(buffer.SizeInBytes, view.SizeInBytes);
  }
  // Slot 0 has just been written, so a pending restore of it would undo this call.
  if (startSlot == 0) saved.Mask &= ~RestoreMask::VertexBuffer0;
}

void SOSetTargets(CommandList& list, uint32_t startSlot, uint32_t count,
                  const StreamOutputBufferView* views) {
  if (count == 0) return;
  // The sum is taken in 64 bits, so that a start slot near the 32-bit limit cannot wrap past the
  // check. It comes before the first write because the slot indexes StreamOutput.Buffers.
  Require(uint64_t{startSlot} + count <= hw::SoBufferCount);
  for (uint32_t i = 0; i < count; ++i)
    SetStreamOutputTarget(list, startSlot + i, views ? views[i] : StreamOutputBufferView{});
}

}  // namespace TORVA
