// Runs the Web Platform Tests URL Pattern data, read from the shared test data
// folder as it is.
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <weburl/url.h>
#include <weburl/url_pattern.h>

namespace {

using nlohmann::json;
using weburl::ComponentResult;
using weburl::UrlPattern;
using weburl::UrlPatternInit;
using weburl::UrlPatternInput;

// Runs recorded URL pattern cases: each is compiled from its arguments, its component strings are
// checked, and its inputs are then matched and the captured groups compared. Raw JSON text first
// has lone surrogate escapes replaced by this marker so that it parses, and the test later skips
// cases containing the marker. Helpers turn JSON values into pattern arguments and work out the
// expectations a case leaves unstated. Differences are collected as text for a case, and an empty
// list means it passed.
constexpr char const* lone_surrogate_marker = "<lone surrogate>";

// The only cases skipped. A UTF-8 JSON reader cannot represent a lone UTF-16
// surrogate, so a case holding one cannot be given to the matcher as written.
constexpr char const* lone_surrogate_reason = "holds a lone UTF-16 surrogate, which UTF-8 text cannot carry";

// These names serve as JSON keys and as keys of the lookup maps below, so the spelling must agree
// in all of them.
constexpr std::array<char const*, 8> component_names { "protocol", "username", "password", "hostname", "port",
    "pathname", "search", "hash" };

bool is_surrogate_escape(std::string const& text, std::size_t at, unsigned low, unsigned high)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return false;
    unsigned value = std::stoul(text.substr(at + 2, 4), nullptr, 16);
    return value >= low && value <= high;
}

// Replaces each "\uD8xx"-style escape that is not half of a pair with a marker,
// so that the file parses and the affected cases can be recognised and skipped.
std::string mark_lone_surrogates(std::string const& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            result += "\\\\";
            ++i;
            continue;
        }
        if (is_surrogate_escape(text, i, 0xD800, 0xDBFF) && is_surrogate_escape(text, i + 6, 0xDC00, 0xDFFF)) {
            result += text.substr(i, 12);
            // The loop adds the twelfth step; likewise 5 plus 1 passes the six characters of a
            // single escape below.
            i += 11;
            continue;
        }
        if (is_surrogate_escape(text, i, 0xD800, 0xDFFF)) {
            result += lone_surrogate_marker;
            i += 5;
            continue;
        }
        result += text[i];
    }
    return result;
}

json load_cases()
{
    std::ifstream file(TANDREL_TESTDATA_DIR "/urlpatterntestdata.json");
    std::stringstream contents;
    contents << file.rdbuf();
    // A missing file leaves the text empty, and parsing that throws.
    return json::parse(mark_lone_surrogates(contents.str()));
}

UrlPatternInit to_init(json const& object)
{
    UrlPatternInit init;
    // A missing key and a null both give no value, while an empty string stays a given, empty
    // component. contains() must come first because [] on a const object needs the key to exist.
    auto member = [&](char const* name) -> std::optional<std::string> {
        if (!object.contains(name) || object[name].is_null())
            return std::nullopt;
        return object[name].get<std::string>();
    };
    init.protocol = member("protocol");
    init.username = member("username");
    init.password = member("password");
    init.hostname = member("hostname");
    init.port = member("port");
    init.pathname = member("pathname");
    init.search = member("search");
    init.hash = member("hash");
    init.base_url = member("baseURL");
    return init;
}

UrlPatternInput to_input(json const& value)
{
    // A string stays a pattern or URL string; the rest is read as an init record.
    if (value.is_string())
        return value.get<std::string>();
    return to_init(value);
}

// An argument given where a string is expected is converted the way a script would.
std::string to_string_argument(json const& value)
{
    // "[object Object]" is the text a script gets when it converts a plain object to a string.
    return value.is_string() ? value.get<std::string>() : "[object Object]";
}

// Tells whether the array under the key names the component; a case without the key lists nothing.
bool listed(json const& entry, char const* key, std::string const& component)
{
    if (!entry.contains(key))
        return false;
    for (auto const& item : entry[key]) {
        if (item == component)
            return true;
    }
    return false;
}

// Maps the name to a getter through member function pointers. An unknown name makes at() throw.
std::string pattern_component(UrlPattern const& pattern, std::string const& name)
{
    std::map<std::string, std::string const& (UrlPattern::*)() const> const getters {
        { "protocol", &UrlPattern::protocol },
        { "username", &UrlPattern::username },
        { "password", &UrlPattern::password },
        { "hostname", &UrlPattern::hostname },
        { "port", &UrlPattern::port },
        { "pathname", &UrlPattern::pathname },
        { "search", &UrlPattern::search },
        { "hash", &UrlPattern::hash },
    };
    return (pattern.*getters.at(name))();
}

