// The vocabulary of cache work: which caches to flush or invalidate and what to wait for, and the
// named combinations that the encoders ask for. Work accumulates by OR until it is written.

#pragma once

#include <cstdint>

#include "base/flags.h"

namespace TORVA {

// Each value is a bit of its own, so sets combine by OR. The numbers do not follow the order of
// declaration: take a free bit for a new value, and add it to FlushedCaches, InvalidatedCaches or
// both, or it will belong to neither command.
enum class Cache : uint32_t {
  // Lies in neither set below, yet is not zero, so IsDue holds for work that carries it.
  Unaffected = 0x1,  // Marks work that only waits.
  RenderTarget = 0x2,
  Depth = 0x4,
  VertexFetch = 0x8,
  Tile = 0x10,
  Data = 0x20,
  Texture = 0x40,
  State = 0x80,
  Command = 0x100,
  DataPort = 0x200,
  L3ReadOnly = 0x2000,
  Constant = 0x4000,
  Compression = 0x8000,

  // These cause a flush or an invalidation command but have no bit of their own in it.
  FixedFunctionReads = 0x400,
  FixedFunctionWrites = 0x800,
  ShaderReads = 0x1000,
  OtherWrites = 0x10000,
};
TORVA_FLAG_OPERATORS(Cache);

// A cache that is in both sets is served by the flush command, which comes first.
inline constexpr Cache FlushedCaches = Cache::RenderTarget | Cache::Depth | Cache::Tile |
                                       Cache::Data | Cache::DataPort | Cache::Compression |
                                       Cache::FixedFunctionWrites | Cache::OtherWrites;
// Depth, Tile, Data and Compression are in both sets. FlushedCaches is 0x18A36 and this is 0xF5FC,
// which share 0x8034; together they make 0x1FFFE, every bit above but Unaffected.
inline constexpr Cache InvalidatedCaches =
    Cache::Depth | Cache::VertexFetch | Cache::Tile | Cache::Data | Cache::Texture | Cache::State |
    Cache::Command | Cache::L3ReadOnly | Cache::Constant | Cache::Compression |
    Cache::FixedFunctionReads | Cache::ShaderReads;

enum class Stall : uint32_t {
  PixelScoreboard = 0x10,
  Depth = 0x20,
  BeforeDepthTest = 0x40,  // Causes a command, but sets no bit in it.
  CommandStreamer = 0x400,
  // Merging in another stall ends its effect: 0x800 with CommandStreamer gives 0xC00.
  NotBeforeInvalidation = 0x800,  // Only has effect when it stands alone.
};
TORVA_FLAG_OPERATORS(Stall);

// Further effects of the flush command.
enum class FlushExtra : uint32_t {
  FastClearFlush = 0x2,
  MediaStateClear = 0x4,  // Causes a flush command even when no cache is flushed.
  PipeControlFlush = 0x8,
};
TORVA_FLAG_OPERATORS(FlushExtra);

// The stages that produced the data, and why the work was asked for. Both travel with the work as
// a record of its origin, and neither changes a command.
enum class FlushStages : uint32_t {
  Compute = 0x2,
  Output = 0x8,
  Pixel = 0x10,
  Depth = 0x20,
  Geometry = 0x200
};
TORVA_FLAG_OPERATORS(FlushStages);

// Reasons are bits as well, since merged work can have several: a heap switch and a binding table
// change leave 0x204000.
enum class FlushReason : uint32_t {
  General = 0x1,
  Transition = 0x2,
  UavBarrier = 0x4,
  Everything = 0x8,
  StreamOutput = 0x10,
  FastClear = 0x20,
  Copy = 0x40,
  Select3D = 0x80,
  SelectGpgpu = 0x100,
  BaseAddress = 0x200,
  Resolve = 0x400,
  CopySource = 0x1000,
  InternalDraw = 0x2000,
  BindingTable = 0x4000,
  IndirectPatch = 0x8000,
  ComputeState = 0x10000,
  MediaState = 0x20000,
  MetaCommand = 0x40000,
  Clear = 0x80000,
  Workaround = 0x100000,
  HeapSwitch = 0x200000,
};
TORVA_FLAG_OPERATORS(FlushReason);

// The presets fill these members by position, in this order, and those they omit stay empty.
// Reordering the members, or putting a new one ahead of others, would change or break the presets.
struct FlushWork {
  Cache Caches{};
  Stall Stalls{};
  FlushReason Reasons{};
  FlushExtra Extras{};
  // The presets below leave this empty, so a caller that wants the origin recorded has to add it.
  FlushStages Stages{};

