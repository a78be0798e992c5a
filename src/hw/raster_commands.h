// The fixed functions between the last geometry stage and the pixel stage: view replication,
// clipping, set-up, rasterization and multisampling. A command starts as the state that a pipeline
// without a rasterizer description has.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "hw/command.h"

namespace TORVA::hw {

// Lays out, by dword and bit range, the commands that set up the steps from view replication to
// multisampling. Each constructor writes the fields whose starting value is not zero, so a field
// that it leaves out has to be right as zero. The low byte of a header is the command's length in
// dwords less two, as here with 6 and 0x04, so the two template arguments must change together.
// Sample counts reach the commands as SampleCountCode, and SamplePattern::Slot finds the position
// of one sample of a given count.
struct PrimitiveReplication : Command<6, 0x786C0004> {
  static constexpr std::string_view Name = "3DSTATE_PRIMITIVE_REPLICATION";
  static constexpr size_t MaxReplicas = 16;
  static constexpr Field<1, 3, 0> ReplicaCountMinus1{};
  static constexpr Field<1, 31, 16> ReplicaMask{};
  // Four bits for each replica fill dwords 2 and 3, and the render target indices fill 4 and 5 in
  // the same way. Replica 9 thus has bits 7:4 of dword 3 and of dword 5.
  static constexpr FieldArray<2, 4, MaxReplicas> ViewportIndex{};
  static constexpr FieldArray<4, 4, MaxReplicas> RenderTargetIndex{};
};

enum class ClipStatistics : uint32_t { Off = 0, On = 1, GeometryRectangles = 2 };

struct Clip : Command<4, 0x78120002> {
  static constexpr std::string_view Name = "3DSTATE_CLIP";
  static constexpr Field<1, 11, 10, ClipStatistics> Statistics{};
  static constexpr Field<1, 18> EarlyCull{};
  static constexpr Field<2, 1, 0> FanProvokingVertex{};
  static constexpr Field<2, 8> NonPerspectiveBarycentrics{};
  static constexpr Field<2, 9> PerspectiveDivideDisable{};
  static constexpr Field<2, 26> GuardBandTest{};
  static constexpr Field<2, 28> ViewportTest{};
  static constexpr Field<2, 30> Direct3DMode{};
  static constexpr Field<2, 31> Enable{};
  static constexpr Field<3, 3, 0> MaxViewportIndex{};
  static constexpr Field<3, 5> ForceZeroArrayIndex{};
  static constexpr Field<3, 16, 6> MaxPointWidth{};  // widths are unsigned 8.3
  static constexpr Field<3, 27, 17> MinPointWidth{};

  constexpr Clip() {
    Set(EarlyCull);
    // Sf starts with the same value. Change both together, so that clipping and set-up agree on a
    // fan's provoking vertex.
    Set(FanProvokingVertex, 1);
    Set(Direct3DMode);
    Set(ForceZeroArrayIndex);
    // The two limits open the whole range of the 8.3 format: eleven bits reach 2047 / 8 = 255.875,
    // and the minimum of 1 is 0.125.
    Set(MaxPointWidth, MaxPointWidth.Max);
    Set(MinPointWidth, 1);
  }
};

enum class DerefBlockSize : uint32_t { Default = 0, PerPolygon = 1 };

struct Sf : Command<4, 0x78130002> {
  static constexpr std::string_view Name = "3DSTATE_SF";
  static constexpr Field<1, 1> ViewportTransform{};
  static constexpr Field<1, 10> Statistics{};
  static constexpr Field<1, 29, 12> LineWidth{};
  static constexpr Field<2, 17, 16> LineEndCapWidth{};
  static constexpr Field<2, 30, 29, DerefBlockSize> DerefBlock{};
  static constexpr Field<3, 10, 0> PointWidth{};  // unsigned 8.3
  static constexpr Field<3, 11> PointWidthFromState{};
  static constexpr Field<3, 14> TrueLineDistance{};
  static constexpr Field<3, 26, 25> FanProvokingVertex{};

  constexpr Sf() {
    Set(LineEndCapWidth, 2);
    // This is 1.0 in 8.3 fixed point, and the next line selects it as the source of the width.
    Set(PointWidth, 1 << 3);
    Set(PointWidthFromState);
    Set(TrueLineDistance);
    Set(FanProvokingVertex, 1);
  }
};

enum class FillMode : uint32_t { Solid = 0, Wireframe = 1 };
// Zero is none of these values, so a raster command has to write its cull mode even to cull
// nothing.
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };
enum class RasterApiMode : uint32_t { Default = 0, Direct3D = 2 };

