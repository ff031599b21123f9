# The web build: the library compiled to WebAssembly with emscripten and the page web/ makes of
# it, build-web/kz.html (web/CMakeLists.txt). Configured with
#   emcmake cmake -S . -B build-web
# libpng and zlib are built for WebAssembly from Debian's source packages on the first configure
# (cmake/toolchains/emscripten-deps.sh), into KZ_WEB_DEPS. The programs, tests, benchmarks and fuzz
# targets are native only.
set(KZ_BUILD_PROGRAMS OFF CACHE BOOL "Build packbuilder, dattool and gsettool (they need nlohmann_json)")
set(KZ_BUILD_TESTS OFF CACHE BOOL "Build the test suite")
set(KZ_BUILD_BENCHMARKS OFF CACHE BOOL "Build the benchmarks")
set(KZ_BUILD_FUZZERS OFF CACHE BOOL "Build the fuzz targets (corpus replay without libFuzzer)")
set(KZ_BUILD_PYTHON OFF CACHE BOOL "Build the Python module kz when pybind11 is found")
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
set(KZ_WEB_DEPS "${PROJECT_BINARY_DIR}/web-deps" CACHE PATH "Prefix of libpng and zlib built for WebAssembly")
if(NOT EXISTS "${KZ_WEB_DEPS}/lib/libpng16.a" OR NOT EXISTS "${KZ_WEB_DEPS}/lib/libz.a")
  message(STATUS "Building libpng and zlib for WebAssembly into ${KZ_WEB_DEPS}")
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/cmake/toolchains/emscripten-deps.sh" "${KZ_WEB_DEPS}"
    RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "cmake/toolchains/emscripten-deps.sh ${KZ_WEB_DEPS} failed")
  endif()
endif()
set(ZLIB_LIBRARY "${KZ_WEB_DEPS}/lib/libz.a" CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR "${KZ_WEB_DEPS}/include" CACHE PATH "" FORCE)
set(PNG_LIBRARY "${KZ_WEB_DEPS}/lib/libpng16.a" CACHE FILEPATH "" FORCE)
set(PNG_PNG_INCLUDE_DIR "${KZ_WEB_DEPS}/include" CACHE PATH "" FORCE)
# The library reports refusals as C++ exceptions, which the page catches and shows.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The page's tests (web/CMakeLists.txt) run under ctest in the build folder.
enable_testing()
