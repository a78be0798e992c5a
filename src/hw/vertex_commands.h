// The front of the 3D pipeline: vertex and index buffers, vertex fetch, and the draw itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "hw/command.h"
#include "hw/surface_format.h"

namespace TORVA::hw {

// Sizes the mask array of VfComponentPacking: 32 elements of four bits make 128 bits, the four
// dwords after that command's header.
constexpr uint32_t MaxVertexElements = 32;

struct VertexBuffer : State<4> {
  static constexpr Field<0, 11, 0> Pitch{};
  static constexpr Field<0, 13> Null{};
  static constexpr Field<0, 14> ModifyAddress{};
  static constexpr Field<0, 22, 16> Mocs{};
  static constexpr Field<0, 25> ApplicationBuffer{};  // set for views, clear for internal draws
  static constexpr Field<0, 31, 26> Slot{};
  static constexpr AddressField<1> Address{};
  static constexpr DwordField<3> SizeInBytes{};

  // The hardware takes over a new address only with this bit set; otherwise it would keep the
  // slot's earlier one.
  constexpr VertexBuffer() { Set(ModifyAddress); }
};

// One header dword, then four for each buffer, so eight buffers make 33 dwords.
struct VertexBuffers : VariableCommand<1, 0x78080000, VertexBuffer> {
  static constexpr std::string_view Name = "3DSTATE_VERTEX_BUFFERS";

  using VariableCommand::VariableCommand;
};

// Each value is the base-2 logarithm of the index size in bytes: 1 << 2 = 4 for Dword.
enum class IndexFormat : uint32_t { Byte = 0, Word = 1, Dword = 2 };

// The low byte of the preset is the number of dwords less two, here 5 - 2 = 3, as in the other
// fixed commands of two or more dwords. A change of length has to alter both.
struct IndexBuffer : Command<5, 0x780A0003> {
  static constexpr std::string_view Name = "3DSTATE_INDEX_BUFFER";
  static constexpr Field<1, 6, 0> Mocs{};
  static constexpr Field<1, 9, 8, IndexFormat> Format{};
  static constexpr Field<1, 11> ApplicationBuffer{};  // set whenever a view is bound
  static constexpr AddressField<2> Address{};
  static constexpr DwordField<4> SizeInBytes{};
};

// Source passes on what was fetched, the others fill in a constant. The two ones differ in their
// bits: 0x3F800000 as a float, 1 as an integer.
enum class ComponentControl : uint32_t { Source = 1, Zero = 2, FloatOne = 3, IntegerOne = 4 };

struct VertexElement : State<2> {
  static constexpr Field<0, 11, 0> SourceOffset{};
  static constexpr Field<0, 24, 16, SurfaceFormat> SourceFormat{};
  static constexpr Field<0, 25> Valid{};
  static constexpr Field<0, 31, 26> BufferSlot{};
  static constexpr Field<1, 30, 28, ComponentControl> Component0{};
  static constexpr Field<1, 26, 24, ComponentControl> Component1{};
  static constexpr Field<1, 22, 20, ComponentControl> Component2{};
  static constexpr Field<1, 18, 16, ComponentControl> Component3{};

  // Sets all four together, x in the highest bits. Source, Source, Zero and FloatOne expand a
  // two-component position to (x, y, 0, 1) and put 0x11230000 in the component fields of dword 1.
  constexpr void SetComponents(ComponentControl x, ComponentControl y, ComponentControl z,
                               ComponentControl w) {
    Set(Component0, x);
    Set(Component1, y);
    Set(Component2, z);
    Set(Component3, w);
  }
};

struct VertexElements : VariableCommand<1, 0x78090000, VertexElement> {
  static constexpr std::string_view Name = "3DSTATE_VERTEX_ELEMENTS";

  using VariableCommand::VariableCommand;
};

// Describes a single element, so each instanced element needs a command of its own.
struct VfInstancing : Command<3, 0x78490001> {
  static constexpr std::string_view Name = "3DSTATE_VF_INSTANCING";
  static constexpr Field<1, 5, 0> ElementIndex{};
  static constexpr Field<1, 8> Enable{};
  static constexpr DwordField<2> StepRate{};

  constexpr VfInstancing() = default;
  constexpr explicit VfInstancing(uint32_t element) { Set(ElementIndex, element); }
};

// The preset enables component packing.
struct Vf : Command<2, 0x780C0200> {
  static constexpr std::string_view Name = "3DSTATE_VF";
  // Shares dword 0 with the preset, so that dword must not be overwritten as a whole.
  static constexpr Field<0, 8> CutIndexEnable{};
  static constexpr DwordField<1> CutIndex{};
};

struct VfSgvs : Command<2, 0x784A0000> {
  static constexpr std::string_view Name = "3DSTATE_VF_SGVS";
};

struct VfSgvs2 : Command<3, 0x78560001> {
  static constexpr std::string_view Name = "3DSTATE_VF_SGVS_2";
};

// Starts with every component of every element enabled.
struct VfComponentPacking : Command<5, 0x78550003> {
  static constexpr std::string_view Name = "3DSTATE_VF_COMPONENT_PACKING";
  static constexpr FieldArray<1, 4, MaxVertexElements> ComponentMask{};

  constexpr VfComponentPacking() { Dwords[1] = Dwords[2] = Dwords[3] = Dwords[4] = ~0u; }
};

struct VfStatistics : Command<1, 0x680B0000> {
  static constexpr std::string_view Name = "3DSTATE_VF_STATISTICS";
  // A one-dword command carries no length, which leaves bit 0 free for the flag.
  static constexpr Field<0, 0> Enable{};

  constexpr VfStatistics() = default;
  constexpr explicit VfStatistics(bool enable) { Set(Enable, enable); }
};

enum class Topology : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
  LineListAdjacency = 9,
  LineStripAdjacency = 10,
  TriangleListAdjacency = 11,
  TriangleStripAdjacency = 12,
  RectList = 15,
  PatchList1 = 32,
};

// Takes 1 to 32 control points: 3 gives 32 + 3 - 1 = 34. A count of 33 would give 64, which no
// longer fits the six bits of VfTopology::Type.
constexpr Topology PatchList(uint32_t controlPoints) {
  return static_cast<Topology>(static_cast<uint32_t>(Topology::PatchList1) + controlPoints - 1);
}

struct VfTopology : Command<2, 0x784B0000> {
  static constexpr std::string_view Name = "3DSTATE_VF_TOPOLOGY";
  static constexpr Field<1, 5, 0, Topology> Type{};

  constexpr VfTopology() = default;
  constexpr explicit VfTopology(Topology topology) { Set(Type, topology); }
};

struct Primitive : Command<10, 0x7B000008> {
  static constexpr std::string_view Name = "3DPRIMITIVE";
  static constexpr Field<0, 8> PredicateEnable{};
  static constexpr Field<0, 10> IndirectParameters{};  // the five arguments come from registers
  static constexpr Field<1, 8> Indexed{};
  static constexpr DwordField<2> VertexCount{};
  static constexpr DwordField<3> StartVertex{};
  static constexpr DwordField<4> InstanceCount{};
  static constexpr DwordField<5> StartInstance{};
  // Added to each index of an indexed draw before the vertex is fetched; signed, so that indexes
  // can also be shifted down.
  static constexpr DwordField<6, int32_t> BaseVertex{};
};

}  // namespace TORVA::hw
