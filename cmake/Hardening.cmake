# Debian's hardening, as dpkg-buildflags gives it with hardening=+all (stack protector, format
# checks, fortified libc calls, full RELRO and immediate binding), for the builds that optimise:
# _FORTIFY_SOURCE needs optimisation. The optimisation itself stays the build type's; the
# sanitizer and fuzzer builds go without, since fortified calls hide what those look for.
option(SCANLET_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(SCANLET_DPKG_BUILDFLAGS dpkg-buildflags)
if(SCANLET_HARDENING AND SCANLET_DPKG_BUILDFLAGS AND NOT SCANLET_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_${kind}_MAINT_STRIP=-g -O2" ${SCANLET_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(kind STREQUAL "LDFLAGS")
        add_link_options("$<${optimised}:${flag}>")
      else()
        add_compile_options("$<${optimised}:${flag}>")
      endif()
    endforeach()
    list(JOIN flags " " joined)
    string(APPEND hardening_summary " ${joined}")
  endforeach()
  message(STATUS "Debian's hardening (dpkg-buildflags) in optimised builds:${hardening_summary}")
endif()
