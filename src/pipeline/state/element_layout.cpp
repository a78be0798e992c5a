/*
 * Packs input elements for vertex fetch. The constructor takes the elements of a pending extension
 * record if there are some, with their appended offsets resolved, and otherwise the runtime's, and
 * hands either to Pack. Pack keeps two orders side by side: the packet and the stored elements go
 * by input register, while the instancing commands follow the order of the description.
 */
#include "pipeline/state/element_layout.h"

#include <algorithm>
#include <array>

#include "base/bits.h"
#include "base/bytes.h"
#include "device/pending_extension.h"
#include "hw/formats.h"

namespace TORVA {
namespace {

// The record stays pending, for the pipeline state that is created next.
std::vector<InputElementDesc> TakeExtensionElements() {
  const auto record = PendingExtension::Find(ExtensionFunction::GraphicsPipeline,
                                             ExtensionFunction::GraphicsPipeline2);
  const uint32_t count = record ? record->Read<uint32_t>(ExtensionInputLayout::ElementCount) : 0;
  // An empty result sends the constructor to the runtime's own elements.
  if (count == 0) return {};

  const auto offset = record->Read<uint64_t>(ExtensionInputLayout::ElementsOffset);
  Require(count <= InputRegisterCount && offset != 0);
  BoundedReader reader(record->Payload(offset, count * sizeof(ExtensionInputElement)));

  std::vector<InputElementDesc> elements(count);
  // Where the latest element of each slot ends, in bytes. An appended element starts from there.
  std::array<uint32_t, InputSlotCount> slotEnds{};
  for (uint32_t index = 0; index < count; ++index) {
    const auto given = reader.Read<ExtensionInputElement>();
    Require(given.InputSlot < InputSlotCount);
    uint32_t& slotEnd = slotEnds[given.InputSlot];
    const uint32_t size = GetFormatByteSize(given.Format);
    // Aligned to the element's own size, but to 4 bytes at most. After a 1-byte element at offset
    // 0, a 4-byte one starts at 4 and the slot then ends at 8. A format of size 0 gets offset 0,
    // which also keeps a zero alignment away from AlignUp.
    const uint32_t appended = size != 0 ? AlignUp(slotEnd, std::min(size, 4u)) : 0;
    const uint32_t start =
        given.AlignedByteOffset == given.Append ? appended : given.AlignedByteOffset;
    // Explicit offsets move the end too, even backwards, so an appended element follows the one
    // before it in the array and not the furthest one.
    slotEnd = start + size;
    // The register is the element's position in the array, so no two of these elements share one.
    elements[index] = {.InputSlot = given.InputSlot,
                       .AlignedByteOffset = start,
                       .Format = given.Format,
                       .InputSlotClass = given.InputSlotClass,
                       .InstanceDataStepRate = given.InstanceDataStepRate,
                       .InputRegister = index};
  }
  return elements;
}

// A format that vertex fetch cannot read leaves the field as it is.
void SetSourceFormat(hw::VertexElement& entry, const hw::FormatDesc& format) {
  if (format.IsVertexFormat()) entry.Set(entry.SourceFormat, format.Surface);
}

// The components that the format lacks read as 0, 0, 0, 1.
void SetComponents(hw::VertexElement& entry, const hw::FormatDesc& format) {
  using enum hw::ComponentControl;
  // A count above 4 is treated as no components at all, which gives the constants alone.
  const uint32_t count = format.ComponentCount <= 4 ? format.ComponentCount : 0;
  // The constant must match the register's type, since an integer 1 and a float 1.0 have different
  // bits. A two-component float format ends up as source, source, 0, 1.0.
  const hw::ComponentControl one = format.IsInteger() ? IntegerOne : FloatOne;
  entry.SetComponents(count > 0 ? Source : Zero, count > 1 ? Source : Zero,
                      count > 2 ? Source : Zero, count > 3 ? Source : one);
}

hw::VfInstancing InstancingOf(const InputElementDesc& element) {
  hw::VfInstancing instancing(element.InputRegister);
  instancing.Set(instancing.Enable, element.InputSlotClass == InputClassification::PerInstance);
  instancing.Set(instancing.StepRate, element.InstanceDataStepRate);
  return instancing;
}

}  // namespace

uint32_t GetFormatByteSize(Format format) {
  if (format == Format::Unknown || format > Format::B8G8R8X8Unorm) return 0;
  return format == Format::R1Unorm ? 8 : hw::DescribeFormat(format).BitsPerElement / 8;
}

ElementLayout::ElementLayout(D3D12DDI_HELEMENTLAYOUT handle, const CreateElementLayoutArgs& args)
    : DdiObject(handle) {
  if (const std::vector<InputElementDesc> own = TakeExtensionElements(); !own.empty()) {
    Pack(own);
  } else {
    // A null array is accepted only together with a count of 0.
    Require(args.Elements || args.NumElements == 0);
    Pack({args.Elements, args.NumElements});
  }
}

void ElementLayout::Pack(std::span<const InputElementDesc> elements) {
  // Starts at 1 so that a layout without elements still has one entry. Elements in registers 0 and
  // 5 give 6 entries, of which 1 to 4 stay unused.
  uint32_t registerCount = 1;
  for (const InputElementDesc& element : elements) {
    // Checked for all elements before anything is stored, because the loop below indexes by
    // register.
    Require(element.InputRegister < InputRegisterCount && element.InputSlot < InputSlotCount);
    registerCount = std::max(registerCount, element.InputRegister + 1);
  }
  m_packet.SetEntryCount(registerCount);
  // Has to come before the elements are written: they change only some fields and rely on the
  // Valid bit that is set here.
  std::fill_n(m_packet.Entries, registerCount, UnusedVertexElement);
  m_elements.resize(registerCount);
  // With no elements, one default command remains.
  m_instancing.resize(std::max<size_t>(elements.size(), 1));
  std::ranges::transform(elements, m_instancing.begin(), InstancingOf);

  for (const InputElementDesc& element : elements) {
    // If two elements name the same register, the later one replaces the earlier here, but both
    // keep their instancing command.
    m_elements[element.InputRegister] = element;
    const hw::FormatDesc& format = hw::DescribeFormat(element.Format);
    hw::VertexElement& entry = m_packet.Entries[element.InputRegister];
    entry.Set(entry.BufferSlot, element.InputSlot);
    entry.Set(entry.SourceOffset, element.AlignedByteOffset);
    SetSourceFormat(entry, format);
    SetComponents(entry, format);
  }
}

}  // namespace TORVA
