// Writing values as C++ source text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace context_gen {

// A narrow string literal holding exactly these bytes.
std::string string_literal(std::string_view bytes);

// The bytes as a braced list of hexadecimal integers, sixteen to a line.
std::string byte_list(std::span<std::uint8_t const> bytes);

}
