// The layout variants of the command templates: the same operations in other command lengths and
// with other defaults. The driver's operations use variant A, which is hw/templates.h itself; the
// others are derived from it on request. Surface and dynamic state are the same in all variants.
#pragma once

#include <cstddef>
#include <vector>

namespace TORVA::hw {

enum class TemplateKind {
  RenderTargetClear,
  FastClear,
  BlitterCopy,
  CopyBlit,
  HizOp,
  DepthClearHizOp,
  DepthStencilClear,
  UavClear,
  TileCopy,
  BlockCopy,
  Resolve,
  ResolveRegion,
  PartialResolve,
};

enum class TemplateVariant { A, B, C, D, E, F };

constexpr bool HasVariant(TemplateKind kind, TemplateVariant variant) {
  return variant <= TemplateVariant::D || kind == TemplateKind::ResolveRegion;
}

// The command streams of a template: prologue and epilogue of a 3D template, the one stream of a
// HiZ template, or the groups of a blitter template. They are bytes because one group is not
// aligned.
using TemplateStreams = std::vector<std::vector<std::byte>>;

// Empty for a variant that the template does not have.
TemplateStreams BuildTemplateStreams(TemplateKind kind, TemplateVariant variant);

}  // namespace TORVA::hw
