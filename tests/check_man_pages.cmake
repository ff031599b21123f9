# tests/check_man_pages.cmake: the manual pages as a reader sees them, checked by ctest
# (cmake -DROOT=<tree> -DSCDOC=<scdoc> -DGROFF=<groff> -DOUT=<folder> -P).
# Each man/<program>.1.scd is rendered with scdoc and then groff as plain text, and the text (not
# the source) is checked:
#   - no markup is left in it: an underscore or asterisk that scdoc did not take, as in
#     "object_NN_" where the markup stood inside a word;
#   - gsettool's page names every set.ini key as it is written in the file.
# Every fault is listed, then the check fails.
cmake_minimum_required(VERSION 3.25)
set(gsettool_keys
  palette.image palette.ega objectNN.image objectNN.frames objectNN.frame_height
  objectNN.start_frame objectNN.preview_frame objectNN.width objectNN.height terrainNN)

set(faults "")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB pages "${ROOT}/man/*.1.scd")
foreach(source IN LISTS pages)
  get_filename_component(page "${source}" NAME_WLE)  # gsettool.1
  execute_process(COMMAND "${SCDOC}" INPUT_FILE "${source}" OUTPUT_FILE "${OUT}/${page}"
                  RESULT_VARIABLE scdoc_status)
  if(NOT scdoc_status EQUAL 0)
    list(APPEND faults "${page}: scdoc failed (${scdoc_status})")
    continue()
  endif()
  # Plain text: no bold, underline or overstrike, no hyphenation, lines long enough that no key
  # is broken.
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou -rLL=400n -rHY=0 "${OUT}/${page}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE groff_status)
  if(NOT groff_status EQUAL 0)
    list(APPEND faults "${page}: groff failed (${groff_status})")
    continue()
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9.]*_[A-Z][A-Z]*_[A-Za-z0-9.]*" markup "${text}")
  foreach(word IN LISTS markup)
    # Field names such as TRAP_SOUND_EFFECT_ID are words of their own, all capitals.
    if(NOT word MATCHES "^[A-Z0-9_]+$")
      list(APPEND faults "${page}: markup left in the text: ${word}")
    endif()
  endforeach()
  string(REGEX MATCHALL "[A-Za-z0-9.]\\*[A-Za-z0-9.]|^\\*[A-Za-z]" stars "${text}")
  foreach(word IN LISTS stars)
    list(APPEND faults "${page}: markup left in the text: ${word}")
  endforeach()
  if(page STREQUAL "gsettool.1")
    foreach(key IN LISTS gsettool_keys)
      string(FIND "${text}" "${key}" at)
      if(at EQUAL -1)
        list(APPEND faults "${page}: the key ${key} is not in the rendered text")
      endif()
    endforeach()
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "manual pages:\n  ${listed}")
endif()
