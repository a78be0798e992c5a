// What an operator decides about one of its kernels before anything is built: which kernel, the
// options that specialise it, its thread groups and the scalar arguments behind its buffers.
// Planning is pure, so that what creation builds and what recording dispatches follow from one
// description.

#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "ml/kernels/kernels.h"
#include "ml/metacommand/tensor.h"

namespace TORVA {

struct KernelPlan {
  MlKernel Kernel{};
  std::string Options;
  std::array<uint32_t, 3> ThreadGroups{};
  std::vector<uint32_t> Arguments;
};

// Writes build options as " -D<NAME>=<value>": integers in decimal, as 32-bit values, floats with
// six significant digits and a decimal point whatever the locale.
class OptionWriter {
 public:
  template <std::integral T>
  OptionWriter& Define(const char* name, T value) {
    return DefineInteger(name, static_cast<uint64_t>(value));
  }
  OptionWriter& Define(const char* name, float value);
  OptionWriter& Flag(const char* name, bool value) { return Define(name, uint64_t{value}); }
  // Text as it stands, blanks included.
  OptionWriter& Append(std::string_view text) {
    m_options += text;
    return *this;
  }
  // " -D<name of the activation> -DNL_M=... -DNL_N=...", with `suffix` after the name.
  OptionWriter& Activation(uint64_t code, float alpha, float beta, std::string_view suffix = "");
  // LWG_WIDTH, LWG_HEIGHT and LWG_DEPTH, then the element type of the data: FP16_UNIT_USED for
  // half, then UNIT_TYPE.
  OptionWriter& WorkGroupAndUnit(uint64_t width, bool half) {
    Define("LWG_WIDTH", width).Define("LWG_HEIGHT", uint64_t{1}).Define("LWG_DEPTH", uint64_t{1});
    return UnitType(half);
  }
  // The element type of the data: FP16_UNIT_USED for half, then UNIT_TYPE.
  OptionWriter& UnitType(bool half);

  std::string Take() { return std::move(m_options); }

 private:
  OptionWriter& DefineInteger(const char* name, uint64_t value);

  std::string m_options;
};

std::string FormatOptionFloat(float value);

// Thread groups of `width` items along x that cover `columns` items, by `rows` and `planes`.
std::array<uint32_t, 3> GroupsCovering(uint64_t columns, uint64_t width, uint64_t rows,
                                       uint64_t planes = 1);

// The switches that tell a kernel how its tensors are laid out, by the input's layout.
std::string_view OutputLayoutSwitch(TensorLayout layout);

}  // namespace TORVA
