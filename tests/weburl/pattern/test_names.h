// Readable, stable names for parameterised cases: the case's text with every
// character other than a letter or digit turned into "_", then its index.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

inline std::string case_name(std::string const& text, std::size_t index)
{
    std::string name;
    for (char c : text.substr(0, 40))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(index);
}
