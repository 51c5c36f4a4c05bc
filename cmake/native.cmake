# Native build: unit tests under ASan and UBSan, fuzz targets, benchmarks.
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ZLIB REQUIRED)
# Debian's libzip CMake package names tools that libzip-dev does not bring.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Lua 5.4 for the script widget's engine tests and lmfpack's script check.
pkg_check_modules(LUA54 REQUIRED IMPORTED_TARGET GLOBAL lua5.4)

# The system's libcrypto for the Crypto port: the native lmfpack, tests,
# fuzzers and benchmarks (the Windows builds have CNG).
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
list(APPEND LMF_CORE_SOURCES ${CMAKE_SOURCE_DIR}/adapters/openssl/crypto_openssl.cpp)

set(LMF_SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(LMF_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The core with sanitizers, for tests and fuzzers. Under clang it also carries
# coverage marks, so libFuzzer is led by the branches of the product's own
# parsers, not only by those of the harness; the sanitizers' runtime answers
# the marks in the tests, which need no libFuzzer. One build serves both.
set(LMF_COVERAGE_MARKS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(LMF_COVERAGE_MARKS -fsanitize=fuzzer-no-link)
endif()
add_library(lmfcore_san STATIC ${LMF_CORE_SOURCES})
target_include_directories(lmfcore_san PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lmfcore_san PUBLIC ${LMF_SANITIZE} ${LMF_COVERAGE_MARKS} PRIVATE ${LMF_WARNINGS})
target_link_options(lmfcore_san PUBLIC ${LMF_SANITIZE})
target_include_directories(lmfcore_san SYSTEM PRIVATE ${LMF_NLOHMANN_DIR})
target_link_libraries(lmfcore_san PUBLIC PkgConfig::LIBZIP ZLIB::ZLIB OpenSSL::Crypto)

# The core as shipped (optimised, no sanitizers), for benchmarks.
add_library(lmfcore_rel STATIC ${LMF_CORE_SOURCES})
target_include_directories(lmfcore_rel PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lmfcore_rel PRIVATE -O2 ${LMF_WARNINGS})
target_include_directories(lmfcore_rel SYSTEM PRIVATE ${LMF_NLOHMANN_DIR})
target_link_libraries(lmfcore_rel PUBLIC PkgConfig::LIBZIP ZLIB::ZLIB OpenSSL::Crypto)

# The fakes of the ports, built once for the unit tests, lmfpack's tests and
# the fuzzers.
file(GLOB LMF_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fakes/*.cpp)
add_library(lmf_fakes STATIC ${LMF_FAKE_SOURCES})
target_compile_options(lmf_fakes PRIVATE ${LMF_WARNINGS})
target_link_libraries(lmf_fakes PUBLIC lmfcore_san)

file(GLOB LMF_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(lmf_unit_tests ${LMF_UNIT_SOURCES})
target_compile_options(lmf_unit_tests PRIVATE ${LMF_WARNINGS})
target_link_libraries(lmf_unit_tests PRIVATE lmf_fakes GTest::gtest GTest::gtest_main)
# The package tests make archives with other writers, from a script in the tree.
target_compile_definitions(lmf_unit_tests PRIVATE LMF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME unit_tests COMMAND lmf_unit_tests)

file(GLOB LMF_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*.cpp)
if(LMF_BENCH_SOURCES)
  # The INI engine's former self runs beside it, from the unit tests' reference copy.
  add_executable(lmf_benchmarks ${LMF_BENCH_SOURCES} ${LMF_FAKE_SOURCES} ${CMAKE_SOURCE_DIR}/tests/unit/ini_reference.cpp)
  target_compile_options(lmf_benchmarks PRIVATE -O2)
  target_link_libraries(lmf_benchmarks PRIVATE lmfcore_rel benchmark::benchmark benchmark::benchmark_main)
  # The script widget's engine (a sample's code) and the Lua it embeds.
  target_sources(lmf_benchmarks PRIVATE ${CMAKE_SOURCE_DIR}/samples/script/engine/script_engine.cpp
                 ${CMAKE_SOURCE_DIR}/samples/script/engine/reload_events.cpp)
  target_link_libraries(lmf_benchmarks PRIVATE PkgConfig::LUA54)
  target_compile_definitions(lmf_benchmarks PRIVATE LMF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

set(LMF_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs as a test")
# Fuzz targets need clang's libFuzzer; each also runs briefly as a test, and
# scripts/fuzz runs them for longer, over the core and fakes with coverage
# marks (above).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  file(GLOB LMF_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
  foreach(src ${LMF_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${LMF_WARNINGS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE lmf_fakes)
    if(name STREQUAL "fuzz_script")
      # The script widget's engine, a sample's code, with the Lua it embeds.
      target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/samples/script/engine/script_engine.cpp
                     ${CMAKE_SOURCE_DIR}/samples/script/engine/reload_events.cpp)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link ${LMF_SANITIZE})
      target_link_libraries(${name} PRIVATE PkgConfig::LUA54)
    endif()
    # New inputs go to a scratch folder; the committed seeds are only read.
    set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${name})
    file(MAKE_DIRECTORY ${scratch})
    add_test(NAME ${name}_smoke
             COMMAND ${name} -max_total_time=${LMF_FUZZ_SECONDS} -rss_limit_mb=2048 ${scratch} ${corpus})
  endforeach()
endif()
