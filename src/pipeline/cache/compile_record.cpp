#include "pipeline/cache/compile_record.h"

namespace TORVA {

CompileRecord::CompileRecord(CompileKind kind) : Kind(kind) {
  switch (kind) {
    case CompileKind::GraphicsPipeline: Output.emplace<GraphicsRecords>(); break;
    case CompileKind::ComputePipeline:
    case CompileKind::PatchProgram: Output.emplace<ComputeOutput>(); break;
    case CompileKind::Kernel: Output.emplace<CompiledKernel>(); break;
    case CompileKind::NamedEntries: Output.emplace<NamedEntryCollection>(); break;
    case CompileKind::SingleStage: break;
  }
}

}  // namespace TORVA
