// The format of GPU programs, both the driver's built-in ones and those of applications.
//
// A program is a record, not code. Its first 64 bytes, the `ProgramRecord`, name an operation that
// the simulated GPU performs; it may be followed by a `ProgramUses`, which tells the stand-in
// compiler what a real shader's code would have told it. Anything after that only adds to the
// length. Zero is the default of every field, so a program may be cut short or padded with zeros.
//
// A compiled kernel begins with its program's `ProgramRecord`. A built-in kernel that needs no
// compiler is such a record by itself.

#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/compiler_records.h"

namespace TORVA {

enum class ProgramOperation : uint32_t {
  // Writes nothing. Applications' programs are of this kind, since the simulated GPU runs none.
  None = 0,

  // Pixel programs. Each writes the surface at binding-table entry 0, over the drawn rectangles.

  // Writes the vertices' colour.
  WriteColor,
  // Reads entry 1 at the vertices' coordinates. Parameter: a `TexelCopy`.
  CopyTexels,
  // Combines the samples of entry 1. Parameters: a `ResolveSource`, a `ResolveFilter`, their count.
  ResolveSamples,
  // From a texture into a sampler-feedback map, and back. Parameters: a `FeedbackKind`, the tier of
  // the block size.
  EncodeFeedback,
  DecodeFeedback,

  // Compute programs.

  // Marks blocks as cleared. Parameter: the bytes that one group writes. Arguments: the address of
  // a control surface, a count of dwords.
  FastClearControlSurface,
  // Clears or copies through unordered-access views, over the dispatched groups. The parameters
  // name the kernel's row; the root constants carry its rectangle and values. Root parameter 0 is
  // a table of the views, whose value is their offset from the bindless surface base; the 32-bit
  // constants of parameter 1 follow it.
  //
  // Clears the view in the table. Parameters: its surface type, whether the values are floats,
  // whether it is an array, its channel class. Constants: four values, then the left and right
  // edge of the clear. A group clears 16 elements of one row (its group y) of one slice (its group
  // z), from element 16 times its group x. Integer values are written as the channels' bits,
  // floats through the view's format.
  ClearUnorderedAccess,
  // Copies from the table's first view to its second, as the channels' bits. Parameters: how the
  // constants are read (0 not at all, 1 as a region), whether group y counts the slices of
  // one-dimensional views. A region's constants: destination x, y and z, the source's front, left
  // and top, a spare, then the height and width outside which nothing is copied. A group copies
  // 16 elements of one row of one slice.
  CopyUnorderedAccess,
  // Moves tiles between a tiled resource's view (table slot 1) and a buffer's (slot 0). Parameter:
  // the kernel's key. Constants: the tile's width, height and depth in elements, the tile's first
  // element in the buffer's view, and the direction (1: from the buffer). A group moves the element
  // at its group ID; a tile's elements lie in the buffer a row at a time, a slice at a time.
  CopyTiles,
  // Turns application-written indirect arguments into the commands of a prepared template, one
  // thread a command: see platform/patch_parameters.h for what they are given. Each copies the
  // template into the command's slot, writes the command's arguments into it and into the
  // command's root-argument block, which starts as a copy of the inherited one, and leaves the
  // slots from the count on untouched. A draw's stages are pointed at its block, its stage's
  // driver constants and its promoted view; a dispatch's walker at its copy of the constant data.
  PatchIndirectDraws,
  PatchIndirectDispatches,
  // Turns a query heap's raw records into the application's results. Parameters: 0 for occlusion
  // queries (end minus begin of 16-byte slots) or 1 for timestamps (8-byte slots, copied), and the
  // queries of one thread group. Arguments: the first slot and the first result (64 bits each) and
  // the number of queries.
  ResolveQueries,
  // A kernel built from OpenCL C. Parameters: the byte lengths of its kernel name, source and
  // build options, which follow the record in that order, each padded with zeros to whole dwords.
  RunOpenClKernel,
  // Copies the texels of one view of root table 0 into another, one thread a texel, over the
  // dispatched groups and inside the destination. Parameters: the table slots of the source and
  // the destination, the width and height of a group in threads, and 1 to put the colour back into
  // the sRGB curve on the way, as for an sRGB image read through its own format, where the
  // destination's format does not apply the curve itself.
  CopyView,
};

enum class TexelCopy : uint32_t {
  Plain,
  Buffer,           // Both surfaces are buffers.
  EachSample,       // Both surfaces are multisampled.
  FromVolume,       // The third coordinate is the source's depth slice.
  SamplesToLinear,  // From a multisampled surface into a tile's worth of a buffer, and back.
  LinearToSamples,
};

enum class ResolveSource : uint32_t { Color, CompressedColor, Integer, Depth };
enum class ResolveFilter : uint32_t { Average, Minimum, Maximum };
enum class FeedbackKind : uint32_t { MinMip, RegionUsed };

struct ProgramRecord {
  static constexpr uint32_t Signature = 0x47525054;  // "TPRG"

