# Client code for Wayland protocols beyond the core one, made at build time by
# wayland-scanner from the protocol descriptions that Debian's wayland-protocols
# package installs.
include_guard(GLOBAL)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(protocols_dir wayland-protocols pkgdatadir)
pkg_get_variable(scanner wayland-scanner wayland_scanner)
if(NOT protocols_dir OR NOT scanner)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (Debian: wayland-protocols, libwayland-dev)")
endif()
# Seen by every folder that uses the function below.
set(TANDREL_WAYLAND_PROTOCOLS_DIR "${protocols_dir}" CACHE INTERNAL "")
set(TANDREL_WAYLAND_SCANNER "${scanner}" CACHE INTERNAL "")

# tandrel_wayland_protocols(<target> <protocol.xml under wayland-protocols>...)
# adds each protocol's client header and code to <target>: a protocol
# "staging/xdg-activation/xdg-activation-v1.xml" gives
# "xdg-activation-v1-client-protocol.h", on the target's include path.
function(tandrel_wayland_protocols target)
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-wayland-protocols")
    file(MAKE_DIRECTORY "${folder}")
    foreach(protocol IN LISTS ARGN)
        set(xml "${TANDREL_WAYLAND_PROTOCOLS_DIR}/${protocol}")
        get_filename_component(name "${protocol}" NAME_WE)
        set(header "${folder}/${name}-client-protocol.h")
        set(code "${folder}/${name}-protocol.c")
        add_custom_command(OUTPUT "${header}" "${code}"
            COMMAND "${TANDREL_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
            COMMAND "${TANDREL_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
            DEPENDS "${xml}"
            COMMENT "Generating the client code of ${name}")
        target_sources(${target} PRIVATE "${header}" "${code}")
    endforeach()
    target_include_directories(${target} PRIVATE "${folder}")
    target_link_libraries(${target} PRIVATE PkgConfig::WAYLAND_CLIENT)
endfunction()
