# Run by cpack after it has made the Debian packages (CPACK_POST_BUILD_SCRIPTS). CPack gives a
# package with a shared library in /usr/lib a postinst and a postrm whose only work is to run
# ldconfig; Debian renews the loader's cache through libc's ldconfig trigger instead, which the
# library's package activates (its triggers file). This takes those two scripts out of the
# library's package and makes the package again with dpkg-deb. A script that does anything else
# stops the packaging: it would need a decision, not a silent removal.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^libquorvel[0-9]+_.*\\.deb$")
    continue()
  endif()
  set(root "${package}.root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${root}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed")
  endif()
  foreach(script postinst postrm)
    set(path "${root}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" lines)
    # What is left when the lines CPack writes around the ldconfig call are taken away.
    list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
    if(lines)
      message(FATAL_ERROR "${name}: ${script} does more than run ldconfig: ${lines}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${root}" "${package}" OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${root}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${package} failed")
  endif()
endforeach()
