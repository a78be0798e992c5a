/*
 * Records GPU commands that write and test the state words in a resource's clear-colour area.
 * WriteAuxStateWords marks the surface as possibly compressed; a PredicateOn function later loads
 * such a word and sets the predicate from it, so the choice falls when the GPU runs the list, not
 * when it is recorded. The matching End function zeroes the tested words if the whole resource was
 * resolved, then restores the predicate. Begin and End must come in pairs around the resolve, and
 * since one register parks the application's predicate, pairs must not nest.
 */
#include "commandlist/barrier/aux_state.h"

#include <initializer_list>

#include "hw/formats.h"
#include "hw/mi_commands.h"
#include "resource/clear_color_area.h"

namespace TORVA {
namespace {

using hw::Register;

// Unlike Register::SavedPredicateResult, it holds the result for one internal pass only.
constexpr Register ParkedPredicate = hw::Gpr(4);

constexpr hw::SurfaceType DescriptorType(RlmResourceType type) {
  switch (type) {
    case RlmResourceType::Texture2D: return hw::SurfaceType::Texture2D;
    case RlmResourceType::Texture3D: return hw::SurfaceType::Texture3D;
    case RlmResourceType::Cube: return hw::SurfaceType::Cube;
    case RlmResourceType::Buffer: return hw::SurfaceType::Buffer;
    default: return hw::SurfaceType::Texture1D;
  }
}

void LoadWord(ChunkList& batch, Register target, GpuAddress address) {
  batch.Emit<hw::LoadRegisterMem>(target, address);
  // The word fills only the low half of the register; without this, old bits in the high half
  // would enter the comparison or the OR.
  batch.Emit<hw::LoadRegisterImm>(hw::HighHalf(target), 0u);
}

void PredicateOnWord(CommandList& list, GpuAddress word, hw::PredicateWhen when, uint32_t value) {
  ChunkList& batch = list.Batch(PipelineKind::Blit);
  // Must come before hw::Predicate, which overwrites the result being saved.
  SavePredicate(list, batch);
  LoadWord(batch, Register::PredicateSource0, word);
  batch.Emit<hw::LoadRegisterImm>(Register::PredicateSource1, value);
  batch.Emit<hw::LoadRegisterImm>(hw::HighHalf(Register::PredicateSource1), 0u);
  batch.Emit<hw::Predicate>(when);
}

void EndPredicate(CommandList& list, const Resource& resource, bool wholeResource,
                  std::initializer_list<uint32_t> words) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  // The matching PredicateOn function did nothing either, so there is no predicate to restore.
  if (!area) return;
  ChunkList& batch = list.Batch(PipelineKind::Blit);
  if (wholeResource) {
    // After a partial resolve the words stay, because other subresources may still be in the state
    // they record.
    for (const uint32_t word : words) batch.Emit<hw::UnpaddedStoreDword>(area + word, 0u);
  }
  RestorePredicate(list, batch);
}

}  // namespace

uint32_t SurfaceDescriptorWord(const RlmLayout& layout, Format format, hw::SurfaceType type) {
  // The fields are set in a whole surface state so that its own layout packs them; only the dword
  // that holds them is returned.
  hw::SurfaceState state;
  state.Set(state.Type, type);
  state.Set(state.Format, hw::GetSurfaceFormatCode(format));
  state.Set(state.Tiling, layout.TileMode());
  state.Set(state.HorizontalAlignment, layout.HorizontalAlignment());
  state.Set(state.VerticalAlignment, layout.VerticalAlignment());
  state.Set(state.Array, layout.ArraySize() > 1);
  return state.Get(state.Descriptor);
}

void WriteAuxStateWords(CommandList& list, const Resource& resource) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  if (!area) return;
  const RlmLayout& layout = *resource.Main.LayoutResource;
  ChunkList& batch = list.Batch(PipelineKind::Blit);
  // Any value but 0 makes PredicateOnCompression let its commands run.
  batch.Emit<hw::UnpaddedStoreDword>(area + ClearColorArea::Written, 1u);
  batch.Emit<hw::UnpaddedStoreDword>(
      area + ClearColorArea::Descriptor,
      SurfaceDescriptorWord(layout, resource.Desc.Format, DescriptorType(layout.Type())));
}

