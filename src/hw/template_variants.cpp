#include "hw/template_variants.h"

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "hw/command_sequence.h"
#include "hw/templates.h"

namespace TORVA::hw {
namespace {

using Kind = TemplateKind;
using Variant = TemplateVariant;

// The lengths, in dwords, of the commands that have another length than in variant A.
constexpr uint32_t LongDepthBuffer = 10;
constexpr uint32_t LongHzOp = 6;
constexpr uint32_t LongBlockCopy = 22;
constexpr uint32_t ShortHs = 8;
constexpr uint32_t ShortPrimitive = 7;

constexpr uint32_t VariantPixelThreadLimit = 95;

// Commands and fields that variant A does not have.
struct DrawingExtent : Command<4, 0x78000002> {
  constexpr DrawingExtent() {
    Set(DrawingRectangle::MaxX, DrawingRectangle::MaxX.Max);
    Set(DrawingRectangle::MaxY, DrawingRectangle::MaxY.Max);
  }
};
struct ConstantAll : Command<4, 0x786D0002> {};
using ZeroBlock = std::array<Noop, 6>;

constexpr Field<1, 25, 23> WmLayoutMode{};
constexpr Field<1, 0> PsKernelEnable{};
constexpr Field<7, 31, 24> PsDispatchMode{};

void SetWmLayoutMode(Wm& wm) { wm.Set(WmLayoutMode, 0b101); }

void RaiseThreadLimit(Ps& ps) { ps.Set(ps.MaxThreadsMinus1, VariantPixelThreadLimit); }

// From variant C on, the kernel's dispatch is described in other fields.
void MoveDispatchFields(Ps& ps) {
  RaiseThreadLimit(ps);
  ps.Set(ps.DispatchEnables, 0);
  ps.Set(PsKernelEnable);
  ps.Set(PsDispatchMode, 0x83);
}

void RemoveClearValueRun(CommandSequence& commands) {
  commands.Remove<ArbCheck, CopyMemMem, BatchBufferStart, ClearParams>();
}

struct DrawStreams {
  CommandSequence Prologue;
  CommandSequence Epilogue;

  template <class Template>
  explicit DrawStreams(const Template& source)
      : Prologue(source.Prologue), Epilogue(source.Setup, source.Draw, source.Closing) {}