  // Whether there is a command to write. Extras wait for other work to ride on.
  constexpr bool IsDue() const { return (ToUnderlying(Caches) | ToUnderlying(Stalls)) != 0; }

  // Work that names no cache, stall or stage adds nothing.
  constexpr void Merge(const FlushWork& work) {
    // Extras or reasons alone are dropped here. A stage alone is let through and brings its
    // reasons and extras along, though IsDue stays false until a cache or a stall arrives.
    if (!work.IsDue() && work.Stages == FlushStages{}) return;
    // OR makes the order of requests irrelevant, and a repeated request adds nothing.
    // BindingTableChange merged into StateHeapSwitch keeps the caches at 0xC2 and raises the
    // stalls from 0x400 to 0x410.
    Caches |= work.Caches;
    Stalls |= work.Stalls;
    Reasons |= work.Reasons;
    Extras |= work.Extras;
    Stages |= work.Stages;
  }

  // Reasons and stages count too, so works that lead to the same command can differ: CopyStall and
  // CommandStreamerStall are not equal.
  constexpr bool operator==(const FlushWork&) const = default;
};

namespace FlushPreset {

// State changes
inline constexpr FlushWork AfterStreamOutputBuffers{Cache::Unaffected, Stall::CommandStreamer,
                                                    FlushReason::StreamOutput};
// RenderTarget is flushed, while Texture and State lie in the invalidated set alone, so this one
// preset needs both commands.
inline constexpr FlushWork StateHeapSwitch{Cache::RenderTarget | Cache::Texture | Cache::State,
                                           Stall::CommandStreamer, FlushReason::HeapSwitch};
inline constexpr FlushWork BindingTableChange{Cache::RenderTarget, Stall::PixelScoreboard,
                                              FlushReason::BindingTable};
// Neither cache is in FlushedCaches, so this invalidates without a flush.
inline constexpr FlushWork BaseAddressChange{
    Cache::Texture | Cache::State, Stall::NotBeforeInvalidation, FlushReason::BaseAddress};
inline constexpr FlushWork BeforeComputeState{Cache::Unaffected, Stall::CommandStreamer,
                                              FlushReason::ComputeState};
// The stall and the Unaffected mark make this work due; Merge would drop the extra by itself.
inline constexpr FlushWork MediaStateClear{Cache::Unaffected, Stall::CommandStreamer,
                                           FlushReason::MediaState, FlushExtra::MediaStateClear};
// What the patch wrote has to leave the cache, and the stall holds later commands back until it
// has.
inline constexpr FlushWork AfterIndirectPatch{Cache::Data, Stall::CommandStreamer,
                                              FlushReason::IndirectPatch};

// Pipeline switches
inline constexpr FlushWork BeforeSelect3D{Cache::DataPort, Stall::CommandStreamer,
                                          FlushReason::Select3D, FlushExtra::MediaStateClear};
// VertexFetch can just be invalidated; the other three go with the flush, Depth because a cache in
// both sets is served there.
inline constexpr FlushWork BeforeSelectGpgpu{
    Cache::RenderTarget | Cache::Depth | Cache::VertexFetch | Cache::DataPort,
    Stall::CommandStreamer, FlushReason::SelectGpgpu};
inline constexpr FlushWork BlitToMetaCommand{Cache::Unaffected, Stall::CommandStreamer,
                                             FlushReason::MetaCommand};

// Barriers and resolves
inline constexpr FlushWork UavBarrier{Cache::Data | Cache::DataPort, Stall::CommandStreamer,
                                      FlushReason::UavBarrier};
inline constexpr FlushWork CopySource{
    Cache::RenderTarget | Cache::Tile | Cache::DataPort | Cache::Compression,
    Stall::CommandStreamer, FlushReason::CopySource};
inline constexpr FlushWork BeforeColorResolve{Cache::RenderTarget | Cache::Tile | Cache::Data,
                                              Stall::PixelScoreboard, FlushReason::Resolve};
inline constexpr FlushWork AfterColorResolve{Cache::RenderTarget, Stall::CommandStreamer,
                                             FlushReason::Resolve, FlushExtra::FastClearFlush};
inline constexpr FlushWork FlushAll{FlushedCaches, Stall::CommandStreamer, FlushReason::General};
// The caches in both sets are taken out, as FlushAll serves them. What is left is 0x75C8, which
// causes no flush command.
inline constexpr FlushWork InvalidateAll{InvalidatedCaches & ~FlushedCaches, Stall::CommandStreamer,
                                         FlushReason::General};
inline constexpr FlushWork FlushAndInvalidateAll{FlushedCaches | InvalidatedCaches,
                                                 Stall::CommandStreamer, FlushReason::Everything};

// Clears
inline constexpr FlushWork ClearDraw{Cache::RenderTarget, Stall::PixelScoreboard,
                                     FlushReason::Clear};
// Equal in each member to BeforeUav3DFastClear, as are the two presets that follow these clears:
// once merged, nothing tells which was asked for.
inline constexpr FlushWork Before3DFastClear{Cache::RenderTarget | Cache::Tile | Cache::Data,
                                             Stall::PixelScoreboard, FlushReason::FastClear};
inline constexpr FlushWork After3DFastClear{Cache::RenderTarget | Cache::Tile,
                                            Stall::CommandStreamer, FlushReason::FastClear,
                                            FlushExtra::FastClearFlush};
inline constexpr FlushWork BeforeUav3DFastClear{Cache::RenderTarget | Cache::Tile | Cache::Data,
                                                Stall::PixelScoreboard, FlushReason::FastClear};
inline constexpr FlushWork AfterUav3DFastClear{Cache::RenderTarget | Cache::Tile,
                                               Stall::CommandStreamer, FlushReason::FastClear,
                                               FlushExtra::FastClearFlush};
// The wait here is for depth work, where the clears that go through the render target cache wait
// for the pixel scoreboard.
inline constexpr FlushWork BeforeHizClear{Cache::Depth | Cache::Tile | Cache::Data, Stall::Depth,
                                          FlushReason::FastClear};
inline constexpr FlushWork AfterHizClear{Cache::Depth, Stall::Depth, FlushReason::FastClear,
                                         FlushExtra::FastClearFlush};
inline constexpr FlushWork BeforeComputeFastClear{Cache::Data, Stall::CommandStreamer,
                                                  FlushReason::FastClear};
// Unlike After3DFastClear, this names Data and DataPort in place of RenderTarget, since a kernel's
// writes go through them.
inline constexpr FlushWork AfterComputeFastClear{Cache::Tile | Cache::Data | Cache::DataPort,
                                                 Stall::CommandStreamer, FlushReason::FastClear,
                                                 FlushExtra::FastClearFlush};
inline constexpr FlushWork AfterClearColorWrite{Cache::Texture, Stall::CommandStreamer,
                                                FlushReason::FastClear};
inline constexpr FlushWork AfterAuxSurfaceFill{Cache::RenderTarget | Cache::Tile,
                                               Stall::CommandStreamer, FlushReason::InternalDraw};
inline constexpr FlushWork AfterInternalKernel{Cache::RenderTarget, Stall::CommandStreamer,
                                               FlushReason::FastClear};

// Copies
inline constexpr FlushWork BeforeTextureCopy{Cache::RenderTarget, Stall::PixelScoreboard,
                                             FlushReason::Copy};
// The presets after a copy all flush RenderTarget and Tile, and differ in what they invalidate
// besides: Texture and State here (0xD2 in total), Texture after a buffer copy (0x52), nothing
// after a resource copy (0x12).
inline constexpr FlushWork AfterTextureCopy{
    Cache::RenderTarget | Cache::Tile | Cache::Texture | Cache::State, Stall::PixelScoreboard,
    FlushReason::Copy};
inline constexpr FlushWork BeforeBufferCopy{Cache::RenderTarget, Stall::PixelScoreboard,
                                            FlushReason::Copy};
inline constexpr FlushWork AfterBufferCopy{Cache::RenderTarget | Cache::Tile | Cache::Texture,
                                           Stall::PixelScoreboard, FlushReason::Copy};
inline constexpr FlushWork BeforeResourceCopy{Cache::RenderTarget, Stall::PixelScoreboard,
                                              FlushReason::Copy};
inline constexpr FlushWork AfterResourceCopy{Cache::RenderTarget | Cache::Tile,
                                             Stall::PixelScoreboard, FlushReason::Copy};
inline constexpr FlushWork CopyStall{Cache::Unaffected, Stall::CommandStreamer, FlushReason::Copy};
inline constexpr FlushWork BeforeFeedbackDecode{Cache::State, Stall::CommandStreamer,
                                                FlushReason::InternalDraw};
inline constexpr FlushWork AfterFeedbackDecode{Cache::RenderTarget | Cache::Tile,
                                               Stall::PixelScoreboard, FlushReason::InternalDraw};

// Workarounds
inline constexpr FlushWork RegisterWriteStall{Cache{}, Stall::CommandStreamer,
                                              FlushReason::Workaround};
// Due through its cache though it names no stall, and State brings an invalidation without a
// flush.
inline constexpr FlushWork StateCacheWorkaround{Cache::State, Stall{}, FlushReason::Workaround};
// With no cache, not even Unaffected, this is due by its stall alone.
inline constexpr FlushWork PixelStallWorkaround{Cache{}, Stall::PixelScoreboard,
                                                FlushReason::Workaround};
inline constexpr FlushWork TileCacheWorkaround{Cache::Tile, Stall::CommandStreamer,
                                               FlushReason::Workaround};
inline constexpr FlushWork StallWorkaround{Cache::Unaffected, Stall::CommandStreamer,
                                           FlushReason::Workaround};

// General purpose
inline constexpr FlushWork CommandStreamerStall{Cache::Unaffected, Stall::CommandStreamer,
                                                FlushReason::General};
// Has the same value as CommandStreamerStall, so a comparison cannot tell the two apart.
inline constexpr FlushWork WaitForIdle{Cache::Unaffected, Stall::CommandStreamer,
                                       FlushReason::General};
inline constexpr FlushWork DepthStall{Cache::Unaffected, Stall::Depth, FlushReason::General};
// Flushes the same cache as the next preset, but stalls the command streamer where that one waits
// for the pixel scoreboard.
inline constexpr FlushWork RenderTargetsWithStall{Cache::RenderTarget, Stall::CommandStreamer,
                                                  FlushReason::General};
inline constexpr FlushWork RenderTargetsWithPixelStall{Cache::RenderTarget, Stall::PixelScoreboard,
                                                       FlushReason::General};
// Unlike FlushAll, this names no stall, so a caller that needs the flush to have finished must
// merge one in.
inline constexpr FlushWork AllFlushedCaches{FlushedCaches, Stall{}, FlushReason::General};
// Keeps the four shared caches that InvalidateAll removes, so it causes a flush command as well as
// the invalidation.
inline constexpr FlushWork AllInvalidatedCaches{InvalidatedCaches, Stall{}, FlushReason::General};

}  // namespace FlushPreset
}  // namespace TORVA
