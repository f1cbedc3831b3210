# vek_check_cli_links(<target>...): at the end of the calling directory,
# fails the configuration when one of the targets links a library of the
# tree other than the control (vek::control), vek's own libraries
# (vek_cli_*), the contract headers the control's API includes, and the
# header-only byte layer and WAV definition.
function(vek_check_cli_links_now)
  foreach(target IN LISTS ARGN)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT libraries)
      continue()
    endif()
    foreach(library IN LISTS libraries)
      if(library MATCHES "^(vek_|vek::)" AND NOT library MATCHES "^(vek::control|vek_control|vek_cli_.*|vek_contract|vek_byte_io|vek_wav_format)$")
        message(FATAL_ERROR "${target} links ${library}: vek may link only vek::control and its own libraries")
      endif()
    endforeach()
  endforeach()
endfunction()

macro(vek_check_cli_links)
  cmake_language(DEFER CALL vek_check_cli_links_now ${ARGN})
endmacro()
