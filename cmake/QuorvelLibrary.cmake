# The conversion core as a library for other programs: the public headers of include/quorvel/, a
# shared library libquorvel.so.MAJOR that exports only their symbols, the static libquorvel.a, a
# CMake package (find_package(Quorvel 2.0 REQUIRED) -> Quorvel::core, Quorvel::core_static) and
# quorvel.pc; and the Python module over the same API (python/).
#
# Both libraries are the objects of quorvel-core, the target the programs link: they are compiled
# once, position-independent and with hidden visibility, and the shared library takes the whole
# archive. Whatever the core links (a new image library, an engine) is linked by the shared
# library too and written into the static package's link list when the configuration ends.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed files without a component of their own belong to the programs' package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

configure_file(${CMAKE_SOURCE_DIR}/include/quorvel/Version.h.in ${CMAKE_BINARY_DIR}/include/quorvel/Version.h @ONLY)
target_include_directories(quorvel-core PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/include)
set_target_properties(quorvel-core PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorvel-shared.cpp
  CONTENT "// libquorvel.so is the whole of the core's archive; this file only gives the target a source.\n")
add_library(quorvel-shared SHARED ${CMAKE_BINARY_DIR}/quorvel-shared.cpp)
add_library(Quorvel::core ALIAS quorvel-shared)
target_link_libraries(quorvel-shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvel-core>")
target_include_directories(quorvel-shared PUBLIC
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(quorvel-shared PROPERTIES
  OUTPUT_NAME quorvel
  EXPORT_NAME core
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(quorvel-shared PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/libquorvel.map)
set_property(TARGET quorvel-shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/libquorvel.map)
if(NOT QUORVEL_SANITIZE AND NOT QUORVEL_FUZZ)
  # Every library the core needs is linked (no symbol left for the program to bring).
  target_link_options(quorvel-shared PRIVATE -Wl,--no-undefined)
endif()

set(QUORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
install(TARGETS quorvel-shared EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES $<TARGET_FILE:quorvel-core> RENAME libquorvel.a DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES
    ${CMAKE_SOURCE_DIR}/include/quorvel/quorvel.h
    ${CMAKE_SOURCE_DIR}/include/quorvel/Converter.h
    ${CMAKE_SOURCE_DIR}/include/quorvel/Export.h
    ${CMAKE_SOURCE_DIR}/include/quorvel/Options.h
    ${CMAKE_SOURCE_DIR}/include/quorvel/Progress.h
    ${CMAKE_SOURCE_DIR}/include/quorvel/Report.h
    ${CMAKE_BINARY_DIR}/include/quorvel/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel COMPONENT development)
install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${QUORVEL_CMAKE_DIR} COMPONENT development)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorvelConfigVersion.cmake COMPATIBILITY SameMajorVersion)

# The libraries the core links, as files and linker words: what a program linking the static
# archive must link too. Targets are followed through their interfaces.
function(quorvel_link_closure item out)
  set(result ${${out}})
  if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
    set(item ${CMAKE_MATCH_1})
  endif()
  if(item MATCHES "^\\$<" OR item STREQUAL "")
    # other generator expressions: nothing a consumer needs
  elseif(TARGET ${item})
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    if(NOT imported AND NOT item STREQUAL "quorvel-core")
      message(WARNING "quorvel-core links the target ${item} of this project: libquorvel.a lacks its objects")
    endif()
    if(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(location ${item} IMPORTED_LOCATION)
      if(NOT location)
        get_target_property(configs ${item} IMPORTED_CONFIGURATIONS)
        list(GET configs 0 config)
        get_target_property(location ${item} IMPORTED_LOCATION_${config})
      endif()
      if(location)
        list(APPEND result ${location})
      endif()
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      foreach(link IN LISTS links)
        quorvel_link_closure("${link}" result)
      endforeach()
    endif()
  else()
    list(APPEND result ${item})
  endif()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Written when the whole tree is configured, so links added anywhere are in.
function(quorvel_write_package_files)
  set(links)
  quorvel_link_closure(quorvel-core links)
  set(pc_private)
  foreach(link IN LISTS links)
    if(link MATCHES "^-")
      list(APPEND pc_private ${link})
    elseif(IS_ABSOLUTE ${link} AND link MATCHES "/lib([^/]+)\\.so(\\.[0-9.]+)?$")
      list(APPEND pc_private -l${CMAKE_MATCH_1})
    elseif(IS_ABSOLUTE ${link})
      list(APPEND pc_private ${link})
    else()
      list(APPEND pc_private -l${link})
    endif()
  endforeach()
  list(JOIN pc_private " " QUORVEL_PC_LIBS_PRIVATE)
  set(QUORVEL_STATIC_LINKS "${links}")
  file(RELATIVE_PATH QUORVEL_CMAKE_TO_PREFIX /prefix/${QUORVEL_CMAKE_DIR} /prefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/QuorvelConfig.cmake.in ${CMAKE_BINARY_DIR}/QuorvelConfig.cmake @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/QuorvelStaticTargets.cmake.in ${CMAKE_BINARY_DIR}/QuorvelStaticTargets.cmake @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/quorvel.pc.in ${CMAKE_BINARY_DIR}/quorvel.pc.in @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/quorvel-static.pc.in ${CMAKE_BINARY_DIR}/quorvel-static.pc.in @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvel_write_package_files)

install(FILES ${CMAKE_BINARY_DIR}/QuorvelConfig.cmake ${CMAKE_BINARY_DIR}/QuorvelConfigVersion.cmake
              ${CMAKE_BINARY_DIR}/QuorvelStaticTargets.cmake
  DESTINATION ${QUORVEL_CMAKE_DIR} COMPONENT development)
# quorvel.pc and quorvel-static.pc name the prefix they are installed under (cmake --install
# --prefix, or /usr in the Debian package), so they are written when they are installed.
# quorvel.pc links libquorvel.so (with --static it adds the libraries the core links, as
# pkg-config does for every package; the linker still takes the .so unless the link is -static);
# quorvel-static.pc links libquorvel.a.
foreach(pc_name quorvel quorvel-static)
  install(CODE "
    file(READ \"${CMAKE_BINARY_DIR}/${pc_name}.pc.in\" pc)
    string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/pkgconfig/${pc_name}.pc\" \"\${pc}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
         FILES \"${CMAKE_BINARY_DIR}/pkgconfig/${pc_name}.pc\")" COMPONENT development)
endforeach()

# The Python module. An AddressSanitizer build makes no module: Python itself is not built with
# the sanitizer, and loading an instrumented module into it needs the sanitizer's runtime
# preloaded and reports Python's own allocations; the Python tests run in the normal build.
if(QUORVEL_SANITIZE OR QUORVEL_FUZZ)
  set(quorvel_python_default OFF)
else()
  set(quorvel_python_default ON)
endif()
option(QUORVEL_BUILD_PYTHON "Build the Python module (pybind11)" ${quorvel_python_default})
if(QUORVEL_BUILD_PYTHON)
  add_subdirectory(${CMAKE_SOURCE_DIR}/python ${CMAKE_BINARY_DIR}/python)
endif()
