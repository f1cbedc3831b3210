# VEK_SANITIZE selects an instrumented build of everything:
#   address  AddressSanitizer + UndefinedBehaviorSanitizer (leak checking on)
#   thread   ThreadSanitizer
set(VEK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE VEK_SANITIZE PROPERTY STRINGS "" address thread)

if(VEK_SANITIZE STREQUAL "address")
  set(_vek_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(VEK_SANITIZE STREQUAL "thread")
  set(_vek_san_flags -fsanitize=thread -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(NOT VEK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VEK_SANITIZE must be empty, address or thread")
endif()

if(_vek_san_flags)
  add_compile_options(${_vek_san_flags})
  add_link_options(${_vek_san_flags})
endif()
