// URL patterns: matching URLs against patterns such as "https://*.example.com/*".
// https://urlpattern.spec.whatwg.org/
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <base/result.h>

namespace weburl {

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
// An absent member is std::nullopt ("does not exist").
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    bool operator==(UrlPatternInit const&) const = default;
};

// A constructor string ("https://example.com/:id") or an init record.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternOptions {
    bool ignore_case = false;
};

struct PatternError {
    std::string message;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct ComponentResult {
    std::string input;
    // In pattern order; a group that took part in no match has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct UrlPatternResult {
    std::vector<UrlPatternInput> inputs;
    ComponentResult protocol;
    ComponentResult username;
    ComponentResult password;
    ComponentResult hostname;
    ComponentResult port;
    ComponentResult pathname;
    ComponentResult search;
    ComponentResult hash;
};

class CompiledRegex;

// https://urlpattern.spec.whatwg.org/#component
struct PatternComponent {
    std::string pattern_string;
    std::shared_ptr<CompiledRegex const> regex;
    std::vector<std::string> group_names;
    bool has_regexp_groups = false;
};

// A compiled pattern. Copies share their compiled expressions, which are immutable.
class UrlPattern {
public:
    // https://urlpattern.spec.whatwg.org/#url-pattern-create
    static base::Expected<UrlPattern, PatternError> create(
        UrlPatternInput const& input, std::optional<std::string> const& base_url = {}, UrlPatternOptions options = {});

    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-test
    // Fails only for an init record combined with a base URL, or when a match gives up
    // (an expression that would take too long).
    base::Expected<bool, PatternError> test(
        UrlPatternInput const& input, std::optional<std::string> const& base_url = {}) const;

    // https://urlpattern.spec.whatwg.org/#dom-urlpattern-exec
    base::Expected<std::optional<UrlPatternResult>, PatternError> exec(
        UrlPatternInput const& input, std::optional<std::string> const& base_url = {}) const;

    std::string const& protocol() const { return m_protocol.pattern_string; }
    std::string const& username() const { return m_username.pattern_string; }
    std::string const& password() const { return m_password.pattern_string; }
    std::string const& hostname() const { return m_hostname.pattern_string; }
    std::string const& port() const { return m_port.pattern_string; }
    std::string const& pathname() const { return m_pathname.pattern_string; }
    std::string const& search() const { return m_search.pattern_string; }
    std::string const& hash() const { return m_hash.pattern_string; }

    // https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
    bool has_regexp_groups() const;

private:
    UrlPattern() = default;

    PatternComponent m_protocol;
    PatternComponent m_username;
    PatternComponent m_password;
    PatternComponent m_hostname;
    PatternComponent m_port;
    PatternComponent m_pathname;
    PatternComponent m_search;
    PatternComponent m_hash;
};

}
