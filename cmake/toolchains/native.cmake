set(KENC_TARGET native)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
