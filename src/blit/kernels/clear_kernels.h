// The kernels that clear unordered-access views on compute lists: 49 of them, one for each kind of
// surface, array or not, integer or float values and channel layout.

#pragma once

#include <cstdint>

#include "blit/clear_values.h"
#include "blit/view_extent.h"
#include "commandlist/command_list.h"
#include "hw/surface_state.h"
#include "resource/resource.h"

namespace TORVA {

inline constexpr uint32_t ClearKernelCount = 49;

// How many channels a kernel writes; 0 for a format whose surfaces no kernel knows (a raw
// buffer's among them).
uint32_t ChannelClass(hw::SurfaceFormat format);

// The kernel for a view. A kind of view that no kernel serves, such as a cube, a structured buffer
// or a float clear of a raw buffer, gets kernel 0.
uint32_t FindUintKernel(const hw::SurfaceState& view);
uint32_t FindFloatKernel(const hw::SurfaceState& view);

// The groups that a clear of the whole view dispatches, before its rectangles cut them.
struct ClearDispatchBox {
  uint32_t Width = 0;  // In elements; groups take 16 of them.
  uint32_t Height = 0;
  uint32_t Depth = 0;
};
ClearDispatchBox DispatchBoxOf(const hw::SurfaceState& view);

enum class ClearValues { Uint, Float };

// Clears a view through its kernel, and gives the application back its compute state. A count of
// 0 with a rectangle array clears nothing.
void ClearOnComputeList(CommandList& list, const hw::SurfaceState& view, const ColorWords& values,
                        Rects rects, ClearValues kind);

// Sets every bit of the auxiliary surface that the view addresses.
void FillAuxSurfaceOnComputeList(CommandList& list, const Resource& resource,
                                 const hw::SurfaceState& view);

}  // namespace TORVA
