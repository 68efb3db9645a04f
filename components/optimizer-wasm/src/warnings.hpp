#pragma once
// The run's warning list: each text once, at the place it was first raised.
#include <string>
#include <unordered_set>
#include <vector>

namespace optimizer_wasm {

class Warnings {
 public:
  void add(std::string text) {
    if (seen_.insert(text).second) list_.push_back(std::move(text));
  }
  const std::vector<std::string>& list() const { return list_; }
  std::vector<std::string> take() && { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

}  // namespace optimizer_wasm
