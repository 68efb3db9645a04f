// Development command: reads one optimizer input document from a file (or standard
// input when no file or "-" is given) and prints the result document.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "optimizer_wasm/optimizer.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: optimize-cut-plan [input.json|-]\n";
    return 2;
  }
  std::string input;
  if (argc == 2 && std::string(argv[1]) != "-") {
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "optimize-cut-plan: cannot open " << argv[1] << "\n";
      return 1;
    }
    input.assign(std::istreambuf_iterator<char>(file), {});
  } else {
    input.assign(std::istreambuf_iterator<char>(std::cin), {});
  }
  const std::string result = optimizer_wasm::optimize_cut_plan(input);
  std::fwrite(result.data(), 1, result.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
