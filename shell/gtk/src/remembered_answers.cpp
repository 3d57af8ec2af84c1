/*
 * Keeps the answers as a sorted map in memory and as a JSON file on disk. Reading goes from the
 * opened file through a size limit to parse_remembered_answers, which accepts the whole text or
 * none of it; writing serializes the whole map and replaces the file. remember keeps the map
 * within its limit, for parsed entries as for new answers.
 */
#include "remembered_answers.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <nlohmann/json.hpp>

#include <base/file_descriptor.h>
#include <base/replace_file.h>
#include <base/try.h>

namespace shell {

namespace {

constexpr std::size_t max_file_bytes = 1 << 20;
constexpr std::size_t max_text_length = 2048;

bool is_text(nlohmann::json const& value)
{
    return value.is_string() && !value.get_ref<std::string const&>().empty()
        && value.get_ref<std::string const&>().size() <= max_text_length;
}

}

std::optional<bool> remembered(RememberedAnswers const& answers, std::string_view origin, std::string_view kind)
{
    auto found = answers.answers.find(std::pair(std::string(origin), std::string(kind)));
    // No entry is a third result besides allowed and denied: there is no answer to go by.
    if (found == answers.answers.end())
        return std::nullopt;
    return found->second;
}

void remember(RememberedAnswers& answers, std::string origin, std::string kind, bool allowed)
{
    auto key = std::pair(std::move(origin), std::move(kind));
    // At the limit a new key pushes out the first in sorted order of origin and kind, not the
    // oldest; changing an existing answer pushes out none. The erase comes before the insert, so
    // the new answer cannot be the one dropped.
    if (!answers.answers.contains(key) && answers.answers.size() >= max_remembered_answers)
        answers.answers.erase(answers.answers.begin());
    answers.answers[std::move(key)] = allowed;
}

base::Result<RememberedAnswers> parse_remembered_answers(std::string_view text)
{
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return base::fail("not JSON");
    // contains is checked before [], which on this non-const document would insert a null member
    // for a missing key.
    if (!document.is_object() || !document.contains("answers") || !document["answers"].is_array())
        return base::fail("no list of answers");
    auto const& list = document["answers"];
    if (list.size() > max_remembered_answers)
        return base::fail("more than " + std::to_string(max_remembered_answers) + " answers");
    RememberedAnswers answers;
    for (auto const& entry : list) {
        if (!entry.is_object() || !entry.contains("origin") || !entry.contains("kind") || !entry.contains("allowed"))
            return base::fail("an answer without its origin, kind or choice");
        if (!is_text(entry["origin"]) || !is_text(entry["kind"]) || !entry["allowed"].is_boolean())
            return base::fail("an answer whose origin, kind or choice is not what it should be");
        // When two entries have the same origin and kind, the later one wins.
        remember(answers, entry["origin"].get<std::string>(), entry["kind"].get<std::string>(),
            entry["allowed"].get<bool>());
    }
    return answers;
}

std::string serialize(RememberedAnswers const& answers)
{
    auto list = nlohmann::json::array();
    for (auto const& [key, allowed] : answers.answers)
        list.push_back({ { "origin", key.first }, { "kind", key.second }, { "allowed", allowed } });
    // nlohmann reads a braced list of pairs that start with a string as an object, which is why
    // the outer braces are needed.
    return nlohmann::json { { "answers", std::move(list) } }.dump(2) + "\n";
}

base::Result<RememberedAnswers> read_remembered_answers(std::filesystem::path const& path)
{
    // O_NOFOLLOW makes the open fail when the path itself ends in a symbolic link, and O_CLOEXEC
    // keeps the descriptor from programs started later.
    base::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid()) {
        if (errno == ENOENT)
            return RememberedAnswers {};
        return std::unexpected(base::system_failure("cannot read", path, errno));
    }
    auto text = base::read_to_end(file.get(), max_file_bytes);
    if (!text)
        return std::unexpected(base::system_failure("cannot read", path, text.error().value()));
    auto answers = parse_remembered_answers(*text);
    if (!answers)
        return base::fail(path.string() + ": " + answers.error().message);
    return answers;
}

base::Result<> write_remembered_answers(std::filesystem::path const& path, RememberedAnswers const& answers)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return base::fail("cannot make " + path.parent_path().string() + ": " + error.message());
    return base::replace_file(path, serialize(answers), 0600);
}

}
