# Third-party code. scripts/build installs all of it; none of it lives in the repository.

# The Media SDK's API headers serve all targets, although Debian packages them for Linux.
find_path(MFX_INCLUDE_DIR mfxvideo++.h PATHS /usr/include/mfx NO_DEFAULT_PATH REQUIRED)
add_library(mfx::headers INTERFACE IMPORTED)
target_include_directories(mfx::headers INTERFACE ${MFX_INCLUDE_DIR})

if(WIN32)
  set(X265_ROOT "" CACHE PATH "Installation prefix of a static x265 for this target")
  find_path(X265_INCLUDE_DIR x265.h PATHS ${X265_ROOT}/include NO_DEFAULT_PATH REQUIRED)
  find_library(X265_LIBRARY x265 PATHS ${X265_ROOT}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(x265::x265 STATIC IMPORTED)
  set_target_properties(x265::x265 PROPERTIES IMPORTED_LOCATION ${X265_LIBRARY}
                                              INTERFACE_INCLUDE_DIRECTORIES ${X265_INCLUDE_DIR})
endif()
