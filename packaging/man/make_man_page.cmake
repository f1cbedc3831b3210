# Writes vek.1 from vek's own help: help2man turns `vek --help` and
# `vek --version` into the page, and the help of every command (the commands
# as `vek --help` and `vek tag --help` list them) goes into a COMMANDS
# section, so the page always says what --help says.
#
#   cmake -DVEK=<program> -DHELP2MAN=<help2man> -DOUT=<vek.1> -DWORK=<folder> -P make_man_page.cmake
foreach(var VEK HELP2MAN OUT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_man_page.cmake needs -D${var}=...")
  endif()
endforeach()

function(help_of out)
  execute_process(COMMAND ${VEK} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vek ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands that a help text lists under "Subcommands:".
function(commands_in text out)
  string(REGEX MATCH "Subcommands:\n(  [^\n]*\n)+" block "${text}")
  string(REGEX MATCHALL "\n  [a-z]+" names "${block}")
  list(TRANSFORM names REPLACE "\n  " "")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Help text as preformatted roff: backslashes escaped, and no line that
# starts with a control character.
function(roff_block text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_of(top)
commands_in("${top}" commands)
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  help_of(text ${command})
  commands_in("${text}" inner)
  if(inner)
    foreach(sub IN LISTS inner)
      help_of(subtext ${command} ${sub})
      roff_block("${subtext}" block)
      string(APPEND include ".SS \"vek ${command} ${sub}\"\n${block}")
    endforeach()
  else()
    roff_block("${text}" block)
    string(APPEND include ".SS \"vek ${command}\"\n${block}")
  endif()
endforeach()
string(APPEND include "[EXIT STATUS]\n"
  "0: done. 1: the request failed; stderr says \\fBerror N: message\\fR with the control's "
  "number and message, or what vek could not do itself. 2: a usage error; nothing has been done. "
  "130, 143, 129: cancelled by SIGINT, SIGTERM or SIGHUP (128 + the signal) in whatever step; stderr "
  "says \\fBerror 112: User abort\\fR and no temporary file is left. 141: the reader of standard "
  "output went away during \\fBencode ... -\\fR, the same cancel.\n"
  "[FILES]\n"
  "Temporary files (converted inputs, standard input, an MP3 on its way to standard output) "
  "live in a private folder \\fBvek-XXXXXX\\fR in \\fB$TMPDIR\\fR or \\fB/tmp\\fR and are "
  "removed before vek exits.\n")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/commands.h2m "${include}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=encode\ audio\ files\ to\ MP3\ and\ edit\ their\ ID3\ tags
          --include=${WORK}/commands.h2m --output=${OUT} ${VEK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed (${rc})")
endif()
