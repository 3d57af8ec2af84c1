// Reading the arguments of the resources, image, menu and tray commands. Each
// error names the argument: "invalid argument `rid`: expected a resource id".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <shell/page_resources.h>
#include <weburl/utf8.h>

namespace shell::commands {

// Checks JSON values and turns them into typed arguments, or into errors worded by this function.
// A caller fetches a value with member(), which makes absent and null the same, and hands it to a
// reader with the argument's name. Required readers answer null with "missing"; the optional_ ones
// turn null into an empty optional and pass the rest to their required twin, so a wrong type still
// fails. Types are tested before values are read, because nlohmann::json throws on a mismatch.
inline std::string invalid(std::string_view name, std::string_view why)
{
    return "invalid argument `" + std::string(name) + "`: " + std::string(why);
}

// The member, or null when it is missing.
inline nlohmann::json const& member(nlohmann::json const& args, std::string_view name)
{
    // Static because the function returns a reference, which must outlive the call. When the
    // member is found, the reference points into `args` and lasts only as long as that does.
    static nlohmann::json const null;
    if (!args.is_object())
        return null;
    auto found = args.find(name);
    return found == args.end() ? null : *found;
}

inline base::Result<ResourceId> resource_id(nlohmann::json const& value, std::string_view name)
{
    if (value.is_null())
        return base::fail(invalid(name, "missing"));
    // Refuses -1, 1.0 and 0. A json value built in C++ from a signed int is refused too, even when
    // positive, since the library stores it as signed.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0)
        return base::fail(invalid(name, "expected a resource id (a whole number above 0)"));
    return value.get<ResourceId>();
}

inline base::Result<std::optional<ResourceId>> optional_resource_id(nlohmann::json const& value, std::string_view name)
{
    if (value.is_null())
        return std::optional<ResourceId>();
    return std::optional(TRY(resource_id(value, name)));
}

inline base::Result<bool> flag(nlohmann::json const& value, std::string_view name)
{
    if (value.is_null())
        return base::fail(invalid(name, "missing"));
    if (!value.is_boolean())
        return base::fail(invalid(name, "expected true or false"));
    return value.get<bool>();
}

inline base::Result<std::optional<bool>> optional_flag(nlohmann::json const& value, std::string_view name)
{
    if (value.is_null())
        return std::optional<bool>();
    return std::optional(TRY(flag(value, name)));
}

inline base::Result<std::uint32_t> whole_number(nlohmann::json const& value, std::string_view name, std::uint64_t max)
{
    if (value.is_null())
        return base::fail(invalid(name, "missing"));
    // Compared in 64 bits before narrowing, so with a `max` that fits 32 bits, 2^32 + 1 fails here
    // and does not turn into 1. Callers must keep `max` within 32 bits.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max)
        return base::fail(invalid(name, "expected a whole number from 0 to " + std::to_string(max)));
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// Text of at most `max_bytes` bytes of well-formed UTF-8.
inline base::Result<std::string> text(nlohmann::json const& value, std::string_view name, std::size_t max_bytes)
{
    if (value.is_null())
        return base::fail(invalid(name, "missing"));
    if (!value.is_string())
        return base::fail(invalid(name, "expected a text"));
    auto const& text = value.get_ref<std::string const&>();
    // Counts bytes and not characters: "é" takes two. A text of exactly max_bytes passes.
    if (text.size() > max_bytes)
        return base::fail(invalid(name, "longer than " + std::to_string(max_bytes) + " bytes"));
    if (!weburl::is_valid_utf8(text))
        return base::fail(invalid(name, "not well-formed UTF-8"));
    return text;
}

inline base::Result<std::optional<std::string>> optional_text(
    nlohmann::json const& value, std::string_view name, std::size_t max_bytes)
{
    if (value.is_null())
        return std::optional<std::string>();
    return std::optional(TRY(text(value, name, max_bytes)));
}

// Bytes as the bridge carries them: a list of whole numbers from 0 to 255.
inline base::Result<std::vector<std::uint8_t>> byte_list(nlohmann::json const& value, std::string_view name)
{
    if (value.is_null())
        return base::fail(invalid(name, "missing"));
    if (!value.is_array())
        return base::fail(invalid(name, "expected a list of bytes (whole numbers from 0 to 255)"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (auto const& byte : value) {
        // One bad element, such as 256 or -1, fails the whole list; no partial result is returned.
        if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255)
            return base::fail(invalid(name, "expected a list of bytes (whole numbers from 0 to 255)"));
        bytes.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    return bytes;
}

}
