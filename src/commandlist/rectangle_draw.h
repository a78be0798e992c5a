// The one way in which the driver draws for itself. Clears, copies and resolves differ only in a
// command template, a pixel shader and their pieces; a piece is one 3DPRIMITIVE with its surfaces.
//
//   RectangleDraw draw(list, hw::Templates.CopyBlit, {.Shader = &shader, .Width = w, .Height = h});
//   draw.Record(strips, [&](const Strip& strip, auto& piece) {
//     piece.Surfaces[0] = destination;
//     piece.Surfaces[1] = source;
//     piece.Vertices[0] = SourcedRectangle(strip.To, strip.From);
//   });
//
// The pieces are a range, or a walk: a function that hands each piece to its argument, as in
// `[&](auto&& add) { for (...) add(Strip{...}); }`. Either is gone through twice, to count and to
// write, so the room that is reserved cannot disagree with what is written and no list is stored.
//
// The caller selects PipelineKind::Blit and asks for the flushes around the draw.

#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <type_traits>

#include "commandlist/command_list.h"
#include "commandlist/dynamic_state_heap.h"
#include "commandlist/internal_shaders.h"
#include "commandlist/rectangle_vertices.h"
#include "hw/templates.h"

namespace TORVA {

// The binding tables of more pieces would not fit one chunk, so they make several whole draws.
inline constexpr uint32_t MaxPiecesPerGroup = 2048;

struct RectangleDrawDesc {
  const InternalShader* Shader = nullptr;  // For a template that has a kernel in its set-up.
  bool OrderIndependent = false;           // Tells the hardware that this kernel is.
  uint32_t Width = 1;                      // Of the viewport. 0 counts as 1.
  uint32_t Height = 1;
  uint32_t SamplesLog2 = 0;
  bool Predicated = true;
  // These two go between the set-up and the pieces, the second only on adapters that need it.
  const FlushRequest* FlushBeforePieces = nullptr;
  bool ScratchWrite = false;
  uint32_t GroupLimit = MaxPiecesPerGroup;
  // Not 0: each piece has one more surface, which its table names at this slot.
  uint32_t ExtraSurfaceSlot = 0;
  // The surface states that a piece takes room for, if more than it binds.
  uint32_t SurfaceRoom = 0;
};

// The steps that are the same for every template.
class RectangleDrawBase {
 protected:
  using BindingTable = std::array<BindingTableEntry, 32>;

  RectangleDrawBase(CommandList& list, const RectangleDrawDesc& desc)
      : m_list(list), m_batch(list.Batch(PipelineKind::Blit)), m_desc(desc) {}

  void ReserveSurfaces(uint32_t pieceCount, uint32_t surfacesPerPiece);
  void EmitBeforePieces();
  void PlaceDynamicState(const hw::DynamicStateImage& image, hw::StatePointersRun& pointers);
  void InstallShader(hw::Ps& ps, hw::PsExtra& extra);
  void BindVertices(hw::OneVertexBuffer& command, GpuAddress address, uint32_t bytes) const;
  // Gives a piece null surfaces, and a table that names them from `firstSlot` on, but for an extra
  // surface, which it names where the description says.
  std::span<hw::SurfaceState> BindSurfaces(hw::BindingTablePointers& command, uint32_t piece,
                                           uint32_t count, uint32_t firstSlot) const;
  uint32_t SurfacesPerPiece(uint32_t templateSurfaces) const {
    return templateSurfaces + (m_desc.ExtraSurfaceSlot != 0);
  }
  uint32_t SurfaceStride(uint32_t surfacesPerPiece) const {
    return std::max(surfacesPerPiece, m_desc.SurfaceRoom);
  }

  CommandList& m_list;
  ChunkList& m_batch;
  const RectangleDrawDesc m_desc;
  StreamPosition m_tables;
  StreamPosition m_surfaces;
};

template <class Template>
class RectangleDraw : RectangleDrawBase {
  using PrologueRun = decltype(Template::Prologue);
  using SetupRun = decltype(Template::Setup);
  using DrawRun = decltype(Template::Draw);

  static constexpr bool HasSource = requires(Template t) { t.Surfaces; };
  static constexpr bool HasTarget = requires(DrawRun run) { run.BindingTable; };
  static constexpr bool HasShader = requires(SetupRun run) { run.Ps; };
  static constexpr bool BindsVerticesOnce = requires(SetupRun run) { run.Vertices; };
  // Such a draw tells the hardware which table entry to work on, and takes the next for each piece.
  static constexpr bool WorksOnAuxSurface = requires(DrawRun run) { run.Ps; };
  static constexpr bool OpensWithScratchFlush =
      (requires(PrologueRun run) { run.Flush; }) &&
      !std::same_as<Template, hw::RenderTargetClearTemplate>;
  static constexpr uint32_t TemplateSurfaces = HasSource ? 2 : HasTarget ? 1 : 0;

 public:
  using Vertex =
      std::conditional_t<decltype(PrologueRun::VertexLayout)::VertexBytes == sizeof(PositionVertex),
                         PositionVertex, AttributeVertex>;
  using VertexList = RectangleList<Vertex>;

  // What the pieces of one group share, complete but for what is special to the operation.
  struct Group {
    PrologueRun& Prologue;
    SetupRun& Setup;
    GpuAddress SetupAddress;
    GpuAddress FirstSurfaceAddress;
  };

  struct Piece {
    DrawRun& Commands;
    // The target, then any source and the extra one. They start as null.
    std::span<hw::SurfaceState> Surfaces;
    // The piece's own rectangle to fill in, or the shared ones, of which it may keep a part.
    VertexList Vertices;
  };

