# Helpers shared by the module folders.

# vek_export_only(target symbol...): the shared library exports exactly these
# C symbols. A version script is needed because hidden visibility alone still
# exports inline standard-library symbols, and one shared exported symbol would
# tie the state of two loaded copies of a library together.
#
# A symbol written name@N is a stdcall function with N bytes of arguments: on
# Windows a module definition file exports it undecorated as `name` (and a
# DLL exports nothing else), elsewhere it is plain `name`.
function(vek_export_only target)
  if(WIN32)
    set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    set(lines "EXPORTS\n")
    foreach(symbol ${ARGN})
      if(symbol MATCHES "^([A-Za-z_][A-Za-z0-9_]*)@[0-9]+$")
        string(APPEND lines "  ${CMAKE_MATCH_1} = ${symbol}\n")
      else()
        string(APPEND lines "  ${symbol}\n")
      endif()
    endforeach()
    file(WRITE "${def}" "${lines}")
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                               LINK_DEPENDS "${def}")
    target_link_options(${target} PRIVATE "${def}" "-Wl,--no-undefined")
    return()
  endif()
  list(TRANSFORM ARGN REPLACE "@[0-9]+$" "")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  list(JOIN ARGN "; " symbols)
  file(WRITE "${script}" "{\n  global: ${symbols};\n  local: *;\n};\n")
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${script}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  if(VEK_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# vek_include_roots(target FOLDER folder [PRIVATE_FOLDERS folder...] [PUBLIC_HEADERS header...]
#                   [PUBLIC_BASE folder])
# The include paths of one module. The target sees the headers of its own
# folder (one level: a subfolder that is a module of its own stays out, unless
# PRIVATE_FOLDERS names it as part of this module)
# through a private root, and whatever links it sees only the listed headers
# (paths from the source root) through a public root. Both roots are folders
# of links in the build tree, so a source that includes another module's
# private header, or a module above it, does not compile. An INTERFACE
# target gets only the public root. With PUBLIC_BASE the public headers are
# named from that folder instead (control/include/vek/X.h as <vek/X.h>); the
# folders of the root are the build tree's own, so a `..` in an include climbs
# within the root, never into the module's sources.
function(vek_include_roots target)
  cmake_parse_arguments(ARG "" "FOLDER;PUBLIC_BASE" "PRIVATE_FOLDERS;PUBLIC_HEADERS" ${ARGN})
  set(base "${PROJECT_BINARY_DIR}/include-roots/${target}")
  file(REMOVE_RECURSE "${base}")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    file(GLOB own CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/${ARG_FOLDER}/*.h")
    foreach(folder ${ARG_PRIVATE_FOLDERS})
      file(GLOB more CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
      list(APPEND own ${more})
    endforeach()
    _vek_link_headers("${base}/private" "" ${own})
    target_include_directories(${target} PRIVATE "${base}/private")
  endif()
  if(ARG_PUBLIC_HEADERS)
    _vek_link_headers("${base}/public" "${ARG_PUBLIC_BASE}" ${ARG_PUBLIC_HEADERS})
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${base}/public>")
    else()
      target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${base}/public>")
    endif()
  endif()
endfunction()

function(_vek_link_headers root from)
  foreach(header ${ARGN})
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${header}")
      message(FATAL_ERROR "vek_include_roots: no header ${header}")
    endif()
    set(name "${header}")
    if(from)
      file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}/${from}" "${PROJECT_SOURCE_DIR}/${header}")
    endif()
    get_filename_component(folder "${root}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${header}" "${root}/${name}" SYMBOLIC)
  endforeach()
endfunction()
