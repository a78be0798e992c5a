// Turns the one list of rows that each DDI table has into the layout of a particular version. A row
// pairs a DDI with its body, and the compiler checks that their signatures agree.

#pragma once

#include <span>
#include <type_traits>

#include "ddi/commandlist/bundle_recording.h"
#include "platform/ddi/tables.h"

namespace TORVA {

inline constexpr DdiVersion Always{};
inline constexpr DdiVersion Since12_10 = DdiVersion::Of(Interface12_10);
inline constexpr DdiVersion Since12_20 = DdiVersion::Of(Interface12_20);
inline constexpr DdiVersion Since12_30 = DdiVersion::Of(Interface12_30);
inline constexpr DdiVersion Since12_40 = DdiVersion::Of(Interface12_40);
inline constexpr DdiVersion Since12_50 = DdiVersion::Of(Interface12_50);
inline constexpr DdiVersion Since12_70 = DdiVersion::Of(Interface12_70);
constexpr DdiVersion SinceBuild(uint32_t build) { return DdiVersion::Of(Interface12_80, build); }

// The body of a DDI that asks nothing of this driver.
template <class... Args>
void NoWork(Args...) noexcept {}

// A row whose slot lies beyond the table's end belongs to a newer version and is passed over.
class TableWriter {
 public:
  TableWriter(std::span<AnyFunction> table, DdiVersion version)
      : m_table(table), m_version(TableVersion(version)) {}

  template <class Signature>
  void Set(Slot<Signature> slot, std::type_identity_t<Signature*> body, DdiVersion since = Always) {
    if (m_version >= since && slot.Position < m_table.size()) {
      m_table[slot.Position] = reinterpret_cast<AnyFunction>(body);
    }
  }

 protected:
  DdiVersion Version() const { return m_version; }

 private:
  std::span<AnyFunction> m_table;
  DdiVersion m_version;
};

class DeviceTableWriter : TableWriter {
 public:
  using TableWriter::TableWriter;

  template <class Signature>
  void Set(Slot<Signature> slot, std::type_identity_t<Signature*> body, DdiVersion since = Always) {
    slot.Position = DeviceTablePosition(slot.Position, Version());
    TableWriter::Set(slot, body, since);
  }

  // For the slots that only interface 12.2 has.
  template <class Signature>
  void SetLegacy(Slot<Signature> slot, std::type_identity_t<Signature*> body) {
    if (Version().Interface == Interface12_2) TableWriter::Set(slot, body);
  }
};

class CommandListTableWriter : TableWriter {
 public:
  CommandListTableWriter(std::span<AnyFunction> table, DdiVersion version,
                         CommandListTableVariant variant)
      : TableWriter(table, version), m_bundle(variant == CommandListTableVariant::Bundle) {}

  // The body of direct lists. A bundle's slot stays null unless a Bundle row fills it.
  template <auto Ddi, typename decltype(Ddi)::Function Body>
  void Direct(DdiVersion since = Always) {
    if (!m_bundle) Set(Ddi, Body, since);
  }

  template <auto Ddi, typename decltype(Ddi)::Function Body>
  void Bundle(DdiVersion since = Always) {
    if (m_bundle) Set(Ddi, Body, since);
  }

  // The body of direct lists, for a call that a bundle records and replays later.
  template <auto Ddi, typename decltype(Ddi)::Function Body>
  void Recorded(DdiVersion since = Always) {
    Direct<Ddi, Body>(since);
    Bundle<Ddi, RecordInBundle<Ddi, Body>>(since);
  }

 private:
  bool m_bundle;
};

void FillDeviceRows(DeviceTableWriter table);
void FillCommandListRows(CommandListTableWriter table);

}  // namespace TORVA
