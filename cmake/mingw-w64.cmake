# Cross-compiling for Windows with Debian's mingw-w64 (the posix-threads
# variant of GCC, whose C++ library has std::thread and std::mutex).
#
#   -DARV_MINGW_TRIPLE=i686-w64-mingw32    32-bit Windows (the default)
#   -DARV_MINGW_TRIPLE=x86_64-w64-mingw32  64-bit Windows
#   -DARV_WIN_DEPS=DIR                     where scripts/win-cross.sh installed the
#                                          libraries Debian ships no Windows build of
#                                          (libdeflate, GoogleTest, CLI11's headers)
#
# Programs are linked statically: they need no DLL beside them and import
# only what Windows itself provides.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)  # Windows 7: GetTimeZoneInformationForYear

# try_compile runs this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARV_MINGW_TRIPLE ARV_WIN_DEPS)
if(NOT ARV_MINGW_TRIPLE)
  set(ARV_MINGW_TRIPLE i686-w64-mingw32)
endif()
if(ARV_MINGW_TRIPLE MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER ${ARV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ARV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ARV_MINGW_TRIPLE} ${ARV_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libz.a rather than the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
if(ARV_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${ARV_WIN_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# A 64-bit time_t on 32-bit Windows too (msvcrt has the 64-bit time
# functions), so that stamps up to 2107 are times.
set(ARV_WIN_DEFINES "-D_WIN32_WINNT=0x0601 -D__MINGW_USE_VC2005_COMPAT")
set(CMAKE_C_FLAGS_INIT "${ARV_WIN_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${ARV_WIN_DEFINES}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
