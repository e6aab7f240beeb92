# Hardening flags, stated here rather than left to the compilers' defaults.
#
# Windows (mingw-w64): stack protector on every function with arrays or address-taken locals (GCC
# then links mingw's libssp, statically with the toolchain's -static), and the PE flags Windows needs
# for ASLR and DEP: dynamic base and NX compatibility, plus high-entropy ASLR for 64-bit programs.
# scripts/check-windows-binary checks the result.
#
# Linux: full RELRO and immediate binding for every build; for the optimised builds also the checked
# string and memory functions, the stack protector and stack-clash probes. The sanitizer and fuzz
# builds keep their own instrumentation without these. scripts/check-linux-binary checks the result.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
elseif(UNIX AND NOT APPLE)
  add_link_options(-Wl,-z,relro,-z,now)
  if(NOT DUVELIN_SANITIZE AND NOT DUVELIN_FUZZ)
    set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    foreach(flag -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
      add_compile_options($<${optimised}:${flag}>)
    endforeach()
    unset(optimised)
  endif()
endif()
