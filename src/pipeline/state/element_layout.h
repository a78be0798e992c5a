// An input element layout, packed into the vertex-fetch commands that pipelines copy. The runtime's
// handle owns it, and it never changes.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hw/vertex_commands.h"
#include "platform/ddi/element_layout.h"
#include "platform/ddi/object.h"

namespace TORVA {

using VertexElementsPacket = hw::WithEntries<hw::VertexElements, InputRegisterCount>;

// What a register reads when no element feeds it: 0, 0, 0, 1.
inline constexpr hw::VertexElement UnusedVertexElement = [] {
  using enum hw::ComponentControl;
  hw::VertexElement element;
  element.Set(element.Valid);
  element.SetComponents(Zero, Zero, Zero, FloatOne);
  return element;
}();

// The size of an element, or of a block of a compressed format. It is 0 for the formats that were
// added after B8G8R8X8_UNORM.
uint32_t GetFormatByteSize(Format format);

class ElementLayout : public DdiObject<ElementLayout> {
 public:
  // The elements of a pending graphics-pipeline extension record replace the runtime's.
  ElementLayout(D3D12DDI_HELEMENTLAYOUT handle, const CreateElementLayoutArgs& args);

  // Has an entry for each input register up to the highest in use.
  const VertexElementsPacket& Packet() const { return m_packet; }
  // One for each element, in the order of the description, and never none.
  std::span<const hw::VfInstancing> Instancing() const { return m_instancing; }
  // By input register, with zeros for the registers that no element feeds.
  std::span<const InputElementDesc> Elements() const { return m_elements; }

 private:
  void Pack(std::span<const InputElementDesc> elements);

  VertexElementsPacket m_packet;
  std::vector<hw::VfInstancing> m_instancing;
  std::vector<InputElementDesc> m_elements;
};

}  // namespace TORVA
