/*
 * Turns numbers, element types, activations and layouts into build option text, and item counts
 * into thread groups; the writer's methods append to one string and return the writer, so chained
 * calls fix the order of the options.
 */
#include "ml/metacommand/kernel_plan.h"

#include <locale>
#include <sstream>

#include "ml/metacommand/checks.h"

namespace TORVA {

std::string FormatOptionFloat(float value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

// Rounds up along x only: 17 columns at a width of 8 give (17 + 7) / 8 = 3 groups. `width` must
// not be 0.
std::array<uint32_t, 3> GroupsCovering(uint64_t columns, uint64_t width, uint64_t rows,
                                       uint64_t planes) {
  return {static_cast<uint32_t>((columns + width - 1) / width), static_cast<uint32_t>(rows),
          static_cast<uint32_t>(planes)};
}

// Nhcw adds no text, so none of the three switches is defined here. Layouts other than Nhwc and
// Nhcw count as BFYX.
std::string_view OutputLayoutSwitch(TensorLayout layout) {
  switch (layout) {
    case TensorLayout::Nhwc:
      return " -DOUTPUT_LAYOUT_BFYX=0 -DOUTPUT_LAYOUT_BYXF=1 -DOUTPUT_LAYOUT_YXFB=0";
    case TensorLayout::Nhcw: return "";
    default: return " -DOUTPUT_LAYOUT_BFYX=1 -DOUTPUT_LAYOUT_BYXF=0 -DOUTPUT_LAYOUT_YXFB=0";
  }
}

OptionWriter& OptionWriter::DefineInteger(const char* name, uint64_t value) {
  // Every value has a 32-bit field in the kernels' option records.
  return Append(" -D").Append(name).Append("=").Append(
      std::to_string(static_cast<uint32_t>(value)));
}

OptionWriter& OptionWriter::Define(const char* name, float value) {
  return Append(" -D").Append(name).Append("=").Append(FormatOptionFloat(value));
}

OptionWriter& OptionWriter::Activation(uint64_t code, float alpha, float beta,
                                       std::string_view suffix) {
  Append(" -D").Append(GetActivationFunctionName(code)).Append(suffix);
  return Define("NL_M", alpha).Define("NL_N", beta);
}

OptionWriter& OptionWriter::UnitType(bool half) {
  if (half) Define("FP16_UNIT_USED", uint64_t{1});
  return Append(half ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float");
}

}  // namespace TORVA
