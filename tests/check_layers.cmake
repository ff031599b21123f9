# tests/check_layers.cmake: the library's include rules, checked by ctest (cmake -DROOT=<tree> -P).
#   - a layer includes only itself and the layers below it:
#       builder -> container -> core, graphicset -> graphics -> core;
#   - inside the container, the stream format includes nothing else of the container, and the
#     compressor, decompressor, match finder and codec workspace never include the sections, and
#     the decompressor includes neither the compressor's match finder nor its workspace;
#   - the library includes nothing but the library (nothing of programs/, tests/ or elsewhere);
#   - the files at the top of lib/kz/ (the start-up reset and the object-style layer for tool
#     writers: kz/dat_file.h, kz/graphic_set_files.h, kz/level_pack.h) sit above every layer and
#     may include any of them, and no layer includes them;
#   - an installed header includes no internal one (INTERNAL: the headers that are not installed,
#     separated by commas);
#   - the library calls no terminal or console (those calls are the programs', programs/common);
#   - the library names no fuzz build and no coverage (those choices are fuzz/'s).
# Every broken rule is listed, then the check fails.
cmake_minimum_required(VERSION 3.25)
set(allowed_core core)
set(allowed_container container core)
set(allowed_graphics graphics core)
set(allowed_graphicset graphicset graphics core)
set(allowed_builder builder container core)

set(faults "")
string(REPLACE "," ";" internal "${INTERNAL}")
file(GLOB_RECURSE files RELATIVE "${ROOT}/lib" "${ROOT}/lib/kz/*.h" "${ROOT}/lib/kz/*.cpp")
foreach(file IN LISTS files)
  file(STRINGS "${ROOT}/lib/${file}" lines REGEX "^#include \"")
  string(REGEX MATCH "^kz/([a-z_]+)/" in_layer "${file}")
  set(layer "${CMAKE_MATCH_1}")
  get_filename_component(name "${file}" NAME_WE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "^kz/")
      list(APPEND faults "${file} includes ${included}, which is not part of the library")
      continue()
    endif()
    if(NOT layer)  # the start-up reset, above every layer
      continue()
    endif()
    string(REGEX MATCH "^kz/([a-z_]+)/" in_target "${included}")
    set(target "${CMAKE_MATCH_1}")
    if(NOT target)
      list(APPEND faults "${file} includes ${included}, which is above every layer")
    elseif(NOT target IN_LIST allowed_${layer})
      list(APPEND faults "${file} (${layer}) includes ${included} (${target}), a higher or unrelated layer")
    endif()
    if(file MATCHES "\\.h$" AND NOT file IN_LIST internal AND included IN_LIST internal)
      list(APPEND faults "${file} is installed and includes ${included}, which is not")
    endif()
    if(file STREQUAL "kz/container/stream_format.h" AND target STREQUAL "container")
      list(APPEND faults "${file} includes ${included}: the stream format builds on nothing else of the container")
    endif()
    if(layer STREQUAL "container" AND name MATCHES "^(stream_format|compressor|decompressor|match_finder|codec_workspace)$"
       AND included STREQUAL "kz/container/sections.h")
      list(APPEND faults "${file} includes the sections, which build on it")
    endif()
    if(layer STREQUAL "container" AND name STREQUAL "decompressor"
       AND included MATCHES "^kz/container/(match_finder|codec_workspace|compressor)\\.h$")
      list(APPEND faults "${file} includes ${included}: the decoder needs nothing of the compressor")
    endif()
  endforeach()
endforeach()

# The terminal, the console and the key wait belong to the programs.
foreach(file IN LISTS files)
  file(STRINGS "${ROOT}/lib/${file}" calls REGEX "(tcsetattr|tcgetattr|termios|isatty|ConsoleMode|ReadConsoleInput)")
  if(calls)
    list(APPEND faults "${file} calls the terminal or console, which the programs do")
  endif()
endforeach()

# The library's code is the same in every build: the fuzz build makes its coverage choices in fuzz/.
foreach(file IN LISTS files)
  file(STRINGS "${ROOT}/lib/${file}" marks REGEX "(KZ_FUZZ|[Cc]overage)")
  if(marks)
    list(APPEND faults "${file} is shaped for the fuzz build, whose choices belong in fuzz/")
  endif()
endforeach()

list(LENGTH files checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no library files found under ${ROOT}/lib")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "include rules broken:\n  ${text}")
endif()
message(STATUS "${checked} library files follow the include rules")
