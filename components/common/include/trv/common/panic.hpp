#pragma once
// Emulates a fatal internal fault: panic() throws PanicError, a holder of a
// PoisonableMutex that leaves by that throw poisons it, every thread's top catches
// it, and main turns it into exit status 101.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace trv {

class PanicError : public std::runtime_error {
 public:
  explicit PanicError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void panic(const std::string& message);

// A mutex that remembers that a holder ended abnormally. lock() answers nullopt once
// poisoned; callers turn that into their fixed texts ("Database lock unavailable", ...).
template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    Guard(PoisonableMutex& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&&) = default;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    PoisonableMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... Args>
  explicit PoisonableMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  std::optional<Guard> lock() {
    std::optional<Guard> guard(std::in_place, *this);
    if (poisoned_) return std::nullopt;
    return guard;
  }
  bool poisoned() const { return poisoned_; }
  // Test hook: behave as if a holder had panicked.
  void poison_for_test() { poisoned_ = true; }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace trv
