# cmake -DOBJDUMP=<objdump> -DMODULES=<dll;...> -P check_imports.cmake
#
# Fails unless every module imports only libraries that come with Windows.
cmake_minimum_required(VERSION 3.25)
set(windows_libraries
    advapi32 bcrypt comctl32 comdlg32 d3d9 dxva2 evr gdi32 kernel32 mf mfplat msvcrt ntdll ole32 oleaut32
    shell32 shlwapi user32 uxtheme version winmm ws2_32)
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${module}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "${module} imports nothing, which no module built here does")
  endif()
  foreach(import IN LISTS imports)
    # Names come in either case, such as MFPlat.DLL.
    string(TOLOWER "${import}" library)
    string(REGEX REPLACE "dll name: ([^.]+)\\.dll.*" "\\1" library "${library}")
    if(NOT library IN_LIST windows_libraries AND NOT library MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${module} imports ${library}.dll, which Windows does not have")
    endif()
  endforeach()
  message(STATUS "${module}: ${imports}")
endforeach()
