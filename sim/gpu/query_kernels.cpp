/*
 * Turns an array of query slots in GPU memory into packed 64-bit results, in one loop over the
 * queries that the dispatch covers.
 */
#include "sim/gpu/query_kernels.h"

#include <algorithm>

namespace TORVA::sim {

void RunQueryResolve(const Engine& engine, const ProgramRecord& program,
                     const TracedDispatch& dispatch) {
  const std::vector<uint32_t>& arguments = dispatch.Constants;
  const GpuAddress source = uint64_t{arguments.at(1)} << 32 | arguments.at(0);
  const GpuAddress destination = uint64_t{arguments.at(3)} << 32 | arguments.at(2);
  const hw::GpgpuWalker& walker = dispatch.Walker;
  const uint64_t groups = uint64_t{walker.Get(walker.GroupsX)} * walker.Get(walker.GroupsY);
  // With 2 by 1 groups of 64 queries, a request for 200 resolves 128.
  const uint64_t count = std::min<uint64_t>(arguments.at(4), groups * program.Parameters[1]);

  const bool occlusion = program.Parameters[0] == 0;
  if (program.Parameters[0] > 1) throw GpuFault("an unknown query resolve", source);
  for (uint64_t i = 0; i < count; ++i) {
    // Occlusion query 2 subtracts the value at byte 32 from the one at byte 40, and its result
    // lands at byte 16.
    const uint64_t result = occlusion ? engine.Read<uint64_t>(source + 16 * i + 8) -
                                            engine.Read<uint64_t>(source + 16 * i)
                                      : engine.Read<uint64_t>(source + 8 * i);
    engine.Write(destination + 8 * i, result);
  }
}

}  // namespace TORVA::sim
