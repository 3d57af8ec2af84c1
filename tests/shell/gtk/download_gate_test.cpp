// Which downloads a page may start: those the user asked for, and of the
// others one a minute, on a clock the test moves.
#include "download_gate.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// One event in a gate's life. A navigation uses url, a download uses all the fields, and a commit
// needs nothing but its kind, hence the defaults.
struct Step {
    enum Kind { UserNavigation, PageNavigation, Commit, Download } kind;
    char const* url = "";
    std::chrono::seconds at {};  // Download: when it starts
    bool admitted = false;       // Download: what the gate answers
};

// Each case replays its steps in order. Time reaches the gate as an argument of admit_download, so
// a minute passes without waiting.
TEST(DownloadGate, AUserDownloadsWhatTheyAskForAndThePageOneAMinute)
{
    using enum Step::Kind;
    char const* report = "https://tandrel.example/report.pdf";
    char const* other = "https://tandrel.example/other.pdf";
    struct Case {
        char const* name;
        std::vector<Step> steps;
    };
    // A download first uses up a matching navigation of the user, then the page's own one a
    // minute. In "one navigation, one download" the first takes the navigation, the second at 1s
    // the page's turn, and the third at 2s finds neither. In "a minute apart" the refusal at 59s
    // does not restart the minute: 60s is admitted, and 119s is refused because it is 59s after
    // that.
    Case const cases[] = {
        { "three without the user, at once",
            { { Download, report, 0s, true }, { Download, report, 0s, false }, { Download, other, 1s, false } } },
        { "without the user, a minute apart",
            { { Download, report, 0s, true }, { Download, report, 59s, false }, { Download, report, 60s, true },
                { Download, report, 119s, false } } },
        { "each the user asked for",
            { { UserNavigation, report }, { UserNavigation, other }, { Download, other, 0s, true },
                { Download, report, 0s, true } } },
        { "the user's, then the page's own",
            { { UserNavigation, report }, { Download, report, 0s, true }, { Download, other, 1s, true },
                { Download, other, 2s, false } } },
        { "the page's own does not use up the user's",
            { { UserNavigation, report }, { Download, other, 0s, true }, { Download, report, 1s, true } } },
        { "one navigation, one download",
            { { UserNavigation, report }, { Download, report, 0s, true }, { Download, report, 1s, true },
                { Download, report, 2s, false } } },
        { "asked twice, two downloads",
            { { UserNavigation, report }, { UserNavigation, report }, { Download, report, 0s, true },
                { Download, report, 0s, true }, { Download, report, 0s, true }, { Download, report, 0s, false } } },
        { "a navigation of the page's own is not the user's",
            { { PageNavigation, report }, { Download, report, 0s, true }, { Download, report, 0s, false } } },
        { "the next page forgets what the user asked for",
            { { UserNavigation, report }, { Commit }, { Download, report, 0s, true },
                { Download, report, 0s, false } } },
        { "the next page does not reset the minute",
            { { Download, report, 0s, true }, { Commit }, { Download, report, 30s, false } } },
        { "another URL is not what the user asked for",
            { { UserNavigation, report }, { Download, other, 0s, true }, { Download, other, 0s, false } } },
    };
    // A fixed point 1000 hours after the clock's zero, so that a download at 0s is far more than a
    // minute away from a zero time point.
    auto const start = shell::DownloadClock::time_point {} + 1000h;
    for (auto const& c : cases) {
        // A new gate for each case, as both the noted navigations and the running minute would
        // otherwise carry over.
        shell::DownloadGate gate;
        int index = 0;
        for (auto const& step : c.steps) {
            ++index;
            switch (step.kind) {
            case UserNavigation:
            case PageNavigation:
                // Both kinds of navigation are reported to the gate; the last argument alone tells
                // it which are the user's.
                shell::note_navigation(gate, step.url, step.kind == UserNavigation);
                break;
            case Commit:
                // This drops the noted navigations but not the minute: in the case with a commit
                // between two downloads, the one at 30s is still refused.
                shell::forget_navigations(gate);
                break;
            case Download:
                // An admission changes the gate, so each step must ask exactly once. A mismatch
                // does not stop the later steps from running.
                EXPECT_EQ(shell::admit_download(gate, step.url, start + step.at), step.admitted)
                    << c.name << ", step " << index;
                break;
            }
        }
    }
}

// The user's navigations are kept up to a count, the oldest going first.
TEST(DownloadGate, OnlyTheLatestNavigationsOfTheUserAreKept)
{
    shell::DownloadGate gate;
    // The time stands still for the whole test, so the page's own turn cannot come back once it is
    // spent.
    auto const now = shell::DownloadClock::time_point {} + 1000h;
    // The bound is inclusive: this notes one navigation more than the gate keeps, numbered 0 to
    // max_user_navigations, which pushes out number 0.
    for (std::size_t i = 0; i <= shell::max_user_navigations; ++i)
        shell::note_navigation(gate, "https://tandrel.example/" + std::to_string(i), true);
    EXPECT_EQ(gate.user_navigations.size(), shell::max_user_navigations);
    // The page's one download of the minute goes first; then only the user's are admitted.
    EXPECT_TRUE(shell::admit_download(gate, "https://tandrel.example/elsewhere", now));
    // Number 0 was pushed out and the page's turn is gone, so nothing is left to admit it.
    EXPECT_FALSE(shell::admit_download(gate, "https://tandrel.example/0", now));
    // With the page's turn spent, each of these can be admitted only through its own remembered
    // navigation, which shows that numbers 1 to max_user_navigations were all kept.
    for (std::size_t i = 1; i <= shell::max_user_navigations; ++i)
        EXPECT_TRUE(shell::admit_download(gate, "https://tandrel.example/" + std::to_string(i), now)) << i;
}

}
