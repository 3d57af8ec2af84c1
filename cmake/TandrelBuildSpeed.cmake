# Shorter builds of the tests, given to each test executable by what it links
# rather than by lists of files, so that tests and targets added later join by
# themselves:
#
# - unity batches: a batch of a test executable's files is compiled as one, so
#   the headers and the templates they all use are compiled once a batch
#   instead of once a file;
# - precompiled headers for what costs most to parse: the standard library's
#   usual headers, GoogleTest and nlohmann-json, and GTK with WebKitGTK for the
#   tests that link a library asking for them (the TANDREL_PRECOMPILE_HEADERS
#   target property, which the GTK backend sets).
#
# A test executable links GoogleTest. Its files must not define the same name
# at namespace scope twice (a helper two files need goes in a header); a target
# keeps its files apart with the UNITY_BUILD property set OFF.
#
# Only the test code, which is compiled without optimisation, gets precompiled
# headers: with them, GCC 12 loses track of the standard headers being system
# headers and, in optimised code, reports their false -Warray-bounds warnings.
# GCC takes a precompiled header only where the compile options match those it
# was made with, so the tests with the same options and headers share one,
# made by a small holder library of their own (tandrel_pch_<n>).
include_guard(GLOBAL)

option(TANDREL_PRECOMPILED_HEADERS "Precompile the headers the tests spend most time parsing" ON)
option(TANDREL_UNITY_TESTS "Compile the test executables in batches of files" ON)
set(TANDREL_UNITY_BATCH_SIZE 8 CACHE STRING "Test files compiled together as one")

set(TANDREL_PCH_HEADERS <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <string> <string_view> <thread> <utility> <vector> <gtest/gtest.h> <nlohmann/json.hpp>)

# Every target defined in <dir> and the folders below it.
function(_tandrel_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _tandrel_targets_below(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# <target> and the libraries it links, directly or through the links of the
# libraries it links. (The imported targets of other folders are not visible
# here; those of the top folder, GoogleTest's and nlohmann-json's, are.)
function(_tandrel_linked target out)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${current} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link AND NOT link MATCHES "-NOTFOUND$" AND NOT link MATCHES "^\\$<")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The holder of the precompiled <headers> for targets compiled with <options>,
# made the first time it is asked for; its name goes to <out>.
function(_tandrel_pch_holder options headers providers out)
    string(SHA1 key "${options}|${headers}")
    get_property(holder GLOBAL PROPERTY TANDREL_PCH_${key})
    if(NOT holder)
        get_property(count GLOBAL PROPERTY TANDREL_PCH_COUNT)
        if(NOT count)
            set(count 0)
        endif()
        math(EXPR count "${count} + 1")
        set_property(GLOBAL PROPERTY TANDREL_PCH_COUNT ${count})
        set(holder tandrel_pch_${count})
        set(source ${CMAKE_BINARY_DIR}/pch/${holder}.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled headers that ${holder} holds.\n")
        add_library(${holder} STATIC EXCLUDE_FROM_ALL ${source})
        set_target_properties(${holder} PROPERTIES COMPILE_OPTIONS "${options}")
        target_link_libraries(${holder} PRIVATE ${providers})
        target_precompile_headers(${holder} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY TANDREL_PCH_${key} ${holder})
    endif()
    set(${out} ${holder} PARENT_SCOPE)
endfunction()

# tandrel_speed_up_tests(<dir>...): unity batches and precompiled headers for
# the test executables below each <dir>.
function(tandrel_speed_up_tests)
    if(TANDREL_FUZZ)
        return()
    endif()
    # GTK's and WebKitGTK's folders and flags, for the holders.
    pkg_check_modules(TANDREL_PCH_GTK_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
    foreach(dir IN LISTS ARGN)
        _tandrel_targets_below(${dir} targets)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(NOT type STREQUAL "EXECUTABLE")
                continue()
            endif()
            _tandrel_linked(${target} libraries)
            if(NOT libraries MATCHES "(^|;)GTest::")
                continue()
            endif()
            if(TANDREL_UNITY_TESTS)
                get_target_property(unity ${target} UNITY_BUILD)
                if(unity STREQUAL "" OR unity MATCHES "NOTFOUND$" OR unity)
                    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${TANDREL_UNITY_BATCH_SIZE})
                endif()
            endif()
            if(NOT TANDREL_PRECOMPILED_HEADERS)
                continue()
            endif()
            set(headers ${TANDREL_PCH_HEADERS})
            set(providers GTest::gtest nlohmann_json::nlohmann_json)
            foreach(library IN LISTS libraries)
                get_target_property(asked ${library} TANDREL_PRECOMPILE_HEADERS)
                if(asked)
                    list(APPEND headers ${asked})
                    list(APPEND providers PkgConfig::TANDREL_PCH_GTK_WEBKIT)
                endif()
            endforeach()
            list(REMOVE_DUPLICATES headers)
            list(REMOVE_DUPLICATES providers)
            get_target_property(options ${target} COMPILE_OPTIONS)
            if(NOT options)
                set(options "")
            endif()
            _tandrel_pch_holder("${options}" "${headers}" "${providers}" holder)
            target_precompile_headers(${target} REUSE_FROM ${holder})
            # The headers are C++; C files go without.
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources INCLUDE REGEX "\\.c$")
            if(sources)
                set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()
