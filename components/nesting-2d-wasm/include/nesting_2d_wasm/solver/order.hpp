#pragma once
// The instance order of the construction passes (four order modes), the sheet
// opening order, and the helpers built on them.
#include <optional>
#include <string_view>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

// Floating keys in every order of the solver: a value that does not compare is
// read as 0, so each comparator stays a strict weak order.
inline double order_key(double value) { return value == value ? value : 0.0; }

// Whether instance a goes before instance b in order mode `mode` (0 to 3).
bool instance_before(const PartInstance& a, const PartInstance& b,
                     const std::vector<PartDefinition>& definitions, unsigned mode);

// Sorts instances (stable) by the instance order in the given mode.
void sort_instances(std::vector<PartInstance>& instances,
                    const std::vector<PartDefinition>& definitions, unsigned mode);

// Whether sheet definition a goes before sheet definition b when a sheet is opened.
bool sheet_before(std::size_t a, std::size_t b, const SolveContext& context);

// Sheet definitions of the material group that still have quantity left, in sheet
// opening order.
std::vector<std::size_t> sheet_definition_order(const SolveContext& context,
                                                std::string_view material_group,
                                                const std::vector<std::uint64_t>& used_counts);

// The instance list sorted by the instance order: the key by which the driver
// recognizes passes that would repeat earlier work.
std::vector<PartInstance> ordered_instance_key(const std::vector<PartInstance>& instances,
                                               const std::vector<PartDefinition>& definitions,
                                               unsigned mode);

// The part instance a placement holds, by its definition id and instance id.
std::optional<PartInstance> placement_instance(const Placement& placement,
                                               const std::vector<PartDefinition>& definitions);

// What a construction pass does with one locked placement of the input.
enum class LockFate { Laid, UnknownSheet, UnknownPart, Stale };
LockFate lock_fate(const model::LockedPlacementInput& lock, const SolveContext& context);

}  // namespace nesting_2d_wasm::solver
