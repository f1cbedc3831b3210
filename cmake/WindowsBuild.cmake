# The 32-bit Windows build, included by the top CMakeLists.txt when the
# toolchain is cmake/toolchain-i686-w64-mingw32.cmake: vuvevid.dll,
# zoraz3ada100.dll, the control core and the tests that run them under Wine.
#
# libmp3lame is cross-built once into the build folder
# (scripts/build-lame-windows) and found there through a lame.pc of its own;
# its prefix joins CMAKE_FIND_ROOT_PATH, or the imported target would name a
# bare -lmp3lame. libmpg123, which the tests decode with, is built and found
# the same way. GoogleTest is built from Debian's source by this toolchain.

set(VEK_LAME_CFLAGS "-O2 -msse2 -mfpmath=sse" CACHE STRING "The C flags libmp3lame is cross-built with")
set(VEK_LAME_PREFIX "${PROJECT_BINARY_DIR}/deps/lame")
execute_process(
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-lame-windows" "${VEK_LAME_PREFIX}" "${VEK_LAME_CFLAGS}"
  RESULT_VARIABLE lame_result)
if(NOT lame_result EQUAL 0)
  message(FATAL_ERROR "libmp3lame for Windows could not be built (scripts/build-lame-windows)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${VEK_LAME_PREFIX}")

# libmpg123, the tests' decoder, the same way (scripts/build-mpg123-windows).
if(VEK_BUILD_TESTS)
  set(VEK_MPG123_PREFIX "${PROJECT_BINARY_DIR}/deps/mpg123")
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-mpg123-windows" "${VEK_MPG123_PREFIX}" "${VEK_LAME_CFLAGS}"
    RESULT_VARIABLE mpg123_result)
  if(NOT mpg123_result EQUAL 0)
    message(FATAL_ERROR "libmpg123 for Windows could not be built (scripts/build-mpg123-windows)")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${VEK_MPG123_PREFIX}")
endif()

# windres: the test programs' manifests.
enable_language(RC)

find_package(PkgConfig REQUIRED)
# Only the cross-built packages: never a .pc of the Linux system.
set(ENV{PKG_CONFIG_LIBDIR} "${VEK_LAME_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
if(VEK_BUILD_TESTS)
  set(ENV{PKG_CONFIG_LIBDIR} "${VEK_MPG123_PREFIX}/lib/pkgconfig")
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
endif()
find_package(Threads REQUIRED)

# The DLLs are named as Windows programs load them: no "lib" prefix.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")
# Every built file in one folder, so the tests find the DLLs beside them.
set(VEK_WINDOWS_FILES "${PROJECT_BINARY_DIR}/windows")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${VEK_WINDOWS_FILES}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${VEK_WINDOWS_FILES}")

add_subdirectory(contract)
add_subdirectory(platform)
add_subdirectory(wav)
add_subdirectory(engine)
add_subdirectory(encoder)
add_subdirectory(host)
add_subdirectory(control)

if(VEK_BUILD_TESTS)
  enable_testing()
  add_subdirectory(/usr/src/googletest "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own sources are not held to this tree's warnings.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
  include(GoogleTest)
  add_subdirectory(tests/windows)
endif()
