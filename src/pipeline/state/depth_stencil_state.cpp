/*
 * Turns a depth-stencil description into hardware fields, and works out beforehand when its
 * stencil writes can matter. For an enabled face, OutcomeOf judges whether the stencil test is
 * decided before any buffer value is known, and FaceMayWrite then asks which operations can still
 * be reached. That answer sets the hardware's stencil write bit, and gives the flags for reference
 * 0 and reference 255 when asked again with that reference. The constructor packs depth and
 * stencil separately, and the last flag reads a bit that the stencil packing has set.
 */
#include "pipeline/state/depth_stencil_state.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pipeline/state/code_table.h"

namespace TORVA {
namespace {

hw::CompareFunction CompareFunctionCode(ComparisonFunc function) {
  using enum hw::CompareFunction;
  // The runtime numbers its functions from 1, so index 0 only fills the gap and packs as Never.
  // Less, for example, is 2 and finds the third entry.
  static constexpr hw::CompareFunction Codes[] = {Never,   Never,    Less,         Equal, LessEqual,
                                                  Greater, NotEqual, GreaterEqual, Always};
  return LookUpCode(Codes, function);
}

hw::StencilOp StencilOpCode(StencilOperation operation) {
  using enum hw::StencilOp;
  // Index 0 is no operation of the runtime's, whose values start with Keep at 1. It packs as Keep
  // too.
  static constexpr hw::StencilOp Codes[] = {
      Keep,   Keep,      Zero,     Replace, IncrementSaturate, DecrementSaturate,
      Invert, Increment, Decrement};
  return LookUpCode(Codes, operation);
}

struct StencilFace {
  bool Enabled;
  // A reference into the description, which must outlive the face.
  const StencilFaceDesc& Ops;
  uint8_t ReadMask;
};

std::array<StencilFace, 2> FacesOf(const DepthStencilDesc& desc) {
  return {{{desc.FrontEnable != 0, desc.FrontFace, desc.StencilReadMask},
           {desc.BackEnable != 0, desc.BackFace, desc.BackStencilReadMask}}};
}

// What is known of the reference: nothing, that it is 0, or that it is 255.
enum class StencilReference { Any, Lowest, Highest };
enum class TestOutcome { NeverPasses, AlwaysPasses, Either };

// The test compares the masked reference with the masked buffer value.
TestOutcome OutcomeOf(const StencilFace& face, StencilReference reference) {
  using enum ComparisonFunc;
  // Under a zero read mask both sides of the comparison are 0, so only equality matters and the
  // buffer has no say.
  const bool bothZero = face.ReadMask == 0;
  const bool lowest = reference == StencilReference::Lowest;
  const bool highest = reference == StencilReference::Highest;
  const auto neverIf = [](bool b) { return b ? TestOutcome::NeverPasses : TestOutcome::Either; };
  const auto alwaysIf = [](bool b) { return b ? TestOutcome::AlwaysPasses : TestOutcome::Either; };
  switch (face.Ops.Func) {
    case Never: return TestOutcome::NeverPasses;
    // Passes when the reference is below the buffer value. Reference 255 masks to the read mask
    // itself, which no masked buffer value exceeds: under mask 0x0F it is 15 against at most 15.
    case Less: return neverIf(bothZero || highest);
    case Greater: return neverIf(bothZero || lowest);
    case NotEqual: return neverIf(bothZero);
    case Equal: return alwaysIf(bothZero);
    case LessEqual: return alwaysIf(bothZero || lowest);
    // With 255 under a narrower mask the answer stays Either. That is the cautious side, since
    // FaceMayWrite then counts all three operations.
    case GreaterEqual: return alwaysIf(bothZero || (highest && face.ReadMask == UINT8_MAX));
    case Always: return TestOutcome::AlwaysPasses;
  }
  // Reached by a function value outside the enumeration, which counts as undecided.
  return TestOutcome::Either;
}

bool DepthNeverPasses(const DepthStencilDesc& desc) {
  return desc.DepthEnable && desc.DepthFunc == ComparisonFunc::Never;
}

// A disabled depth test lets everything through, so DepthFunc counts only while DepthEnable is
// set.
bool DepthAlwaysPasses(const DepthStencilDesc& desc) {
  return !desc.DepthEnable || desc.DepthFunc == ComparisonFunc::Always;
}

// An operation other than Keep matters only if its branch can be reached. With Func Always, PassOp
// Replace, the other operations Keep and a depth function of Never, the pass branch is never
// taken, and the answer is false.
bool FaceMayWrite(const DepthStencilDesc& desc, const StencilFace& face,
                  StencilReference reference) {
  const bool onFail = face.Ops.FailOp != StencilOperation::Keep;
  const bool onDepthFail = face.Ops.DepthFailOp != StencilOperation::Keep;
  const bool onPass = face.Ops.PassOp != StencilOperation::Keep;
  switch (OutcomeOf(face, reference)) {
    case TestOutcome::NeverPasses: return onFail;
    case TestOutcome::AlwaysPasses:
      return (onDepthFail && !DepthAlwaysPasses(desc)) || (onPass && !DepthNeverPasses(desc));
    case TestOutcome::Either: break;
  }
  return onFail || onDepthFail || onPass;
}

bool StencilMayWrite(const DepthStencilDesc& desc, StencilReference reference) {
  // The masks are not matched to their faces: one nonzero mask is enough to go on and look at
  // both.
  if (desc.StencilWriteMask == 0 && desc.BackStencilWriteMask == 0) return false;
  return std::ranges::any_of(FacesOf(desc), [&](const StencilFace& face) {
    return face.Enabled && FaceMayWrite(desc, face, reference);
  });
}

bool TestsIgnoreReference(const DepthStencilDesc& desc) {
  return std::ranges::all_of(FacesOf(desc), [](const StencilFace& face) {
    // Asked with Any, so a decided outcome here holds for whatever reference is set later. A
    // disabled face has no test that could depend on it.
    return !face.Enabled || OutcomeOf(face, StencilReference::Any) != TestOutcome::Either;
  });
}

void PackDepth(hw::WmDepthStencil& state, const DepthStencilDesc& desc) {
  state.Set(state.DepthFunction, CompareFunctionCode(desc.DepthFunc));
  // An Always test rejects nothing, so it is left off. DepthWrite is decided on its own and may
  // still be on.
  state.Set(state.DepthTest, desc.DepthFunc != ComparisonFunc::Always);
  // What passes an equal test would only be overwritten with itself.
  state.Set(state.DepthWrite,
            desc.DepthWriteMask == DepthWrite::All && desc.DepthFunc != ComparisonFunc::Equal);
}

void PackStencil(hw::WmDepthStencil& state, const DepthStencilDesc& desc) {
  state.Set(state.StencilTest);
  state.Set(state.DoubleSidedStencil);
  // The reference is not part of the description, so the bit has to allow for any value of it.
  state.Set(state.StencilWrite, StencilMayWrite(desc, StencilReference::Any));
  state.Set(state.FrontTestMask, desc.StencilReadMask);
  state.Set(state.FrontWriteMask, desc.StencilWriteMask);
  state.Set(state.BackTestMask, desc.BackStencilReadMask);
  state.Set(state.BackWriteMask, desc.BackStencilWriteMask);
  // A disabled face keeps the default function and operations, although its masks are packed
  // above.
  if (desc.FrontEnable) {
    state.Set(state.FrontFunction, CompareFunctionCode(desc.FrontFace.Func));
    state.Set(state.FrontFailOp, StencilOpCode(desc.FrontFace.FailOp));
    state.Set(state.FrontDepthFailOp, StencilOpCode(desc.FrontFace.DepthFailOp));
    state.Set(state.FrontPassOp, StencilOpCode(desc.FrontFace.PassOp));
  }
  if (desc.BackEnable) {
    state.Set(state.BackFunction, CompareFunctionCode(desc.BackFace.Func));
    state.Set(state.BackFailOp, StencilOpCode(desc.BackFace.FailOp));
    state.Set(state.BackDepthFailOp, StencilOpCode(desc.BackFace.DepthFailOp));
    state.Set(state.BackPassOp, StencilOpCode(desc.BackFace.PassOp));
  }
}

}  // namespace

DepthStencilDesc ConvertDepthStencilDesc(const DepthStencilDesc* desc, size_t size) {
  Require(desc);
  DepthStencilDesc converted{};
  // Fields beyond `size` keep the zeros from above. `size` must not exceed the size of
  // DepthStencilDesc.
  std::memcpy(&converted, desc, size);
  // Must follow the copy, so that the front masks are the given ones and whatever was copied into
  // the back masks is replaced.
  converted.BackStencilReadMask = converted.StencilReadMask;
  converted.BackStencilWriteMask = converted.StencilWriteMask;
  return converted;
}

PackedDepthStencil::PackedDepthStencil(const DepthStencilDesc& desc) : Desc(desc) {
  DepthBounds.Set(DepthBounds.Enable, desc.DepthBoundsTestEnable);
  if (desc.DepthEnable) PackDepth(WmDepthStencil, desc);
  // Without stencil the flags keep their defaults: no writes, and no dependence on the reference.
  if (!desc.StencilEnable) return;

  PackStencil(WmDepthStencil, desc);
  // The two can differ. With one enabled face, a nonzero write mask, Func Less under a nonzero
  // read mask, and only PassOp other than Keep, reference 0 may write, but 255 never passes and so
  // does not.
  StencilWritesWithReference0 = StencilMayWrite(desc, StencilReference::Lowest);
  StencilWritesWithReference255 = StencilMayWrite(desc, StencilReference::Highest);
  // Reads the StencilWrite bit, so PackStencil has to run first.
  StencilReferenceIndependent = !WmDepthStencil.Get(WmDepthStencil.StencilWrite) ||
                                DepthNeverPasses(desc) || TestsIgnoreReference(desc);
}

}  // namespace TORVA
