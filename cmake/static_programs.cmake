# How the programs are linked: KZ_STATIC_PROGRAMS makes each one a static position-independent
# executable (-static-pie), with the C and C++ runtimes, libpng, zlib and giflib inside. Such a
# program starts without the dynamic loader: no libraries to find, map and relocate, no symbol
# lookups, fewer pages to fault in. A packbuilder run or a dattool run over 250 files spends a
# tenth of its time or more starting, and every call into the C library then goes straight to it.
# Being position-independent, the program still loads at a random address.
#
#   AUTO (the default)  on where it can be: an ELF system whose compiler links and runs a static-pie
#                       program with libpng and zlib (and giflib, when its header is there), the
#                       library itself static and the build not sanitized or for libFuzzer;
#                       otherwise off, with a message saying why
#   ON                  the same, and a configure error where it cannot be
#   OFF                 the shared runtimes and libraries, as the Debian package wants them (its
#                       policy: one copy of each library on the system, so that security updates
#                       reach every program; cpack -G DEB refuses a static build)
#
# When on, the libraries the build finds are their static archives (libpng.a, libz.a, libgif.a),
# for every target of the build; the installed CMake package and kz.pc still find the user's own.
# Included before the libraries are looked for; sets kz_static_programs to ON or OFF.
set(KZ_STATIC_PROGRAMS AUTO CACHE STRING
  "Link the programs as static executables: AUTO (where this system can), ON or OFF")
set_property(CACHE KZ_STATIC_PROGRAMS PROPERTY STRINGS AUTO ON OFF)
# The option's earlier name linked the C++ runtime alone, which every system could: its ON becomes
# AUTO, its OFF stays OFF.
if(DEFINED KZ_STATIC_LIBSTDCXX)
  if(KZ_STATIC_LIBSTDCXX)
    set(kz_old_value AUTO)
  else()
    set(kz_old_value OFF)
  endif()
  message(DEPRECATION "KZ_STATIC_LIBSTDCXX is now KZ_STATIC_PROGRAMS (which also links the C library, "
    "libpng, zlib and giflib in): KZ_STATIC_PROGRAMS=${kz_old_value}")
  set_property(CACHE KZ_STATIC_PROGRAMS PROPERTY VALUE ${kz_old_value})
  unset(KZ_STATIC_LIBSTDCXX CACHE)
  unset(KZ_STATIC_LIBSTDCXX)
endif()

string(TOUPPER "${KZ_STATIC_PROGRAMS}" kz_static_request)
if(NOT kz_static_request MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "KZ_STATIC_PROGRAMS is \"${KZ_STATIC_PROGRAMS}\": AUTO, ON or OFF")
endif()

# Why the programs cannot be static here, or empty.
set(kz_static_obstacle "")
if(kz_static_request STREQUAL "OFF")
  set(kz_static_obstacle "KZ_STATIC_PROGRAMS=OFF")
elseif(NOT KZ_BUILD_PROGRAMS)
  set(kz_static_obstacle "no programs are built")
elseif(BUILD_SHARED_LIBS)
  string(CONCAT kz_static_obstacle "the library is shared (BUILD_SHARED_LIBS=ON): each program "
    "would hold a C++ runtime of its own beside the one libkz.so loads")
elseif(KZ_SANITIZE OR KZ_LIBFUZZER)
  set(kz_static_obstacle "the sanitizers and libFuzzer need the shared runtimes")
elseif(WIN32)
  set(kz_static_obstacle "on Windows the toolchain decides (the mingw-w64 one links everything in)")
elseif(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" OR CMAKE_CROSSCOMPILING)
  set(kz_static_obstacle "static-pie is for ELF systems, and the check runs a program")
else()
  include(CheckCXXSourceRuns)
  include(CheckIncludeFileCXX)
  check_include_file_cxx(gif_lib.h KZ_HAVE_GIF_HEADER)
  set(kz_probe_libraries png z)
  set(kz_probe_gif "")
  if(KZ_HAVE_GIF_HEADER)
    list(PREPEND kz_probe_libraries gif)
    set(kz_probe_gif "#include <gif_lib.h>\nconst char* (*gif)(int) = GifErrorString;\n")
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  set(CMAKE_REQUIRED_LIBRARIES ${kz_probe_libraries})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_runs("${kz_probe_gif}
#include <iostream>
#include <png.h>
#include <zlib.h>
int main() {
  std::cout << \"\";
  return png_access_version_number() != 0 && zlibVersion()[0] != 0 ? 0 : 1;
}" KZ_STATIC_PIE_WORKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(NOT KZ_STATIC_PIE_WORKS)
    list(JOIN kz_probe_libraries ", " kz_probe_list)
    string(CONCAT kz_static_obstacle "a static-pie program with the static archives of "
      "${kz_probe_list} does not link and run here (libc.a and the libraries' .a files are needed)")
  endif()
endif()

if(kz_static_obstacle STREQUAL "")
  set(kz_static_programs ON)
  message(STATUS "The programs are linked static-pie (KZ_STATIC_PROGRAMS=${KZ_STATIC_PROGRAMS})")
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${CMAKE_STATIC_LIBRARY_SUFFIX})
else()
  set(kz_static_programs OFF)
  if(kz_static_request STREQUAL "ON")
    message(FATAL_ERROR "KZ_STATIC_PROGRAMS=ON, but ${kz_static_obstacle}")
  elseif(kz_static_request STREQUAL "AUTO")
    message(STATUS "The programs are not linked static-pie: ${kz_static_obstacle}")
  endif()
endif()

# A build folder switched from one way to the other looks for its libraries again: a static program
# cannot link a shared library, and a shared build must not carry a static copy of one. (A folder
# configured before this option found the shared ones.)
set(kz_static_before OFF)
if(DEFINED CACHE{KZ_STATIC_PROGRAMS_USED})
  set(kz_static_before ${KZ_STATIC_PROGRAMS_USED})
endif()
if(NOT kz_static_before STREQUAL kz_static_programs)
  foreach(kz_library_var PNG_LIBRARY_RELEASE PNG_LIBRARY_DEBUG PNG_LIBRARY ZLIB_LIBRARY_RELEASE
      ZLIB_LIBRARY_DEBUG ZLIB_LIBRARY GIF_LIBRARY)
    unset(${kz_library_var} CACHE)
  endforeach()
endif()
set(KZ_STATIC_PROGRAMS_USED ${kz_static_programs} CACHE INTERNAL "How the libraries in the cache were found")