// Returns a reference into the given result, which must outlive its use.
ComponentResult const& result_component(weburl::UrlPatternResult const& result, std::string const& name)
{
    std::map<std::string, ComponentResult weburl::UrlPatternResult::*> const members {
        { "protocol", &weburl::UrlPatternResult::protocol },
        { "username", &weburl::UrlPatternResult::username },
        { "password", &weburl::UrlPatternResult::password },
        { "hostname", &weburl::UrlPatternResult::hostname },
        { "port", &weburl::UrlPatternResult::port },
        { "pathname", &weburl::UrlPatternResult::pathname },
        { "search", &weburl::UrlPatternResult::search },
        { "hash", &weburl::UrlPatternResult::hash },
    };
    return result.*members.at(name);
}

// The base URL's own value of a component, for components a pattern takes from it.
std::optional<std::string> base_url_component(json const& entry, std::string const& name)
{
    auto const& arguments = entry["pattern"];
    std::optional<std::string> base;
    // The init record's own baseURL comes before a second string argument.
    if (!arguments.empty() && arguments[0].is_object() && arguments[0].contains("baseURL"))
        base = arguments[0]["baseURL"].get<std::string>();
    else if (arguments.size() > 1 && arguments[1].is_string())
        base = arguments[1].get<std::string>();
    if (!base)
        return std::nullopt;
    // A base that does not parse gives no value, so the caller falls back to the wildcard.
    auto url = weburl::parse(*base);
    if (!url)
        return std::nullopt;
    // Uses the query and fragment fields, not search() and hash(), because pattern components
    // carry no leading "?" or "#". Absent parts become empty strings, which differs from having no
    // base at all.
    std::map<std::string, std::string> const values {
        { "protocol", url->scheme },
        { "username", url->username },
        { "password", url->password },
        { "hostname", url->host.value_or("") },
        { "port", url->port ? std::to_string(*url->port) : "" },
        { "pathname", url->pathname() },
        { "search", url->query.value_or("") },
        { "hash", url->fragment.value_or("") },
    };
    return values.at(name);
}

// The pattern string a case expects for a component it does not list: the
// component given in the init record, a wildcard when an earlier component was
// given, the base URL's value (never for the user name or password), or a wildcard.
std::string default_expected_component(json const& entry, std::string const& name)
{
    std::map<std::string, std::vector<std::string>> const earlier_components {
        { "protocol", {} },
        { "username", {} },
        { "password", {} },
        { "hostname", { "protocol" } },
        { "port", { "protocol", "hostname" } },
        { "pathname", { "protocol", "hostname", "port" } },
        { "search", { "protocol", "hostname", "port", "pathname" } },
        { "hash", { "protocol", "hostname", "port", "pathname", "search" } },
    };
    // Both branches of the conditional yield a temporary, which the const reference keeps alive to
    // the end of the function.
    json const& first = entry["pattern"].empty() ? json() : entry["pattern"][0];
    if (listed(entry, "exactly_empty_components", name))
        return "";
    // An empty string does not settle the expectation here; the later rules decide.
    if (first.is_object() && first.contains(name) && first[name].is_string() && !first[name].get<std::string>().empty())
        return first[name].get<std::string>();
    if (first.is_object()) {
        for (auto const& earlier : earlier_components.at(name)) {
            // Presence alone counts, whatever the value.
            if (first.contains(earlier))
                return "*";
        }
    }
    if (name != "username" && name != "password") {
        if (auto base = base_url_component(entry, name))
            return *base;
    }
    return "*";
}

// Turns the groups into an object so that their order does not affect the comparison. A group that
// took no part becomes null, which stays distinct from one that matched an empty string.
json groups_to_json(ComponentResult const& component)
{
    json groups = json::object();
    for (auto const& [name, value] : component.groups)
        groups[name] = value ? json(*value) : json(nullptr);
    return groups;
}

