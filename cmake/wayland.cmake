# wayland.cmake - the client code of a Wayland protocol, made by wayland-scanner.
find_program(VELMORA_WAYLAND_SCANNER wayland-scanner REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELMORA_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(VELMORA_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT VELMORA_WAYLAND_PROTOCOLS)
  message(FATAL_ERROR "wayland-protocols is missing")
endif()

# velmora_wayland_protocol(<target> <xml>): compiles the client code of the protocol xml
# (a path, or one relative to the wayland-protocols folder) into target, which then may
# include <name>-client-protocol.h, and links it with the Wayland client library. The
# scanner's code is C; it is compiled as C++ with C linkage, so that every build (the
# fuzz build's clang too) compiles it with the compiler and the flags of the rest.
function(velmora_wayland_protocol target xml)
  if(NOT IS_ABSOLUTE ${xml})
    set(xml ${VELMORA_WAYLAND_PROTOCOLS}/${xml})
  endif()
  get_filename_component(name ${xml} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  set(wrapper ${dir}/${name}-protocol.cpp)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VELMORA_WAYLAND_SCANNER} client-header ${xml} ${header}
    DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VELMORA_WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  file(WRITE ${wrapper}.in
    "// Made by cmake/wayland.cmake: the scanner's code of ${name} with C linkage.\n"
    "#include <stdint.h>\n#include <stdlib.h>\n#include <wayland-client.h>\n"
    "extern \"C\" {\n#include \"${name}-client-protocol.h\"\n#include \"${name}-protocol.c\"\n}\n")
  configure_file(${wrapper}.in ${wrapper} COPYONLY)
  set_source_files_properties(${header} ${code} PROPERTIES HEADER_FILE_ONLY ON)
  # Generated code: its style is the scanner's, not ours.
  set_source_files_properties(${wrapper} PROPERTIES COMPILE_OPTIONS "-w"
    OBJECT_DEPENDS "${header};${code}" SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${header} ${code} ${wrapper})
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE PkgConfig::VELMORA_WAYLAND_CLIENT)
endfunction()
