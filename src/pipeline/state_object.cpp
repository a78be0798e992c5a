/*
 * Reduces a state object description to a 64-bit hash. Each subobject is hashed on its own,
 * starting from its type, and the results are folded in order into a hash that starts from the
 * object's type and subobject count. Names enter by their text, and root signatures and other
 * state objects by hashes that they already hold, so no address becomes part of the value. The
 * order of the steps and the constant 0 words are part of the result: changing either changes the
 * hashes.
 */
#include "pipeline/state_object.h"

#include <cwchar>
#include <span>

#include "base/bits.h"
#include "base/stage_hash.h"
#include "descriptor/root_signature.h"

namespace TORVA {
namespace {

// Takes its seed as the starting values of two of the hash's variables, the high half in B and the
// low half in C. Add calls can be chained.
class SeededHasher {
 public:
  explicit SeededHasher(uint64_t seed) {
    // Seed 0 keeps the hash's own starting values. A chained hash that happens to be 0 therefore
    // acts like no seed.
    if (seed == 0) return;
    m_hash.B = High32(seed);
    m_hash.C = Low32(seed);
  }

  SeededHasher& Add(uint32_t word) {
    m_hash.AddWord(word);
    return *this;
  }
  SeededHasher& Add64(uint64_t value) {
    m_hash.AddU64(value);
    return *this;
  }

  uint64_t Value() const { return m_hash.Value(); }

