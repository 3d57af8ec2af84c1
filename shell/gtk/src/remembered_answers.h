// The user's answers to pages that asked for the microphone or the camera,
// by origin and kind, kept in one JSON file so that each is asked once:
//   {"answers": [{"origin": "https://example.com", "kind": "microphone", "allowed": true}, ...]}
// Deleting an entry, or the file, takes the answer back.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <base/result.h>

namespace shell {

struct RememberedAnswers {
    std::map<std::pair<std::string, std::string>, bool, std::less<>> answers;  // (origin, kind) -> allowed
};

// At most this many answers are read from a file, and kept.
inline constexpr std::size_t max_remembered_answers = 1000;

std::optional<bool> remembered(RememberedAnswers const&, std::string_view origin, std::string_view kind);
void remember(RememberedAnswers&, std::string origin, std::string kind, bool allowed);

// The file's text, and back. A text that is not such a file is an error that
// says what is wrong with it.
base::Result<RememberedAnswers> parse_remembered_answers(std::string_view text);
std::string serialize(RememberedAnswers const&);

// A file that does not exist holds no answers.
base::Result<RememberedAnswers> read_remembered_answers(std::filesystem::path const&);
// Replaces the file whole (its folder is made if missing), readable by the user only.
base::Result<> write_remembered_answers(std::filesystem::path const&, RememberedAnswers const&);

}
