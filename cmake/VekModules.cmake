# Helpers shared by the module folders.

# vek_export_only(target symbol...): the shared library exports exactly these
# C symbols. A version script is needed because hidden visibility alone still
# exports inline standard-library symbols, and one shared exported symbol would
# tie the state of two loaded copies of a library together.
function(vek_export_only target)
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
