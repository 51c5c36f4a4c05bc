# Windows builds: the product, the test widgets and (x86_64) the end-to-end tests.
# zlib linked statically, so the product imports nothing beyond Windows itself
# (FindZLIB would take the import library of zlib1.dll).
find_library(LMF_ZLIB_STATIC NAMES libz.a REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${LMF_ZLIB_STATIC})
# libzip, built from Debian's source as a static library (scripts/lib.sh).
find_package(libzip REQUIRED CONFIG)
# Lua 5.4, built from Debian's source as a static library (scripts/lib.sh,
# lmf_build_lua): the script widget runtime and lmfpack's script check.
find_path(LMF_LUA_INCLUDE lua.h PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(LMF_LUA_LIBRARY NAMES liblua.a PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES lib NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)

set(LMF_WIN_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
set(LMF_STATIC_LINK -static -static-libgcc -static-libstdc++)

add_library(lmfcore STATIC ${LMF_CORE_SOURCES})
target_include_directories(lmfcore PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lmfcore PRIVATE ${LMF_WIN_WARNINGS})
target_compile_definitions(lmfcore PUBLIC ZIP_STATIC)
target_include_directories(lmfcore SYSTEM PRIVATE ${LMF_NLOHMANN_DIR})
target_link_libraries(lmfcore PUBLIC libzip::zip ZLIB::ZLIB)

# The Win32 ports, apart from the entry point, so tests can drive them too.
file(GLOB LMF_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/adapters/win32/*.cpp)
list(REMOVE_ITEM LMF_WIN32_SOURCES ${CMAKE_SOURCE_DIR}/adapters/win32/winmain.cpp)
add_library(lmfwin32 STATIC ${LMF_WIN32_SOURCES})
target_compile_options(lmfwin32 PRIVATE ${LMF_WIN_WARNINGS})
target_compile_definitions(lmfwin32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(lmfwin32 PUBLIC lmfcore gdiplus shell32 comctl32 ole32 advapi32 user32 gdi32 bcrypt)

add_executable(Lumifold WIN32 ${CMAKE_SOURCE_DIR}/adapters/win32/winmain.cpp ${CMAKE_SOURCE_DIR}/res/lumifold.rc)
target_compile_options(Lumifold PRIVATE ${LMF_WIN_WARNINGS})
target_link_libraries(Lumifold PRIVATE lmfwin32 ${LMF_STATIC_LINK})

include(${CMAKE_SOURCE_DIR}/cmake/lmfpack.cmake)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/widgets ${CMAKE_BINARY_DIR}/test-widgets)
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/bench/windows ${CMAKE_BINARY_DIR}/bench)

option(LMF_E2E "Build the end-to-end tests (run through wine64)" OFF)
if(LMF_E2E)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_BINARY_DIR}/e2e)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/stress ${CMAKE_BINARY_DIR}/stress-driver)
endif()
