// The front door: read, optimize, write, and never let anything escape.
#include <exception>
#include <new>
#include <stdexcept>

#include "optimizer_wasm/optimizer.hpp"

namespace optimizer_wasm {
namespace {

// The last resort when not even the error result can be written.
constexpr std::string_view kSerializationFailed = R"({"warnings":["Serialization failed"]})";

std::string fixed_fallback() noexcept {
  try {
    return std::string(kSerializationFailed);
  } catch (...) {
    return {};
  }
}

std::string write_or_fallback(const OptimizeResult& result) noexcept {
  try {
    return write_optimize_result(result);
  } catch (const std::exception& error) {
    try {
      return write_optimize_result(error_result(std::string("Failed to serialize optimizer result: ") + error.what()));
    } catch (...) {
    }
  } catch (...) {
  }
  return fixed_fallback();
}

// A job too large for memory ends as an error result instead of ending the process.
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Optimizer ran out of memory for this job.";
  } catch (const std::length_error&) {
    return "Optimizer ran out of memory for this job.";
  } catch (const std::exception& error) {
    return std::string("Optimizer failed: ") + error.what();
  } catch (...) {
    return "Optimizer failed.";
  }
}

}  // namespace

std::string optimize_cut_plan(std::string_view input_json) noexcept {
  std::exception_ptr failure;
  try {
    auto input = read_optimize_input(input_json);
    if (!input) return write_or_fallback(error_result(std::move(input.error())));
    OptimizeResult result = optimize_with_progress(std::move(*input));
    return write_or_fallback(result);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    return write_or_fallback(error_result(failure_text(failure)));
  } catch (...) {
    return fixed_fallback();
  }
}

}  // namespace optimizer_wasm
