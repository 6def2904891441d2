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

if(WIN32)
  # Type libraries are compiled by the cross toolchain's IDL compiler over Wine's IDL files. What they import,
  # stdole2.tlb, must be that of the target's own architecture: Wine's libraries for it carry one, and
  # scripts/build installs those of the target that it builds.
  find_program(KENC_WIDL ${MINGW_TRIPLE}-widl REQUIRED)
  find_path(KENC_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_DEFAULT_PATH REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KENC_STDOLE2_PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  else()
    set(KENC_STDOLE2_PATHS /usr/lib/i386-linux-gnu/wine/i386-windows)
  endif()
  find_path(KENC_STDOLE2_DIR stdole2.tlb PATHS ${KENC_STDOLE2_PATHS} NO_DEFAULT_PATH NO_CACHE REQUIRED)

  # kenc_add_typelib(<output> <idl>): compiles the IDL file, relative to the calling folder, into <output>.
  function(kenc_add_typelib output idl)
    add_custom_command(OUTPUT ${output}
      COMMAND ${KENC_WIDL} -t -I ${KENC_WINE_IDL_DIR} -L ${KENC_STDOLE2_DIR} -o ${output}
              ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
      DEPENDS ${idl}
      COMMENT "Compiling the type library ${idl}")
  endfunction()
endif()
