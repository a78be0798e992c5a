/*
 * Fills in the parts of an internal draw that do not depend on its template type. ReserveSurfaces
 * must run before BindSurfaces, which places each piece's table and surface states by index in the
 * room reserved for the group. The other steps add commands between set-up and pieces, or patch
 * commands that are already in the batch.
 */
#include "commandlist/rectangle_draw.h"

#include <new>

namespace TORVA {

// Tables lie back to back, so a table's size must equal the alignment that the hardware asks of
// its address. Surface states are spaced by the stride: 3 pieces of 2 surfaces take 6 states, or
// 12 if SurfaceRoom is 4.
void RectangleDrawBase::ReserveSurfaces(uint32_t pieceCount, uint32_t surfacesPerPiece) {
  static_assert(sizeof(BindingTable) == hw::BindingTablePointers::TableAlignment);
  const uint32_t surfaceBytes =
      pieceCount * SurfaceStride(surfacesPerPiece) * sizeof(hw::SurfaceState);
  m_tables = DynamicStateHeap::Allocate(m_list, pieceCount * sizeof(BindingTable), surfaceBytes);
  m_surfaces =
      m_list.Streams.SurfaceStates.ReserveAligned(surfaceBytes, hw::SurfaceState::Alignment);
}

void RectangleDrawBase::EmitBeforePieces() {
  if (m_desc.FlushBeforePieces) m_list.RequestFlush(*m_desc.FlushBeforePieces);
  if (m_desc.ScratchWrite && m_list.Workarounds().BlitScratchWrite)
    WriteCompletedPipeControl(m_list, m_batch, hw::Pipe::None);
}

void RectangleDrawBase::PlaceDynamicState(const hw::DynamicStateImage& image,
                                          hw::StatePointersRun& pointers) {
  const StreamPosition place =
      m_list.Streams.DynamicState.ReserveAligned(sizeof image, image.Alignment);
  // The viewport size goes into the copy, and the shared template image stays as it is.
  auto* copy = new (place.Cpu) hw::DynamicStateImage(image);
  copy->SetViewportSize(std::max(m_desc.Width, 1u), std::max(m_desc.Height, 1u));
  pointers.PointAt(place.GpuVa);
}

void RectangleDrawBase::InstallShader(hw::Ps& ps, hw::PsExtra& extra) {
  // The description must name a shader here; there is no check for null.
  const InternalShader& shader = *m_desc.Shader;
  ps.Set(ps.KernelStart, shader.Place(m_list.GetDevice()));
  ps.Set(ps.RegisterStart, shader.RegisterStart);
  ps.Set(ps.MaxThreadsMinus1, hw::InternalPixelThreadLimit);
  if (m_desc.OrderIndependent) ps.Set(ps.OrderIndependent);
  // Every template already enables the dispatch of 16 pixels.
  if (shader.Kind == PixelDispatch::Simd8) ps.Set(ps.Dispatch8);
  if (shader.Kind == PixelDispatch::Simd32) {
    ps.Set(ps.Dispatch32);
    ps.Set(ps.WideDispatch);
  }
  extra.Set(extra.ShortKernel, shader.IsShort());
}

// Runs once for a group if the template binds vertices in its set-up, otherwise once for each
// piece.
void RectangleDrawBase::BindVertices(hw::OneVertexBuffer& command, GpuAddress address,
                                     uint32_t bytes) const {
  hw::VertexBuffer& buffer = command.Entries[0];
  buffer.Set(buffer.Mocs, m_list.GetAdapter().CacheControl(CachePolicy::VertexBuffer));
  buffer.Set(buffer.Address, address);
  buffer.Set(buffer.SizeInBytes, bytes);
}

std::span<hw::SurfaceState> RectangleDrawBase::BindSurfaces(hw::BindingTablePointers& command,
                                                            uint32_t piece, uint32_t count,
                                                            uint32_t firstSlot) const {
  const uint32_t tableOffset = piece * sizeof(BindingTable);
  command.SetTableOffset(m_tables.Offset + tableOffset);

  const uint32_t first = piece * SurfaceStride(count);
  // Slots that no surface takes are value-initialized, not left with old memory.
  BindingTable& table = *new (m_tables.Cpu + tableOffset) BindingTable{};
  for (uint32_t i = 0; i < count; ++i) {
    const bool extra = m_desc.ExtraSurfaceSlot != 0 && i + 1 == count;
    // Piece 1 with 3 surfaces, a stride of 3, first slot 0 and extra slot 7 gets entries 3 and 4
    // in slots 0 and 1, and entry 5 in slot 7, counted from the group's first state.
    table[extra ? m_desc.ExtraSurfaceSlot : firstSlot + i] =
        static_cast<BindingTableEntry>(BindingTableEntryFor(m_surfaces) + first + i);
  }

  // Covers only the states that the table names; further room from SurfaceRoom stays unwritten.
  const std::span surfaces(reinterpret_cast<hw::SurfaceState*>(m_surfaces.Cpu) + first, count);
  std::ranges::uninitialized_value_construct(surfaces);
  return surfaces;
}

}  // namespace TORVA
