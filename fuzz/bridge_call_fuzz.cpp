// Bridge fuzzer: the input is a calling frame's URL, a newline, and the page's
// message. The message is decoded and, when it decodes, its key goes through
// the access check of a table shaped like the application's. Nothing may
// crash, hang or trip a sanitizer, and the decisions must keep their rules.
#include <shell/access.h>
#include <shell/bridge.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

shell::AccessTable const& table()
{
    static shell::AccessTable const access = [] {
        shell::AccessTable built;
        for (auto text : { "https://tandrel.app/*", "https://*.tandrel.app/*" }) {
            auto pattern = shell::remote_url_pattern(text);
            if (!pattern)
                std::abort();
            built.remote_patterns.push_back({ text, std::move(*pattern) });
        }
        std::vector<shell::AccessEntry> shared { { std::nullopt, { "main" }, {} }, { 0, { "main" }, {} }, { 1, { "main" }, {} } };
        built.allowed.emplace("plugin:shell|open", shared);
        built.allowed.emplace("plugin:app|version", shared);
        built.allowed.emplace("plugin:window|hide", std::vector<shell::AccessEntry> { { std::nullopt, { "ma*" }, { "[mw]ain" } } });
        built.denied.emplace("plugin:shell|execute", std::vector<shell::AccessEntry> { { 0, { "*" }, {} } });
        return built;
    }();
    return access;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    auto newline = input.find('\n');
    auto url = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    auto message = newline == std::string_view::npos ? input : input.substr(newline + 1);

    auto call = shell::decode_call(message);
    if (!call)
        return 0;
    if (call->key.empty() || call->key.size() > shell::max_command_key_bytes || !call->args.is_object())
        std::abort();
    for (auto window : { "main", "other" }) {
        shell::CallerPage page { std::string(url), window, window };
        auto caller = shell::resolve_caller(table(), page);
        auto decision = shell::authorize(table(), call->key, caller);
        if (!call->key.starts_with("plugin:") && decision)
            std::abort();
        if (decision && (table().denied.contains(call->key) || decision->which == 0))
            std::abort();
        (void)shell::split_command_key(call->key);
    }
    return 0;
}
