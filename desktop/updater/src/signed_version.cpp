#include <updater/signed_version.h>

#include <base/try.h>

namespace updater {

namespace {

constexpr std::string_view version_token = "version:";

bool is_separator(char c) { return c == ' ' || c == '\t'; }

std::unexpected<UpdateError> refuse(std::string text) { return update_error(std::move(text)); }

}

UpdateResult<std::optional<std::string>> signed_version(std::string_view trusted_comment)
{
    std::optional<std::string> named;
    while (!trusted_comment.empty()) {
        std::size_t start = 0;
        while (start < trusted_comment.size() && is_separator(trusted_comment[start]))
            ++start;
        std::size_t end = start;
        while (end < trusted_comment.size() && !is_separator(trusted_comment[end]))
            ++end;
        auto const token = trusted_comment.substr(start, end - start);
        // Each round removes at least one character, so the loop ends; trailing separators yield
        // an empty token, which is skipped.
        trusted_comment.remove_prefix(end);
        if (!token.starts_with(version_token))
            continue;
        // A repeat is refused even when both name the same version.
        if (named)
            return refuse("the package's signature names more than one version");
        named = token.substr(version_token.size());
    }
    return named;
}

UpdateResult<> check_signed_version(std::string_view trusted_comment, std::string_view version)
{
    auto const named = TRY(signed_version(trusted_comment));
    if (!named)
        return refuse(
            "the package's signature names no version, so it cannot be the offered version " + std::string(version));
    if (*named != version)
        return refuse("the package's signature names version " + std::string(*named) + ", not the offered version "
            + std::string(version));
    return {};
}

}
