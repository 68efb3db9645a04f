/*
 * Turns a JSON input text into a JSON result text and turns every failure on the way into a result
 * document instead of an exception. The input is parsed and handed to the solver together with an
 * adapter that writes each interim snapshot and passes the bytes to the caller's sink. The final
 * result is then written. A parse failure, a refused input, an allocation failure or any other
 * exception becomes a failed result. If building or writing that failed result also throws, a
 * fixed fallback text is returned, and as a last resort "{}".
 */
#include "nesting_2d_wasm/lib.hpp"

#include <exception>
#include <new>

#include "nesting_2d_wasm/model.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"

namespace nesting_2d_wasm {
namespace {

constexpr std::string_view kFaultError = "The solver stopped on an internal fault.";

// Writing can throw, for example when memory runs out. The fallback is a fixed minimal document
// whose warning names the cause.
std::string write_or_fallback(const model::NestingResult& result) {
  try {
    return model::write_nesting_result(result);
  } catch (const std::bad_alloc&) {
    return model::serialization_fallback_text("not enough memory");
  } catch (const std::exception& e) {
    return model::serialization_fallback_text(e.what());
  } catch (...) {
    return model::serialization_fallback_text("unknown error");
  }
}

model::NestingResult solve_text(std::string_view input_text, const SnapshotSink& sink) {
  auto input = model::read_nesting_input(input_text);
  if (!input) {
    return solver::failed_result("2D nesting input is invalid: " + input.error().text(),
                                 "The input could not be parsed.");
  }
  // A snapshot that cannot be written, or a sink that throws, is swallowed here so the search
  // keeps running.
  const solver::ResultCallback adapter = [&sink](const model::NestingResult& snapshot) {
    std::string bytes;
    try {
      bytes = model::write_nesting_result(snapshot);
    } catch (...) {
      return;  // a snapshot that cannot be written is dropped
    }
    try {
      sink(bytes);
    } catch (...) {
      // The sink owns its failures; the search never hears of them.
    }
  };
  // The adapter is passed only when a sink is set; an empty sink gives the solver a null callback.
  return solver::solve_internal(*input, true, sink ? &adapter : nullptr);
}

}  // namespace

std::string optimize_json_with_snapshots(std::string_view input_text, const SnapshotSink& sink) {
  try {
    try {
      return write_or_fallback(solve_text(input_text, sink));
    } catch (const solver::InputRefused& refused) {
      return write_or_fallback(solver::failed_result(refused.warning, "The input could not be processed."));
    } catch (const std::bad_alloc&) {
      return write_or_fallback(solver::failed_result(
          "2D nesting stopped on an internal fault: not enough memory.", std::string(kFaultError)));
    } catch (const std::exception& e) {
      return write_or_fallback(solver::failed_result(
          std::string("2D nesting stopped on an internal fault: ") + e.what(), std::string(kFaultError)));
    } catch (...) {
      return write_or_fallback(solver::failed_result("2D nesting stopped on an internal fault.",
                                                     std::string(kFaultError)));
    }
  } catch (...) {
    // Reached when even the failed result could not be built or written.
    try {
      return model::serialization_fallback_text("not enough memory");
    } catch (...) {
      return std::string("{}");  // short enough to need no allocation
    }
  }
}

}  // namespace nesting_2d_wasm
