#pragma once
// Runs a function on a thread with a stack of the given size, as the limits are chosen for.

#include <pthread.h>

#include <functional>
#include <stdexcept>

namespace norva::formula::testing {

// Sanitizer builds widen every frame several times over; the limits are chosen for plain builds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kStackScale = 4;
#else
inline constexpr std::size_t kStackScale = 1;
#endif

inline void run_on_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes * kStackScale);
  pthread_t thread;
  const auto trampoline = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, trampoline, &body) != 0) {
    pthread_attr_destroy(&attr);
    throw std::runtime_error("cannot start a thread");
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace norva::formula::testing
