// The plan of a copy through the 3D pipeline: its pixel shader, and a list of pieces that are each
// one rectangle between two surface states. Planning writes nothing but that list.

#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "blit/copy/copy_surface.h"
#include "commandlist/rectangle_vertices.h"

namespace TORVA {

// No surface is wider, so wider copies are drawn in strips.
inline constexpr uint32_t MaxStripWidth = 16384;
// The binding tables of one draw share a chunk.
inline constexpr uint32_t MaxPiecesPerCopyDraw = 2038;

enum class CopyMode {
  Resource,  // Every subresource of a range of array slices.
  Region,    // SourceBox of one subresource or footprint.
  Buffer,    // ByteCount bytes.
};

struct CopyKernelDesc : BlitCopyDesc {
  CopyMode Mode = CopyMode::Region;
  uint64_t ByteCount = 0;
  uint32_t FirstSlice = 0;
  uint32_t EndSlice = 1;
  bool RawSamples = false;  // Both sides are footprints of interleaved multisampled surfaces.
  bool UncachedDestination = false;
};

struct CopyPiece {
  hw::SurfaceState Destination;
  hw::SurfaceState Source;
  Rectangle<AttributeVertex> Vertices;
};

struct CopyKernelPlan {
  std::pmr::vector<CopyPiece> Pieces;
  uint32_t Shader = 0;  // In the table of internal shaders.
  bool OrderIndependent = false;
};

CopyKernelPlan PlanCopyKernelDraw(
    const Adapter& adapter, const CopyKernelDesc& desc,
    std::pmr::memory_resource* memory = std::pmr::new_delete_resource());

uint32_t ChooseCopyKernelShader(const CopyKernelDesc& desc);

}  // namespace TORVA
