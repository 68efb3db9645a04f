#pragma once
// The worker program: one optimization per process, from a kind, an input file and
// an output path to a result file with the engine header, and interim layouts of a
// sheet run as numbered preview files beside it.
#include <string_view>

#include "trv/common/error.hpp"

namespace kerfwork {

// The process entry: runs the job given on the command line. Returns 0 once the
// result file is in place, 1 after writing one message line on standard error, or
// 101 after an internal fault.
int main(int argc, char** argv);

// Reads the input, prints the start line, runs the engine named by `kind` ("1d" or
// "2d"), writes the result file atomically and prints the end line. Paths are taken
// as bytes, as the command line gave them.
trv::Result<void> execute(std::string_view kind, std::string_view input_path, std::string_view output_path);

}  // namespace kerfwork
