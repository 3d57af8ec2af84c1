// Starting a system program and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace updater {

// Runs the program (looked up on PATH) with these arguments, the first being
// its name, and waits for it. Its exit status, or none if it could not start or
// did not exit normally.
std::optional<int> run_program(std::vector<std::string> const& arguments);

}
