// The names the product gives the shell's parts, for fixtures that build their
// own context (the generated one carries them already).
#pragma once

#include <shell/config.h>

inline shell::ShellNames product_names()
{
    return { "tandrel-app", "__TANDREL_BRIDGE__", "__TANDREL_SHELL__", "tandrel-file" };
}
