# tandrel_add_deb_package(<target> [ALL] [VERSION <version>] [UPDATER_ENDPOINTS <url>...]
#                         [UPDATER_PUBKEY <base64>] [APT_REPOSITORY <url>] [APT_ARCHIVE_KEY <base64>]
#                         [MAIN <cpp>] [OUTPUT_DIRECTORY <dir>])
#
# The Debian package of the application: builds an executable whose context
# has the install kind "deb" (the other settings as tandrel_add_context takes
# them, by default the build's own), and the custom target <target>, which
# runs packaging/deb/make_deb.sh on it and on what `cmake --install` puts in
# the component "common". The package is
# <dir>/tandrel-desktop_<Debian version>_<architecture>.deb; the target's
# property TANDREL_DEB_FILE names it. The Debian version is the application's
# version with a pre-release's "-" written "~" (so that 1.2.0-rc.1 sorts
# before 1.2.0), and the package revision "-1". MAIN is the executable's
# source (packaging/deb/main.cpp; tests give one of their own).
#
# APT_REPOSITORY and APT_ARCHIVE_KEY (by default TANDREL_APT_REPOSITORY and
# TANDREL_APT_ARCHIVE_KEY) are the apt repository the release command
# publishes and base64 of the OpenPGP public keys that sign it: the package
# installs both as apt's source for it. Without a key it installs neither,
# since a source whose signatures nothing verifies would make every apt update
# on the machine fail; such a package is never updated by apt.

set(TANDREL_PACKAGE_MAINTAINER "Tandrel <desktop@${TANDREL_SERVICE_DOMAIN}>" CACHE STRING
    "The Debian package's maintainer, 'NAME <ADDRESS>'")
set(TANDREL_APT_REPOSITORY "https://tandrel.github.io/tandrel-desktop/apt" CACHE STRING
    "The apt repository the Debian package names as its source (the release command's apt/ folder, published)")
set(TANDREL_APT_ARCHIVE_KEY "" CACHE STRING
    "Base64 of the OpenPGP public keys that sign the apt repository (gpg --export KEY | base64 -w0)")

# The semantic version as a Debian version.
function(tandrel_debian_version out version)
    string(REGEX REPLACE "^([0-9]+\\.[0-9]+\\.[0-9]+)-" "\\1~" upstream "${version}")
    set(${out} "${upstream}-1" PARENT_SCOPE)
endfunction()

function(tandrel_add_deb_package target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ALL" "VERSION;UPDATER_PUBKEY;APT_REPOSITORY;APT_ARCHIVE_KEY;MAIN;OUTPUT_DIRECTORY"
        "UPDATER_ENDPOINTS")
    set(app_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
    if(NOT DEFINED ARG_VERSION)
        set(ARG_VERSION "${TANDREL_VERSION}")
    endif()
    if(NOT ARG_MAIN)
        set(ARG_MAIN ${app_dir}/packaging/deb/main.cpp)
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set(settings VERSION ${ARG_VERSION})
    if(DEFINED ARG_UPDATER_PUBKEY)
        list(APPEND settings UPDATER_PUBKEY ${ARG_UPDATER_PUBKEY})
    endif()
    if(DEFINED ARG_UPDATER_ENDPOINTS)
        list(APPEND settings UPDATER_ENDPOINTS ${ARG_UPDATER_ENDPOINTS})
    endif()

    tandrel_add_context(${target}_context
        CONFIG ${app_dir}/desktop/tandrel.conf.json.in
        FRONTEND ${app_dir}/src
        ICON ${app_dir}/desktop/icons/32x32.png
        INSTALL_KIND deb
        ${settings})
    add_executable(${target}_app ${ARG_MAIN})
    target_link_libraries(${target}_app PRIVATE ${target}_context tandrel_app)
    set_target_properties(${target}_app PROPERTIES
        OUTPUT_NAME tandrel-desktop
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}_app)

    foreach(setting APT_REPOSITORY APT_ARCHIVE_KEY)
        if(NOT DEFINED ARG_${setting})
            set(ARG_${setting} "${TANDREL_${setting}}")
        endif()
    endforeach()
    set(apt_source "")
    set(keyring "")
    if(ARG_APT_ARCHIVE_KEY STREQUAL "")
        message(STATUS "${target}: no apt archive key (TANDREL_APT_ARCHIVE_KEY), so the package names no apt source")
    else()
        # The keyring file, touched only when the setting changes (the package depends on it).
        set(keyring ${CMAKE_CURRENT_BINARY_DIR}/${target}_archive-keyring.gpg)
        file(WRITE ${keyring}.base64 "${ARG_APT_ARCHIVE_KEY}")
        execute_process(COMMAND base64 -d ${keyring}.base64 OUTPUT_FILE ${keyring}.new RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "tandrel_add_deb_package(${target}): the apt archive key is not base64")
        endif()
        file(COPY_FILE ${keyring}.new ${keyring} ONLY_IF_DIFFERENT)
        set(apt_source --apt-repository ${ARG_APT_REPOSITORY} --archive-keyring ${keyring})
    endif()

    tandrel_debian_version(debian_version "${ARG_VERSION}")
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "tandrel_add_deb_package(${target}): dpkg --print-architecture failed (tools/packages.txt)")
    endif()
    set(deb ${ARG_OUTPUT_DIRECTORY}/tandrel-desktop_${debian_version}_${architecture}.deb)
    set(packaging ${app_dir}/packaging/deb)
    add_custom_command(OUTPUT ${deb}
        COMMAND ${packaging}/make_deb.sh --build-dir ${PROJECT_BINARY_DIR} --executable $<TARGET_FILE:${target}_app>
                --version ${debian_version} --output ${deb}
                --maintainer ${TANDREL_PACKAGE_MAINTAINER} --homepage https://${TANDREL_SERVICE_DOMAIN}
                ${apt_source}
        DEPENDS ${target}_app shell_web_process desktop_files tray_symbolic_icon ${keyring}
                $<TARGET_PROPERTY:desktop_files,TANDREL_FILES>
                ${packaging}/make_deb.sh ${packaging}/control ${packaging}/copyright ${packaging}/lintian-overrides
                ${app_dir}/desktop/linux/tandrel-desktop.1 ${app_dir}/desktop/icons/32x32.png
                ${app_dir}/desktop/icons/128x128.png ${app_dir}/desktop/icons/128x128@2x.png
                ${app_dir}/desktop/icons/tray-symbolic.svg
        COMMENT "Making the Debian package ${deb}"
        VERBATIM)
    if(ARG_ALL)
        add_custom_target(${target} ALL DEPENDS ${deb})
    else()
        # Built on request only, with what it alone needs.
        add_custom_target(${target} DEPENDS ${deb})
        set_target_properties(${target}_context ${target}_app PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    set_target_properties(${target} PROPERTIES TANDREL_DEB_FILE ${deb})
endfunction()
