#pragma once
// The linear ("1d") path around the cut optimizer: mitred parts become square blanks
// and back, a grouped input is optimized once per material group and merged.
#include <functional>
#include <string>
#include <string_view>

#include "trv/common/error.hpp"

namespace kerfwork::linear {

// One optimizer call: input document text in, result document text out, never fails.
using Engine = std::function<std::string(std::string_view input_text)>;

// The result text of a linear run, or the one message that ends it. Documents this
// path builds are written with sorted keys; an input without grouping or miter
// planning returns the optimizer's text byte for byte.
trv::Result<std::string> optimize(std::string_view input_text);

// The same with another engine in place of the linear cut optimizer.
trv::Result<std::string> optimize(std::string_view input_text, const Engine& engine);

}  // namespace kerfwork::linear
