// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser).
// The state machine walks bytes of UTF-8 text: every character it looks for is
// ASCII, and other code points are copied or percent-encoded byte by byte.
#include <algorithm>
#include <array>
#include <cstring>

#include <ascii/ascii.h>
#include <weburl/percent_encoding.h>
#include <weburl/url.h>

#include "host.h"

namespace weburl {

namespace {

using detail::error;

// The states of the machine in run_parser. Those without a counterpart in ParserState are entered
// only from other states, so an override cannot start in one.
enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Maps the states open to callers onto the internal ones.
State internal_state(ParserState state)
{
    switch (state) {
    case ParserState::scheme_start:
        return State::scheme_start;
    case ParserState::scheme:
        return State::scheme;
    case ParserState::authority:
        return State::authority;
    case ParserState::host:
        return State::host;
    case ParserState::hostname:
        return State::hostname;
    case ParserState::port:
        return State::port;
    case ParserState::file_host:
        return State::file_host;
    case ParserState::path_start:
        return State::path_start;
    case ParserState::path:
        return State::path;
    case ParserState::opaque_path:
        return State::opaque_path;
    case ParserState::query:
        return State::query;
    case ParserState::fragment:
        return State::fragment;
    }
    return State::scheme_start;
}

// Outside the range of a byte, so a NUL in the input is not taken for the end.
constexpr int eof = -1;
constexpr std::string_view file_scheme = "file";

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text)
{
    // Accepts '|' as well as ':'; the path state rewrites it to ':' when the letter becomes the
    // first segment of a file URL.
    return text.size() == 2 && ascii::is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text)
{
    return is_windows_drive_letter(text) && text[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view text)
{
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    if (text.size() == 2)
        return true;
    // The letter must be a whole segment: "C:/x" and "C:?q" qualify, "C:x" does not.
    char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view segment)
{
    // Percent-encoding a path leaves an existing '%' alone, so an encoded dot is still in its
    // written form when a segment is tested.
    return segment == "." || ascii::equals_ignoring_case(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view segment)
{
    return segment == ".." || ascii::equals_ignoring_case(segment, ".%2e")
        || ascii::equals_ignoring_case(segment, "%2e.") || ascii::equals_ignoring_case(segment, "%2e%2e");
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url)
{
    if (url.scheme == file_scheme && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0]))
        return;
    if (!url.path.empty())
        url.path.pop_back();
}

bool is_ascii(std::string_view text)
{
    // Eight bytes at a time: this runs over every input.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        // The copy avoids an unaligned read. The mask picks the top bit of each byte, which is set
        // in every non-ASCII byte, so byte order does not matter.
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// Input clean-up before the state machine: without a state override, leading and
// trailing C0 controls and spaces go; ASCII tabs and newlines go everywhere; and
// ill-formed UTF-8 becomes U+FFFD. Copies only when something changes.
std::string_view clean_input(std::string_view input, bool trim, std::string& storage)
{
    // The returned view may point into storage, which must therefore outlive it and should be
    // empty on entry, since kept characters are appended to it.
    if (trim)
        input = ascii::trim_if(input, ascii::is_c0_control_or_space);
    bool const has_tab_or_newline = std::memchr(input.data(), '\n', input.size())
        || std::memchr(input.data(), '\t', input.size()) || std::memchr(input.data(), '\r', input.size());
    // Taken before tabs and newlines go; removing ASCII bytes cannot change the answer.
    bool const has_non_ascii = !is_ascii(input);
    if (has_tab_or_newline) {
        storage.reserve(input.size());
        for (char c : input) {
            if (!ascii::is_tab_or_newline(c))
                storage += c;
        }
        input = storage;
    }
    if (has_non_ascii) {
        // Runs after the removal above, because dropping a tab can join the bytes of a sequence it
        // had split. The repaired text is a separate string, so storage can be replaced while
        // input still views it.
        if (auto repaired = detail::repair_utf8(input)) {
            storage = std::move(*repaired);
            input = storage;
        }
    }
    return input;
}

// Byte tables of the characters that end a run in a state; special URLs also
// treat a backslash as a slash.
struct Delimiters {
    // Used while the URL's scheme is not special.
    std::array<bool, 256> plain {};
    // Used while the scheme is special; holds the same bytes plus the backslash.
    std::array<bool, 256> special {};

    constexpr explicit Delimiters(std::string_view characters)
    {
        for (char c : characters) {
            plain[static_cast<unsigned char>(c)] = true;
            special[static_cast<unsigned char>(c)] = true;
        }
        special['\\'] = true;
    }
};

// The colon is left out because user name and password are split only once an '@' shows that there
// are credentials.
constexpr Delimiters authority_delimiters("@/?#");
// The brackets end a run so that the host state sees each one and can update inside_brackets.
constexpr Delimiters host_delimiters(":/?#[]");
constexpr Delimiters path_delimiters("/?#");
// The opaque path has no backslash rule, and only special URLs lack one.
constexpr Delimiters opaque_path_delimiters("?# ");

// Covers the characters after the first; scheme_start separately requires a letter there.
constexpr bool is_scheme_code_point(char c) { return ascii::is_alphanumeric(c) || c == '+' || c == '-' || c == '.'; }

std::unexpected<ParseError> failure(std::string_view description) { return std::unexpected(error(description)); }

// Runs the state machine over the cleaned input and writes straight into url. Without an override
// it parses a whole URL. With one it starts in that state to edit one part, and several states
// then return early. An empty success can also mean that the edit was ignored and url is
// unchanged. Path, query and fragment are appended to what url already holds, so a caller who
// wants to replace them must clear them first.
base::Expected<void, ParseError> run_parser(
    std::string_view raw_input, Url const* base, Url& url, std::optional<State> state_override)
{
    // Declared before input, which may be a view into it.
    std::string storage;
    std::string_view input = clean_input(raw_input, !state_override, storage);

    State state = state_override.value_or(State::scheme_start);
    // Text collected for the part in progress. It is raw in the authority, host and query states,
    // but already percent-encoded in the path state.
    std::string buffer;
    buffer.reserve(std::min<std::size_t>(input.size(), 256));
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    auto const length = static_cast<std::ptrdiff_t>(input.size());
    // Signed, because states step back by one, to -1 at the very start, before the loop moves
    // forward again.
    std::ptrdiff_t pointer = 0;

    // The text after the current byte, for lookahead; from_pointer also includes the current byte.
    auto remaining = [&] { return pointer + 1 < length ? input.substr(pointer + 1) : std::string_view {}; };
    auto from_pointer = [&] { return pointer < length ? input.substr(pointer) : std::string_view {}; };

    // Whether url's scheme is special; updated wherever the scheme changes.
    bool special = url.is_special();
    // The end of the run of bytes from pointer on that are none of the given
    // delimiters: states copy such runs whole.
    auto run_end = [&](Delimiters const& delimiters) {
        auto const& table = special ? delimiters.special : delimiters.plain;
        // Starts one past the current byte, so that byte is taken even if it is a delimiter.
        // States test for the delimiters they act on first, and each run makes progress.
        auto end = pointer + 1;
        while (end < length && !table[static_cast<unsigned char>(input[end])])
            ++end;
        return end;
    };

    // Each pass handles one byte or run, and the increment at the bottom moves on. A state that
    // wants the next state to see the same byte decrements pointer first. The end of input is a
    // pass of its own, so pending text in buffer gets flushed.
    for (;;) {
        int c = pointer < length ? static_cast<unsigned char>(input[pointer]) : eof;
        // Ends the host, port and path parts of an authority.
        auto ends_authority_part = [&] {
            return c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
        };

        switch (state) {
        case State::scheme_start:
            if (c != eof && ascii::is_alpha(static_cast<char>(c))) {
                // Schemes are stored in lower case, which lets the rest of the parser compare them
                // directly.
                buffer += ascii::to_lower(static_cast<char>(c));
                state = State::scheme;
            } else if (!state_override) {
                state = State::no_scheme;
                --pointer;
            } else {
                return failure("invalid scheme");
            }
            break;

        case State::scheme:
            if (c != eof && is_scheme_code_point(static_cast<char>(c))) {
                buffer += ascii::to_lower(static_cast<char>(c));
                // Takes the rest of the scheme in one go and stops on its last character, since
                // the loop advances once more.
                while (pointer + 1 < length && is_scheme_code_point(input[pointer + 1]))
                    buffer += ascii::to_lower(input[++pointer]);
            } else if (c == ':') {
                if (state_override) {
                    // Setters may not move a URL between special and non-special schemes.
                    if (is_special_scheme(url.scheme) != is_special_scheme(buffer))
                        return {};
                    // A file URL has no place for credentials or a port, so the change is ignored.
                    if ((url.includes_credentials() || url.port) && buffer == file_scheme)
                        return {};
                    if (url.scheme == file_scheme && url.host && url.host->empty())
                        return {};
                }
                url.scheme = buffer;
                buffer.clear();
                special = url.is_special();
                if (state_override) {
                    if (url.port && url.port == default_port(url.scheme))
                        url.port.reset();
                    return {};
                }
                if (url.scheme == file_scheme) {
                    state = State::file;
                } else if (special && base && base->scheme == url.scheme) {
                    // With the same special scheme as the base, "http:x" can still be a relative
                    // reference; the next state decides by looking for "//".
                    state = State::special_relative_or_authority;
                } else if (special) {
                    state = State::special_authority_slashes;
                } else if (remaining().starts_with('/')) {
                    // Steps onto the first slash, so after the loop's increment the next state
                    // sees the byte behind it.
                    state = State::path_or_authority;
                    ++pointer;
                } else {
                    // No slash after a non-special scheme, as in "mailto:x": the rest is one
                    // opaque string rather than a list of segments.
                    url.has_opaque_path = true;
                    url.opaque_path.clear();
                    url.path.clear();
                    state = State::opaque_path;
                }
            } else if (!state_override) {
                // What looked like a scheme was not one, as in "a/b". Drop the collected text and
                // start over; the loop's increment turns -1 into 0.
                buffer.clear();
                state = State::no_scheme;
                pointer = -1;
            } else {
                return failure("invalid scheme");
            }
            break;

        case State::no_scheme:
            if (!base)
                return failure("relative URL without a base");
            // An opaque path has no segments to resolve against, so the one relative reference
            // allowed is a fragment, which keeps the base's path and query.
            if (base->has_opaque_path && c != '#')
                return failure("relative URL with a base that cannot have paths");
            if (base->has_opaque_path) {
                url.scheme = base->scheme;
                special = url.is_special();
                url.has_opaque_path = true;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                url.fragment = "";
                state = State::fragment;
            } else {
                state = base->scheme != file_scheme ? State::relative : State::file;
                --pointer;
            }
            break;

        case State::special_relative_or_authority:
            // Two slashes start a new authority even with a matching base; otherwise "http:x"
            // resolves like "x".
            if (c == '/' && remaining().starts_with('/')) {
                state = State::special_authority_ignore_slashes;
                ++pointer;
            } else {
                state = State::relative;
                --pointer;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                state = State::authority;
            } else {
                state = State::path;
                --pointer;
            }
            break;

        case State::relative:
            // The base is used unchecked in this state and in relative_slash, because the states
            // that lead here have made sure there is one.
            url.scheme = base->scheme;
            special = url.is_special();
            if (c == '/' || (special && c == '\\')) {
                state = State::relative_slash;
            } else {
                // Start from the base and replace what the reference gives. Empty input keeps path
                // and query; the base's fragment is not carried over.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != eof) {
                    // A new path discards the base's query and last segment: "d" against "/a/b?q"
                    // gives "/a/d".
                    url.query.reset();
                    shorten_path(url);
                    state = State::path;
                    --pointer;
                }
            }
            break;

        case State::relative_slash:
            if (special && (c == '/' || c == '\\')) {
                state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                state = State::authority;
            } else {
                // One slash keeps the base's authority but not its path, so "/x" is resolved from
                // the root.
                url.username = base->username;
                url.password = base->password;
                url.host = base->host;
                url.port = base->port;
                state = State::path;
                --pointer;
            }
            break;

        case State::special_authority_slashes:
            state = State::special_authority_ignore_slashes;
            if (c == '/' && remaining().starts_with('/'))
                ++pointer;
            else
                --pointer;
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                state = State::authority;
                --pointer;
            }
            break;

        case State::authority:
            if (c == '@') {
                // The earlier '@' turned out to belong to the credentials, so it is put back
                // encoded: "a@b@h" gives the user name "a%40b" and the host "h".
                if (at_sign_seen)
                    buffer.insert(0, "%40");
                at_sign_seen = true;
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    // Only the first colon separates user name from password. Later ones are
                    // encoded into the password, so "a:b:c@h" gives "b%3Ac". The flag lasts across
                    // a further '@'.
                    if (buffer[i] == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    auto& target = password_token_seen ? url.password : url.username;
                    percent_encode_append(target, std::string_view(buffer).substr(i, 1), EncodeSet::userinfo);
                }
                buffer.clear();
            } else if (ends_authority_part()) {
                if (at_sign_seen && buffer.empty())
                    return failure("credentials without a host");
                // No '@' followed the buffered text, so it is host and port. The buffer holds
                // those bytes unchanged, so its size is the distance back; the extra one cancels
                // the loop's increment. "h:80/" is then read again from "h".
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::host;
            } else {
                auto end = run_end(authority_delimiters);
                buffer.append(input.substr(pointer, end - pointer));
                pointer = end - 1;
            }
            break;

        case State::host:
        case State::hostname:
            // File URLs have their own host rules, so an override is passed on to file_host with
            // the same byte.
            if (state_override && url.scheme == file_scheme) {
                --pointer;
                state = State::file_host;
            } else if (c == ':' && !inside_brackets) {
                // A port needs a host in front of it, for special and non-special schemes alike.
                if (buffer.empty())
                    return failure("missing host");
                if (state_override == State::hostname)
                    return failure("port given where only a host name is allowed");
                // Only special URLs get domain and IPv4 processing; for the others the host is
                // opaque unless bracketed.
                auto host = detail::parse_host(buffer, !special);
                if (!host)
                    return std::unexpected(host.error());
                url.host = std::move(*host);
                buffer.clear();
                state = State::port;
            } else if (ends_authority_part()) {
                --pointer;
                if (special && buffer.empty())
                    return failure("missing host");
                if (state_override && buffer.empty() && (url.includes_credentials() || url.port))
                    return failure("cannot remove the host of a URL with credentials or a port");
                auto host = detail::parse_host(buffer, !special);
                if (!host)
                    return std::unexpected(host.error());
                url.host = std::move(*host);
                buffer.clear();
                state = State::path_start;
                if (state_override)
                    return {};
            } else {
                // Colons between brackets are part of an IPv6 address and must not start a port.
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                auto end = run_end(host_delimiters);
                buffer.append(input.substr(pointer, end - pointer));
                pointer = end - 1;
            }
            break;

        case State::port:
            if (c != eof && ascii::is_digit(static_cast<char>(c))) {
                buffer += static_cast<char>(c);
            } else if (ends_authority_part() || state_override) {
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char digit : buffer) {
                        port = port * 10 + (digit - '0');
                        // Checked after each digit, so a long run of digits cannot overflow.
                        // Leading zeros do no harm: "0080" is 80.
                        if (port > 65535)
                            return failure("port number out of range");
                    }
                    if (default_port(url.scheme) == port)
                        url.port.reset();
                    else
                        url.port = static_cast<std::uint16_t>(port);
                    buffer.clear();
                    if (state_override)
                        return {};
                }
                if (state_override)
                    return failure("invalid port");
                state = State::path_start;
                --pointer;
            } else {
                return failure("invalid port");
            }
            break;

