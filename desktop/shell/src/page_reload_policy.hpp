#pragma once
// Whether window "main" loads its page again after the page's web process ended
// unexpectedly (a crash, or the memory limit). A fault hit on every start of the page
// (a graphics driver that crashes on its first frame) would reload it in a loop, so a
// few ends close together make the window give up and tell the user instead.
#include <chrono>
#include <deque>
#include <functional>

namespace trv::shell {

// The third end within a minute gives up.
inline constexpr int kPageEndsBeforeGivingUp = 3;
inline constexpr std::chrono::seconds kPageEndsWindow{60};

enum class AfterPageEnd { reload, give_up };

class PageReloadPolicy {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PageReloadPolicy(Clock now = [] { return std::chrono::steady_clock::now(); });

  // Counts an unexpected end at the clock's present time and answers what the window
  // does. Giving up is final for the window: the user has been told to start the program
  // again, and a page that comes back by itself later would only contradict that.
  AfterPageEnd page_ended();

 private:
  Clock now_;
  // The ends inside the window of time, oldest first.
  std::deque<std::chrono::steady_clock::time_point> recent_ends_;
  bool given_up_ = false;
};

}  // namespace trv::shell
