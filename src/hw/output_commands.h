// The end of the 3D pipeline: blending, the depth and stencil tests, and their buffers.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"
#include "hw/surface_state.h"

namespace TORVA::hw {

// Lays out, bit by bit, the state and commands that set up blending, depth and stencil tests, and
// the buffers behind them. A field is given by its dword, high bit and low bit, and Set puts a
// value there; constructors write the defaults that zero bits cannot express. A command's header
// ends in its dword count less two, so a command of 4 dwords ends in 2, and the two must change
// together. BlendState holds the blending of all targets and PsBlend repeats part of target 0's,
// so whoever fills one must keep the other in step.
enum class BlendFactor : uint32_t {
  One = 0x01,
  SourceColor = 0x02,
  SourceAlpha = 0x03,
  DestinationAlpha = 0x04,
  DestinationColor = 0x05,
  SourceAlphaSaturate = 0x06,
  ConstantColor = 0x07,
  ConstantAlpha = 0x08,
  Source1Color = 0x09,
  Source1Alpha = 0x0A,
  // From here on a value is its opposite above plus 0x10: One is 0x01 and Zero 0x11, SourceAlpha
  // 0x03 and its inverse 0x13. SourceAlphaSaturate has no inverse, so 0x16 is left out.
  Zero = 0x11,
  InverseSourceColor = 0x12,
  InverseSourceAlpha = 0x13,
  InverseDestinationAlpha = 0x14,
  InverseDestinationColor = 0x15,
  InverseConstantColor = 0x17,
  InverseConstantAlpha = 0x18,
  InverseSource1Color = 0x19,
  InverseSource1Alpha = 0x1A,
};

enum class BlendFunction : uint32_t { Add, Subtract, ReverseSubtract, Min, Max };

// The value is the operation's own truth table: bit 2 * source + destination holds the result for
// that pair of bits. Xor is true for the pairs 01 and 10, which sets bits 1 and 2 and gives 6;
// Copy sets bits 2 and 3 and gives 12. The order must therefore not change.
enum class LogicOp : uint32_t {
  Clear,
  Nor,
  AndInverted,
  CopyInverted,
  AndReverse,
  Invert,
  Xor,
  Nand,
  And,
  Equivalent,
  Noop,
  OrInverted,
  Copy,
  OrReverse,
  Or,
  Set,
};

enum class ColorClampRange : uint32_t { Unorm = 0, RenderTargetFormat = 2 };

constexpr uint32_t MaxRenderTargets = 8;

struct BlendEntry : State<2> {
  // A set bit stops the write, the reverse of a write mask, and blue is the lowest bit: 0x8 keeps
  // only alpha from being written. Setting this field replaces whatever the four single bits held.
  static constexpr Field<0, 3, 0> WriteDisables{};  // the four below, as one value
  static constexpr Field<0, 0> DisableBlue{};
  static constexpr Field<0, 1> DisableGreen{};
  static constexpr Field<0, 2> DisableRed{};
  static constexpr Field<0, 3> DisableAlpha{};
  static constexpr Field<0, 7, 5, BlendFunction> AlphaFunction{};
  static constexpr Field<0, 12, 8, BlendFactor> DestinationAlphaFactor{};
  static constexpr Field<0, 17, 13, BlendFactor> SourceAlphaFactor{};
  static constexpr Field<0, 20, 18, BlendFunction> ColorFunction{};
  static constexpr Field<0, 25, 21, BlendFactor> DestinationFactor{};
  static constexpr Field<0, 30, 26, BlendFactor> SourceFactor{};
  // No BlendFactor has the value 0, so the four factors need a real value before blending is
  // enabled.
  static constexpr Field<0, 31> BlendEnable{};
  static constexpr Field<1, 0> ClampAfterBlend{};
  static constexpr Field<1, 1> ClampBeforeBlend{};
  static constexpr Field<1, 3, 2, ColorClampRange> ClampRange{};
  static constexpr Field<1, 30, 27, LogicOp> LogicFunction{};
  static constexpr Field<1, 31> LogicOpEnable{};
};

// Lies in dynamic state.
struct BlendState : State<1> {
  // One dword and eight entries of two make 17 dwords, or 68 bytes, so states laid end to end at
  // this alignment are 128 bytes apart.
  static constexpr size_t Alignment = 64;
  static constexpr Field<0, 30> IndependentAlphaBlend{};
  static constexpr Field<0, 31> AlphaToCoverage{};

  BlendEntry Entries[MaxRenderTargets]{};

