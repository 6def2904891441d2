# Language level, warnings and link options of every target of the project.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(CMAKE_CXX_FLAGS_RELEASE "-O2")
if(NOT KENC_ASSERTIONS)
  add_compile_definitions(NDEBUG)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Werror>")
add_compile_definitions(NOMINMAX)

# Includes name their layer: "engine/core/...", "common/trace/...".
include_directories(${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/multimedia/dshowflt)

if(WIN32)
  enable_language(RC)
  add_compile_definitions(UNICODE _UNICODE WINVER=0x0601 _WIN32_WINNT=0x0601)
  # With the compiler's run-time linked in, a module imports only Windows' own libraries.
  add_link_options(-static)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_SHARED_MODULE_PREFIX "")
else()
  # Wine's headers supply the Windows types.
  find_path(WINE_WINDOWS_INCLUDE_DIR windows.h PATH_SUFFIXES wine/wine/windows wine/windows REQUIRED)
  include_directories(SYSTEM ${WINE_WINDOWS_INCLUDE_DIR})
endif()

if(KENC_SANITIZE)
  # Debug information in DWARF 4 is what the sanitizers' symbolizer falls back on.
  add_compile_options(-O1 -gdwarf-4 -gline-tables-only -fno-omit-frame-pointer
                      -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Flags for the one source file of each instruction set. GCC for Windows can spill AVX registers to a
# misaligned stack, which unaligned moves make harmless.
set(KENC_SSE41_FLAGS -msse4.1)
set(KENC_AVX2_FLAGS -mavx2 $<$<BOOL:${WIN32}>:-Wa,-muse-unaligned-vector-move>)
