// What the adapter lets a resource of one format have, and the tests of compressibility that the
// full and the light layout plans have in common.

#pragma once

#include "resource/description.h"

namespace TORVA {

class Adapter;

struct LayoutRules {
  static LayoutRules For(const Adapter& adapter, Format format);

  bool Compression = false;
  bool NoVideoCompression = false;
  bool NoPresentableCompression = false;
  bool FormatCompressionOff = false;
  bool NoHiZForTypelessDepth = false;
  bool MultisampledDepthCompression = false;
  bool NoClearColorInLightRecords = false;
  bool HonoursShaderWritable = false;  // From interface 12.20 on.
  bool DisplayNeedsTiledX = false;
  bool FormatIsPlanar = false;  // The layout library's answer.
};

bool WantsHiZ(const ResourceDescription& description, const LayoutRules& rules);

// Whether nothing in the description itself stands against each of the two kinds of compression.
// How the surface is tiled and where it lies are the caller's to judge.
bool AllowsColorCompression(const ResourceDescription& description, const LayoutRules& rules,
                            bool presentable);
bool AllowsLosslessCompression(const ResourceDescription& description, const LayoutRules& rules,
                               bool presentable);

bool HasCompressibleFormat(const ResourceDescription& description);

// A depth buffer whose stencil bits go to a surface of their own.
bool IsDepthWithStencil(const ResourceDescription& description);

}  // namespace TORVA
