/*
 * Decides on reloads with a sliding time window: each end drops ends older than the window, counts
 * itself, and gives up for good once the count reaches the limit.
 */
#include "page_reload_policy.hpp"

namespace trv::shell {

PageReloadPolicy::PageReloadPolicy(Clock now) : now_(std::move(now)) {}

AfterPageEnd PageReloadPolicy::page_ended() {
  if (given_up_) return AfterPageEnd::give_up;
  const auto now = now_();
  while (!recent_ends_.empty() && now - recent_ends_.front() >= kPageEndsWindow) recent_ends_.pop_front();
  recent_ends_.push_back(now);
  if (static_cast<int>(recent_ends_.size()) < kPageEndsBeforeGivingUp) return AfterPageEnd::reload;
  given_up_ = true;
  recent_ends_.clear();
  return AfterPageEnd::give_up;
}

}  // namespace trv::shell
