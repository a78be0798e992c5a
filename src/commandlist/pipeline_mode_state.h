// Which of its two pipelines the hardware has selected, and the commands that take it from one kind
// of work to another. Each command list owns one.

#pragma once

#include <cstddef>
#include <span>

#include "commandlist/pipeline_kind.h"
#include "device/memory/chunk_list.h"
#include "hw/common_commands.h"

namespace TORVA {

class CommandList;
struct PipelineSelectCommands;

enum class SelectWhen {
  Needed,
  Always,
  AlwaysWithExtraMask,
};

class PipelineModeState {
 public:
  explicit PipelineModeState(CommandList& list) : m_list(list) {}

  PipelineKind LastMode() const { return m_lastMode; }
  // A list starts in the belief that the 3D pipeline is selected, whatever its queue.
  hw::Pipeline Selected() const { return m_selected; }

  // The transition goes at the end of the old kind's stream.
  void Switch(PipelineKind kind);

  // Writes the command behind the flushes that it needs.
  void WritePipelineSelect(hw::PipelineSelect select, ChunkList& batch,
                           SelectWhen when = SelectWhen::Needed);
  // Writes the command alone.
  void EmitSelect(hw::PipelineSelect select, ChunkList& batch);
  // Writes a ready-made block: its selection behind the flushes that it needs, then the block's
  // three register loads. Nothing when its pipeline is selected already.
  void WritePipelineSelect(const PipelineSelectCommands& commands, ChunkList& batch);
  // Back to 3D after the driver's own compute work: the bound graphics state's block, or else the
  // selection with the cache partition that the device gives the 3D pipeline.
  void WriteGraphicsPipelineSelect(ChunkList& batch);

  // The next list on the engine expects the 3D pipeline.
  void EmitDeferred3DSelect();
  // Selects GPGPU if the list's last selection was 3D.
  void UndoSelect3D();

  // The last STATE_BASE_ADDRESS for the list's own surface states, if there has been one.
  StreamPosition BaseAddress;

  // Commands to copy when the driver's own draws begin, by the pipeline that they interrupt.
  std::span<const std::byte> BlitEntryFromGraphics;
  std::span<const std::byte> BlitEntryFromCompute;

 private:
  void EmitTransition(PipelineKind kind);
  void EnterGraphics(ChunkList& batch);
  void EnterCompute(ChunkList& batch);
  void EnterBlitMode(ChunkList& batch, bool fromCompute);
  void EnterMetaCommands(ChunkList& batch);
  void EmitStateBaseAddress(ChunkList& batch);
  void FlushForPipelineSelect(hw::Pipeline pipeline, ChunkList& batch);

  PipelineKind m_lastMode = PipelineKind::None;
  hw::Pipeline m_selected = hw::Pipeline::Render;
  bool m_hasSelected = false;
  CommandList& m_list;
};

}  // namespace TORVA
