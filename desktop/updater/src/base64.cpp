// Base64 and UTF-8 checks for the texts that carry keys and signatures.

#include <cstdio>
#include <string>

#include <sodium.h>

#include <updater/minisign.h>
#include <weburl/utf8.h>

namespace updater {

namespace {

std::string describe_byte(char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(byte));
    return text;
}

}

UpdateResult<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    if (sodium_init() < 0)
        return update_error("The base64 decoder could not be initialised");

    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    char const* end = nullptr;
    int const status = sodium_base642bin(
        bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
    // With an end pointer the decoder stops at the first byte it cannot use
    // instead of failing, so a stop before the end is an error too.
    if (status != 0 || end != text.data() + text.size()) {
        std::size_t const offset = end ? static_cast<std::size_t>(end - text.data()) : 0;
        if (offset < text.size())
            return update_error("Invalid base64 text: unexpected character " + describe_byte(text[offset])
                + " at offset " + std::to_string(offset));
        return update_error("Invalid base64 text: it ends in the middle of a group or lacks its padding");
    }
    bytes.resize(length);
    return bytes;
}

bool is_valid_utf8(std::span<std::uint8_t const> bytes)
{
    return weburl::is_valid_utf8(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

}
