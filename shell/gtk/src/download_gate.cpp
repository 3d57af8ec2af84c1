/*
 * Matches downloads against the user's recorded navigations, using up one entry per match, and
 * holds the rest to a time limit.
 */
#include "download_gate.h"

#include <algorithm>

namespace shell {

void note_navigation(DownloadGate& gate, std::string_view url, bool by_user)
{
    if (!by_user)
        return;
    auto& navigations = gate.user_navigations;
    if (navigations.size() == max_user_navigations)
        navigations.erase(navigations.begin());
    navigations.emplace_back(url);
}

void forget_navigations(DownloadGate& gate) { gate.user_navigations.clear(); }

bool admit_download(DownloadGate& gate, std::string_view url, DownloadClock::time_point now)
{
    auto& navigations = gate.user_navigations;
    if (auto found = std::ranges::find(navigations.rbegin(), navigations.rend(), url); found != navigations.rend()) {
        // A reverse iterator's base() lies one element further on, hence the std::next.
        navigations.erase(std::next(found).base());
        return true;
    }
    // A refusal leaves the time unchanged: after one admitted at 0 s, 30 s is refused and 60 s
    // admitted.
    if (gate.last_without_user && now - *gate.last_without_user < download_without_user_interval)
        return false;
    gate.last_without_user = now;
    return true;
}

}