  template <class T, class Change>
  void Edit(Change change) {
    Prologue.Edit<T>(change);
    Epilogue.Edit<T>(change);
  }
};

// From variant C on, the fast clear draws as the render-target clear does.
DrawStreams FastClearWithFourElements() {
  RenderTargetClearTemplate clear = Templates.RenderTargetClear;
  VertexBuffer& buffer = clear.Draw.Vertices.Entries[0];
  buffer.Set(buffer.SizeInBytes, RectangleVertexCount * buffer.Get(buffer.Pitch));
  clear.Draw.Primitive = Templates.FastClear.Draw.Primitive;
  DrawStreams streams(clear);
  streams.Prologue.Remove<PipeControl>();
  return streams;
}

void ChangeCopyKernel(DrawStreams& streams, bool keepRegisterStart) {
  streams.Edit<Ps>([keepRegisterStart](Ps& ps) {
    ps.Set(ps.BindingTableEntries, 2);
    if (!keepRegisterStart) ps.Set(ps.RegisterStart, 0);
  });
}

void DisableAttributes(PsExtra& extra) { extra.Set(extra.AttributeEnable, false); }

void ChangeCopyBlit(DrawStreams& streams, Variant variant) {
  ChangeCopyKernel(streams, false);
  streams.Edit<PsExtra>(DisableAttributes);
  streams.Epilogue.InsertAfter<ClearParams>(ZeroBlock{});
  if (variant != Variant::B) streams.Epilogue.Remove<ClearParams>();
}

void ChangeDepthStencilClear(DrawStreams& streams, Variant variant) {
  streams.Edit<PipeControl>([](PipeControl& flush) {
    flush = PipeControl(flush.Flags() & ~Pipe::DepthStall, PostSync::WriteImmediate, 0);
  });
  if (variant != Variant::B) RemoveClearValueRun(streams.Epilogue);
}

void ChangeUavClear(DrawStreams& streams, Variant variant) {
  streams.Epilogue.InsertAfter<Ps>(streams.Prologue.Take<Sbe>());
  streams.Epilogue.InsertAfter<Sbe>(streams.Prologue.Take<Wm>());
  streams.Epilogue.InsertAfter<Multisample>(ConstantAll{});
  streams.Epilogue.InsertAfter<ConstantAll>(ZeroBlock{});
  if (variant == Variant::C) streams.Prologue.Remove<PipeControl>();
}

void ApplyOwnChanges(DrawStreams& streams, Kind kind, Variant variant) {
  switch (kind) {
    case Kind::RenderTargetClear: return streams.Epilogue.InsertAfter<Multisample>(ZeroBlock{});
    case Kind::FastClear: return streams.Epilogue.InsertAfter<VertexBuffers>(ZeroBlock{});
    case Kind::CopyBlit: return ChangeCopyBlit(streams, variant);
    case Kind::DepthStencilClear: return ChangeDepthStencilClear(streams, variant);
    case Kind::UavClear: return ChangeUavClear(streams, variant);
    case Kind::TileCopy:
      ChangeCopyKernel(streams, false);
      return streams.Epilogue.InsertAfter<Multisample>(ZeroBlock{});
    case Kind::Resolve:
    case Kind::ResolveRegion:
      ChangeCopyKernel(streams, true);
      return streams.Epilogue.InsertAfter<Constants>(ZeroBlock{});
    case Kind::PartialResolve: return streams.Epilogue.InsertAfter<CopyMemMem>(ZeroBlock{});
    default: return;
  }
}

void ApplyCommonChanges(DrawStreams& streams, Kind kind, Variant variant) {
  streams.Edit<Wm>(SetWmLayoutMode);
  if (kind != Kind::UavClear) {
    streams.Edit<Ps>(variant == Variant::B ? RaiseThreadLimit : MoveDispatchFields);
  }
  if (variant == Variant::B) {
    streams.Prologue.Resize<DepthBuffer>(LongDepthBuffer);
    streams.Epilogue.Resize<DepthBuffer>(LongDepthBuffer);
    return;
  }
  streams.Edit<Sbe>([](Sbe& sbe) { sbe.Set(sbe.ActiveComponents, 0); });
  streams.Edit<PsExtra>(DisableAttributes);
  streams.Prologue.Resize<Hs>(ShortHs);
  streams.Prologue.Append(DrawingExtent{});
  streams.Epilogue.SetLength<Primitive>(ShortPrimitive);
}

// Like variant A, each variant of the depth-stencil clear writes its own address.
void StampOwnAddress(std::vector<std::byte>& prologue) {
  auto flush = LoadUnaligned<PipeControl>(prologue.data());
  flush.Set(flush.ImmediateData, reinterpret_cast<uintptr_t>(prologue.data()));
  StoreUnaligned(prologue.data(), flush);
}

TemplateStreams BuildDraw(DrawStreams streams, Kind kind, Variant variant) {
  if (variant != Variant::A) {
    ApplyOwnChanges(streams, kind, variant);
    ApplyCommonChanges(streams, kind, variant);
  }
  TemplateStreams result{streams.Prologue.Bytes(), streams.Epilogue.Bytes()};
  if (kind == Kind::DepthStencilClear && variant != Variant::A) StampOwnAddress(result.front());
  return result;
}

TemplateStreams BuildHiz(CommandSequence commands, Kind kind, Variant variant) {
  if (variant != Variant::A) {
    commands.Edit<Wm>(SetWmLayoutMode);
    commands.Resize<WmHzOp>(LongHzOp);
  }
  if (variant == Variant::B && kind == Kind::DepthClearHizOp) {
    commands.Edit<Ps>(RaiseThreadLimit);
    commands.Remove<PipeControl>();
  } else if (variant >= Variant::C) {
    commands.Prepend(DrawingExtent{});
    commands.Edit<Ps>(MoveDispatchFields);
    commands.Remove<PipeControl>();
    RemoveClearValueRun(commands);
  }
  return {commands.Bytes()};
}

std::vector<std::byte> BuildBlockCopy(const BlockCopyTemplate& source, Variant variant) {
  CommandSequence commands(source);
  if (variant >= Variant::B) commands.Resize<BlockCopyBlt>(LongBlockCopy);
  if (variant >= Variant::C) commands.Remove<LoadRegisterImm>();
  return commands.Bytes();
}

// Three fast copies and a flush, with a one-byte member in front of the third copy.
std::vector<std::byte> BuildUnalignedGroup(const BlitterCopyTemplate& source) {
  const auto& mixed = source.MixedCopy;
  auto bytes =
      CommandSequence(mixed.First, mixed.Second, mixed.Last, source.FastCopy.Flush).Bytes();
  bytes.insert(bytes.begin() + sizeof mixed.First + sizeof mixed.Second, std::byte{});
  return bytes;
}

TemplateStreams BuildBlitterCopy(const BlitterCopyTemplate& source, Variant variant) {
  TemplateStreams groups{CommandSequence(source.FastCopy).Bytes()};
  if (variant >= Variant::C) {
    groups.push_back(BuildUnalignedGroup(source));
  } else {
    groups.push_back(CommandSequence(source.MixedCopy).Bytes());
    groups.push_back(CommandSequence(source.SourceCopy).Bytes());
  }
  groups.push_back(BuildBlockCopy(source.BlockCopy, variant));
  return groups;
}

}  // namespace

TemplateStreams BuildTemplateStreams(TemplateKind kind, TemplateVariant variant) {
  if (!HasVariant(kind, variant)) return {};
  const auto draw = [=](const auto& source) {
    return BuildDraw(DrawStreams(source), kind, variant);
  };
  switch (kind) {
    case Kind::RenderTargetClear: return draw(Templates.RenderTargetClear);
    case Kind::FastClear:
      return variant >= Variant::C ? BuildDraw(FastClearWithFourElements(), kind, variant)
                                   : draw(Templates.FastClear);
    case Kind::BlitterCopy: return BuildBlitterCopy(Templates.BlitterCopy, variant);
    case Kind::CopyBlit: return draw(Templates.CopyBlit);
    case Kind::HizOp: return BuildHiz(CommandSequence(Templates.HizOp), kind, variant);
    case Kind::DepthClearHizOp:
      return BuildHiz(CommandSequence(Templates.DepthClearHizOp), kind, variant);
    case Kind::DepthStencilClear: return draw(Templates.DepthStencilClear);
    case Kind::UavClear: return draw(Templates.UavClear);
    case Kind::TileCopy: return draw(Templates.TileCopy);
    case Kind::BlockCopy: return {BuildBlockCopy(Templates.BlockCopy, variant)};
    case Kind::Resolve: return draw(Templates.Resolve);
    case Kind::ResolveRegion: return draw(Templates.ResolveRegion);
    case Kind::PartialResolve: return draw(Templates.PartialResolve);
  }
  return {};
}

}  // namespace TORVA::hw
