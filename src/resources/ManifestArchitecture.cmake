# DUVELIN_MANIFEST_ARCH: the processorArchitecture a Windows program's manifest names, from the target
# processor of the toolchain. Windows' side-by-side loader may refuse a program whose manifest names
# another architecture than the program's own.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DUVELIN_MANIFEST_ARCH amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(DUVELIN_MANIFEST_ARCH x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
  set(DUVELIN_MANIFEST_ARCH arm64)
else()
  message(FATAL_ERROR "No manifest architecture for the target processor '${CMAKE_SYSTEM_PROCESSOR}'")
endif()
# The processor and the pointer size must tell the same story (a 32-bit toolchain with a 64-bit name).
if((DUVELIN_MANIFEST_ARCH STREQUAL "x86" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4) OR
   (NOT DUVELIN_MANIFEST_ARCH STREQUAL "x86" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8))
  message(FATAL_ERROR "Target processor '${CMAKE_SYSTEM_PROCESSOR}' does not fit ${CMAKE_SIZEOF_VOID_P}-byte pointers")
endif()
