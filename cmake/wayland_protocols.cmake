# Wayland protocol code generated at build time with wayland-scanner from Debian's
# protocol packages: wayland-protocols (xdg-shell, xdg-output), librust-wayland-protocols-dev
# (the wlr protocols) and plasma-wayland-protocols (KWin's fake input).
# VELMORA_WAYLAND is set when the client library, the scanner and every file are found,
# unless VELMORA_WITH_WAYLAND is off (a build for X11 and the portal alone).
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_PROTOCOLS wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner)
file(GLOB _velmora_wlr_dirs /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
pkg_get_variable(_velmora_wp_dir wayland-protocols pkgdatadir)

find_file(VELMORA_XDG_OUTPUT_XML xdg-output-unstable-v1.xml
          PATHS ${_velmora_wp_dir}/unstable/xdg-output NO_DEFAULT_PATH)
find_file(VELMORA_XDG_SHELL_XML xdg-shell.xml PATHS ${_velmora_wp_dir}/stable/xdg-shell NO_DEFAULT_PATH)
find_file(VELMORA_WLR_VIRTUAL_POINTER_XML wlr-virtual-pointer-unstable-v1.xml
          PATHS ${_velmora_wlr_dirs} NO_DEFAULT_PATH)
find_file(VELMORA_WLR_LAYER_SHELL_XML wlr-layer-shell-unstable-v1.xml
          PATHS ${_velmora_wlr_dirs} NO_DEFAULT_PATH)
find_file(VELMORA_KDE_FAKE_INPUT_XML fake-input.xml
          PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)

set(VELMORA_WAYLAND OFF)
if(NOT VELMORA_WITH_WAYLAND)
  message(STATUS "Wayland backends: off (VELMORA_WITH_WAYLAND is off)")
elseif(WAYLAND_CLIENT_FOUND AND WAYLAND_SCANNER AND VELMORA_XDG_OUTPUT_XML AND VELMORA_XDG_SHELL_XML
   AND VELMORA_WLR_VIRTUAL_POINTER_XML AND VELMORA_WLR_LAYER_SHELL_XML AND VELMORA_KDE_FAKE_INPUT_XML)
  set(VELMORA_WAYLAND ON)
  message(STATUS "Wayland backends: on")
else()
  message(STATUS "Wayland backends: off (needs libwayland-dev, libwayland-bin, wayland-protocols, "
                 "librust-wayland-protocols-dev and plasma-wayland-protocols)")
endif()

# velmora_wayland_protocols(TARGET xml...): a static library of the generated code, with
# the client headers (named after each file: xdg-output-unstable-v1-client-protocol.h)
# on its include path.
function(velmora_wayland_protocols target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(sources)
  foreach(xml ${ARGN})
    get_filename_component(name ${xml} NAME_WE)
    add_custom_command(
      OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
      DEPENDS ${xml} VERBATIM)
    list(APPEND sources ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir})
  target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
  # Generated code: the project's warning flags are for our own.
  target_compile_options(${target} PRIVATE -w)
endfunction()
