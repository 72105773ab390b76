// A process-wide service: a default object plus a hook through which a
// program or a test installs its own (memory, reporting, file server,
// preprocessor, evaluator, localization, file primitives).
//
// Reading and swapping the hook are atomic, so a worker thread that asks for
// the service while the main thread swaps it sees either object, never a torn
// pointer. Swapping does not wait for calls in flight on the old object: a
// program installs its objects before it starts threads, and keeps them alive.
// Header only and free of system headers: the platform layer uses it too.
#pragma once

#include <atomic>

namespace Platform {

// `Interface` is what callers use; `DefaultObject` gives the object in force
// while nothing is installed (it must live until the process ends).
template <class Interface, Interface& (*DefaultObject)()>
class ServiceHook {
 public:
  using Type = Interface;
  constexpr ServiceHook() = default;
  ServiceHook(const ServiceHook&) = delete;
  ServiceHook& operator=(const ServiceHook&) = delete;

  Interface& Get() const {
    Interface* installed = _installed.load(std::memory_order_acquire);
    return installed ? *installed : DefaultObject();
  }
  // Installs `object` (null restores the default); returns what was
  // installed before, null for the default.
  Interface* Set(Interface* object) { return _installed.exchange(object, std::memory_order_acq_rel); }
  bool IsDefault() const { return _installed.load(std::memory_order_acquire) == nullptr; }

 private:
  std::atomic<Interface*> _installed{nullptr};
};

// Installs an object for the lifetime of a scope and puts back whatever was
// in force before, on every exit path (tests, temporary overrides).
template <class Hook>
class ScopedServiceOverride {
 public:
  ScopedServiceOverride(Hook& hook, typename Hook::Type* object) : _hook(hook), _previous(hook.Set(object)) {}
  ~ScopedServiceOverride() { _hook.Set(_previous); }
  ScopedServiceOverride(const ScopedServiceOverride&) = delete;
  ScopedServiceOverride& operator=(const ScopedServiceOverride&) = delete;

 private:
  Hook& _hook;
  typename Hook::Type* _previous;
};

}  // namespace Platform
