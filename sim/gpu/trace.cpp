/*
 * Copies parts of a trace out into plain vectors or a shorter trace, and prints commands as a name
 * followed by their dwords in hexadecimal, one command to a line.
 */
#include "sim/gpu/trace.h"

#include <cstdio>
#include <ostream>

namespace TORVA::sim {

Trace Trace::Slice(size_t first, size_t last) const {
  // Both ends are clamped, so bounds that are reversed or past the end give an empty trace: of 5
  // commands, Slice(7) takes 5 up to 5.
  last = std::min(last, size());
  return Trace({begin() + std::min(first, last), begin() + last});
}

std::vector<std::string_view> Trace::Names() const {
  std::vector<std::string_view> names;
  for (const TracedCommand& command : m_commands) names.push_back(command.Name);
  return names;
}

std::vector<std::vector<uint32_t>> Trace::Commands() const {
  std::vector<std::vector<uint32_t>> commands;
  for (const TracedCommand& command : m_commands) commands.push_back(command.Dwords);
  return commands;
}

std::vector<uint32_t> Trace::Dwords() const {
  std::vector<uint32_t> dwords;
  for (const TracedCommand& command : m_commands) {
    dwords.insert(dwords.end(), command.Dwords.begin(), command.Dwords.end());
  }
  return dwords;
}

std::ostream& operator<<(std::ostream& out, const TracedCommand& command) {
  out << command.Name;
  for (const uint32_t dword : command.Dwords) {
    // The literal's size counts its terminating null, so the buffer holds exactly a space, eight
    // digits and the null.
    char text[sizeof " 00000000"];
    std::snprintf(text, sizeof text, " %08X", dword);
    out << text;
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Trace& trace) {
  for (const TracedCommand& command : trace) out << command << '\n';
  return out;
}

}  // namespace TORVA::sim