struct Raster : Command<5, 0x78500003> {
  static constexpr std::string_view Name = "3DSTATE_RASTER";
  static constexpr Field<1, 0> NearClip{};
  static constexpr Field<1, 1> ScissorEnable{};
  static constexpr Field<1, 2> AntialiasedLines{};
  // Back and front faces have fields of their own, so a fill mode meant for both has to be written
  // twice.
  static constexpr Field<1, 4, 3, FillMode> BackFill{};
  static constexpr Field<1, 6, 5, FillMode> FrontFill{};
  // Points, wireframe and solid fill enable the bias separately. The three floats below are shared
  // by them.
  static constexpr Field<1, 7> DepthBiasPoints{};
  static constexpr Field<1, 8> DepthBiasWireframe{};
  static constexpr Field<1, 9> DepthBiasSolid{};
  static constexpr Field<1, 12> MultisampleEnable{};
  static constexpr Field<1, 17, 16, CullMode> Cull{};
  // The added 1 keeps one forced sample, which is 1, apart from none, which is 0. Four samples are
  // 3 and sixteen are 5.
  static constexpr Field<1, 20, 18> ForcedSampleCount{};  // 0 for none, else log2 + 1
  static constexpr Field<1, 21> FrontCounterClockwise{};
  static constexpr Field<1, 23, 22, RasterApiMode> ApiMode{};
  static constexpr Field<1, 24> Conservative{};
  static constexpr Field<1, 26> FarClip{};
  static constexpr FloatField<2> DepthBias{};
  static constexpr FloatField<3> SlopeScaledDepthBias{};
  static constexpr FloatField<4> DepthBiasClamp{};

  constexpr Raster() {
    Set(Cull, CullMode::None);
    Set(FrontCounterClockwise);
  }
};

// Which outputs of the geometry stages become the pixel stage's attributes.
struct Sbe : Command<6, 0x781F0004> {
  static constexpr std::string_view Name = "3DSTATE_SBE";
  static constexpr Field<1, 10, 5> UrbReadOffset{};
  static constexpr Field<1, 15, 11> UrbReadLength{};
  static constexpr Field<1, 27, 22> AttributeCount{};
  static constexpr DwordField<3> ConstantInterpolation{};  // a bit for each attribute
  static constexpr QwordField<4> ActiveComponents{};       // two bits for each attribute

  constexpr Sbe() {
    Set(UrbReadOffset, 1);
    Set(UrbReadLength, 1);
    // All ones puts 3 in the pair of every one of the 32 attributes, so no component is left out
    // until a pipeline narrows the mask.
    Set(ActiveComponents, ActiveComponents.Mask);
  }
};

struct SbeSwiz : Command<11, 0x78510009> {
  static constexpr std::string_view Name = "3DSTATE_SBE_SWIZ";
  // Sixteen entries of 16 bits fill dwords 1 to 8. That covers half of the 32 attributes that the
  // masks in Sbe have room for.
  static constexpr FieldArray<1, 16, 16> SourceAttribute{};
};

enum class ForceDispatch : uint32_t { Normal = 0, Off = 1 };

struct Wm : Command<2, 0x78140000> {
  static constexpr std::string_view Name = "3DSTATE_WM";
  static constexpr Field<1, 7, 6> LineAntialiasWidth{};
  static constexpr Field<1, 10, 9> LineEndCapWidth{};
  static constexpr Field<1, 11> PerspectivePixelBarycentrics{};
  static constexpr Field<1, 20, 19, ForceDispatch> PixelDispatch{};
  static constexpr Field<1, 31> Statistics{};

  constexpr Wm() {
    Set(LineAntialiasWidth, 2);
    Set(LineEndCapWidth, 1);
  }
};

constexpr uint32_t MaxSampleCount = 16;

// How commands and surface states encode a sample count: its log2, and 0 for any invalid count.
constexpr uint32_t SampleCountCode(uint32_t count) {
  // The power-of-two test also rejects 0, for which countr_zero would give 32. Counts 1, 2, 4, 8
  // and 16 become 0 to 4, while 3 or 32 becomes 0 and so can't be told from a single sample.
  const bool valid = std::has_single_bit(count) && count <= MaxSampleCount;
  return valid ? static_cast<uint32_t>(std::countr_zero(count)) : 0;
}

struct Multisample : Command<2, 0x780D0000> {
  static constexpr std::string_view Name = "3DSTATE_MULTISAMPLE";
  // Takes the result of SampleCountCode, whose largest value, 4 for 16 samples, fits the three
  // bits.
  static constexpr Field<1, 3, 1> SamplesLog2{};
};

// Starts with all samples enabled.
struct SampleMask : Command<2, 0x78180000> {
  static constexpr std::string_view Name = "3DSTATE_SAMPLE_MASK";
  static constexpr Field<1, 15, 0> Mask{};

  // The mask has one bit for each of up to MaxSampleCount samples. Left at zero, it would discard
  // every sample.
  constexpr SampleMask() { Set(Mask, Mask.Max); }
};

