# Tests that need a display. The app's end-to-end tests run twice in the plain build: on X (Xvfb) and on Wayland
# (Weston's headless backend, no X server), the second time as <name>.wayland.
# The sanitizer build runs them on X only, which keeps the test command short.
# The focus tests run on sway instead (Weston 10 has no xdg-activation), as
# <name>.sway, in the plain build's Wayland lane.
set(TANDREL_WAYLAND_LANE OFF)
if(NOT TANDREL_SANITIZE)
    set(TANDREL_WAYLAND_LANE ON)
endif()

# tandrel_display_test(<name> <timeout> ENVIRONMENT <entries...> COMMAND <command...> [X11_ONLY | SWAY_ONLY]
#                      [PLAIN_BUILD_ONLY] [PROCESSORS <n>])
# adds the test <name> on X and, where the lane runs and the test is not X11_ONLY,
# <name>.wayland on Wayland; a SWAY_ONLY test is only <name>.sway, where the
# lane runs. A run that ends with status 77 skipped its test. PROCESSORS (1 by
# default) is how many of ctest's -j slots the test takes: the heaviest take
# two, so that on a small machine fewer run beside them. A PLAIN_BUILD_ONLY test
# is left out of the sanitizer build: one whose time goes into waiting on
# WebKit or the desktop, while the code of ours it runs runs under the
# sanitizers in other tests (docs/testing.md names them and why).
#
# Display tests start before the others (a cost above the unit tests' unknown
# one, for a first run that has no timings yet): they spend most of their time
# waiting, and the unit tests fill the processors meanwhile.
function(tandrel_display_test name timeout)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "X11_ONLY;SWAY_ONLY;PLAIN_BUILD_ONLY" "PROCESSORS" "ENVIRONMENT;COMMAND")
    if(ARG_PLAIN_BUILD_ONLY AND TANDREL_SANITIZE)
        return()
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    set(lanes "${name}")
    if(ARG_SWAY_ONLY)
        set(lanes)
        if(TANDREL_WAYLAND_LANE)
            set(lanes "${name}.sway")
        endif()
    elseif(TANDREL_WAYLAND_LANE AND NOT ARG_X11_ONLY)
        list(APPEND lanes "${name}.wayland")
    endif()
    foreach(test IN LISTS lanes)
        add_test(NAME ${test} COMMAND ${ARG_COMMAND})
        set(environment "${ARG_ENVIRONMENT}")
        if(test MATCHES "[.](wayland|sway)$")
            list(APPEND environment "TANDREL_TEST_DISPLAY=${CMAKE_MATCH_1}")
        endif()
        set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77 ENVIRONMENT "${environment}"
            PROCESSORS ${ARG_PROCESSORS} COST 10)
    endforeach()
endfunction()
