// A metacommand: one operator, created from the runtime's description, initialised once and then
// executed on any number of command lists. After creation an object is read by every list that
// records it, from any thread, and changes no more.

#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "device/memory/chunk_list.h"
#include "device/memory/gpu_memory_pool.h"
#include "device/pipeline_select.h"
#include "ml/metacommand/catalogue.h"
#include "ml/metacommand/required_sizes.h"
#include "platform/ddi/object.h"

namespace TORVA {

class CommandList;
class Device;

class MetaCommand : public DdiObject<MetaCommand> {
 public:
  // Refuses a description that the driver cannot run, and leaves the handle empty then.
  static void Create(D3D12DDI_HMETACOMMAND handle, Device& device, const Guid& id,
                     Bytes creationRecord);

  virtual ~MetaCommand() = default;

  // Nothing for a stage that the operator passes over; throws for a binding it does not have.
  virtual RequiredSize RequiredParameterSize(MetaCommandStage stage, uint32_t index) const = 0;

  // `parameters` are the runtime's, of the size that it gave.
  virtual void Initialize(CommandList& list, Bytes parameters) const;
  virtual void Execute(CommandList& list, Bytes parameters) const = 0;

  const MetaCommandKind Kind;

 protected:
  MetaCommand(D3D12DDI_HMETACOMMAND handle, Device& device, MetaCommandKind kind);

  Device& m_device;
  // The memory of the objects that the metacommand creates for itself.
  GpuMemoryPool m_hostPool;
  DeviceGpuPool m_memory{m_hostPool};
  // Enters the compute pipeline in the lists that record this metacommand.
  const PipelineSelectCommands m_computeSelect;
};

}  // namespace TORVA
