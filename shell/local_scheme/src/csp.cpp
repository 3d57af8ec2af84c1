// Completing the configured content security policy for a local HTML page.
// Policy syntax: https://www.w3.org/TR/CSP3/#framework-policy
#include <algorithm>
#include <ranges>

#include <ascii/ascii.h>
#include <shell/local_scheme/local_scheme.h>

namespace shell {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

using Policy = std::vector<Directive>;

// Splits at every ";", trims each piece and splits it at spaces: the first word
// names the directive, the rest are its sources in order. Empty pieces (such as
// the one after the configured text's final ";") are no directives.
Policy parse_policy(std::string_view text)
{
    Policy policy;
    for (auto piece_range : std::views::split(text, ';')) {
        auto piece = ascii::trim(std::string_view(piece_range.begin(), piece_range.end()));
        if (piece.empty())
            continue;
        Directive directive;
        for (auto word_range : std::views::split(piece, ' ')) {
            std::string_view word(word_range.begin(), word_range.end());
            if (word.empty())
                continue;
            if (directive.name.empty())
                directive.name = word;
            else
                directive.sources.emplace_back(word);
        }
        policy.push_back(std::move(directive));
    }
    return policy;
}

// Each directive as its name, a space and its sources; directives joined by "; ".
std::string serialize_policy(Policy const& policy)
{
    std::string text;
    for (auto const& directive : policy) {
        if (!text.empty())
            text += "; ";
        text += directive.name;
        for (auto const& source : directive.sources) {
            text += ' ';
            text += source;
        }
    }
    return text;
}

Directive& ensure_directive(Policy& policy, std::string_view name)
{
    if (auto found = std::ranges::find(policy, name, &Directive::name); found != policy.end())
        return *found;
    return policy.emplace_back(Directive { std::string(name), {} });
}

void add_unless_present(Directive& directive, std::string_view source)
{
    if (std::ranges::find(directive.sources, source) == directive.sources.end())
        directive.sources.emplace_back(source);
}

// Replaces every occurrence of `token`, left to right, with a fresh nonce and
// returns the nonces in the order made.
std::vector<std::string> replace_nonce_tokens(std::string& html, std::string_view token, NonceSource const& make_nonce)
{
    std::vector<std::string> nonces;
    for (auto at = html.find(token); at != std::string::npos; at = html.find(token, at)) {
        auto nonce = make_nonce();
        html.replace(at, token.size(), nonce);
        at += nonce.size();
        nonces.push_back(std::move(nonce));
    }
    return nonces;
}

void add_inline_sources(Policy& policy, std::string& html, std::string_view token, std::string_view directive_name,
    CspHashKind kind, std::vector<CspHash> const& hashes, NonceSource const& make_nonce)
{
    auto nonces = replace_nonce_tokens(html, token, make_nonce);
    auto of_kind = [kind](CspHash const& hash) { return hash.kind == kind; };
    if (nonces.empty() && std::ranges::none_of(hashes, of_kind))
        return;

    auto& directive = ensure_directive(policy, directive_name);
    add_unless_present(directive, "'self'");
    for (auto const& nonce : nonces)
        directive.sources.push_back("'nonce-" + nonce + "'");
    for (auto const& hash : hashes | std::views::filter(of_kind))
        directive.sources.emplace_back(hash.source);
}

}

std::string complete_csp(
    std::string_view csp, std::string& html, std::vector<CspHash> const& hashes, NonceSource const& make_nonce)
{
    auto policy = parse_policy(csp);
    add_inline_sources(policy, html, script_nonce_token, "script-src", CspHashKind::Script, hashes, make_nonce);
    add_inline_sources(policy, html, style_nonce_token, "style-src", CspHashKind::Style, hashes, make_nonce);
    return serialize_policy(policy);
}

std::string add_csp_sources(std::string_view csp, std::vector<std::pair<std::string, std::string>> const& sources)
{
    auto policy = parse_policy(csp);
    for (auto const& [directive, source] : sources)
        add_unless_present(ensure_directive(policy, directive), source);
    return serialize_policy(policy);
}

}
