// Every failure of the update check, download, verification and installation.
#pragma once

#include <string>
#include <utility>

#include <base/result.h>
#include <updater/cancellation.h>

namespace updater {

// What went wrong, as the text that the flows print and the page commands
// answer. A step stopped because the application is quitting is told apart,
// because the check then tries no further endpoint.
struct [[nodiscard]] UpdateError {
    enum class Kind {
        Failed,
        Cancelled,
    };
    Kind kind = Kind::Failed;
    std::string text;  // the display text

    std::string const& display() const { return text; }
};

template<typename T = void>
using UpdateResult = base::Expected<T, UpdateError>;

inline std::unexpected<UpdateError> update_error(std::string text)
{
    return std::unexpected(UpdateError { UpdateError::Kind::Failed, std::move(text) });
}

inline std::unexpected<UpdateError> update_cancelled()
{
    return std::unexpected(UpdateError { UpdateError::Kind::Cancelled, cancelled_text });
}

}