  uint32_t Magic = Signature;
  uint32_t WordCount = 16;  // of the whole program
  ProgramOperation Operation = ProgramOperation::None;
  // Tells apart programs that are otherwise equal, which the shader cache would take for one.
  uint32_t Identity = 0;
  uint32_t Parameters[12] = {};  // the operation's
};
static_assert(sizeof(ProgramRecord) == 64);

struct ProgramUses {
  // Every stage.
  uint32_t KernelSize = 0;   // in bytes, at least a `ProgramRecord`; 0 leaves it to the compiler
  uint32_t ScratchSize = 0;  // in bytes a thread
  uint32_t SpillSize = 0;    // in bytes a thread
  uint32_t DataSize = 0;     // of constant data that is uploaded beside the kernel
  GpuDataMode DataMode = GpuDataMode::None;
  RootBufferPromotion Promotions[RootBufferPromotionCount] = {};
  uint32_t CandidateCount = 0;
  SpecializationCandidate Candidates[8] = {};
  bool HeapBase = false;
  bool StaticSamplers = false;
  bool NullAddress = false;
  bool UnorderedAccess = false;
  bool EndOfWorkFlush = false;
  bool ExtendedLink = false;    // what it tells the stages before it also has the optional part
  bool NonRootVariant = false;  // its quick compile gives another kernel than its final one
  bool PassesInputsThrough = false;  // geometry only

  // The stages before the rasterizer.
  uint32_t UrbOutputSize = 0;  // 0 leaves it to the compiler
  ViewInstancingMode ViewMode = ViewInstancingMode::None;
  uint32_t InputControlPoints = 0;
  uint32_t DriverRootSlot = 0;
  uint8_t InputComponentMasks[32] = {};  // of the vertex inputs that it reads, by element
  bool HasDriverRootSlot = false;
  bool DrawArguments = false;
  bool ViewId = false;
  bool WritesViewportIndex = false;
  bool WritesRenderTargetIndex = false;
  bool DualPatchKernel = false;
  bool WideOutputVertex = false;
  bool ShiftsOutputRegisters = false;

  // Pixel.
  uint32_t PixelWidths = 0;  // `PixelWidth` bits; 0 is 16 pixels only
  bool KillsPixels = false;
  bool WritesDepth = false;
  bool WritesStencil = false;
  bool WritesSecondColor = false;
  bool NonPerspectiveBarycentrics = false;
  bool PerSample = false;
  bool DepthTestTightening = false;
  bool ForbidsEarlyTests = false;
  bool DisablesScissorClamp = false;
  bool RegisterOverride = false;

  // Compute.
  bool DispatchAlongY = false;
  bool OwnPipelineSelect = false;
  uint32_t GroupSize[3] = {};      // 0 counts as 1
  uint32_t SimdWidth = 0;          // 0 leaves it to the compiler
  uint32_t KernelStartOffset = 0;  // on a compute engine
};

// A whole program. `Program(1, {.HeapBase = true}).Words()` is bytecode for any stage.
struct Program {
  ProgramRecord Record;
  ProgramUses Uses;

  constexpr explicit Program(const ProgramRecord& record, const ProgramUses& uses = {})
      : Record(record), Uses(uses) {
    Record.WordCount = sizeof(Program) / sizeof(uint32_t);
  }
  constexpr explicit Program(uint32_t identity = 0, const ProgramUses& uses = {})
      : Program(ProgramRecord{.Identity = identity}, uses) {}

  const uint32_t* Words() const { return &Record.Magic; }
};
static_assert(std::has_unique_object_representations_v<Program>,
              "Programs are hashed as bytes, so they may have no padding");

}  // namespace TORVA