void SavePredicate(CommandList& list, ChunkList& batch) {
  if (list.Draw.PredicationActive)
    batch.Emit<hw::LoadRegisterReg>(Register::PredicateResult, ParkedPredicate);
}

void RestorePredicate(CommandList& list, ChunkList& batch) {
  // PredicationActive must be the same as at the matching save; otherwise this would load a
  // register that was not filled for it.
  if (list.Draw.PredicationActive) {
    batch.Emit<hw::LoadRegisterReg>(ParkedPredicate, Register::PredicateResult);
  } else {
    // With no application predicate the result goes back to 1, so that later predicated commands
    // run.
    batch.Emit<hw::LoadRegisterImm>(Register::PredicateResult, 1u);
  }
}

void PredicateOnFastClear(CommandList& list, const Resource& resource) {
  if (const GpuAddress area = resource.ClearColor.GpuVa) {
    PredicateOnWord(list, area + ClearColorArea::Marker, hw::PredicateWhen::Equal,
                    ClearColorArea::FastCleared);
  }
}

void PredicateOnCompression(CommandList& list, const Resource& resource) {
  if (const GpuAddress area = resource.ClearColor.GpuVa)
    PredicateOnWord(list, area + ClearColorArea::Written, hw::PredicateWhen::Different, 0);
}

void PredicateOnEither(CommandList& list, const Resource& resource) {
  const GpuAddress area = resource.ClearColor.GpuVa;
  if (!area) return;
  // These must stay clear of general-purpose register 4, where PredicateOnWord parks the
  // application's predicate.
  constexpr uint32_t MarkerGpr = 0, FlagGpr = 1, EitherGpr = 2;  // General-purpose registers.
  ChunkList& batch = list.Batch(PipelineKind::Blit);
  const auto store = [&](Register source, GpuAddress address) {
    if (list.Workarounds().LoadBesideRegisterStore)
      batch.Emit<hw::LoadRegisterMem>(Register::StoreReadBack, address);
    batch.Emit<hw::StoreRegisterMem>(source, address);
  };

  LoadWord(batch, hw::Gpr(MarkerGpr), area + ClearColorArea::Marker);
  LoadWord(batch, hw::Gpr(FlagGpr), area + ClearColorArea::Written);
  // The predicate compares one value, so the two words are merged first: Marker 0 and Written 1
  // give 1, which differs from 0 and lets the resolve run, while two zeros skip it.
  batch.Emit<hw::Calculate>(EitherGpr, FlagGpr, hw::AluOp::Or, MarkerGpr);
  const GpuAddress scratch = area + ClearColorArea::PredicateScratch;
  // The result goes through memory because PredicateOnWord takes an address. It reads back only
  // the first of the two dwords stored.
  store(hw::Gpr(EitherGpr), scratch);
  store(hw::HighHalf(hw::Gpr(EitherGpr)), scratch + sizeof(uint32_t));
  PredicateOnWord(list, scratch, hw::PredicateWhen::Different, 0);
}

void EndFastClearPredicate(CommandList& list, const Resource& resource, bool wholeResource) {
  // Written is left alone, so a surface recorded as compressed still passes PredicateOnCompression
  // afterwards.
  EndPredicate(list, resource, wholeResource, {ClearColorArea::Marker});
}

void EndCompressionPredicate(CommandList& list, const Resource& resource, bool wholeResource) {
  EndPredicate(list, resource, wholeResource, {ClearColorArea::Written});
}

void EndEitherPredicate(CommandList& list, const Resource& resource, bool wholeResource) {
  using namespace ClearColorArea;
  EndPredicate(list, resource, wholeResource, {Marker, Written, PredicateScratch});
}

}  // namespace TORVA
