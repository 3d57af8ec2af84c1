// WebKit's and GDK's environment switches that the backend sets for its own
// process (webkit_switches.cpp).
#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace shell {

// The switches this process set (not those the user set, which stay as they are).
struct EnvironmentSwitches {
    std::vector<std::string> names;
};

// Sets `name` to "1" unless the environment has it already, and notes it when
// it did. Called before WebKit or the task runtime has a thread that could
// read the environment.
void set_switch(EnvironmentSwitches&, char const* name);

// Takes the noted switches back out of the environment once WebKit has read
// them (as it starts its first web process), so that the programs the
// application starts later (a browser for a link) do not inherit them.
void forget_switches_once_started(WebKitWebContext*, EnvironmentSwitches);

// gtk_init_check, with GDK's GL support off when `without_gl` (and the user did
// not choose through GDK_GL): GDK then picks its visuals without GLX, which
// would load Mesa and LLVM while GTK starts, and never makes a GL context. The
// variable is back as it was on return; GDK read it while it started.
bool init_gtk(bool without_gl);

}