  RectangleDraw(CommandList& list, const Template& commands, const RectangleDrawDesc& desc)
      : RectangleDrawBase(list, desc), m_template(commands) {}

  // Every piece then draws these rectangles, which the caller fills in, instead of one of its own.
  // Room is taken for `reserved` of them; the ones that are not drawn are zero.
  VertexList ShareRectangles(uint32_t count, uint32_t reserved) {
    VertexList shared = VertexList::Reserve(m_list.Streams.Vertices, std::max(count, reserved));
    std::memset(static_cast<void*>(shared.Rectangles + count), 0,
                (shared.Count - count) * sizeof(Rectangle<Vertex>));
    shared.Count = count;
    return m_shared.emplace(shared);
  }
  VertexList ShareRectangles(uint32_t count) { return ShareRectangles(count, count); }

  // Calls `write(element, Piece&)` for each element of `pieces`, and `adjust(Group&)` ahead of each
  // group of them. Without pieces, the state is still set.
  template <class Pieces, class Write, class Adjust>
  void Record(Pieces&& pieces, Write&& write, Adjust&& adjust) {
    m_list.Restore.Mask |= RestoreMask::AllButDepthStencil;
    uint64_t left = 0;
    ForEach(pieces, [&](const auto&) { ++left; });

    const auto openGroup = [&] {
      const auto count = static_cast<uint32_t>(std::min<uint64_t>(left, m_desc.GroupLimit));
      left -= count;
      Group group = OpenGroup(count);
      adjust(group);
    };
    openGroup();
    ForEach(pieces, [&](const auto& element) {
      if (m_next == m_runs.size()) openGroup();
      Piece piece = BeginPiece(m_next++);
      write(element, piece);
      FinishPiece(piece);
    });
  }

  template <class Pieces, class Write>
  void Record(Pieces&& pieces, Write&& write) {
    Record(pieces, write, [](Group&) {});
  }

 private:
  template <class Pieces, class Visit>
  static void ForEach(Pieces& pieces, Visit&& visit) {
    if constexpr (requires { std::ranges::begin(pieces); }) {
      for (const auto& element : pieces) visit(element);
    } else {
      pieces(visit);
    }
  }

  Group OpenGroup(uint32_t count) {
    if constexpr (HasTarget) ReserveSurfaces(count, SurfacesPerPiece(TemplateSurfaces));
    auto& prologue = m_batch.Emit<PrologueRun>(m_template.Prologue);
    m_batch.EnsureRoom(sizeof(SetupRun));
    const GpuAddress setupAddress = m_batch.Position().GpuVa;
    auto& setup = m_batch.Emit<SetupRun>(m_template.Setup);
    EmitBeforePieces();

    m_runs = {reinterpret_cast<DrawRun*>(m_batch.Reserve(count * sizeof(DrawRun))), count};
    m_next = 0;
    std::ranges::uninitialized_fill(m_runs, m_template.Draw);
    m_batch.Emit<hw::VfStatistics>(m_template.Closing);

    PlaceDynamicState(m_template.Dynamic, setup.Pointers);
    m_vertices = m_shared ? *m_shared : VertexList::Reserve(m_list.Streams.Vertices, count);
    CompleteState(prologue, setup);
    return {prologue, setup, setupAddress, m_surfaces.GpuVa};
  }

  void CompleteState(PrologueRun& prologue, SetupRun& setup) {
    if constexpr (OpensWithScratchFlush) {
      prologue.Flush.Set(hw::PipeControl::Address,
                         m_list.GetDevice().ConstantPage.ScratchAddress());
    }
    if constexpr (HasTarget)
      prologue.Pixel.Raster.Set(hw::Raster::ApiMode, hw::RasterApiMode::Direct3D);
    if constexpr (HasShader) InstallShader(setup.Ps, prologue.Pixel.PsExtra);
    if constexpr (BindsVerticesOnce)
      BindVertices(setup.Vertices, m_vertices.Address, sizeof(Rectangle<Vertex>));
    setup.Multisample.Set(hw::Multisample::SamplesLog2, m_desc.SamplesLog2);
  }

  Piece BeginPiece(uint32_t index) {
    DrawRun& run = m_runs[index];
    Piece piece{run, {}, m_shared ? m_vertices : m_vertices.Part(index)};
    uint32_t slot = 0;
    if constexpr (WorksOnAuxSurface) {
      slot = (m_list.Blit.FirstBindingSlot + index) % std::tuple_size_v<BindingTable>;
      run.Ps.Set(hw::Ps::ResolveTargetIndex, slot);
    }
    if constexpr (HasTarget)
      piece.Surfaces =
          BindSurfaces(run.BindingTable, index, SurfacesPerPiece(TemplateSurfaces), slot);
    return piece;
  }

  void FinishPiece(const Piece& piece) {
    DrawRun& run = piece.Commands;
    const uint32_t vertexCount = piece.Vertices.Count * hw::RectangleVertexCount;
    if constexpr (!BindsVerticesOnce)
      BindVertices(run.Vertices, piece.Vertices.Address, vertexCount * sizeof(Vertex));
    run.Topology.Set(hw::VfTopology::Type, hw::Topology::RectList);
    run.Primitive.Set(hw::Primitive::PredicateEnable, m_desc.Predicated);
    run.Primitive.Set(hw::Primitive::VertexCount, vertexCount);
  }

  const Template& m_template;
  std::optional<VertexList> m_shared;

  // The open group.
  VertexList m_vertices;
  std::span<DrawRun> m_runs;
  uint32_t m_next = 0;
};

}  // namespace TORVA
