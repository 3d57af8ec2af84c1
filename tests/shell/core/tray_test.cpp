// Creating a tray on the in-memory backend: which images it takes.
#include <gtest/gtest.h>

#include <shell/app.h>

#include "../memory_app.h"

using namespace shell;

// Creates the trays inside the setup step and compares all outcomes in one go at the end, so a
// failure shows the whole list.
TEST(TrayImages, EachImageMustHoldAllItsPixels)
{
    // A pixel takes four bytes. 1 x 1 needs 4, so the first image fits; 2 x 1 needs 8 and has 4;
    // the third has 8 where 4 are needed. The last has 0 bytes for 0 x 1, so its length matches
    // and only a check for an empty side can refuse it.
    Image const pixel({ 1, 2, 3, 4 }, 1, 1);
    Image const short_one({ 1, 2, 3, 4 }, 2, 1);
    Image const long_one({ 1, 2, 3, 4, 5, 6, 7, 8 }, 1, 1);
    Image const no_width({}, 0, 1);
    struct Case {
        char const* name;
        Image icon;
        std::optional<Image> plain_icon;
        bool created;
    };
    Case const cases[] = {
        { "an image", pixel, std::nullopt, true },
        { "an image and a plain one of another size", pixel, Image(std::vector<std::uint8_t>(16), 2, 2), true },
        { "no pixels", Image {}, std::nullopt, false },
        { "too few pixels", short_one, std::nullopt, false },
        { "too many pixels", long_one, std::nullopt, false },
        { "a plain image with too few pixels", pixel, short_one, false },
        { "a plain image with too many pixels", pixel, long_one, false },
        { "a plain image without width", pixel, no_width, false },
    };
    std::vector<std::string> outcomes;
    auto app = build_memory_app({}, [&](AppHandle const& app) -> base::Result<> {
        for (auto const& c : cases) {
            TrayConfig config;
            config.icon = c.icon;
            config.plain_icon = c.plain_icon;
            auto created = app.create_tray(std::move(config));
            // A refusal is recorded rather than returned, so the remaining cases still run.
            outcomes.push_back(std::string(c.name) + ": " + (created ? "created" : created.error().message));
        }
        return {};
    });
    std::vector<std::string> expected;
    for (auto const& c : cases)
        expected.push_back(
            std::string(c.name) + ": " + (c.created ? "created" : "the tray icon's image is empty or the wrong size"));
    // Of the eight cases only the first two are accepted.
    EXPECT_EQ(outcomes, expected);
    // Only the trays made keep their place.
    EXPECT_EQ(app.controls.trays().size(), 2u);
}