        case State::file:
            url.scheme = "file";
            special = true;
            // A file URL has a host even when none is written: the empty string, not an absent
            // value.
            url.host = "";
            if (c == '/' || c == '\\') {
                state = State::file_slash;
            } else if (base && base->scheme == file_scheme) {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                } else if (c != eof) {
                    url.query.reset();
                    if (!starts_with_windows_drive_letter(from_pointer()))
                        shorten_path(url);
                    else
                        url.path.clear();
                    state = State::path;
                    --pointer;
                }
            } else {
                state = State::path;
                --pointer;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                state = State::file_host;
            } else {
                if (base && base->scheme == file_scheme) {
                    url.host = base->host;
                    if (!starts_with_windows_drive_letter(from_pointer()) && !base->path.empty()
                        && is_normalized_windows_drive_letter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::path;
                --pointer;
            }
            break;

        case State::file_host:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                // Step back so that the path states see the delimiter that ended the host.
                --pointer;
                if (!state_override && is_windows_drive_letter(buffer)) {
                    // The drive letter stays in buffer and becomes the first path segment.
                    state = State::path;
                } else if (buffer.empty()) {
                    url.host = "";
                    if (state_override)
                        return {};
                    state = State::path_start;
                } else {
                    // File URLs are special, so their host is parsed as a domain or address.
                    auto host = detail::parse_host(buffer, false);
                    if (!host)
                        return std::unexpected(host.error());
                    if (*host == "localhost")
                        host->clear();
                    url.host = std::move(*host);
                    if (state_override)
                        return {};
                    buffer.clear();
                    state = State::path_start;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::path_start:
            if (special) {
                state = State::path;
                if (c != '/' && c != '\\')
                    --pointer;
            } else if (!state_override && c == '?') {
                url.query = "";
                state = State::query;
            } else if (!state_override && c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c != eof) {
                state = State::path;
                if (c != '/')
                    --pointer;
            } else if (state_override && !url.host) {
                // Under an override, empty input on a URL without a host leaves one empty segment
                // instead of no path.
                url.path.emplace_back();
            }
            break;

        case State::path:
            // Under an override '?' and '#' do not end the path; the run below takes them in and
            // they are percent-encoded.
            if (c == eof || c == '/' || (special && c == '\\') || (!state_override && (c == '?' || c == '#'))) {
                bool const slash = c == '/' || (special && c == '\\');
                if (is_double_dot_segment(buffer)) {
                    // ".." removes the previous segment. When it comes last, an empty segment
                    // keeps the trailing slash: "/a/b/.." becomes "/a/". A final "." does the
                    // same, and one followed by a slash adds nothing.
                    shorten_path(url);
                    if (!slash)
                        url.path.emplace_back();
                } else if (is_single_dot_segment(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!is_single_dot_segment(buffer)) {
                    // Rewrites "C|" to "C:", for the first segment of a file URL alone. Later
                    // checks rely on the ':' form to recognise the drive.
                    if (url.scheme == file_scheme && url.path.empty() && is_windows_drive_letter(buffer))
                        buffer[1] = ':';
                    // A copy keeps buffer's capacity for the next segment.
                    // Room for the segments of most paths in one allocation.
                    if (url.path.capacity() == 0)
                        url.path.reserve(8);
                    url.path.push_back(buffer);
                }
                buffer.clear();
                if (c == '?') {
                    url.query = "";
                    state = State::query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                auto end = run_end(path_delimiters);
                // Encoded on the way into buffer, so the finished segment can be stored as it is.
                percent_encode_append(buffer, input.substr(pointer, end - pointer), EncodeSet::path);
                pointer = end - 1;
            }
            break;

        case State::opaque_path:
            if (c == '?') {
                url.query = "";
                state = State::query;
            } else if (c == '#') {
                url.fragment = "";
                state = State::fragment;
            } else if (c == ' ') {
                // A space before a query or fragment is encoded so that it survives
                // when they are removed later.
                auto rest = remaining();
                // Looks one byte ahead, so of several spaces before '?' or '#' only the last is
                // encoded.
                if (rest.starts_with('?') || rest.starts_with('#'))
                    url.opaque_path += "%20";
                else
                    url.opaque_path += ' ';
            } else if (c != eof) {
                auto end = run_end(opaque_path_delimiters);
                percent_encode_append(url.opaque_path, input.substr(pointer, end - pointer), EncodeSet::c0_control);
                pointer = end - 1;
            }
            break;

        case State::query:
            if ((!state_override && c == '#') || c == eof) {
                if (!url.query)
                    url.query.emplace();
                // The query is collected raw and encoded once at its end. Special URLs use a wider
                // set, which also covers the apostrophe.
                percent_encode_append(*url.query, buffer, special ? EncodeSet::special_query : EncodeSet::query);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::fragment;
                }
            } else {
                // Under an override the query runs to the end and a '#' in it is encoded.
                // Otherwise it stops at the first '#'; a failed search gives npos, which the
                // minimum turns into the input's size.
                auto end = state_override
                    ? length
                    : static_cast<std::ptrdiff_t>(std::min(input.find('#', pointer), input.size()));
                buffer.append(input.substr(pointer, end - pointer));
                pointer = end - 1;
            }
            break;

        case State::fragment:
            if (c != eof) {
                if (!url.fragment)
                    url.fragment.emplace();
                // Nothing ends a fragment, so the rest is encoded at once. Moving pointer to the
                // end then stops the loop.
                percent_encode_append(*url.fragment, from_pointer(), EncodeSet::fragment);
                pointer = length;
            }
            break;
        }

        // Tested before the increment: a state that stepped back at the end of input is below
        // length here, so the next state still gets its pass.
        if (pointer >= length)
            break;
        ++pointer;
    }
    return {};
}

}

base::Expected<Url, ParseError> parse(std::string_view input, Url const* base)
{
    Url url;
    // A failed parse may have filled in part of url, so the error is returned without it.
    auto result = run_parser(input, base, url, std::nullopt);
    if (!result)
        return std::unexpected(std::move(result).error());
    return url;
}

base::Expected<Url, ParseError> parse(std::string_view input, std::string_view base)
{
    // The base must itself be absolute, since it is parsed without a base. It stays alive in this
    // function while the parser points to it.
    auto base_url = parse(base);
    if (!base_url)
        return std::unexpected(ParseError { "invalid base URL: " + base_url.error().description });
    return parse(input, &*base_url);
}

base::Expected<void, ParseError> parse_with_state_override(std::string_view input, Url& url, ParserState state_override)
{
    // No base is passed, which is sound because none of the states an override can start in leads
    // to one that reads the base unchecked.
    return run_parser(input, nullptr, url, internal_state(state_override));
}

}
