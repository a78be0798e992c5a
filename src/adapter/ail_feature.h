// The two kinds of per-application workaround switch: one that can be enabled, and an inert one.

#pragma once

#include <atomic>
#include <string_view>

namespace TORVA {

class AilFeature_Base {
 public:
  static constexpr std::string_view NoName = "NONE";

  virtual void Enable() = 0;
  virtual void Disable() = 0;

  bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  std::string_view Name() const { return m_name; }

 protected:
  explicit AilFeature_Base(std::string_view name = NoName) : m_name(name) {}
  ~AilFeature_Base() = default;

  void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }

 private:
  std::string_view m_name;
  // Atomic because a map that fails disables AilEnableUploadHeapLocalMemory while others read it.
  std::atomic<bool> m_enabled = false;
};

class AilFeature_Enabled : public AilFeature_Base {
 public:
  AilFeature_Enabled() = default;
  explicit AilFeature_Enabled(std::string_view name) : AilFeature_Base(name) {}
  virtual ~AilFeature_Enabled() = default;

  void Enable() override { SetEnabled(true); }
  void Disable() override { SetEnabled(false); }
};

class AilFeature_Disabled : public AilFeature_Base {
 public:
  AilFeature_Disabled() = default;
  virtual ~AilFeature_Disabled() = default;

  void Enable() override {}
  void Disable() override {}
};

}  // namespace TORVA