// The sample positions of every sample count, in sixteenths of a pixel. Starts as the standard
// ones.
struct SamplePattern : Command<9, 0x791C0007> {
  static constexpr std::string_view Name = "3DSTATE_SAMPLE_PATTERN";
  // A position is one byte with X in the high four bits and Y in the low four. The 31 slots are 16
  // + 8 + 4 + 2 + 1, one run for each sample count.
  static constexpr FieldArray<1, 4, 31, 8, 4> X{};  // indexed by `Slot`
  static constexpr FieldArray<1, 4, 31, 8, 0> Y{};
  static constexpr uint32_t PixelCenter = 8;

  constexpr SamplePattern() {
    // Slots run from the low byte of each dword upwards. In the last dword, 0xCC and 0x44 are the
    // two samples at (12, 12) and (4, 4), 0x88 is the single sample at the centre, and the top
    // byte belongs to no slot.
    constexpr uint32_t standard[] = {0xC75A7599, 0xB3DBAD36, 0x2C42816E, 0x10EFF408,
                                     0xF1BF173D, 0x53D97B95, 0xAE2AE662, 0x008844CC};
    // Dword 0 holds the command's header, so the table goes in from dword 1 and needs exactly
    // DwordCount - 1 entries.
    for (size_t i = 1; i < DwordCount; ++i) {
      Dwords[i] = standard[i - 1];
    }
  }

  // Every sample at the pixel's centre.
  static constexpr SamplePattern Centered() {
    SamplePattern pattern;
    // Overwrites the standard positions in all 31 slots, so the result holds for any sample count.
    for (size_t slot = 0; slot < X.Size; ++slot) {
      pattern.Set(X[slot], PixelCenter);
      pattern.Set(Y[slot], PixelCenter);
    }
    return pattern;
  }

  // The patterns lie from 16 samples down to 1; that of 8 has its second half first.
  static constexpr size_t Slot(uint32_t sampleCount, uint32_t sample) {
    // The runs for 16, 8, 4, 2 and 1 samples begin at slots 0, 16, 24, 28 and 30. With 8 samples,
    // flipping bit 2 swaps the halves: sample 0 is in slot 20 and sample 4 in slot 16. The count
    // must be one of these five and the sample below it, or the slot belongs to another pattern.
    return 2 * (MaxSampleCount - sampleCount) + (sampleCount == 8 ? sample ^ 4 : sample);
  }
};

// Starts as the largest rectangle.
struct DrawingRectangle : Command<4, 0x79000002> {
  static constexpr std::string_view Name = "3DSTATE_DRAWING_RECTANGLE";
  static constexpr Field<2, 13, 0> MaxX{};
  static constexpr Field<2, 29, 16> MaxY{};

  constexpr DrawingRectangle() {
    // Fourteen bits make the largest coordinate 16383 on each axis.
    Set(MaxX, MaxX.Max);
    Set(MaxY, MaxY.Max);
  }
};

// The fixed coverage parameters of antialiased lines.
struct AaLineParameters : Command<3, 0x790A0001> {
  static constexpr std::string_view Name = "3DSTATE_AA_LINE_PARAMETERS";
  static constexpr DwordField<1> Coverage{};
  static constexpr DwordField<2> EndCapCoverage{};

  constexpr AaLineParameters() {
    Set(Coverage, 0x54549292);
    Set(EndCapCoverage, 0x35359292);
  }
};

// Written once, all zero, when a render queue starts.
struct WmReset : Command<2, 0x784C0000> {
  static constexpr std::string_view Name = "3DSTATE_WM_RESET";
};

// Both dwords are masked writes: a field changes only where its mask is set.
struct Mode3D : Command<3, 0x791E0001> {
  static constexpr std::string_view Name = "3DSTATE_3D_MODE";
  static constexpr Field<1, 5> SubsliceHashing{};
  static constexpr Field<1, 6> SliceHashing{};
  // Bits 22:21 are the mask bits of fields 6 and 5, sixteen places above them. A mask of 1 changes
  // SubsliceHashing alone, and 3 changes both; with 0 the two values are ignored.
  static constexpr Field<1, 22, 21> HashingMask{};
  static constexpr Field<2, 6, 0> AdapterMode{};
  static constexpr Field<2, 22, 16> AdapterModeMask{};
};

struct SliceTablePointers : Command<2, 0x79200000> {
  static constexpr std::string_view Name = "3DSTATE_SLICE_TABLE_STATE_POINTERS";
  static constexpr Field<1, 0> Valid{};
  // The offset starts at bit 6, so the table must be 64-byte aligned, which frees bit 0 for Valid.
  static constexpr OffsetField<1, 6> Offset{};
};

struct SubsliceHashTable : Command<14, 0x791F000C> {
  static constexpr std::string_view Name = "3DSTATE_SUBSLICE_HASH_TABLE";
  static constexpr DwordField<1> SliceControl{};
  static constexpr FieldArray<2, 32, 12> Table{};
};

}  // namespace TORVA::hw
