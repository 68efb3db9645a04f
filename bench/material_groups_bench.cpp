// Figures for the material-groups checks and miter planning on large linear runs:
// the checks index rows once, so time should grow linearly with rows and parts.
#include <benchmark/benchmark.h>

#include <string>

#include "trv/common/json.hpp"
#include "trv/material_groups/lib.hpp"

namespace {

using namespace trv;
using namespace trv::material_groups;

// Stock, every cut row and every plan carry this same spec.
json::Value spec_json() {
  return MaterialSpec{"Steel", "S235", "Tube 40x40"}.to_json();
}

// A mitred input with `rows` cut rows of one piece each, every row on its own bar.
json::Value mitred_input(int rows) {
  json::Object options;
  options.set("kerf", json::Value(3.2));
  options.set("trimStart", json::Value(10));
  options.set("trimEnd", json::Value(10));
  json::Object stock_row;
  stock_row.set("id", json::Value("S"));
  stock_row.set("length", json::Value(6000));
  stock_row.set("materialSpec", spec_json());
  json::Array cuts;
  for (int i = 0; i < rows; ++i) {
    json::Object row;
    row.set("id", json::Value("C" + std::to_string(i)));
    row.set("length", json::Value(400.0 + i % 997));
    row.set("quantity", json::Value(1));
    row.set("materialSpec", spec_json());
    miter::MiterSpec ends{(i % 3) * 22.5, -(i % 2) * 45.0, 40, "overall"};
    row.set("miter", ends.to_json());
    cuts.push_back(json::Value(std::move(row)));
  }
  json::Object input;
  input.set("groupingVersion", json::Value(1));
  input.set("miterPlanningVersion", json::Value(1));
  input.set("options", json::Value(std::move(options)));
  input.set("stock", json::Value(json::Array{json::Value(std::move(stock_row))}));
  input.set("cuts", json::Value(std::move(cuts)));
  return json::Value(std::move(input));
}

// What the optimizer would answer for the prepared input: one blank per bar.
json::Value square_result(const json::Value& prepared) {
  json::Array plans;
  for (const json::Value& row : *prepared.get("cuts")->as_array()) {
    json::Object part;
    part.set("sourceCutId", *row.get("id"));
    part.set("length", *row.get("length"));
    part.set("materialSpec", spec_json());
    json::Object plan;
    plan.set("stockDefinitionId", json::Value("S"));
    plan.set("stockLength", json::Value(6000.0));
    plan.set("cuts", json::Value(json::Array{json::Value(std::move(part))}));
    plan.set("trimLoss", json::Value(20.0));
    plan.set("waste", json::Value(5980.0 - *row.get("length")->as_f64()));
    plan.set("materialGroupId", json::Value("g1"));
    plan.set("materialSpec", spec_json());
    plans.push_back(json::Value(std::move(plan)));
  }
  json::Object summary;
  // Total stock is 6000 per plan, matching one bar per row.
  summary.set("totalStockLength", json::Value(6000.0 * static_cast<double>(plans.size())));
  json::Object result;
  result.set("summary", json::Value(std::move(summary)));
  result.set("plans", json::Value(std::move(plans)));
  result.set("unplacedCuts", json::Value(json::Array{}));
  result.set("warnings", json::Value(json::Array{}));
  return json::Value(std::move(result));
}

void BM_Prepare(benchmark::State& state) {
  // The input is built outside the timed loop, so only prepare is measured; SetComplexityN lets
  // the linear fit use the row count.
  json::Value input = mitred_input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(miter::prepare(input));
  state.SetComplexityN(state.range(0));
}

void BM_Restore(benchmark::State& state) {
  json::Value input = mitred_input(static_cast<int>(state.range(0)));
  // The square result comes from the prepared input, as the optimizer would return it, and is
  // built once.
  json::Value square = square_result(*miter::prepare(input));
  for (auto _ : state) {
    // A fresh copy each iteration makes every restore start from the square result. The copy's
    // cost falls inside the timed loop.
    json::Value result = square;
    benchmark::DoNotOptimize(miter::restore(input, result));
  }
  state.SetComplexityN(state.range(0));
}

void BM_ValidateResult(benchmark::State& state) {
  json::Value input = mitred_input(static_cast<int>(state.range(0)));
  json::Value result = square_result(*miter::prepare(input));
  // Restores once and checks that the result validates before timing; if either fails, the
  // benchmark is reported as skipped rather than timing a failing path.
  if (!miter::restore(input, result) || !validate_result(input, result)) {
    state.SkipWithError("restored result does not validate");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(validate_result(input, result));
  state.SetComplexityN(state.range(0));
}

// RangeMultiplier 10 over 100 to 100000 runs 100, 1000, 10000 and 100000 rows, and oN fits the
// times to linear growth.
BENCHMARK(BM_Prepare)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_Restore)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);
BENCHMARK(BM_ValidateResult)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
