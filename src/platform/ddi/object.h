// How a driver object gets into its handle and out again.

#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "base/exception.h"
#include "base/memory.h"
#include "platform/ddi/handles.h"

namespace TORVA {

// The base of an object that remembers its handle, so that DDIs can be called on its behalf.
template <class T>
class DdiObject : public Immovable {
 public:
  DdiHandle<T> Handle() const { return m_handle; }

 protected:
  explicit DdiObject(DdiHandle<T> handle) : m_handle(handle) {}

 private:
  DdiHandle<T> m_handle;
};

// Constructs Object(handle, args...) into a handle. The handle already leads to the object while
// its constructor runs, and holds null again if that throws.
template <class Object, class Base, class... Args>
Object& CreateObject(DdiHandle<Base> handle, Args&&... args) {
  static_assert(std::is_base_of_v<Base, Object> && alignof(Object) <= ObjectAlignment);
  static_assert(std::is_same_v<Base, Object> || std::has_virtual_destructor_v<Base>,
                "DestroyObject deletes it through its base");
  DdiHandleArea& area = Required(handle.Area);
  area = {};
  void* const block = area.Object = ::operator new(sizeof(Object));
  try {
    Object* const object = new (block) Object(handle, std::forward<Args>(args)...);
    area.Object = static_cast<Base*>(object);
    return *object;
  } catch (...) {
    area.Object = nullptr;
    ::operator delete(block);
    throw;
  }
}

// Does nothing for a handle whose creation failed.
template <class T>
void DestroyObject(DdiHandle<T> handle) noexcept {
  delete handle.Object();
  handle.Area->Object = nullptr;
}

// The object behind a handle argument that the caller had to supply.
template <class T>
T& Required(DdiHandle<T> handle) {
  return Required(handle.ObjectOrNull());
}

}  // namespace TORVA
