// The build options of kernels: " -D<NAME>=<value>" defines and compiler switches in one string.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/adapter_info.h"

namespace TORVA {

// The value that follows the first occurrence of `name`, which ends in "=", up to the next white
// space; 0 when the name is absent. A malformed number throws std::invalid_argument or
// std::out_of_range, which the DDI frame turns into a failed call.
int32_t FindIntegerOption(std::string_view name, std::string_view options);
// The same text unconverted, or an empty string.
std::string FindStringOption(std::string_view name, std::string_view options);

// The switches that the front end needs for a quick kernel on this GPU.
void AppendQkSwitches(const AdapterInfo& info, std::string& options);

}  // namespace TORVA
