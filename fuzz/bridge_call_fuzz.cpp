// Bridge fuzzer: the input is a calling frame's URL, a newline, the origin its
// document reports, a newline, and the page's message. The message is decoded
// and, when it decodes, its key goes through the access check of a table shaped
// like the application's, from the top frame and from a sub-frame. Nothing may
// crash, hang or trip a sanitizer, and the decisions must keep their rules: a
// local caller is a local-scheme URL with the local origin in the top frame, and
// a remote caller's origin is its URL's, never opaque.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <shell/access/access.h>
#include <shell/access/page_call.h>
#include <shell/local_scheme/local_scheme.h>
#include <weburl/url.h>

namespace {

shell::AccessTable const& table()
{
    static shell::AccessTable const access = [] {
        shell::AccessTable built;
        built.local_scheme = "tandrel-app";
        for (auto text : { "https://tandrel.app/*", "https://*.tandrel.app/*" }) {
            auto pattern = shell::remote_url_pattern(text);
            if (!pattern)
                std::abort();
            built.remote_patterns.push_back({ text, std::move(*pattern) });
        }
        std::vector<shell::AccessEntry> shared { { std::nullopt, { "main" }, {} }, { 0, { "main" }, {} },
            { 1, { "main" }, {} } };
        built.allowed.emplace("plugin:shell|open", shared);
        built.allowed.emplace("plugin:app|version", shared);
        built.allowed.emplace(
            "plugin:window|hide", std::vector<shell::AccessEntry> { { std::nullopt, { "ma*" }, { "[mw]ain" } } });
        built.denied.emplace("plugin:shell|execute", std::vector<shell::AccessEntry> { { 0, { "*" }, {} } });
        return built;
    }();
    return access;
}

// The next line of `input`, taken off its front; the rest when there is no newline.
std::string_view take_line(std::string_view& input)
{
    auto newline = input.find('\n');
    auto line = input.substr(0, newline);
    input = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    return line;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    auto url = take_line(input);
    auto origin = take_line(input);
    auto message = input;

    auto call = shell::decode_call(message);
    if (!call)
        return 0;
    if (call->key.empty() || call->key.size() > shell::max_command_key_bytes || !call->args.is_object())
        std::abort();
    auto parsed = weburl::parse(url);
    for (auto window : { "main", "other" }) {
        for (bool main_frame : { true, false }) {
            shell::CallerPage page { std::string(url), std::string(origin), main_frame, window, window };
            auto caller = shell::resolve_caller(table(), page);
            if (caller.local
                && !(main_frame && origin == shell::local_origin(table().local_scheme)
                    && shell::is_local_page(url, table().local_scheme)))
                std::abort();
            if (caller.remote_matches != 0
                && (caller.local || origin == "null" || !parsed || parsed->origin_text() != origin))
                std::abort();
            auto decision = shell::authorize(table(), call->key, caller);
            if (!call->key.starts_with("plugin:") && decision)
                std::abort();
            if (decision && (table().denied.contains(call->key) || decision->which == 0))
                std::abort();
            // A key splits into both parts or into none, and the parts put back give the key.
            auto const split = shell::split_command_key(call->key);
            if (split.module.empty() != split.command.empty())
                std::abort();
            if (!split.module.empty()
                && call->key != "plugin:" + std::string(split.module) + "|" + std::string(split.command))
                std::abort();
        }
    }
    return 0;
}
