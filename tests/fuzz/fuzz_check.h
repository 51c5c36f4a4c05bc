// The fuzz targets' own assertion: a broken rule names itself before the run
// stops, in every build (no NDEBUG can take it away).
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(ok)                                                                 \
  do {                                                                            \
    if (!(ok)) {                                                                  \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #ok); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
