// The rebuild of a quickly compiled pipeline state into its final form, in a task that the runtime
// runs on a thread of its own choosing. The task builds a replacement, which binding then takes in
// the pipeline state's place; the replacement belongs to the pipeline state.
//
// The holder's mutex serialises a task with the pipeline state's teardown and with a cancel. Inside
// it, the status lock and the replacement lock are each taken alone.

#pragma once

#include "device/task_queue.h"
#include "pipeline/pipeline_state.h"

namespace TORVA {

// Asks for the rebuild once for each priority, unless one has started, finished or been cancelled.
// When the device allows no background work, or the runtime refuses, the rebuild is cancelled and
// the pipeline state keeps its quick form. Any thread may call it.
void RequestRecompile(PipelineState& pipeline, TaskPriority priority) noexcept;

// The replacement once it is ready, and otherwise the pipeline state itself.
PipelineState& ReadyReplacement(PipelineState& pipeline);

RebuildStatus RebuildStatusOf(PipelineState& pipeline);

}  // namespace TORVA
