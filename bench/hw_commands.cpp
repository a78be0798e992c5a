// Named fields against dwords written by hand: `x_floor` is their ratio, and should be 1.

#include <cstdint>
#include <new>
#include <vector>

#include "bench/floor.h"
#include "hw/vertex_commands.h"

namespace TORVA::bench {
namespace {

// Placement new builds the command directly in the batch, so no temporary is copied.
void PrimitiveByFields(uint32_t* place, uint32_t vertexCount, uint32_t instanceCount) {
  auto& primitive = *new (place) hw::Primitive;
  primitive.Set(primitive.PredicateEnable);
  primitive.Set(primitive.VertexCount, vertexCount);
  primitive.Set(primitive.InstanceCount, instanceCount);
}

// For a fair ratio this must store what PrimitiveByFields does: ten dwords, with the vertex count
// in 2, the instance count in 4 and zeros elsewhere after the header.
void PrimitiveByHand(uint32_t* place, uint32_t vertexCount, uint32_t instanceCount) {
  place[0] = 0x7B000108;
  place[1] = place[3] = place[5] = place[6] = place[7] = place[8] = place[9] = 0;
  place[2] = vertexCount;
  place[4] = instanceCount;
}

void CommandFields(benchmark::State& state) {
  constexpr uint32_t calls = 10'000;
  std::vector<uint32_t> batch(calls * hw::Primitive::DwordCount);
  const auto time = [&](auto* encoder) {
    // Opaque runs once, in the capture, and keeps either encoder from being inlined into the loop.
    // Call i writes its own command, with i as the vertex count.
    return Seconds([&, write = Opaque(encoder)] {
      for (uint32_t i = 0; i < calls; ++i) write(&batch[i * hw::Primitive::DwordCount], i, 1);
    });
  };
  CompareWithFloor(
      state, calls, [&] { return time(PrimitiveByFields); }, [&] { return time(PrimitiveByHand); });
}
BENCHMARK(CommandFields);

}  // namespace
}  // namespace TORVA::bench
