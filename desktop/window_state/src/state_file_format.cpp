// The state file's JSON: read as a stream of parse events, so that duplicate
// members are noticed, members of other names are skipped without building
// them, and deep nesting costs no recursion.
#include <array>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include <window_state/state_file.h>

namespace window_state {

namespace {

using Json = nlohmann::json;

// The order carries meaning. Values index member_names and seen_, numbers come before MAXIMIZED
// and booleans from it on, and the field tables below subtract MAXIMIZED or X to find their slot.
// A new member must fit all of these.
enum Member : int {
    WIDTH,
    HEIGHT,
    X,
    Y,
    PREV_X,
    PREV_Y,
    MAXIMIZED,
    VISIBLE,
    DECORATED,
    FULLSCREEN,
    MEMBER_COUNT,
    UNKNOWN = -1
};

constexpr std::array<std::string_view, MEMBER_COUNT> member_names {
    "width",
    "height",
    "x",
    "y",
    "prev_x",
    "prev_y",
    "maximized",
    "visible",
    "decorated",
    "fullscreen",
};

Member member_named(std::string_view name)
{
    for (int i = 0; i < MEMBER_COUNT; ++i) {
        if (member_names[i] == name)
            return static_cast<Member>(i);
    }
    return UNKNOWN;
}

// Levels: 0 outside everything, 1 inside the top object (keys are labels),
// 2 inside a record (keys are members). Values of unknown members, however
// deep, are skipped by counting their brackets.
class StateFileReader final : public nlohmann::json_sax<Json> {
public:
    // Grows as records close, so it is complete only once the whole parse has succeeded.
    StateCache cache;

    bool null() override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool number_float(number_float_t, string_t const&) override { return scalar(); }

    // A boolean for a numeric member, such as a true width, ends the parse. Otherwise the offset
    // picks the field: DECORATED - MAXIMIZED is 2, which is record_.decorated.
    bool boolean(bool value) override
    {
        if (skipping_ || !known_member_value())
            return scalar();
        if (member_ < MAXIMIZED)
            return false;
        bool* fields[] = { &record_.maximized, &record_.visible, &record_.decorated, &record_.fullscreen };
        *fields[member_ - MAXIMIZED] = value;
        return seen();
    }

    // The parser reports non-negative integers here and negative ones to number_integer. Values
    // above the signed 64-bit maximum are flagged out of range, so their wrapped cast is never
    // used.
    bool number_unsigned(number_unsigned_t value) override
    {
        if (skipping_ || !known_member_value())
            return scalar();
        return number(value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
            static_cast<std::int64_t>(value));
    }

    bool number_integer(number_integer_t value) override
    {
        if (skipping_ || !known_member_value())
            return scalar();
        return number(true, value);
    }

    // Opens the top object, a record or a skipped value. For an unknown member holding {"a": [1]},
    // skipping_ goes to 1 at the brace, 2 at the bracket and back to 0 at the end, while level_
    // stays 2. An object as the value of a known member is refused.
    bool start_object(std::size_t) override
    {
        if (skipping_ || (level_ == 2 && member_ == UNKNOWN)) {
            ++skipping_;
            return true;
        }
        if (level_ == 2)
            return false;
        // Each record starts blank, so a member it lacks cannot be filled in by the record before
        // it.
        if (++level_ == 2) {
            record_ = {};
            seen_ = {};
        }
        return true;
    }

    bool end_object() override
    {
        if (skipping_) {
            --skipping_;
            return true;
        }
        if (level_ == 2) {
            // All ten members must have appeared exactly once; one that is missing still counts 0
            // and makes the whole file invalid. A repeated label is accepted, and its last record
            // wins.
            for (int count : seen_) {
                if (count != 1)
                    return false;
            }
            cache.insert_or_assign(label_, record_);
        }
        --level_;
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (skipping_ || (level_ == 2 && member_ == UNKNOWN)) {
            ++skipping_;
            return true;
        }
        // Arrays are accepted only inside skipped values, which is why end_array can lower
        // skipping_ without testing it.
        return false;
    }

