#pragma once
// Emulates a fatal internal fault: panic() runs the panic hook on the panicking
// thread and throws PanicError, a holder of a PoisonableMutex that leaves by that
// throw (or any other exception) poisons it, every thread's top catches it
// (catch_panic), and main turns it into exit status 101 (kPanicExitStatus).
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>

namespace trv {

inline constexpr int kPanicExitStatus = 101;

class PanicError : public std::runtime_error {
 public:
  explicit PanicError(const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), location_(location_text(where)) {}
  PanicError(const std::string& message, std::string location)
      : std::runtime_error(message), location_(std::move(location)) {}

  std::string message() const { return what(); }
  // "file:line:column" of the panic.
  const std::string& location() const { return location_; }
  // The standard text of a panic: "panicked at <location>:\n<message>".
  std::string report() const { return "panicked at " + location_ + ":\n" + message(); }

  static std::string location_text(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
  }

 private:
  std::string location_;
};

// Runs the panic hook, then throws PanicError.
[[noreturn]] void panic(const std::string& message, std::source_location where = std::source_location::current());

// The hook every panic runs on its own thread before unwinding. The default one
// writes "thread '<name>' panicked at <location>:\n<message>" to standard error.
// Answers the previous hook so a new one can pass the panic on.
using PanicHook = std::function<void(const PanicError&)>;
PanicHook set_panic_hook(PanicHook hook);
PanicHook default_panic_hook();
// Runs the current hook for `error` (used for faults that did not come from panic()).
void run_panic_hook(const PanicError& error);

// For the top of a thread or of main: runs body and answers true, or answers false
// when it ended by an exception. A PanicError has already been reported by the hook;
// any other exception is reported through the hook as a panic with its text.
template <class Body>
bool catch_panic(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const PanicError&) {
    return false;
  } catch (const std::exception& fault) {
    run_panic_hook(PanicError(fault.what(), std::string("<unknown>")));
    return false;
  } catch (...) {
    run_panic_hook(PanicError("Box<dyn Any>", std::string("<unknown>")));
    return false;
  }
}

// A mutex that remembers that a holder ended abnormally. lock() answers nullopt once
// poisoned (for the rest of the process); callers turn that into their fixed texts
// ("Database lock unavailable", ...).
template <class T>
class PoisonableMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonableMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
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
    if (poisoned_.load()) return std::nullopt;
    return guard;
  }
  bool poisoned() const { return poisoned_.load(); }
  // Test hook: behave as if a holder had panicked.
  void poison_for_test() { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  T value_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace trv
