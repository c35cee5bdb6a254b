# Cross-building for Windows with MinGW-w64; MOLU_ARCH is x86_64 or i686.
# MOLU_THREADS picks the compilers' thread model: posix (the default; its
# C++ runtime has std::mutex, which GoogleTest needs) or win32 (no
# POSIX-threads layer: what the shipped binaries are built with).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT MOLU_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "cmake/mingw.cmake: set MOLU_ARCH to x86_64 or i686 (got '${MOLU_ARCH}')")
endif()
if(NOT MOLU_THREADS)
  set(MOLU_THREADS posix)
endif()
if(NOT MOLU_THREADS MATCHES "^(posix|win32)$")
  message(FATAL_ERROR "cmake/mingw.cmake: MOLU_THREADS is posix or win32 (got '${MOLU_THREADS}')")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${MOLU_ARCH})
set(_prefix ${MOLU_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${_prefix}-gcc-${MOLU_THREADS})
set(CMAKE_CXX_COMPILER ${_prefix}-g++-${MOLU_THREADS})
set(CMAKE_RC_COMPILER ${_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOLU_ARCH MOLU_THREADS)