    bool end_array() override
    {
        --skipping_;
        return true;
    }

    bool key(string_t& name) override
    {
        // Keys inside a skipped value belong to neither labels nor members, so label_ and member_
        // keep what the enclosing record set.
        if (skipping_)
            return true;
        if (level_ == 1)
            label_ = name;
        else
            member_ = member_named(name);
        return true;
    }

    // Returning false makes sax_parse report failure through its result instead of an exception.
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    // Scalars are allowed only as values of unknown members.
    bool scalar() const { return skipping_ || (level_ == 2 && member_ == UNKNOWN); }

    bool known_member_value() const { return level_ == 2 && member_ != UNKNOWN; }

    // Range checks come before the narrowing casts: a width of 4294967296 or -1 fails, and so does
    // an x of 2147483648, while an x of -1920 is stored. An integer for a boolean member fails
    // too.
    bool number(bool in_range, std::int64_t value)
    {
        if (!in_range || member_ >= MAXIMIZED)
            return false;
        if (member_ == WIDTH || member_ == HEIGHT) {
            if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
                return false;
            (member_ == WIDTH ? record_.width : record_.height) = static_cast<std::uint32_t>(value);
            return seen();
        }
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return false;
        std::int32_t* fields[] = { &record_.x, &record_.y, &record_.prev_x, &record_.prev_y };
        *fields[member_ - X] = static_cast<std::int32_t>(value);
        return seen();
    }

    // False on the second appearance of a member, which stops the parse at the duplicate.
    bool seen() { return ++seen_[member_] == 1; }

    int level_ = 0;
    int skipping_ = 0;
    std::string label_;
    Member member_ = UNKNOWN;
    WindowStateRecord record_;
    std::array<int, MEMBER_COUNT> seen_ {};
};

// Name and value are inserted without escaping, so pass only fixed names and the text of numbers
// or booleans.
void append_member(std::string& out, std::string_view name, std::string_view value, bool last)
{
    out += "    \"";
    out += name;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
}

std::string_view text(bool value) { return value ? "true" : "false"; }

}

// All or nothing: the reader's cache is handed out only after the whole text has parsed, so
// records read before an error are dropped with it. Text after the top object is an error as well.
base::Result<StateCache> parse_state_file(std::string_view text)
{
    StateFileReader reader;
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text, &reader);
    } catch (std::exception const& failure) {
        return base::fail(std::string("the window state file cannot be read: ") + failure.what());
    }
    if (!parsed)
        return base::fail("the window state file is not a valid window state object");
    return std::move(reader.cache);
}

// Writes all ten members of every record, because the reader refuses a record that lacks one.
// Labels go through the JSON library for quoting and escaping; the counter leaves out the comma
// after the last record.
std::string serialize_state_file(StateCache const& cache)
{
    if (cache.empty())
        return "{}";
    std::string out = "{\n";
    std::size_t index = 0;
    for (auto const& [label, record] : cache) {
        out += "  ";
        // Invalid UTF-8 cannot come from a parsed file; from elsewhere it is replaced, not thrown.
        out += Json(label).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ": {\n";
        append_member(out, "width", std::to_string(record.width), false);
        append_member(out, "height", std::to_string(record.height), false);
        append_member(out, "x", std::to_string(record.x), false);
        append_member(out, "y", std::to_string(record.y), false);
        append_member(out, "prev_x", std::to_string(record.prev_x), false);
        append_member(out, "prev_y", std::to_string(record.prev_y), false);
        append_member(out, "maximized", text(record.maximized), false);
        append_member(out, "visible", text(record.visible), false);
        append_member(out, "decorated", text(record.decorated), false);
        append_member(out, "fullscreen", text(record.fullscreen), true);
        out += ++index == cache.size() ? "  }\n" : "  },\n";
    }
    out += "}";
    return out;
}

}
