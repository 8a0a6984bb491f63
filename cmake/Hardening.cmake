# The hardening flags of Debian's own builds, for the optimized builds that get packaged.
#
# Stack protector, read-only relocations bound at start and position independent programs cost
# nothing worth measuring, so every build has them and the Debug build runs what is shipped.
# _FORTIFY_SOURCE only in the optimized builds: it needs the optimizer, and without it glibc warns
# on every file. Nor with the sanitizers: the fortified wrappers call glibc's own copies of
# memcpy and the like, which AddressSanitizer does not see into.
include_guard(GLOBAL)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  else()
    message(WARNING "The linker cannot make position independent programs: ${pie_output}")
  endif()

  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro,-z,now)

  # A -D_FORTIFY_SOURCE given in the flags (dpkg-buildflags) is left as it is.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  if(NOT DESKSUNDUK_SANITIZE AND NOT DESKSUNDUK_FUZZ
     AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()
