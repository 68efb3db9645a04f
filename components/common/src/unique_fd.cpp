/*
 * Owns at most one file descriptor, where -1 means none; move-assignment closes the held
 * descriptor before taking the other one.
 */
#include "trv/common/unique_fd.hpp"

#include <unistd.h>

namespace trv {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace trv