 private:
  StageHash m_hash;
};

// Finishes a hash and lets its value seed the next one, which is not the same as two Add calls on
// one hasher.
uint64_t Combine(uint64_t seed, uint32_t word) { return SeededHasher(seed).Add(word).Value(); }

// The caller chooses Desc from the subobject's type, and nothing here checks that the two match.
template <class Desc>
const Desc& DescOf(const StateSubobject& subobject) {
  Require(subobject.Desc);
  return *static_cast<const Desc*>(subobject.Desc);
}

template <class T>
std::span<const T> ArrayOf(const T* elements, uint32_t count) {
  // A null array is fine as long as the count is 0.
  if (count != 0) Require(elements);
  return {elements, count};
}

uint64_t ObjectHash(const D3D12DDI_HSTATEOBJECT& handle) {
  const StateObject* const object = handle.ObjectOrNull();
  // A handle without an object counts as 0.
  return object ? object->Hash : 0;
}

uint64_t ExportHash(uint32_t count, const ExportDesc* exports, uint64_t seed) {
  SeededHasher hash(seed);
  for (const ExportDesc& entry : ArrayOf(exports, count)) {
    hash.Add64(NameHash(entry.Name)).Add64(NameHash(entry.RenameTarget)).Add(entry.Flags).Add(0);
  }
  return hash.Value();
}

uint64_t HashRootSignature(uint64_t seed, const StateSubobject& subobject) {
  const auto* desc = static_cast<const RootSignatureSubobject*>(subobject.Desc);
  // Unlike the other kinds that have a description, this one may lack it. A missing description
  // and a handle without an object both hash as 0.
  const RootSignature* const root = desc ? desc->RootSignature.ObjectOrNull() : nullptr;
  return SeededHasher(seed).Add64(root ? root->DescriptionHash() : 0).Value();
}

uint64_t HashLibraryCode(uint64_t seed, const StateSubobject& subobject) {
  const auto& desc = DescOf<LibraryCodeSubobject>(subobject);
  const uint32_t* const code = &Required(desc.Code);
  SeededHasher hash(seed);
  // The second word of the code gives its length in words, counting from the first: with 100
  // there, words 0 to 99 are hashed.
  for (uint32_t i = 0; i < code[1]; ++i) hash.Add(code[i]);
  return ExportHash(desc.ExportCount, desc.Exports, Combine(hash.Value(), desc.ExportCount));
}

uint64_t HashCollection(uint64_t seed, const StateSubobject& subobject) {
  const auto& desc = DescOf<ExistingCollectionSubobject>(subobject);
  const uint64_t collection = ObjectHash(Required(desc.Collection));
  // The collection counts only through its stored hash, so its own subobjects are not visited
  // again.
  const uint64_t x = SeededHasher(seed).Add64(collection).Value();
  return ExportHash(desc.ExportCount, desc.Exports, Combine(x, desc.ExportCount));
}

uint64_t HashHitGroup(uint64_t seed, const StateSubobject& subobject) {
  const auto& desc = DescOf<HitGroupSubobject>(subobject);
  // A missing import still takes its place as 0. A group with only an any-hit shader thus feeds
  // different words from one that names the same shader as closest-hit.
  return SeededHasher(seed)
      .Add64(NameHash(desc.HitGroupExport))
      .Add(desc.Type)
      .Add(0)
      .Add64(NameHash(desc.AnyHitImport))
      .Add64(NameHash(desc.ClosestHitImport))
      .Add64(NameHash(desc.IntersectionImport))
      .Add(desc.Flags)
      .Add(0)
      .Value();
}

uint64_t HashExportSummary(uint64_t seed, const StateSubobject& subobject) {
  const auto& desc = DescOf<ExportSummarySubobject>(subobject);
  // The count goes in first, each entry then seeds the next, and the flags close the chain, so
  // reordering the entries changes the input.
  uint64_t hash = Combine(seed, desc.Count);
  for (const ExportSummaryEntry& entry : ArrayOf(desc.Entries, desc.Count)) {
    hash = SeededHasher(hash)
               .Add64(NameHash(entry.Name))
               .Add64(NameHash(entry.OtherName))
               .Add(entry.Kind)
               .Add(0)
               .Add(0)
               .Add(0)
               .Add(entry.Flags)
               .Add(0)
               .Value();
  }
  return Combine(hash, desc.Flags);
}

uint64_t HashSubobject(const StateSubobject& subobject) {
  // The type seeds whatever follows, which keeps equal contents under different types apart, such
  // as a global and a local root signature.
  const uint64_t typeHash = Combine(0, ToUnderlying(subobject.Type));
  using enum StateSubobjectType;
  switch (subobject.Type) {
    case Config: return Combine(typeHash, DescOf<uint32_t>(subobject));
    case GlobalRootSignature:
    case LocalRootSignature: return HashRootSignature(typeHash, subobject);
    case LibraryCode: return HashLibraryCode(typeHash, subobject);
    case ExistingCollection: return HashCollection(typeHash, subobject);
    case ShaderConfig:
    case PipelineConfig: {
      // Both configurations are read as two 32-bit words, whatever their fields mean.
      const auto* const words = &DescOf<uint32_t>(subobject);
      return SeededHasher(typeHash).Add(words[0]).Add(words[1]).Value();
    }
    case HitGroup: return HashHitGroup(typeHash, subobject);
    case ExportSummary: return HashExportSummary(typeHash, subobject);
    // Other types count by their type alone, so a difference in their contents does not show in
    // the hash.
    default: return typeHash;
  }
}

}  // namespace

uint64_t SeededHash(uint64_t seed, std::span<const uint32_t> words) {
  SeededHasher hash(seed);
  for (uint32_t word : words) hash.Add(word);
  return hash.Value();
}

// Only the first half of the text's bytes counts.
uint64_t NameHash(WideName name) {
  const size_t length = name ? std::wcslen(name) : 0;
  // A null name and an empty one are not told apart: both give 0.
  if (length == 0) return 0;
  StageHash hash;
  hash.MixWords(BytesAt(name, 2 * length));
  return hash.Value();
}

uint64_t HashStateObjectDesc(const StateObjectDesc& desc) {
  SeededHasher hash(Combine(Combine(0, desc.Type), desc.SubobjectCount));
  for (const StateSubobject& subobject : ArrayOf(desc.Subobjects, desc.SubobjectCount)) {
    hash.Add64(HashSubobject(subobject));
  }
  return hash.Value();
}

// For an addition, the hash of its own description becomes the seed and the grown object's hash is
// added. The same addition to two objects with different hashes thus starts from one seed but
// takes in different values.
StateObject::StateObject(D3D12DDI_HSTATEOBJECT handle, const StateObjectDesc& desc,
                         const D3D12DDI_HSTATEOBJECT* grown)
    : DdiObject(handle),
      Type(desc.Type),
      Hash(grown ? SeededHasher(HashStateObjectDesc(desc)).Add64(ObjectHash(*grown)).Value()
                 : HashStateObjectDesc(desc)) {}

}  // namespace TORVA
