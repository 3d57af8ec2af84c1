# tandrel_add_context(<target> CONFIG <json.in> FRONTEND <dir> ICON <png>
#                     [SERVICE_DOMAIN <domain>] [UPDATER_ENDPOINTS <url>...]
#                     [UPDATER_PUBKEY <base64>] [VERSION <version>]
#                     [INSTALL_KIND folder|deb]
#                     [CATALOGUE <json>] [GRANTS <json.in>] [PAGE_API <js>...])
#
# Creates the static library <target> holding the generated application
# context (desktop::embedded_assets() and desktop::build_context(), declared in
# desktop/src/lib/context.h). The configuration template is filled in with the
# build-time settings (by default the TANDREL_* cache variables) and handed to
# context_gen together with every file of the front-end directory and the
# window icon; editing any of them regenerates the context. The permission
# catalogue, the page grants (filled in with the service domain) and the page
# API scripts default to the application's own (desktop/capabilities, the
# scripts in injection order).

# The names the shell's parts go by in this application: the scheme that serves
# the start page, and the page globals of the bridge's entry point and of the
# shell's own page API. The context hands them to the shell; the application's
# library gets the scheme too (TANDREL_LOCAL_SCHEME).
set(TANDREL_LOCAL_SCHEME tandrel-app CACHE INTERNAL "The scheme of the start page")
# The scheme under which pages fetch the files dropped onto or pasted into them.
set(TANDREL_FILE_SCHEME tandrel-file CACHE INTERNAL "The scheme of files handed to pages")
set(TANDREL_BRIDGE_GLOBAL __TANDREL_BRIDGE__ CACHE INTERNAL "The page global of the bridge")
set(TANDREL_PAGE_API_GLOBAL __TANDREL_SHELL__ CACHE INTERNAL "The page global of the shell page API")

if(NOT TARGET context_gen)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tools/context_gen ${CMAKE_BINARY_DIR}/tools/context_gen)
endif()

# tandrel_updater_pubkey(<out> <setting>): the update key a build carries, the
# setting or, when it is empty, a stand-in until releases are signed: base64 of
# a minisign public-key file whose secret half was never kept, so nothing
# verifies against it. The application's context and the root installer
# (desktop/updater/install_helper) both carry it.
function(tandrel_updater_pubkey out setting)
    if(setting STREQUAL "")
        set(setting
            "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkY5MjA4NDEzN0EyQkE5QgpSV1NidXFJM1FRaVNMeURSS1o5Sy9zeXdFd1RtSWU5dG9uUHdFMy9NODVad3ZWK0wwZjdOWWRoSgo=")
    endif()
    set(${out} "${setting}" PARENT_SCOPE)
endfunction()

function(_tandrel_json_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(tandrel_add_context target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "CONFIG;FRONTEND;ICON;SERVICE_DOMAIN;UPDATER_PUBKEY;VERSION;INSTALL_KIND;CATALOGUE;GRANTS"
        "UPDATER_ENDPOINTS;PAGE_API")
    set(app_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
    if(NOT ARG_CATALOGUE)
        set(ARG_CATALOGUE ${app_dir}/desktop/capabilities/catalogue.json)
    endif()
    if(NOT ARG_GRANTS)
        set(ARG_GRANTS ${app_dir}/desktop/capabilities/grants.json.in)
    endif()
    if(NOT ARG_PAGE_API)
        set(ARG_PAGE_API
            ${app_dir}/shell/page_api/shell.js
            ${app_dir}/desktop/page_api/deep_link.js
            ${app_dir}/desktop/link_opening/page_api.js
            ${app_dir}/desktop/page_api/updater.js
            ${app_dir}/desktop/page_api/window_state.js)
    endif()
    foreach(required CONFIG FRONTEND ICON)
        if(NOT ARG_${required})
            message(FATAL_ERROR "tandrel_add_context(${target}): ${required} is required")
        endif()
    endforeach()

    foreach(setting SERVICE_DOMAIN UPDATER_ENDPOINTS UPDATER_PUBKEY VERSION INSTALL_KIND)
        if(NOT DEFINED ARG_${setting})
            set(ARG_${setting} "${TANDREL_${setting}}")
        endif()
    endforeach()
    if(NOT ARG_INSTALL_KIND MATCHES "^(folder|deb)$")
        message(FATAL_ERROR "tandrel_add_context(${target}): the install kind must be folder or deb, not '${ARG_INSTALL_KIND}'")
    endif()
    tandrel_updater_pubkey(ARG_UPDATER_PUBKEY "${ARG_UPDATER_PUBKEY}")

    # The names the configuration template uses, as JSON text.
    _tandrel_json_string(TANDREL_SERVICE_DOMAIN "${ARG_SERVICE_DOMAIN}")
    _tandrel_json_string(TANDREL_UPDATER_PUBKEY "${ARG_UPDATER_PUBKEY}")
    _tandrel_json_string(TANDREL_VERSION "${ARG_VERSION}")
    set(TANDREL_INSTALL_KIND "${ARG_INSTALL_KIND}")
    set(endpoints "")
    foreach(endpoint IN LISTS ARG_UPDATER_ENDPOINTS)
        _tandrel_json_string(endpoint "${endpoint}")
        list(APPEND endpoints "\"${endpoint}\"")
    endforeach()
    list(JOIN endpoints ", " endpoints)
    set(TANDREL_UPDATER_ENDPOINTS_JSON "[${endpoints}]")

    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    configure_file(${ARG_CONFIG} ${out_dir}/config.json @ONLY)
    configure_file(${ARG_GRANTS} ${out_dir}/grants.json @ONLY)
    set(page_api_args "")
    foreach(script IN LISTS ARG_PAGE_API)
        list(APPEND page_api_args --page-api ${script})
    endforeach()

    file(GLOB_RECURSE frontend_files CONFIGURE_DEPENDS ${ARG_FRONTEND}/*)
    add_custom_command(OUTPUT ${out_dir}/context.cpp
        COMMAND context_gen --config ${out_dir}/config.json --frontend ${ARG_FRONTEND} --icon ${ARG_ICON}
                --output ${out_dir}/context.cpp
                --catalogue ${ARG_CATALOGUE} --grants ${out_dir}/grants.json ${page_api_args}
                --service-domain ${ARG_SERVICE_DOMAIN}
                --local-scheme ${TANDREL_LOCAL_SCHEME} --bridge-global ${TANDREL_BRIDGE_GLOBAL}
                --page-api-global ${TANDREL_PAGE_API_GLOBAL} --file-scheme ${TANDREL_FILE_SCHEME}
        DEPENDS context_gen ${out_dir}/config.json ${ARG_ICON} ${frontend_files}
                ${ARG_CATALOGUE} ${out_dir}/grants.json ${ARG_PAGE_API}
        COMMENT "Generating the application context for ${target}"
        VERBATIM)

    add_library(${target} STATIC ${out_dir}/context.cpp)
    target_include_directories(${target}
        PUBLIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../desktop/src/lib)
    target_link_libraries(${target} PUBLIC shell_core weburl tandrel_semver nlohmann_json::nlohmann_json)
endfunction()