  // Compares all eight entries, so leftovers in the entry of an unused target make two states
  // differ.
  constexpr bool operator==(const BlendState&) const = default;
};

// The pixel stage's summary of render target 0's blending. Starts with all four factors One.
struct PsBlend : Command<2, 0x784D0000> {
  static constexpr std::string_view Name = "3DSTATE_PS_BLEND";
  static constexpr Field<1, 7> IndependentAlphaBlend{};
  // The factors lie in other bits than in BlendEntry, so they have to be copied field by field.
  static constexpr Field<1, 13, 9, BlendFactor> DestinationFactor{};
  static constexpr Field<1, 18, 14, BlendFactor> SourceFactor{};
  static constexpr Field<1, 23, 19, BlendFactor> DestinationAlphaFactor{};
  static constexpr Field<1, 28, 24, BlendFactor> SourceAlphaFactor{};
  static constexpr Field<1, 29> BlendEnable{};
  static constexpr Field<1, 30> HasWriteableRenderTarget{};
  static constexpr Field<1, 31> AlphaToCoverage{};

  // One is encoded as 1, not 0, so it has to be written. The bits set here add up to 0x01084280.
  constexpr PsBlend() {
    Set(IndependentAlphaBlend);
    Set(DestinationFactor, BlendFactor::One);
    Set(SourceFactor, BlendFactor::One);
    Set(DestinationAlphaFactor, BlendFactor::One);
    Set(SourceAlphaFactor, BlendFactor::One);
  }
};

// Always is 0, so a field left at zero lets everything pass.
enum class CompareFunction : uint32_t {
  Always,
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
};

// Keep is 0, so a field left at zero changes nothing. At 255, IncrementSaturate stays there while
// Increment wraps to 0.
enum class StencilOp : uint32_t {
  Keep,
  Zero,
  Replace,
  IncrementSaturate,
  DecrementSaturate,
  Increment,
  Decrement,
  Invert,
};

struct WmDepthStencil : Command<4, 0x784E0002> {
  static constexpr std::string_view Name = "3DSTATE_WM_DEPTH_STENCIL";
  static constexpr Field<1, 0> DepthWrite{};
  static constexpr Field<1, 1> DepthTest{};
  static constexpr Field<1, 2> StencilWrite{};
  static constexpr Field<1, 3> StencilTest{};
  static constexpr Field<1, 4> DoubleSidedStencil{};
  static constexpr Field<1, 7, 5, CompareFunction> DepthFunction{};
  static constexpr Field<1, 10, 8, CompareFunction> FrontFunction{};
  // The fail operation applies when the stencil test fails, the depth-fail one when only the depth
  // test does, and the pass one when both pass.
  static constexpr Field<1, 13, 11, StencilOp> BackPassOp{};
  static constexpr Field<1, 16, 14, StencilOp> BackDepthFailOp{};
  static constexpr Field<1, 19, 17, StencilOp> BackFailOp{};
  static constexpr Field<1, 22, 20, CompareFunction> BackFunction{};
  static constexpr Field<1, 25, 23, StencilOp> FrontPassOp{};
  static constexpr Field<1, 28, 26, StencilOp> FrontDepthFailOp{};
  static constexpr Field<1, 31, 29, StencilOp> FrontFailOp{};
  // Only the bits set in the mask change: replacing a stored 0x70 by the reference 0xAB under the
  // mask 0x0F leaves 0x7B.
  static constexpr Field<2, 7, 0> BackWriteMask{};
  static constexpr Field<2, 15, 8> BackTestMask{};
  static constexpr Field<2, 23, 16> FrontWriteMask{};
  static constexpr Field<2, 31, 24> FrontTestMask{};
  static constexpr Field<3, 7, 0> BackReference{};
  static constexpr Field<3, 15, 8> FrontReference{};
};

// Starts as the range 0 to 1, with the test off.
struct DepthBounds : Command<4, 0x78710002> {
  static constexpr std::string_view Name = "3DSTATE_DEPTH_BOUNDS";
  // Without this bit, a command meant only to switch the test also replaces the range, by 0 to 1
  // if the constructor's values were left alone.
  static constexpr Field<0, 14> KeepRange{};   // the command changes only the enable
  static constexpr Field<0, 15> KeepEnable{};  // the command changes only the range
  static constexpr Field<1, 0> Enable{};
  static constexpr FloatField<2> Min{};
  static constexpr FloatField<3> Max{};

