/*
 * Answers a call once: answering empties settle_, moving hands it on, and a responder destroyed or
 * overwritten while still holding it answers with a failure.
 */
#include <shell/app.h>

namespace shell {

Responder::Responder(Responder&& other) noexcept
    : settle_(std::move(other.settle_))
{
    // A moved-from function need not be empty; without this the old responder could answer too.
    other.settle_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept
{
    if (this != &other) {
        // The call this one was answering is abandoned.
        if (settle_)
            (*this)(base::fail("the host dropped the call without answering it"));
        settle_ = std::move(other.settle_);
        other.settle_ = nullptr;
    }
    return *this;
}

Responder::~Responder()
{
    if (settle_)
        (*this)(base::fail("the host dropped the call without answering it"));
}

void Responder::operator()(base::Result<nlohmann::json> answer) const
{
    if (!settle_)
        return;
    // Emptied first, so an answer given again from within settle does nothing.
    auto settle = std::move(settle_);
    settle_ = nullptr;
    settle(std::move(answer));
}

}