// Checks one case; returns a description of each difference.
std::vector<std::string> run_case(json const& entry)
{
    std::vector<std::string> problems;
    auto const& arguments = entry["pattern"];
    UrlPatternInput input = arguments.empty() ? UrlPatternInput(UrlPatternInit {}) : to_input(arguments[0]);
    std::optional<std::string> base_url;
    weburl::UrlPatternOptions options;
    // With two arguments the second is a base only if it is a string; an object there holds the
    // options. With three, the second is the base whatever its type and the third holds the
    // options.
    if (arguments.size() > 1 && (arguments[1].is_string() || arguments.size() > 2))
        base_url = to_string_argument(arguments[1]);
    // A string base may be picked here too when there are two arguments, but the is_object() test
    // below ignores it.
    json const& options_argument = arguments.size() > 2 ? arguments[2] : arguments.size() > 1 ? arguments[1] : json();
    if (options_argument.is_object() && options_argument.contains("ignoreCase"))
        options.ignore_case = options_argument["ignoreCase"].get<bool>();

    auto pattern = UrlPattern::create(input, base_url, options);
    json const expected_obj = entry.value("expected_obj", json());
    // An expected error is settled before the failure check below, which would otherwise report it
    // as a problem.
    if (expected_obj == "error") {
        if (pattern)
            problems.push_back("pattern compiled but an error was expected");
        return problems;
    }
    if (!pattern) {
        problems.push_back("pattern failed: " + pattern.error().message);
        return problems;
    }
    // Without an expected_obj record the component strings are not checked, only that the pattern
    // compiled.
    if (expected_obj.is_object()) {
        for (std::string name : component_names) {
            std::string expected;
            if (expected_obj.contains(name))
                expected = expected_obj[name].get<std::string>();
            else
                expected = default_expected_component(entry, name);
            if (pattern_component(*pattern, name) != expected)
                problems.push_back(
                    name + " pattern is \"" + pattern_component(*pattern, name) + "\", expected \"" + expected + "\"");
        }
    }
    // A case without inputs tests compilation only and ends here.
    if (!entry.contains("inputs"))
        return problems;

    auto const& inputs = entry["inputs"];
    UrlPatternInput match_input = inputs.empty() ? UrlPatternInput(UrlPatternInit {}) : to_input(inputs[0]);
    std::optional<std::string> match_base;
    if (inputs.size() > 1)
        match_base = to_string_argument(inputs[1]);
    auto result = pattern->exec(match_input, match_base);
    json const expected_match = entry.value("expected_match", json());
    if (expected_match == "error") {
        if (result)
            problems.push_back("match succeeded but an error was expected");
        return problems;
    }
    if (!result) {
        problems.push_back("match failed: " + result.error().message);
        return problems;
    }
    // A missing expected_match reads as null too, and both mean that the input must not match.
    if (expected_match.is_null()) {
        if (*result)
            problems.push_back("matched but no match was expected");
        return problems;
    }
    if (!*result) {
        problems.push_back("did not match");
        return problems;
    }
    // Only the number of echoed inputs is compared, not their content.
    if (expected_match.contains("inputs") && expected_match["inputs"].size() != (*result)->inputs.size())
        problems.push_back("result has " + std::to_string((*result)->inputs.size()) + " inputs");
    for (std::string name : component_names) {
        auto const& actual = result_component(**result, name);
        json expected;
        if (expected_match.contains(name)) {
            expected = expected_match[name];
        } else {
            // An unlisted component is expected to have matched empty text. A wildcard pattern
            // then captures "" as group "0", while a component listed as exactly empty has no
            // wildcard and so no groups.
            expected = { { "input", "" }, { "groups", json::object() } };
            if (!listed(entry, "exactly_empty_components", name))
                expected["groups"]["0"] = "";
        }
        if (actual.input != expected["input"].get<std::string>())
            problems.push_back(name + " input is \"" + actual.input + "\", expected " + expected["input"].dump());
        if (groups_to_json(actual) != expected["groups"])
            problems.push_back(
                name + " groups are " + groups_to_json(actual).dump() + ", expected " + expected["groups"].dump());
    }
    return problems;
}

TEST(UrlPatternConformance, WebPlatformTestsData)
{
    json cases = load_cases();
    ASSERT_TRUE(cases.is_array());
    ASSERT_FALSE(cases.empty());
    int passed = 0;
    int failed = 0;
    int skipped = 0;
    // The index appears in skip and failure messages, giving the record's position in the data
    // file.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto const& entry = cases[index];
        // Searching the serialised case finds the marker at any depth, in patterns, inputs or
        // expectations.
        if (entry.dump().find(lone_surrogate_marker) != std::string::npos) {
            ++skipped;
            std::cout << "skipped case " << index << " " << entry["pattern"].dump() << ": " << lone_surrogate_reason
                      << "\n";
            continue;
        }
        auto problems = run_case(entry);
        if (problems.empty()) {
            ++passed;
            continue;
        }
        ++failed;
        std::string report;
        for (auto const& problem : problems)
            report += "\n  " + problem;
        // Not fatal, so one failing case does not hide the rest, and the differences found in it
        // appear in one report.
        ADD_FAILURE() << "case " << index << ": " << entry.dump() << report;
    }
    std::cout << "URL pattern data: " << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
}

}
