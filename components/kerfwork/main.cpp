/*
 * Hands the process arguments to kerfwork::main and returns its exit status.
 */
#include "kerfwork/main.hpp"

int main(int argc, char** argv) { return kerfwork::main(argc, argv); }
