// What the tests of queues share: adapters of each mode, lists of chosen segments, and the GPU's
// operations in words.

#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "queue/command_queue.h"
#include "tests/support/recording.h"

namespace TORVA::test {

using Texts = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

inline AdapterInfo WithMode(AdapterInfo info, bool hardwareQueues, bool shadows = false) {
  info.Features.HardwareQueues = hardwareQueues;
  info.Features.LocalMemory = shadows;
  return info;
}

// Each as "submit render", "signal copy 1" or "wait protected render 2".
inline Texts InWords(const std::vector<sim::GpuOperation>& operations) {
  Texts texts;
  for (const sim::GpuOperation& operation : operations) {
    std::string text = std::array{"submit ", "signal ", "wait "}[ToUnderlying(operation.What)];
    if (operation.Protected) text += "protected ";
    text += std::array{"render", "?", "copy", "?", "?", "compute"}.at(ToUnderlying(operation.Node));
    if (operation.What != sim::GpuOperation::Type::Submit)
      text += " " + std::to_string(operation.Value);
    texts.push_back(text);
  }
  return texts;
}

inline std::vector<sim::GpuOperation> Submissions(const sim::CommandQueue& queue) {
  std::vector<sim::GpuOperation> submissions = queue.Operations;
  std::erase_if(submissions,
                [](const auto& one) { return one.What != sim::GpuOperation::Type::Submit; });
  return submissions;
}

// A list whose segments each hold a no-op with an id, counting up from `firstId`.
class TaggedList : public sim::CommandList {
 public:
  TaggedList(sim::Device& device, uint32_t firstId,
             std::initializer_list<PipelineKind> kinds = {PipelineKind::Graphics},
             const sim::ListOptions& options = {})
      : sim::CommandList(device, options) {
    for (const PipelineKind kind : kinds) {
      Driver().SelectPipeline(kind);
      auto& tag = Driver().Emit<hw::Noop>();
      tag.Set(tag.Identification, firstId++);
    }
    ++Driver().Work.Draws;
    Close();
  }
};

inline Ids TagsOf(const sim::Trace& trace) {
  Ids ids;
  for (const hw::Noop& noop : trace.All<hw::Noop>()) {
    if (const uint32_t id = noop.Get(noop.Identification)) ids.push_back(id);
  }
  return ids;
}

}  // namespace TORVA::test
