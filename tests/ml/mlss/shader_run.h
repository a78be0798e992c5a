// Runs the library's shaders on the CPU OpenCL runtime as a host would: the registry's source of
// the shader's kernel, built with the shader's options, over its dispatches and their arguments,
// with buffers bound from regions by tensor index.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ml/mlss/library.h"
#include "ml/mlss/selectors.h"
#include "ml/mlss/shader.h"
#include "sim/gpu/opencl_runner.h"

namespace MLSS::test {

inline constexpr int NoRegion = -1;

// The region that holds each tensor index (input, filter, bias, output, extra), or NoRegion.
using TensorRegions = std::array<int, 5>;

// The kernel's buffer arguments. Convolution shaders name each tensor's position in
// argumentSlots, absent tensors closing up; the others take their inputs in index order (C only
// when present), then the output.
inline std::vector<uint32_t> BufferRegions(const ShaderImpl& shader, const TensorRegions& tensors) {
  std::vector<std::pair<uint32_t, uint32_t>> slots;  // Position, region.
  for (uint32_t t = 0; t < tensors.size(); ++t) {
    if (tensors[t] == NoRegion) continue;
    const uint32_t position = shader.argumentSlots.empty() ? t : shader.argumentSlots.at(t);
    slots.push_back({position, static_cast<uint32_t>(tensors[t])});
  }
  std::sort(slots.begin(), slots.end());
  std::vector<uint32_t> regions;
  for (const auto& slot : slots) regions.push_back(slot.second);
  // The mask pass counts two buffers but writes only its output.
  EXPECT_LE(regions.size(), shader.bufferCount);
  return regions;
}

inline void RunShader(const ShaderImpl& shader, const TensorRegions& tensors,
                      std::vector<std::vector<std::byte>>& regions) {
  ASSERT_NE(shader.entry->source, nullptr) << "no source for the shader's kernel";
  std::string options;
  shader.GetBuildOptions(options);
  const std::string_view source(shader.entry->source, shader.entry->sourceSize - 1);
  const std::vector<uint32_t> buffers = BufferRegions(shader, tensors);
  std::vector<std::span<std::byte>> spans(regions.begin(), regions.end());
  for (uint32_t dispatch = 0; dispatch < shader.dispatchCount; ++dispatch) {
    std::vector<uint32_t> words(ShaderImpl::MaxArguments);
    std::array<uint32_t, 3> groups{};
    shader.GetDispatchArgs(dispatch, words.data(), groups.data(), 0);
    std::vector<TORVA::sim::OpenClArgument> arguments;
    for (uint32_t region : buffers) arguments.push_back(TORVA::sim::OpenClArgument::Buffer(region));
    for (uint32_t i = 0; i < shader.argumentCount; ++i) {
      arguments.push_back(TORVA::sim::OpenClArgument::Scalar(words[i]));
    }
    TORVA::sim::RunOpenClKernel({shader.entry->entryName, source, options}, arguments, spans,
                                groups);
  }
}

// Bytes of values of type T.
template <class T>
std::vector<std::byte> BytesOf(const std::vector<T>& values) {
  std::vector<std::byte> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

template <class T>
std::vector<T> ValuesOf(std::span<const std::byte> bytes, size_t offset, size_t count) {
  std::vector<T> values(count);
  std::memcpy(values.data(), bytes.data() + offset, count * sizeof(T));
  return values;
}

}  // namespace MLSS::test

namespace MLSS::test {

// The regions of a laid-out run: the description's tensors, then the metacommand's two buffers.
inline constexpr int PersistentRegion = 4, TemporaryRegion = 5;

inline uint64_t ElementBytes(const TORVA::MetaCommandTensorDesc& t) { return t.ElementSize(); }

// Lays the shader's buffers out, then runs as a host would: initialisation copies kept tensors
// into the persistent buffer and runs the passes, execution runs the shader. `regions` holds the
// four tensors' bytes (the output's to be written); the two buffers are added behind them.
inline void RunLaidOut(ShaderHolder& holder, const BufferTensors& tensors,
                       std::vector<std::vector<std::byte>>& regions) {
  uint64_t persistent = 0, temporary = 0;
  LayoutShaderBuffers(holder, tensors, persistent, temporary);
  regions.resize(6);
  regions[PersistentRegion].assign(persistent, std::byte{0});
  regions[TemporaryRegion].assign(temporary, std::byte{0});
  ShaderImpl& shader = *holder.shader;

  TensorRegions main{NoRegion, NoRegion, NoRegion, 3, NoRegion};
  if (ShaderHolder* auxiliary = shader.GetOutputTransformShader()) {
    RunShader(*auxiliary->shader, {NoRegion, NoRegion, NoRegion, PersistentRegion, NoRegion},
              regions);
    main[ExtraIndex] = PersistentRegion;
  }
  const TORVA::MetaCommandTensorDesc* inputs[] = {&tensors.first, &tensors.second,
                                                  &tensors.third.Desc};
  const int count = tensors.third.IsNull != 0 ? 2 : 3;
  for (int t = 0; t < count; ++t) {
    const TORVA::MetaCommandTensorDesc& tensor = *inputs[t];
    const uint32_t j = shader.swapInputs && t < 2 ? 1 - t : t;
    const bool kept = tensor.Flags != 0;
    if (shader.GetInputTransformKind(j) == TransformKind::None) {
      if (kept) {
        const uint64_t at = shader.GetInputOffset(j) * ElementBytes(tensor);
        EXPECT_LE(at + regions[t].size(), regions[PersistentRegion].size());
        std::memcpy(regions[PersistentRegion].data() + at, regions[t].data(), regions[t].size());
      }
      main[j] = kept ? PersistentRegion : t;
      continue;
    }
    const int region = kept ? PersistentRegion : TemporaryRegion;
    ShaderHolder* pass = shader.GetInputTransformShader(j);
    EXPECT_NE(pass, nullptr);
    if (!pass) return;
    RunShader(*pass->shader, {t, NoRegion, NoRegion, region, NoRegion}, regions);
    main[j] = region;
  }
  RunShader(shader, main, regions);
}

}  // namespace MLSS::test
