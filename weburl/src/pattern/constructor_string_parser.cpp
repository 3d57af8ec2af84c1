#include "constructor_string_parser.h"

#include <vector>

#include <base/try.h>

#include "canonicalize.h"
#include "code_points.h"
#include "component.h"
#include "tokenizer.h"

namespace weburl::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
struct ConstructorStringParser {
    std::u32string input;
    std::vector<Token> token_list;
    UrlPatternInit result;
    // Index into token_list, not into input; make_component_string goes through the token's own
    // index to reach the text.
    std::size_t component_start = 0;
    std::size_t token_index = 0;
    // Added to token_index at the end of a loop step; 0 after a state change or rewind, which have
    // already placed token_index.
    std::size_t token_increment = 1;
    std::size_t group_depth = 0;
    // Signed, since a "]" without a "[" takes it to -1; a ":" starts the port only at exactly 0.
    std::ptrdiff_t hostname_ipv6_bracket_depth = 0;
    bool protocol_matches_special_scheme = false;
    State state = State::Init;

    // Init, Authority and Done have no component of their own, so leaving them stores nothing.
    std::optional<std::string>* component_for(State s)
    {
        switch (s) {
        case State::Protocol:
            return &result.protocol;
        case State::Username:
            return &result.username;
        case State::Password:
            return &result.password;
        case State::Hostname:
            return &result.hostname;
        case State::Port:
            return &result.port;
        case State::Pathname:
            return &result.pathname;
        case State::Search:
            return &result.search;
        case State::Hash:
            return &result.hash;
        default:
            return nullptr;
        }
    }

    // https://urlpattern.spec.whatwg.org/#change-state
    void change_state(State new_state, std::size_t skip)
    {
        // Has to run before state, token_index and component_start change, because the text is cut
        // out with the old values. An empty component is stored as "", which differs from one left
        // unset.
        if (auto* component = component_for(state))
            *component = make_component_string();
        if (state != State::Init && new_state != State::Done) {
            bool before_hostname = state == State::Protocol || state == State::Authority || state == State::Username
                || state == State::Password;
            if (before_hostname
                && (new_state == State::Port || new_state == State::Pathname || new_state == State::Search
                    || new_state == State::Hash)
                && !result.hostname) {
                result.hostname = "";
            }
            bool before_pathname = before_hostname || state == State::Hostname || state == State::Port;
            if (before_pathname && (new_state == State::Search || new_state == State::Hash) && !result.pathname)
                result.pathname = protocol_matches_special_scheme ? "/" : "";
            bool before_search = before_pathname || state == State::Pathname;
            if (before_search && new_state == State::Hash && !result.search)
                result.search = "";
        }
        state = new_state;
        // skip counts the delimiter tokens to leave out of the next component: 1 for "?" or "#", 3
        // for "://", and 0 to keep the "/" that begins a pathname.
        token_index += skip;
        component_start = token_index;
        token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind
    void rewind()
    {
        token_index = component_start;
        token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
    void rewind_and_set_state(State new_state)
    {
        // Nothing is stored for the old state, unlike in change_state, because its tokens are
        // about to be read again.
        rewind();
        state = new_state;
    }

    // https://urlpattern.spec.whatwg.org/#get-a-safe-token
    Token const& safe_token(std::size_t index) const
    {
        if (index < token_list.size())
            return token_list[index];
        // The last token is End, so looking past the list, as next_is_authority_slashes may do,
        // finds no delimiter.
        return token_list.back();
    }

    // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
    bool is_non_special_pattern_char(std::size_t index, char const* value) const
    {
        auto const& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar
            || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index, ":"); }
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(token_index + 1, "/") && is_non_special_pattern_char(token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index, "#"); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(token_index, "]"); }
    bool is_group_open() const { return token_list[token_index].type == TokenType::Open; }
    bool is_group_close() const { return token_list[token_index].type == TokenType::Close; }

    // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
    bool is_search_prefix() const
    {
        if (is_non_special_pattern_char(token_index, "?"))
            return true;
        // From here on the "?" may be a modifier, and the token before it decides. In "/a?b" that
        // is a Char, so a search starts; in "/:id?" it is a Name, so the "?" stays in the
        // pathname.
        if (token_list[token_index].value != "?")
            return false;
        // A "?" right after a name, group or wildcard is a modifier, not a search.
        if (token_index == 0)
            return true;
        auto type = safe_token(token_index - 1).type;
        return !(type == TokenType::Name || type == TokenType::Regexp || type == TokenType::Close
            || type == TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#make-a-component-string
    std::string make_component_string() const
    {
        // The current token, a delimiter or End, is left out, as the substring stops at its index.
        // token_index must lie inside the list.
        auto const& token = token_list[token_index];
        std::size_t start = safe_token(component_start).index;
        return to_utf8(std::u32string_view(input).substr(start, token.index - start));
    }

    // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
    base::Expected<void, PatternError> compute_protocol_matches_special_scheme()
    {
        // Needs token_index at the ":" and component_start at the protocol's first token, so it
        // has to run before change_state moves both.
        auto component = TRY(compile_component(make_component_string(), canonicalize_protocol, default_options()));
        protocol_matches_special_scheme = TRY(protocol_component_matches_special_scheme(component));
        return {};
    }
};

}

base::Expected<UrlPatternInit, PatternError> parse_constructor_string(std::string const& input)
{
    ConstructorStringParser parser;
    parser.input = to_code_points(input);
    parser.token_list = TRY(tokenize(parser.input, TokenizePolicy::Lenient));
    while (parser.token_index < parser.token_list.size()) {
        parser.token_increment = 1;
        if (parser.token_list[parser.token_index].type == TokenType::End) {
            if (parser.state == State::Init) {
                // No protocol: the whole string is relative to a base URL.
                parser.rewind();
                // After the rewind this looks at the first token: "#x" goes to Hash, "?q" to
                // Search and the rest, an empty string included, to Pathname.
                if (parser.is_hash_prefix())
                    parser.change_state(State::Hash, 1);
                else if (parser.is_search_prefix())
                    parser.change_state(State::Search, 1);
                else
                    parser.change_state(State::Pathname, 0);
                parser.token_index += parser.token_increment;
                continue;
            }
            // No "@", "/", "?" or "#" turned up, so all the text since the authority began is read
            // again as Hostname.
            if (parser.state == State::Authority) {
                parser.rewind_and_set_state(State::Hostname);
                parser.token_index += parser.token_increment;
                continue;
            }
            parser.change_state(State::Done, 0);
            break;
        }
        if (parser.is_group_open()) {
            ++parser.group_depth;
            parser.token_index += parser.token_increment;
            continue;
        }
        // Tokens inside a group skip the switch, so the "/" in "{a/b}" ends no component. The
        // closing token lowers the depth and then goes on to the switch.
        if (parser.group_depth > 0) {
            if (parser.is_group_close()) {
                --parser.group_depth;
            } else {
                parser.token_index += parser.token_increment;
                continue;
            }
        }
        switch (parser.state) {
        case State::Init:
            if (parser.is_protocol_suffix())
                parser.rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (parser.is_protocol_suffix()) {
                TRY(parser.compute_protocol_matches_special_scheme());
                auto next_state = State::Pathname;
                std::size_t skip = 1;
                // The skip of 3 covers ":" and both slashes. A special scheme gets an authority
                // even without slashes; other schemes go straight to Pathname.
                if (parser.next_is_authority_slashes()) {
                    next_state = State::Authority;
                    skip = 3;
                } else if (parser.protocol_matches_special_scheme) {
                    next_state = State::Authority;
                }
                parser.change_state(next_state, skip);
            }
            break;
        case State::Authority:
            // An "@" before any "/", "?" or "#" means there is user information, so the tokens are
            // read again as Username, and otherwise as Hostname.
            if (parser.is_identity_terminator())
                parser.rewind_and_set_state(State::Username);
            else if (parser.is_pathname_start() || parser.is_search_prefix() || parser.is_hash_prefix())
                parser.rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (parser.is_password_prefix())
                parser.change_state(State::Password, 1);
            else if (parser.is_identity_terminator())
                parser.change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (parser.is_identity_terminator())
                parser.change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // Colons inside brackets belong to an IPv6 address: in "[::1]:80" the depth is back at
            // 0 for the last colon, and that one starts the port.
            if (parser.is_ipv6_open())
                ++parser.hostname_ipv6_bracket_depth;
            else if (parser.is_ipv6_close())
                --parser.hostname_ipv6_bracket_depth;
            else if (parser.is_port_prefix() && parser.hostname_ipv6_bracket_depth == 0)
                parser.change_state(State::Port, 1);
            else if (parser.is_pathname_start())
                parser.change_state(State::Pathname, 0);
            else if (parser.is_search_prefix())
                parser.change_state(State::Search, 1);
            else if (parser.is_hash_prefix())
                parser.change_state(State::Hash, 1);
            break;
        case State::Port:
            if (parser.is_pathname_start())
                parser.change_state(State::Pathname, 0);
            else if (parser.is_search_prefix())
                parser.change_state(State::Search, 1);
            else if (parser.is_hash_prefix())
                parser.change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (parser.is_search_prefix())
                parser.change_state(State::Search, 1);
            else if (parser.is_hash_prefix())
                parser.change_state(State::Hash, 1);
            break;
        case State::Search:
            if (parser.is_hash_prefix())
                parser.change_state(State::Hash, 1);
            break;
        case State::Hash:
        case State::Done:
            break;
        }
        parser.token_index += parser.token_increment;
    }
    // A host without a port means the default port, not any port.
    if (parser.result.hostname && !parser.result.port)
        parser.result.port = "";
    return std::move(parser.result);
}

}
