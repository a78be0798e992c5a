/*
 * Makes a deep copy of a root signature description and a hash of its contents. Both constructors
 * gather the ranges of all descriptor tables in one vector, sized beforehand, and point the copied
 * parameters into it; the one for version 1.0 also converts parameters and ranges to the 1.1 form.
 * The hash is taken from the application's description, before any conversion.
 */
#include "descriptor/root_description.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/hash.h"

namespace TORVA {
namespace {

template <class Desc>
size_t CountRanges(const Desc& desc) {
  size_t count = 0;
  for (const auto& parameter : desc.Parameters()) {
    // DescriptorTable means something only for this type of parameter, so the type is checked
    // before the range count is read.
    if (parameter.ParameterType == RootParameterType::DescriptorTable) {
      count += parameter.DescriptorTable.NumDescriptorRanges;
    }
  }
  return count;
}

// The range after the last is for a table without ranges, whose first range is read all the same.
template <class Desc>
std::vector<DescriptorRange> RoomForRanges(const Desc& desc) {
  return std::vector<DescriptorRange>(CountRanges(desc) + 1);
}

// Every record that enters the hash is a run of 32-bit words without padding.
template <class Desc>
uint64_t HashDescription(const Desc& desc) {
  std::vector<std::byte> words;
  // The reservation only saves reallocations, as append grows the buffer itself.
  words.reserve(desc.NumParameters * sizeof(RootParameter) +
                CountRanges(desc) * sizeof(DescriptorRange) + desc.Samplers().size_bytes());
  const auto append = [&](const auto& record) {
    words.resize(words.size() + sizeof(record));
    StoreUnaligned(&words[words.size() - sizeof(record)], record);
  };

  // Tables enter by their contents and not by their pointers, so equal descriptions at different
  // addresses hash alike. A version 1.0 table with two ranges adds 52 bytes: type, visibility and
  // count, then two ranges of 20 bytes. An empty table adds its type and visibility alone.
  for (const auto& parameter : desc.Parameters()) {
    append(parameter.ParameterType);
    append(parameter.Visibility);
    if (parameter.ParameterType == RootParameterType::Constants) {
      append(parameter.Constants);
    } else if (parameter.ParameterType != RootParameterType::DescriptorTable) {
      append(parameter.Descriptor);
    } else if (const auto& table = parameter.DescriptorTable; table.NumDescriptorRanges != 0) {
      append(table.NumDescriptorRanges);
      std::ranges::for_each(table.Ranges(), append);
    }
  }
  std::ranges::for_each(desc.Samplers(), append);
  // A description with neither parameters nor samplers hashes to 0.
  return words.empty() ? 0 : CityHash64(words);
}

DescriptorRange UpgradeRange(const DescriptorRange_0001& range) {
  // Fields that exist only in version 1.1 are not named here and keep their defaults.
  return {.RangeType = range.RangeType,
          .NumDescriptors = range.NumDescriptors,
          .BaseShaderRegister = range.BaseShaderRegister,
          .RegisterSpace = range.RegisterSpace,
          .OffsetInDescriptorsFromTableStart = range.OffsetInDescriptorsFromTableStart};
}

}  // namespace

RootDescription::RootDescription(const RootSignatureDesc& desc)
    : m_parameters(desc.Parameters().begin(), desc.Parameters().end()),
      m_ranges(RoomForRanges(desc)),
      m_samplers(desc.Samplers().begin(), desc.Samplers().end()),
      m_flags(desc.Flags),
      m_hash(HashDescription(desc)) {
  DescriptorRange* next = m_ranges.data();
  for (RootParameter& parameter : m_parameters) {
    if (parameter.ParameterType != RootParameterType::DescriptorTable) continue;
    // The application's ranges must be fetched before the next line redirects the pointer. Tables
    // of 2, 0 and 3 ranges start at entries 0, 2 and 2 of six; an empty table after them would
    // point at the spare entry 5.
    const auto ranges = parameter.DescriptorTable.Ranges();
    parameter.DescriptorTable.DescriptorRanges = next;
    next = std::ranges::copy(ranges, next).out;
  }
}

RootDescription::RootDescription(const RootSignatureDesc_0001& desc)
    : m_ranges(RoomForRanges(desc)),
      m_samplers(desc.Samplers().begin(), desc.Samplers().end()),
      m_flags(desc.Flags),
      m_hash(HashDescription(desc)) {
  m_parameters.reserve(desc.Parameters().size());
  DescriptorRange* next = m_ranges.data();
  for (const RootParameter_0001& given : desc.Parameters()) {
    RootParameter& parameter = m_parameters.emplace_back();
    parameter.ParameterType = given.ParameterType;
    parameter.Visibility = given.Visibility;
    if (given.ParameterType == RootParameterType::Constants) {
      parameter.Constants = given.Constants;
    } else if (given.ParameterType != RootParameterType::DescriptorTable) {
      parameter.Descriptor = {given.Descriptor.ShaderRegister, given.Descriptor.RegisterSpace};
    } else if (given.DescriptorTable.NumDescriptorRanges != 0) {
      parameter.DescriptorTable = {given.DescriptorTable.NumDescriptorRanges, next};
      next = std::ranges::transform(given.DescriptorTable.Ranges(), next, UpgradeRange).out;
    }
  }
}

// The result points into this object's vectors and is valid only while the object lives.
RootSignatureDesc RootDescription::Desc() const {
  return {static_cast<uint32_t>(m_parameters.size()), m_parameters.data(),
          static_cast<uint32_t>(m_samplers.size()), m_samplers.data(), m_flags};
}

}  // namespace TORVA