  constexpr DepthBounds() { Set(Max, 1.0f); }
};

// The fields that the depth buffer and the stencil buffer have in the same place.
struct DepthStencilSurfaceFields {
  static constexpr Field<1, 23> CornerTexelMode{};
  static constexpr Field<1, 27> ReservedResource{};
  static constexpr Field<1, 28> WriteEnable{};
  static constexpr Field<1, 31, 29, SurfaceType> Type{};
  static constexpr AddressField<2> Address{};
  // Fourteen bits hold sizes from 1 to 16384, the latter as 16383. A size of 0 has no encoding.
  static constexpr Field<4, 14, 1> WidthMinus1{};
  static constexpr Field<4, 30, 17> HeightMinus1{};
  static constexpr Field<5, 6, 0> Mocs{};
  // Has to be set after Mocs, which would otherwise overwrite it.
  static constexpr Field<5, 0> Protected{};  // replaces bit 0 of Mocs
  static constexpr Field<5, 18, 8> MinArrayElement{};
  static constexpr Field<5, 30, 20> DepthMinus1{};
  static constexpr Field<6, 29, 26> MipTailStart{};
  static constexpr Field<6, 31, 30> TiledResourceMode{};
  // Holds a quarter of the pitch, which must be a multiple of 4: 1088 is stored as 272.
  static constexpr Field<7, 14, 0> QPitchDiv4{};
  static constexpr Field<7, 19, 16> Lod{};
  // Counts slices from MinArrayElement: a view of slices 2 to 5 has a first element of 2 and
  // stores 3 here.
  static constexpr Field<7, 31, 21> ViewExtentMinus1{};
};

enum class DepthFormat : uint32_t { D32Float = 1, D24UnormX8 = 3, D16Unorm = 5 };

// Starts as the null buffer.
struct DepthBuffer : Command<8, 0x78050006>, DepthStencilSurfaceFields {
  static constexpr std::string_view Name = "3DSTATE_DEPTH_BUFFER";
  static constexpr Field<1, 17, 0> PitchMinus1{};
  static constexpr Field<1, 19> ControlSurface{};
  static constexpr Field<1, 21> Compression{};
  static constexpr Field<1, 22> HizEnable{};
  static constexpr Field<1, 26, 24, DepthFormat> Format{};

  // The format is written even for a null buffer because 0 is not a DepthFormat value.
  constexpr DepthBuffer() {
    Set(Format, DepthFormat::D32Float);
    Set(Type, SurfaceType::Null);
  }

  // Moves both bits together, so that compression is not enabled without its control surface, and
  // false clears both.
  constexpr void SetCompressed(bool compressed) {
    Set(ControlSurface, compressed);
    Set(Compression, compressed);
  }
};

// Starts as the null buffer.
struct StencilBuffer : Command<8, 0x78060006>, DepthStencilSurfaceFields {
  static constexpr std::string_view Name = "3DSTATE_STENCIL_BUFFER";
  static constexpr Field<1, 16, 0> PitchMinus1{};
  static constexpr Field<1, 24> ControlSurface{};
  static constexpr Field<1, 25> Compression{};

  constexpr StencilBuffer() { Set(Type, SurfaceType::Null); }

  // Separate from the depth buffer's version because the bits differ: 24 and 25 here are part of
  // the format there.
  constexpr void SetCompressed(bool compressed) {
    Set(ControlSurface, compressed);
    Set(Compression, compressed);
  }
};

// Carries no size, type or format of its own, and DepthBuffer's HizEnable says whether it is used.
struct HierDepthBuffer : Command<5, 0x78070003> {
  static constexpr std::string_view Name = "3DSTATE_HIER_DEPTH_BUFFER";
  static constexpr Field<1, 16, 0> PitchMinus1{};
  static constexpr Field<1, 20> WriteThrough{};
  static constexpr Field<1, 23, 22> TiledResourceMode{};
  static constexpr Field<1, 31, 25> Mocs{};
  static constexpr Field<1, 25> Protected{};  // replaces bit 0 of Mocs
  static constexpr AddressField<2> Address{};
  static constexpr Field<4, 14, 0> QPitchDiv4{};
};

struct ClearParams : Command<3, 0x78040001> {
  static constexpr std::string_view Name = "3DSTATE_CLEAR_PARAMS";
  static constexpr FloatField<1> DepthValue{};
  static constexpr Field<2, 0> Valid{};

  constexpr ClearParams() = default;
  constexpr explicit ClearParams(float depth) {
    Set(DepthValue, depth);
    // Needed because 0 is a depth like any other and cannot mean that no clear value is given.
    Set(Valid);
  }
};

// Clears or resolves a rectangle of the depth and stencil buffers without a draw. It starts with
// all samples enabled and no operation, which is also how an operation is ended.
struct WmHzOp : Command<5, 0x78520003> {
  static constexpr std::string_view Name = "3DSTATE_WM_HZ_OP";
  static constexpr Field<1, 9> PartialDepthResolve{};
  // The exponent, not the count: 1 sample is stored as 0 and 8 samples as 3.
  static constexpr Field<1, 15, 13> SamplesLog2{};
  static constexpr Field<1, 23, 16> StencilValue{};
  static constexpr Field<1, 24> StencilResolve{};
  static constexpr Field<1, 25> FullSurfaceClear{};
  static constexpr Field<1, 27> HizResolve{};
  static constexpr Field<1, 28> DepthResolve{};
  static constexpr Field<1, 30> DepthClear{};
  static constexpr Field<1, 31> StencilClear{};
  static constexpr Field<2, 15, 0> Left{};
  static constexpr Field<2, 31, 16> Top{};
  static constexpr Field<3, 15, 0> Right{};
  static constexpr Field<3, 31, 16> Bottom{};
  static constexpr Field<4, 15, 0> SampleMask{};

  // With a mask of 0 an operation would reach no sample.
  constexpr WmHzOp() { Set(SampleMask, SampleMask.Max); }
};

}  // namespace TORVA::hw
