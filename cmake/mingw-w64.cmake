# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 (posix threads: std::thread and
# std::mutex need them). The libraries built for Windows (Qt, curl, libzip, zlib, OpenSSL,
# googletest) live under one prefix, given as NURIGOM_WINDOWS_PREFIX (cache or environment);
# packages and libraries are looked up there only, programs on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_nurigom_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_nurigom_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_nurigom_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_nurigom_triple}-windres)
set(CMAKE_AR ${_nurigom_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_nurigom_triple}-ranlib CACHE FILEPATH "")

if(NOT NURIGOM_WINDOWS_PREFIX AND DEFINED ENV{NURIGOM_WINDOWS_PREFIX})
  set(NURIGOM_WINDOWS_PREFIX "$ENV{NURIGOM_WINDOWS_PREFIX}")
endif()
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NURIGOM_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_nurigom_triple})
if(NURIGOM_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${NURIGOM_WINDOWS_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${NURIGOM_WINDOWS_PREFIX}")
  # pkg-config reads the prefix's .pc files, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${NURIGOM_WINDOWS_PREFIX}/lib/pkgconfig:${NURIGOM_WINDOWS_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
