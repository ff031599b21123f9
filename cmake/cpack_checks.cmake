# Read by cpack before it makes each package of this project.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_KZ_STATIC_LIBSTDCXX)
  message(FATAL_ERROR "the Debian package wants programs on the shared C++ runtime, and this build "
    "links it into them: configure a build with -DKZ_STATIC_LIBSTDCXX=OFF and make the package there")
endif()
