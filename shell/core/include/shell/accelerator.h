// Keyboard shortcuts of menu items, as pages write them: modifiers and one
// key joined by "+", such as "CmdOrCtrl+Shift+N" or "Alt+F4".
#pragma once

#include <string>
#include <string_view>

#include <base/result.h>

namespace shell {

struct Accelerator {
    bool control = false;  // also "Cmd", "CmdOrCtrl": the Control key on Linux
    bool shift = false;
    bool alt = false;  // also "Option"
    bool super = false;
    // The key as written back ("N", "F4", "Enter") and its X keysym name ("n", "F4", "Return").
    std::string key;
    std::string keysym;
};

// Reads a shortcut; modifier names are case-insensitive, and exactly one key ends it.
base::Result<Accelerator> parse_accelerator(std::string_view text);

// The shortcut in one canonical form ("Ctrl+Shift+N"), which parse_accelerator reads back.
std::string accelerator_text(Accelerator const&);

}
