# Builds embed_rebuild/project, changes both embedded files, builds again, and
# checks each time that the program carries exactly the current files.
#   cmake -DVEK_SOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P run.cmake
set(project "${CMAKE_CURRENT_LIST_DIR}/project")
set(src "${WORK_DIR}/src")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${src}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

function(check_carries round)
  run(${CMAKE_COMMAND} --build "${build}")
  run("${build}/dump" 1 "${WORK_DIR}/library-${round}.bin")
  run("${build}/dump" 2 "${WORK_DIR}/data-${round}.bin")
  run(${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/library-${round}.bin" "${build}/libpayload.so")
  run(${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/data-${round}.bin" "${src}/data.txt")
endfunction()

file(WRITE "${src}/payload.c" "int payload(void) { return 1; }\n")
file(WRITE "${src}/data.txt" "first")
run(${CMAKE_COMMAND} -S "${project}" -B "${build}" -G "${GENERATOR}"
    -DVEK_SOURCE_DIR=${VEK_SOURCE_DIR} -DPAYLOAD_SOURCE=${src}/payload.c -DDATA_FILE=${src}/data.txt)
check_carries(1)

# Let the new files be visibly newer than everything built so far.
run(${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE "${src}/payload.c" "int payload(void) { return 2; }\nint more(int x) { return x * 3 + 1; }\n")
file(WRITE "${src}/data.txt" "second, and longer")
check_carries(2)

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
  "${WORK_DIR}/library-1.bin" "${WORK_DIR}/library-2.bin" RESULT_VARIABLE same)
if(same EQUAL 0)
  message(FATAL_ERROR "the rebuilt library was not embedded again")
endif()
