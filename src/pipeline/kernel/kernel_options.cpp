#include "pipeline/kernel/kernel_options.h"

#include <algorithm>
#include <array>

namespace TORVA {
namespace {

struct QkTarget {
  std::string_view Switch;
  std::initializer_list<int32_t> ProductFamilies;
};

const std::array<QkTarget, 4> QkTargets = {{
    {" -mcpu=BRN ", {18, 19, 20, 22, 23, 24}},
    {" -mcpu=FENNA ", {33, 34, 35, 36, 37, 38, ProductFamilyA}},
    {" -mcpu=CORVO ", {27, 29, 30, 31}},
    {" -mcpu=PX9 ", {1250, 1270, 1272, 1273}},
}};

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string FindStringOption(std::string_view name, std::string_view options) {
  const size_t found = options.find(name);
  if (found == std::string_view::npos) return {};
  const std::string_view rest = options.substr(found + name.size());
  return std::string(rest.begin(), std::ranges::find_if(rest, IsWhiteSpace));
}

int32_t FindIntegerOption(std::string_view name, std::string_view options) {
  if (options.find(name) == std::string_view::npos) return 0;
  return std::stoi(FindStringOption(name, options));
}

void AppendQkSwitches(const AdapterInfo& info, std::string& options) {
  options += " -qkc -I . -I .\\include\\qk ";
  for (const QkTarget& target : QkTargets) {
    if (std::ranges::count(target.ProductFamilies, info.ProductFamily) != 0) {
      options += target.Switch;
      return;
    }
  }
}

}  // namespace TORVA
