# Cross-builds the library and programs for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread and std::mutex need).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# The programs link libgcc, libstdc++ and winpthread statically, so a .exe needs no DLL beside it.
# Libraries built for the target (libpng, GoogleTest, see cmake/toolchains/mingw-w64-deps.sh) are
# looked for in KZ_WINDOWS_DEPS, build-win-deps beside the source tree unless given.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KZ_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KZ_MINGW_TRIPLE}-windres)

if(NOT DEFINED KZ_WINDOWS_DEPS)
  get_filename_component(KZ_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build-win-deps" ABSOLUTE)
endif()
set(KZ_WINDOWS_DEPS "${KZ_WINDOWS_DEPS}" CACHE PATH "Prefix of the libraries built for Windows")

# Headers, libraries and CMake packages come from the target's tree only; programs run here.
set(CMAKE_FIND_ROOT_PATH /usr/${KZ_MINGW_TRIPLE} ${KZ_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib is linked statically as well (Debian's libz-mingw-w64-dev also has an import library).
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs and the tools the build runs go through Wine, without its debugging messages, by
# way of wine-run.sh, which starts a program again when Wine itself failed to start it.
find_program(KZ_WINE NAMES wine wine64)
if(KZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KZ_WINE})
endif()
