/*
 * Passes the arguments after the program's name to Run, whose result becomes the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/lmfpack/lmfpack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return lmfpack::Run(args, std::cout, std::cerr);
}
