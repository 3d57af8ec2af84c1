// What service pages make through the bridge (images, menus, trays), on the
// in-memory backend with the application's own access table: each page's
// resources, their limits, their end with the page, and hostile arguments.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <context.h>
#include <memory_app.h>
#include <shell/bridge/bridge.h>

#include "../support/png_encoding.h"
#include "../support/scoped_env.h"
#include "../support/temporary_directory.h"
#include "page_calls.h"

namespace {

using json = nlohmann::json;

using page_calls::answers;
using page_calls::service_page;

// The limits documented in docs/page-api.md.
constexpr std::size_t max_page_resources = 10'000;
// This limit and the one above also stand as plain digits in the error texts the tests expect ("at
// most 10000 images", "at most 16 at a time"), so a change here needs the same change in those
// strings.
constexpr std::size_t max_page_trays = 16;

// Test pixels that differ from channel to channel and from pixel to pixel, so that a swapped
// channel, a shifted row or a lost byte shows up when the list is compared whole.
std::vector<std::uint8_t> pattern_pixels(std::uint32_t width, std::uint32_t height)
{
    // The first factor is widened before the multiplication, which would otherwise be done in 32
    // bits: 32768 by 32768 pixels of 4 bytes are 2^32 bytes, which would wrap to 0.
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    // i / 4 is the pixel's number, so it adds a step per pixel to the step of 37 per byte. Pixel 0
    // is 0, 37, 74, 111; pixel 1 starts at 4 * 37 + 1 = 149 and ends at 7 * 37 + 1 = 260, which
    // the cast cuts to 4.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 37 + i / 4);
    return rgba;
}

// Calls from the service page in the window "main".
class PageResources : public page_calls::Dispatch {
protected:
    // The base clears the recorded answers first, then the application is built, and only then can
    // its window be sent to the service page. Each test therefore starts on a fresh page with no
    // resources of its own.
    void SetUp() override
    {
        Dispatch::SetUp();
        build();
        app.controls.commit("main");
        ASSERT_TRUE(app.controls.navigate("main", service_page));
    }

    // One call from the service page in the window, and its answer: at once,
    // or, for PNG images, which are decoded on the task runtime, once the
    // event loop has been handed it.
    base::Result<json> call(std::string const& key, json args, std::string const& window = "main")
    {
        // An answer recorded during send is returned without a turn of the event loop; the loop
        // runs only while the answer is still out. A test that needs pending work done before its
        // next call has to call run_pending itself. There is no time limit: a call that is never
        // answered hangs the test.
        return awaited_answer(send(key, std::move(args), window));
    }

    // Sends a call without waiting for its answer; returns its number.
    std::uint64_t send(std::string const& key, json args, std::string const& window = "main")
    {
        // The counter is static, so numbers go on from one test to the next in the same process.
        // The recorded answers are shared by the whole process too, and a number used once cannot
        // match an answer to another call sent from here.
        static std::uint64_t next = 1;
        auto id = next++;
        // The address is read from the window at each call, so after a navigation the call comes
        // from the new page. The origin is fixed, which holds because the tests here navigate only
        // to addresses under the service page.
        call_from(window, id, json { { "cmd", key }, { "args", std::move(args) } }.dump(),
            app.controls.page_url(window), page_calls::service_origin);
        return id;
    }

    // For calls that should succeed. A failure is recorded with the call's key and error text and
    // the test goes on with null. Null is also what a command without a result answers, so a
    // comparison with json() alone would not tell the two apart; the expectation in here does.
    json ok(std::string const& key, json args = json::object())
    {
        auto answer = call(key, std::move(args));
        EXPECT_TRUE(answer) << key << ": " << (answer ? "" : answer.error().message);
        return answer ? *answer : json();
    }

    // The counterpart for calls that should fail. If the call succeeds, the failure is recorded
    // and the empty text returned, so the caller's comparison with the expected message fails as
    // well.
    std::string error(std::string const& key, json args = json::object())
    {
        auto answer = call(key, std::move(args));
        EXPECT_FALSE(answer) << key << " answered " << (answer ? answer->dump() : "");
        return answer ? "" : answer.error().message;
    }

    // Makes an image from raw pixels and returns its resource id; the default takes 2 * 2 * 4 = 16
    // bytes of the page's room. If the call fails, ok gives null, and reading a number from null
    // throws, which ends the test there.
    std::uint64_t image(std::uint32_t width = 2, std::uint32_t height = 2)
    {
        return ok(
            "plugin:image|new", { { "rgba", pattern_pixels(width, height) }, { "width", width }, { "height", height } })
            .get<std::uint64_t>();
    }

    // Makes a normal menu item that belongs to the page but is in no menu yet, so a test can
    // insert, append or misuse its id.
    std::uint64_t item(std::string text = "Item")
    {
        return ok("plugin:menu|new", { { "kind", "normal" }, { "text", std::move(text) } }).get<std::uint64_t>();
    }

    // Listens to `event` as the page's shell global does; events then show as scripts run in the page.
    void listen(std::string const& event) { ok("plugin:event|listen", { { "event", event }, { "handler", 7 } }); }

    // The events the page was handed so far, as the delivery scripts name them.
    std::vector<std::string> delivered(std::string const& event)
    {
        // Searches every script run in "main" since the application was built, so a second call
        // also returns what the first one did. Only deliveries to handler 7 count, the number
        // listen registers.
        std::vector<std::string> scripts;
        // What is kept starts after the event's name, its closing quote and the comma. From
        // __deliver(7,"tick",{"id":1}); the result is {"id":1}); with the end of the script still
        // on it, which is why expected texts end in "});".
        for (auto const& script : app.controls.evaluated_scripts("main"))
            if (script.find("__deliver(7,\"" + event + "\"") != std::string::npos)
                scripts.push_back(script.substr(script.find(event) + event.size() + 2));
        return scripts;
    }

    // Each call fails with an error that starts as given.
    struct HostileCase {
        // The command's name without its plugin: expect_errors puts "plugin:", the module and "|"
        // in front, so "new" in the module "menu" is sent as "plugin:menu|new".
        char const* key;
        json args;
        std::string error;
    };
    // Taking the array by reference lets the compiler work out N, so a table can grow without a
    // count to keep in step.
    template<std::size_t N>
    void expect_errors(std::string const& module, HostileCase const (&cases)[N])
    {
        for (auto const& c : cases) {
            // Only the start of the message is compared, so a case may leave out a tail such as
            // the list of accepted kinds. A call that wrongly succeeds gives an empty message,
            // which starts with none of the expected texts and is reported a second time here.
            auto message = error("plugin:" + module + "|" + c.key, c.args);
            // The arguments are printed with the replace handler because dump throws on ill-formed
            // UTF-8 by default, and that would hide the failure being reported.
            EXPECT_TRUE(message.starts_with(c.error))
                << c.key << " " << c.args.dump(-1, ' ', false, json::error_handler_t::replace) << ": " << message;
        }
    }
};

TEST_F(PageResources, ImagesKeepTheirPixelsAndSize)
{
    // Width and height differ, so an exchange of the two would show in the answer to size. 3 by 2
    // pixels make a list of 24 bytes.
    auto pixels = pattern_pixels(3, 2);
    auto made = ok("plugin:image|new", { { "rgba", pixels }, { "width", 3 }, { "height", 2 } });
    EXPECT_EQ(ok("plugin:image|rgba", { { "rid", made } }), json(pixels));
    EXPECT_EQ(ok("plugin:image|size", { { "rid", made } }), (json { { "width", 3 }, { "height", 2 } }));

    // The same pixels sent as a PNG have to come back byte for byte as RGBA, through the decoder
    // this time.
    auto decoded = ok("plugin:image|from_bytes", { { "bytes", encode_png(pixels, 3, 2) } });
    EXPECT_EQ(ok("plugin:image|rgba", { { "rid", decoded } }), json(pixels));
    // Equal pixels are not merged into one resource: each image made has an id of its own.
    EXPECT_NE(decoded, made);
}

// Each of these reaches libpng's header check or its limits before pixel memory is taken.
std::vector<std::uint8_t> png_with_size(std::uint32_t width, std::uint32_t height)
{
    // Starts from a valid PNG of one pixel and overwrites just the size, so everything after the
    // header is far too short for the size it claims.
    auto png = encode_png(pattern_pixels(1, 1), 1, 1);
    // IHDR's width and height follow the signature, the length and the type; the CRC is then wrong.
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian, so the top byte goes first. The width starts at 8 + 4 + 4 =
        // 16 and the height 4 bytes later. A width of 100000 is 0x000186a0 and is written as 00,
        // 01, 86, a0 at 16 to 19.
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

// Each case must end in an error that names the argument, however far the decoder gets: some fail
// at the signature, some at the first chunk, some at the size in the header and some in the data.
TEST_F(PageResources, PngBombsAndBrokenFilesAreRefused)
{
    // The one valid file that four of the cases below are cut or altered from. It is sent
    // unaltered at the end, which shows that the alteration and not the file itself is what gets
    // refused.
    auto good = encode_png(pattern_pixels(4, 4), 4, 4);
    auto truncated =
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // IHDR's 13 bytes of data fill 16 to 28, so 29 is the first byte of its checksum. Flipping all
    // of its bits makes sure that it no longer matches.
    auto bad_crc = good;
    bad_crc[29] ^= 0xff;  // IHDR's CRC
    // The chunk's type follows the 8 bytes of signature and 4 of length, at 12. In PNG the case of
    // a type's letters carries meaning, so "iHDR" is a different chunk and the file no longer
    // opens with an image header.
    auto no_header = good;
    no_header[12] = 'i';  // the first chunk's type: "iHDR"
    struct Case {
        char const* name;
        std::vector<std::uint8_t> bytes;
        char const* error;
    };
    // The cases made by png_with_size also have a wrong header checksum, yet 0 by 1 and 8193 by
    // 8193 must be refused for their size, so the size is judged before the checksum. 64
    // megapixels are 8192 * 8192 = 67108864; 8193 * 8193 = 67125249 is the next square above that.
    Case const cases[] = {
        { "an empty list", {}, "does not start with the PNG signature" },
        { "a GIF", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 }, "does not start with the PNG signature" },
        { "cut in half", truncated, "cannot decode the PNG image" },
        { "a broken header checksum", bad_crc, "cannot decode the PNG image" },
        { "100000 by 100000 pixels", png_with_size(100'000, 100'000), "cannot decode the PNG image" },
        { "2^31 - 1 pixels wide", png_with_size(0x7fffffff, 1), "cannot decode the PNG image" },
        { "no image header first", no_header, "cannot decode the PNG image: it does not start with an image header" },
        { "only the signature", std::vector<std::uint8_t>(good.begin(), good.begin() + 8),
            "it does not start with an image header" },
        { "no pixels wide", png_with_size(0, 1),
            "cannot decode the PNG image: its header gives a size of 0 by 1 pixels" },
        { "more than 64 megapixels", png_with_size(8193, 8193),
            "cannot decode the PNG image: the image has more than 64 megapixels" },
    };
    // Two checks per case: the message must start by naming the argument, and the reason may stand
    // anywhere after it. That lets a case give just a part of the reason, as the one with only the
    // signature does.
    for (auto const& c : cases) {
        auto message = error("plugin:image|from_bytes", { { "bytes", c.bytes } });
        EXPECT_TRUE(message.starts_with("invalid argument `bytes`: ")) << c.name << ": " << message;
        EXPECT_NE(message.find(c.error), std::string::npos) << c.name << ": " << message;
    }
    // The file they were made from decodes.
    EXPECT_TRUE(call("plugin:image|from_bytes", { { "bytes", good } }));
}

TEST_F(PageResources, AnImageOfMoreThan64MegapixelsIsRefusedBeforeItsPixels)
{
    // 8193 by 8193 pixels of one colour compress to little; decoding would take 268 MB.
    auto decoded = shell::decode_png(plain_gray_png(8193, 8193));
    // This goes straight to the decoder, without a page or its quota, so the refusal comes from
    // the decoder's own limit. The assertion ends the test if decoding succeeded, since there
    // would be no error to read below.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "cannot decode the PNG image: the image has more than 64 megapixels");
}

// Walks the checks on image arguments one after another; in each case the message must name the
// argument at fault, not just say that the call failed.
TEST_F(PageResources, HostileImageArgumentsAreNamed)
{
    // Several sizes are chosen for overflow. 4294967295 squared is 1 in 32-bit arithmetic, and
    // times 4 gives 4, exactly the length of the list sent, so a product taken in 32 bits would
    // let it pass. 4294967296 cut to 32 bits would be 0. A size of 1 by 2 needs 1 * 2 * 4 = 8
    // bytes and gets 4. A null counts as missing, and 256, -1 and 4.5 are not bytes.
    HostileCase const cases[] = {
        { "new", json::object(), "invalid argument `rgba`: missing" },
        { "new", { { "rgba", "abc" }, { "width", 1 }, { "height", 1 } },
            "invalid argument `rgba`: expected a list of bytes" },
        { "new", { { "rgba", { 1, 2, 3, 256 } }, { "width", 1 }, { "height", 1 } },
            "invalid argument `rgba`: expected a list of bytes" },
        { "new", { { "rgba", { 1, 2, 3, -1 } }, { "width", 1 }, { "height", 1 } },
            "invalid argument `rgba`: expected a list of bytes" },
        { "new", { { "rgba", { 1, 2, 3, 4.5 } }, { "width", 1 }, { "height", 1 } },
            "invalid argument `rgba`: expected a list of bytes" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "height", 1 } }, "invalid argument `width`: missing" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "width", "1" }, { "height", 1 } },
            "invalid argument `width`: expected a whole number" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 0 }, { "height", 1 } },
            "invalid argument `width`: expected a whole number above 0" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 1 }, { "height", 2 } },
            "invalid argument `rgba`: the image needs 8 bytes" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 4294967295u }, { "height", 4294967295u } },
            "invalid argument `rgba`: the image has more than 64 megapixels" },
        { "new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 4294967296u }, { "height", 1 } },
            "invalid argument `width`: expected a whole number" },
        { "from_bytes", { { "bytes", nullptr } }, "invalid argument `bytes`: missing" },
        { "from_bytes", { { "bytes", json::object() } }, "invalid argument `bytes`: expected a list of bytes" },
        { "from_path", { { "path", 5 } }, "invalid argument `path`: expected a text" },
        { "rgba", json::object(), "invalid argument `rid`: missing" },
        { "rgba", { { "rid", "1" } }, "invalid argument `rid`: expected a resource id" },
        { "rgba", { { "rid", 0 } }, "invalid argument `rid`: expected a resource id" },
        { "rgba", { { "rid", 999'999'999 } }, "invalid argument `rid`: resource 999999999 not found" },
        { "size", { { "rid", -3 } }, "invalid argument `rid`: expected a resource id" },
    };
    expect_errors("image", cases);
    // A menu item is not an image.
    auto menu_item = item();
    // Images and menu items take their ids from one table, so the id is found but belongs to the
    // wrong kind. That has its own message, distinct from "not found".
    EXPECT_EQ(error("plugin:image|size", { { "rid", menu_item } }),
        "invalid argument `rid`: resource " + std::to_string(menu_item) + " is not an image");
}

TEST_F(PageResources, AnImageTooLargeForTheBridgeIsNotSentBack)
{
    // 1024 by 1024 pixels: 4 MiB of RGBA, which a list of numbers cannot carry in one message.
    auto rid = ok("plugin:image|from_bytes", { { "bytes", plain_gray_png(1024, 1024) } });
    // The limit is on what is sent back, not on the image: it is made, and its size can be asked
    // for. Only reading its pixels is refused, as 1024 * 1024 * 4 = 4194304 bytes are twice the
    // 2097152 allowed.
    EXPECT_EQ(ok("plugin:image|size", { { "rid", rid } }), (json { { "width", 1024 }, { "height", 1024 } }));
    EXPECT_EQ(error("plugin:image|rgba", { { "rid", rid } }),
        "invalid argument `rid`: the image's 4194304 bytes of pixels are more than the 2097152 a page can be sent");
}

TEST_F(PageResources, APagesPixelsTogetherStayWithinOneLargestImage)
{
    // Four images of 4096 by 4096 pixels hold the page's 256 MiB of pixels.
    auto png = plain_gray_png(4096, 4096);
    // The ids are kept because later steps close or share particular images.
    std::vector<json> images;
    // Only three of the four are made at first, leaving room for exactly one more, 4096 * 4096 * 4
    // = 67108864 bytes. If the icons below took any room, the fourth image would no longer fit.
    for (int i = 0; i < 3; ++i)
        images.push_back(ok("plugin:image|from_bytes", { { "bytes", png } }));
    // Icons share their image's pixels and take no room of their own, however many.
    std::vector<json> icons;
    // Three menu items share the first image's pixels, and the tray added next shares them too.
    // The list holds all four, the tray last, so that they can be closed together.
    for (int i = 0; i < 3; ++i)
        icons.push_back(ok("plugin:menu|new", { { "kind", "icon" }, { "icon", images[0] } }));
    icons.push_back(ok("plugin:tray|new", { { "icon", images[0] } }));
    // Moves one item's icon from the first image to the second. The first image's pixels are then
    // held by the image, the two other items and the tray.
    ok("plugin:menu|set_icon", { { "rid", icons[0] }, { "icon", images[1] } });
    // The fourth image brings the total to exactly 268435456 bytes, so the limit itself is still
    // allowed. After it even one pixel, 4 bytes, is too many.
    images.push_back(ok("plugin:image|from_bytes", { { "bytes", png } }));
    std::string full = "the page's images would take more than 268435456 bytes of pixels; close some first";
    EXPECT_EQ(error("plugin:image|new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 1 }, { "height", 1 } }),
        "invalid argument `rgba`: " + full);
    // The same limit applies to decoded images, with the message naming the argument of that
    // command.
    EXPECT_EQ(error("plugin:image|from_bytes", { { "bytes", png } }), "invalid argument `bytes`: " + full);
    // The pixels stay held while an icon shares them, after their image is gone.
    ok("plugin:resources|close", { { "rid", images[0] } });
    // Closing the image freed nothing yet: two items and the tray still show its pixels. Were the
    // room given back here, a page could hold more than its share by closing images and keeping
    // the icons.
    EXPECT_EQ(error("plugin:image|new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 1 }, { "height", 1 } }),
        "invalid argument `rgba`: " + full);
    // With the last holder gone the first image's 64 MiB come back. The item moved to the second
    // image frees nothing, as that image is still open, so there is room for just one more of this
    // size, which the next call takes.
    for (auto const& icon : icons)
        ok("plugin:resources|close", { { "rid", icon } });
    EXPECT_TRUE(call("plugin:image|from_bytes", { { "bytes", png } }));
}

// A PNG's header says how many pixels it has: the room they need is checked,
// and taken, before a worker decodes them, and given back if they never come.
TEST_F(PageResources, APngIsWeighedByItsHeaderBeforeItIsDecoded)
{
    // The whole message, with the argument's name, since both the waiting and the immediate
    // refusals below are compared in full.
    std::string const full =
        "invalid argument `bytes`: the page's images would take more than 268435456 bytes of pixels; close some first";
    // A header that claims 64 megapixels, the whole room, and pixels that do not decode.
    auto claims_all = png_with_size(8192, 8192);
    // 8192 * 8192 * 4 = 268435456 bytes fit exactly on an empty page, so the call gets past the
    // check for room and fails in the decoder instead.
    EXPECT_TRUE(error("plugin:image|from_bytes", { { "bytes", claims_all } })
            .starts_with("invalid argument `bytes`: cannot decode the PNG image: "));
    // This pixel shows that the failed decoding gave its room back, for otherwise it would be
    // refused. Its 4 bytes then make the same claim 4 bytes too large, so the next call is refused
    // for room and not for its data.
    image(1, 1);
    EXPECT_EQ(error("plugin:image|from_bytes", { { "bytes", claims_all } }), full);

    // Decoding happens on the task runtime: the answer waits for the event loop,
    // while the room is held for it. One more image is refused at once meanwhile.
    auto quarter = plain_gray_png(4096, 4096);
    // Three images claim 3 * 64 MiB on top of the 4 bytes already taken. A fourth would end at 256
    // MiB and 4 bytes, just over the limit, even though none of the three has been handed to the
    // page yet.
    std::vector<std::uint64_t> sent;
    for (int i = 0; i < 3; ++i)
        sent.push_back(send("plugin:image|from_bytes", { { "bytes", quarter } }));
    auto refused = send("plugin:image|from_bytes", { { "bytes", quarter } });
    // Nothing has turned the event loop since the calls were sent, and a decoded image is answered
    // through it. So these answers are still out even if a worker has already finished, and the
    // check does not depend on timing.
    for (auto id : sent)
        EXPECT_FALSE(answers().contains(id));
    // The refusal is recorded during the send itself, as no worker is needed to find that there is
    // no room. It must be there before answer is called, which does not wait.
    ASSERT_TRUE(answers().contains(refused));
    auto refusal = answer(refused);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().message, full);
    // The claims that were held turn into real images: all three succeed, so the refused fourth
    // call took nothing from them.
    for (auto id : sent) {
        auto made = awaited_answer(id);
        EXPECT_TRUE(made) << made.error().message;
    }
}

// Decoding is a task of the runtime, not of the event loop: while every
// worker is busy the image waits, and the page's other calls are answered.
TEST_F(PageResources, PngImagesAreDecodedOnTheTaskRuntime)
{
    // Has to match the runtime's limit: with fewer blocking tasks a worker would be free to decode
    // the image, and with more the wait for all of them to start would not end.
    constexpr int workers = 16;  // the most the runtime starts
    // The mutex guards the two counters and the flag; the one condition variable serves both
    // directions, tasks telling the test and the test telling tasks. Each wait therefore has its
    // own predicate.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0, finished = 0;
    bool go_on = false;
    // Occupies every worker. Each task counts itself as started, then sleeps until the test sets
    // go_on; the wait gives up the mutex, so the other tasks can get in and count themselves too.
    for (int i = 0; i < workers; ++i) {
        // The task refers to this test's locals. Its last notify is made with the mutex still
        // held, so the test, which needs that mutex to wake, cannot leave and destroy the
        // condition variable while it is being used.
        app.handle().spawn([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return go_on; });
            ++finished;
            changed.notify_all();
        });
    }
    {
        // The inner scope releases the mutex once all workers are taken. The image is sent only
        // after that, so no worker can pick it up early.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started == workers; });
    }
    auto id = send("plugin:image|from_bytes", { { "bytes", encode_png(pattern_pixels(2, 2), 2, 2) } });
    app.controls.run_pending();
    // Expectations, not assertions, from here to the end: an early return would destroy the mutex
    // and counters while sixteen tasks still use them.
    EXPECT_FALSE(answers().contains(id));
    // Raw pixels need no decoding, so this call is answered while the PNG is still waiting for a
    // worker.
    image(1, 1);
    {
        // The flag is set under the mutex, so a task cannot check it, find it false and then miss
        // the notification that follows.
        std::scoped_lock lock(mutex);
        go_on = true;
    }
    changed.notify_all();
    // One of the released workers now decodes the image, and the event loop that runs in here
    // delivers the answer.
    auto made = awaited_answer(id);
    EXPECT_TRUE(made) << made.error().message;
    // The tasks use this test's locals: the test ends only after the last of them.
    std::unique_lock lock(mutex);
    // The lock is held on leaving as well, and is released before the mutex is destroyed because
    // locals go in reverse order.
    changed.wait(lock, [&] { return finished == workers; });
}

// The page is replaced while its image is decoded: the image goes nowhere,
// and the new page has all the room.
TEST_F(PageResources, AnImageDecodedForAPageThatIsGoneIsDropped)
{
    auto quarter = plain_gray_png(4096, 4096);
    // Sent without waiting: the page is replaced before the event loop has had a turn to deliver
    // the image, whether or not a worker is done with it.
    auto id = send("plugin:image|from_bytes", { { "bytes", quarter } });
    ASSERT_TRUE(app.controls.navigate("main", service_page + "?next"));
    // The call is still answered, with an error, although its page is gone; a decoding that ended
    // silently would keep this waiting forever.
    auto dropped = awaited_answer(id);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().message, "the page that asked for the image has been replaced");
    // Four images of 64 MiB fill the limit exactly, so the last one fits only if the dropped image
    // left nothing counted against the new page.
    for (int i = 0; i < 4; ++i)
        ok("plugin:image|from_bytes", { { "bytes", quarter } });
}

TEST_F(PageResources, ImagesAreReadOnlyFromTheApplicationsOwnFolders)
{
    // All files live below a directory of their own, outside the application's folders but holding
    // them, so there is a real file just beyond the border to try for.
    TemporaryDirectory home;
    auto data = home.path() / "data", cache = home.path() / "cache", config = home.path() / "config";
    // The application was built in SetUp, before these variables are set, so the call must look
    // the folders up when it is made. They are the three XDG base directories; the application's
    // own part of each is the subfolder named by its identifier.
    ScopedEnv data_env("XDG_DATA_HOME", data.c_str());
    ScopedEnv cache_env("XDG_CACHE_HOME", cache.c_str());
    ScopedEnv config_env("XDG_CONFIG_HOME", config.c_str());
    auto identifier = app.handle().config().identifier;
    // Creates the missing folders and writes the file. The stream is a temporary that is closed at
    // the end of the statement, so the file is complete before anything reads it.
    auto write = [](std::filesystem::path const& path, std::vector<std::uint8_t> const& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    auto pixels = pattern_pixels(2, 3);
    auto png = encode_png(pixels, 2, 3);
    for (auto const& folder : { data, cache, config })
        write(folder / identifier / "icons" / "a.png", png);
    // A valid image, so that only its place can be the reason for a refusal.
    write(home.path() / "outside.png", png);
    // Two ways out through links: a file link to the image outside, and a directory link whose
    // path looks as if it stayed inside until it is resolved.
    std::filesystem::create_symlink(home.path() / "outside.png", data / identifier / "link.png");
    std::filesystem::create_symlink(home.path(), data / identifier / "up");
    // A relative link is resolved from the folder it stands in, so this one leads to icons/a.png
    // beside it and stays inside.
    std::filesystem::create_symlink("icons/a.png", data / identifier / "inside-link.png");
    // Opening a pipe for reading normally blocks until someone writes to it. The expected answer
    // is "not a regular file"; a read that simply opened it would hang the test.
    ASSERT_EQ(mkfifo((data / identifier / "pipe").c_str(), 0600), 0);

    // All three folders are allowed, each checked down to its pixels.
    for (auto const& folder : { data, cache, config }) {
        auto rid = ok("plugin:image|from_path", { { "path", (folder / identifier / "icons" / "a.png").string() } });
        EXPECT_EQ(ok("plugin:image|rgba", { { "rid", rid } }), json(pixels)) << folder;
    }
    // Links as such are not refused: what counts is where the path ends up.
    EXPECT_TRUE(call("plugin:image|from_path", { { "path", (data / identifier / "inside-link.png").string() } }));

    // The application's own folder as text, without a slash at its end; the cases append to it by
    // hand so that ".." stays in the path as written.
    auto inside = (data / identifier).string();
    struct Case {
        std::string path;
        std::string error;
    };
    // Messages repeat the path as the page gave it, not as resolved. inside/../../outside.png
    // climbs from the identifier's folder through data to the home directory. A relative path is
    // refused even though such a file exists in the folder, and so is the folder itself. Within
    // the folder the errors are those of reading: missing, a directory, a pipe.
    Case const cases[] = {
        { (home.path() / "outside.png").string(), "path not allowed: " + (home.path() / "outside.png").string() },
        { inside + "/link.png", "path not allowed: " + inside + "/link.png" },
        { inside + "/up/outside.png", "path not allowed: " + inside + "/up/outside.png" },
        { inside + "/../../outside.png", "path not allowed: " + inside + "/../../outside.png" },
        { "icons/a.png", "path not allowed: icons/a.png" },
        { "/etc/passwd", "path not allowed: /etc/passwd" },
        { inside, "path not allowed: " + inside },
        { data.string(), "path not allowed: " + data.string() },
        { inside + "/missing.png", "cannot read " + inside + "/missing.png: No such file or directory" },
        { inside + "/icons", "cannot read " + inside + "/icons: not a regular file" },
        { inside + "/pipe", "cannot read " + inside + "/pipe: not a regular file" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(error("plugin:image|from_path", { { "path", c.path } }), "invalid argument `path`: " + c.error)
            << c.path;
}

// Follows ids through their life: given, closed, closed again, and outlived by a new page.
TEST_F(PageResources, ResourcesCloseAndEndWithTheirPage)
{
    auto first = image();
    auto second = image();
    EXPECT_GT(second, first);
    // Closing answers null. The id is then unknown to every use, and a second close is an error
    // like any other use of it.
    EXPECT_EQ(ok("plugin:resources|close", { { "rid", first } }), json());
    EXPECT_EQ(error("plugin:image|size", { { "rid", first } }),
        "invalid argument `rid`: resource " + std::to_string(first) + " not found");
    EXPECT_EQ(error("plugin:resources|close", { { "rid", first } }),
        "invalid argument `rid`: resource " + std::to_string(first) + " not found");
    // Ids are never given twice.
    EXPECT_GT(image(), second);

    // The second image was still open when the page was left, so it is the navigation that ends
    // it.
    ASSERT_TRUE(app.controls.navigate("main", service_page + "/next"));
    EXPECT_EQ(error("plugin:image|size", { { "rid", second } }),
        "invalid argument `rid`: resource " + std::to_string(second) + " not found");
    // The new page's table is empty but the numbering goes on, so an id remembered from the old
    // page cannot come to mean one of the new page's resources.
    EXPECT_GT(image(), second);
}

TEST_F(PageResources, APageThatMakesResourcesWithoutEndHitsTheCap)
{
    std::vector<std::uint64_t> made;
    // One pixel each: 10000 images hold just 40000 bytes, so the limit on their number is reached
    // long before the one on pixels.
    for (std::size_t i = 0; i < max_page_resources; ++i)
        made.push_back(ok("plugin:image|new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 1 }, { "height", 1 } })
                .get<std::uint64_t>());
    auto refused = error("plugin:image|new", { { "rgba", { 1, 2, 3, 4 } }, { "width", 1 }, { "height", 1 } });
    EXPECT_EQ(refused,
        "the page has too many resources: at most 10000 images, menus, menu items and trays at a time; close some "
        "first");
    // The limit is shared by all kinds: a menu is refused with the same words as an image once the
    // images have used it up.
    EXPECT_EQ(error("plugin:menu|new", { { "kind", "menu" } }), refused);
    // Closing one resource makes room for exactly one more, whatever its kind.
    ok("plugin:resources|close", { { "rid", made.back() } });
    EXPECT_TRUE(call("plugin:menu|new", { { "kind", "menu" } }));
    // A new page starts with an empty table.
    ASSERT_TRUE(app.controls.navigate("main", service_page + "/next"));
    EXPECT_TRUE(call("plugin:menu|new", { { "kind", "menu" } }));
}

TEST_F(PageResources, MenusAreBuiltChangedAndRead)
{
    // An icon in a description is given as the id of an image the page already has, so the image
    // comes first.
    auto icon = image(1, 1);
    // One call builds the whole tree. The items are described in place, and each becomes a
    // resource with its own id, which the page learns by asking for the menu's items.
    auto menu = ok("plugin:menu|new",
        { { "kind", "menu" },
            { "items",
                { { { "kind", "normal" }, { "text", "Open" }, { "accelerator", "CmdOrCtrl+o" } },
                    { { "kind", "check" }, { "text", "Bold" }, { "checked", true } }, { { "kind", "separator" } },
                    { { "kind", "submenu" }, { "text", "More" },
                        { "items", { { { "kind", "icon" }, { "text", "Tandrel" }, { "icon", icon } } } } },
                    { { "kind", "predefined" }, { "item", "copy" } } } } });
    // Five entries, not six: only the menu's direct items are listed, and the one inside "More" is
    // found by asking the submenu.
    auto items = ok("plugin:menu|items", { { "rid", menu } });
    ASSERT_EQ(items.size(), 5u);
    std::vector<std::string> kinds;
    for (auto const& entry : items)
        kinds.push_back(entry["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string> { "normal", "check", "separator", "submenu", "predefined" }));
    auto open = items[0]["id"], bold = items[1]["id"], more = items[3]["id"];
    EXPECT_EQ(ok("plugin:menu|text", { { "rid", open } }), "Open");
    // The description gave no text for the predefined item; its label comes from the shell.
    EXPECT_EQ(ok("plugin:menu|text", { { "rid", items[4]["id"] } }), "Copy");
    EXPECT_EQ(ok("plugin:menu|is_checked", { { "rid", bold } }), true);
    auto inner = ok("plugin:menu|items", { { "rid", more } })[0]["id"];
    // get searches the submenus too, so an item two levels down is found through the outermost
    // menu.
    EXPECT_EQ(
        ok("plugin:menu|get", { { "rid", menu }, { "id", inner } }), (json { { "id", inner }, { "kind", "icon" } }));
    // An id that exists but is not in this menu, here the image's, answers null and is not an
    // error.
    EXPECT_EQ(ok("plugin:menu|get", { { "rid", menu }, { "id", icon } }), json());

    // Every property is changed once and most are read back. The changes stay with the item, which
    // is later taken out of this menu and shown in another one.
    ok("plugin:menu|set_text", { { "rid", open }, { "text", "Öffnen…" } });
    ok("plugin:menu|set_enabled", { { "rid", open }, { "enabled", false } });
    ok("plugin:menu|set_checked", { { "rid", bold }, { "checked", false } });
    ok("plugin:menu|set_accelerator", { { "rid", open }, { "accelerator", "shift+alt+F5" } });
    EXPECT_EQ(ok("plugin:menu|text", { { "rid", open } }), "Öffnen…");
    EXPECT_EQ(ok("plugin:menu|is_enabled", { { "rid", open } }), false);
    EXPECT_EQ(ok("plugin:menu|is_checked", { { "rid", bold } }), false);

    auto added = item("Added");
    // Positions count from 0, so the new item lands between "Open" and "Bold".
    ok("plugin:menu|insert", { { "rid", menu }, { "items", { added } }, { "position", 1 } });
    // A single description is accepted where the next call gives a list of them.
    ok("plugin:menu|prepend", { { "rid", menu }, { "items", { { "kind", "normal" }, { "text", "First" } } } });
    ok("plugin:menu|append", { { "rid", menu }, { "items", { { { "kind", "normal" }, { "text", "Last" } } } } });
    items = ok("plugin:menu|items", { { "rid", menu } });
    ASSERT_EQ(items.size(), 8u);
    // The menu now reads First, Open, Added, Bold, the separator, More, Copy, Last: the item
    // inserted at 1 moved to 2 when "First" was put before it.
    EXPECT_EQ(items[2]["id"], added);
    // Removing by position answers the id of what was removed, so the page can use it again.
    // Removing by id follows, and leaves First, Bold, the separator, More, Copy, Last.
    EXPECT_EQ(ok("plugin:menu|remove_at", { { "rid", menu }, { "position", 2 } }), added);
    ok("plugin:menu|remove", { { "rid", menu }, { "item", open } });
    EXPECT_EQ(ok("plugin:menu|items", { { "rid", menu } }).size(), 6u);
    // A removed item is still the page's, and may go elsewhere.
    ok("plugin:menu|append", { { "rid", more }, { "items", { added, open } } });

    app.controls.run_pending();
    ok("plugin:menu|popup", { { "rid", menu }, { "at", { { "x", 10 }, { "y", 20.5 } } } });
    // A submenu can be popped up by itself, and without "at" no place is recorded.
    ok("plugin:menu|popup", { { "rid", more } });
    auto popups = app.controls.popups();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].window, "main");
    ASSERT_TRUE(popups[0].at);
    EXPECT_EQ(popups[0].at->y, 20.5);
    EXPECT_FALSE(popups[1].at);
    // What the window is to show, with every earlier change in it: order, moved items, icons and
    // labels.
    auto const& shown = popups[0].menu.items;
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].label, "First");
    EXPECT_EQ(shown[1].kind, shell::MenuItem::Kind::Check);
    EXPECT_EQ(shown[3].kind, shell::MenuItem::Kind::Submenu);
    // "Tandrel" from the first description, then "Added" and the renamed "Open", in the order in
    // which they were appended.
    ASSERT_EQ(shown[3].items.size(), 3u);
    ASSERT_TRUE(shown[3].items[0].icon);
    EXPECT_EQ(shown[3].items[0].icon->width(), 1u);
    EXPECT_EQ(shown[3].items[2].label, "Öffnen…");
    // Shortcuts are brought into one form: "shift+alt+F5" comes out with Alt before Shift and
    // capital first letters.
    EXPECT_EQ(shown[3].items[2].accelerator, "Alt+Shift+F5");
    EXPECT_FALSE(shown[3].items[2].enabled);
    EXPECT_EQ(shown[4].kind, shell::MenuItem::Kind::Predefined);
    EXPECT_EQ(shown[4].accelerator, "Ctrl+C");
}

TEST_F(PageResources, ChoicesReachThePageAndPredefinedItemsDoTheirWork)
{
    // Listening comes before the first choice, because choices reach the page only as scripts for
    // a listener it has.
    listen("menu://clicked");
    auto menu = ok("plugin:menu|new",
        { { "kind", "menu" },
            { "items",
                { { { "kind", "normal" }, { "text", "Open" } }, { { "kind", "check" }, { "text", "Bold" } },
                    { { "kind", "normal" }, { "text", "Off" }, { "enabled", false } },
                    { { "kind", "predefined" }, { "item", "paste" } },
                    { { "kind", "predefined" }, { "item", "close_window" } },
                    { { "kind", "predefined" }, { "item", "quit" } } } } });
    auto items = ok("plugin:menu|items", { { "rid", menu } });
    // The backend names a chosen item by text, so the numeric id is turned into decimal digits.
    auto id = [&](int index) { return std::to_string(items[index]["id"].get<std::uint64_t>()); };
    app.controls.choose_menu_item("main", id(0));
    app.controls.choose_menu_item("main", id(1));
    // Three choices that must leave no trace: a disabled item, an id that no item has, and a text
    // that is no number.
    app.controls.choose_menu_item("main", id(2));
    app.controls.choose_menu_item("main", "999999999");
    app.controls.choose_menu_item("main", "x");
    // Just the first two choices arrive, in order. The check item is switched before the event is
    // written, so the page hears the new state; "checked" stands before "id" because the JSON
    // library sorts an object's keys.
    EXPECT_EQ(delivered("menu://clicked"),
        (std::vector<std::string> { "{\"id\":" + id(0) + "});", "{\"checked\":true,\"id\":" + id(1) + "});" }));
    EXPECT_EQ(ok("plugin:menu|is_checked", { { "rid", items[1]["id"] } }), true);

    // Predefined items are carried out by the shell: pasting becomes an editing command for the
    // window, and quitting ends the application with code 0. Index 4, which would close the
    // window, is left out because the test still needs it.
    app.controls.choose_menu_item("main", id(3));
    EXPECT_EQ(app.controls.editing_commands("main"), std::vector { shell::PredefinedMenuItem::Paste });
    EXPECT_FALSE(app.controls.exit_code());
    app.controls.choose_menu_item("main", id(5));
    EXPECT_EQ(app.controls.exit_code(), 0);
}

TEST_F(PageResources, CloseWindowAsksTheWindowToClose)
{
    // The menu is neither shown nor set on the window here; the choice finds its item by id alone.
    auto menu = ok("plugin:menu|create_default");
    auto file = ok("plugin:menu|items", { { "rid", menu } })[0]["id"];
    auto close = ok("plugin:menu|items", { { "rid", file } })[0]["id"];
    EXPECT_EQ(ok("plugin:menu|text", { { "rid", file } }), "File");
    EXPECT_EQ(ok("plugin:menu|text", { { "rid", close } }), "Close Window");
    // The first item of the first submenu is the predefined one that closes the window, and the
    // window is gone when the choice returns.
    app.controls.choose_menu_item("main", std::to_string(close.get<std::uint64_t>()));
    EXPECT_FALSE(app.controls.window_exists("main"));
}

TEST_F(PageResources, TheWindowMenuBarFollowsItsMenuAndEndsWithThePage)
{
    auto menu = ok("plugin:menu|create_default");
    // The answer is the menu that was set before, here null as there was none.
    EXPECT_EQ(ok("plugin:menu|set_as_window_menu", { { "rid", menu } }), json());
    auto bar = app.controls.window_menu("main");
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->items.size(), 2u);
    EXPECT_EQ(bar->items[1].label, "Edit");
    EXPECT_EQ(bar->items[1].items.size(), 8u);

    auto edit = ok("plugin:menu|items", { { "rid", menu } })[1]["id"];
    // The bar is read from the application anew after each change. The page changes an item of its
    // menu, does not set the menu again, and the bar still follows.
    ok("plugin:menu|set_text", { { "rid", edit }, { "text", "Bearbeiten" } });
    EXPECT_EQ(app.controls.window_menu("main")->items[1].label, "Bearbeiten");
    // Closing a submenu also takes it out of the menu it was in, so the bar shrinks from two
    // entries to one.
    ok("plugin:resources|close", { { "rid", edit } });
    EXPECT_EQ(app.controls.window_menu("main")->items.size(), 1u);
    // A null id takes the menu away and answers the one that was there. It was set as the window's
    // menu and is removed as the application's, so both commands work on the same place.
    EXPECT_EQ(ok("plugin:menu|set_as_app_menu", { { "rid", nullptr } }), menu);
    EXPECT_FALSE(app.controls.window_menu("main"));

    ok("plugin:menu|set_as_app_menu", { { "rid", menu } });
    ASSERT_TRUE(app.controls.window_menu("main"));
    // The page leaves without taking its menu down, so it is the navigation that must clear the
    // bar.
    ASSERT_TRUE(app.controls.navigate("main", service_page + "/next"));
    EXPECT_FALSE(app.controls.window_menu("main"));
}

TEST_F(PageResources, AFailedCallLeavesWhatThePageHad)
{
    auto kept = item("Kept");
    auto menu = ok("plugin:menu|new", { { "kind", "menu" } });
    // The first description is valid and takes the page's item into a new submenu; the second has
    // an unknown kind. The error therefore comes when part of the work may already be done, and
    // all of it has to be undone.
    auto refused = error("plugin:menu|append",
        { { "rid", menu },
            { "items", { { { "kind", "submenu" }, { "items", { kept } } }, { { "kind", "bogus" } } } } });
    EXPECT_TRUE(refused.starts_with("invalid argument `kind`")) << refused;
    // Not even the valid submenu was added: a list of items goes in whole or not at all.
    EXPECT_EQ(ok("plugin:menu|items", { { "rid", menu } }), json::array());
    // The item the page had is still its own and in no menu.
    ok("plugin:menu|append", { { "rid", menu }, { "items", { kept } } });
    EXPECT_EQ(ok("plugin:menu|items", { { "rid", menu } }).size(), 1u);
}

// Describes a menu nested `levels` deep around one plain item. With 2 it is a menu holding a
// submenu holding the leaf; with 0 it is just the leaf.
json nested_description(std::size_t levels)
{
    json description = { { "kind", "normal" }, { "text", "leaf" } };
    // Built from the inside out, so the last turn makes the outermost level, the only one that is
    // a "menu". The list is spelled json::array because braces around a single value may be taken
    // as that value itself.
    for (std::size_t i = 0; i < levels; ++i)
        description = { { "kind", i + 1 == levels ? "menu" : "submenu" }, { "items", json::array({ description }) } };
    return description;
}

TEST_F(PageResources, HostileMenuArgumentsAreNamed)
{
    // One resource of each kind that the cases misuse. As every call below should be refused, they
    // stay empty or unattached throughout, and no case depends on the one before it.
    auto menu = ok("plugin:menu|new", { { "kind", "menu" } });
    auto sub = ok("plugin:menu|new", { { "kind", "submenu" }, { "text", "Sub" } });
    auto leaf = item();
    auto check = ok("plugin:menu|new", { { "kind", "check" } });
    auto separator = ok("plugin:menu|new", { { "kind", "separator" } });
    auto picture = image();
    std::string menu_text = std::to_string(menu.get<std::uint64_t>());
    std::string leaf_text = std::to_string(leaf);
    std::vector<json> hundred_thousand(100'000, json { { "kind", "normal" } });
    // The same id a hundred thousand times would also be refused as already in a menu. The
    // expected message is the one about 1000 items, so the length is checked before any entry is
    // looked at.
    std::vector<std::uint64_t> hundred_thousand_ids(100'000, leaf);
    // Nesting is tried far past the limit and at 65, the first depth refused. An item listed twice
    // in one call counts as already in a menu the second time. In the menu that is still empty,
    // position 0 is past the end for removing. A point must be an object with x and y; a negative
    // number and 1e300 are refused like a wrong type. 1 is not taken for true.
    HostileCase const cases[] = {
        { "new", json::object(), "invalid argument `kind`: missing" },
        { "new", { { "kind", 3 } }, "invalid argument `kind`: expected one of" },
        { "new", { { "kind", "window" } }, "invalid argument `kind`: expected one of" },
        { "new", { { "kind", "normal" }, { "text", 5 } }, "invalid argument `text`: expected a text" },
        { "new", { { "kind", "normal" }, { "text", std::string(5000, 'x') } },
            "invalid argument `text`: longer than 4096 bytes" },
        { "new", { { "kind", "normal" }, { "enabled", "yes" } }, "invalid argument `enabled`: expected true or false" },
        { "new", { { "kind", "normal" }, { "checked", true } }, "invalid argument `checked`: a normal item has none" },
        { "new", { { "kind", "separator" }, { "text", "x" } }, "invalid argument `text`: a separator item has none" },
        { "new", { { "kind", "normal" }, { "accelerator", "Ctrl+Hyper+K" } },
            "invalid argument `accelerator`: the shortcut names a modifier" },
        { "new", { { "kind", "normal" }, { "accelerator", "Ctrl+" } },
            "invalid argument `accelerator`: the shortcut ends in no key" },
        { "new", { { "kind", "normal" }, { "accelerator", "" } },
            "invalid argument `accelerator`: the shortcut is empty" },
        { "new", { { "kind", "icon" }, { "icon", leaf } },
            "invalid argument `icon`: resource " + leaf_text + " is not an image" },
        { "new", { { "kind", "predefined" } }, "invalid argument `item`: expected one of" },
        { "new", { { "kind", "predefined" }, { "item", "format_disk" } }, "invalid argument `item`: expected one of" },
        { "new", { { "kind", "menu" }, { "items", "all" } }, "invalid argument `items`: expected a list" },
        { "new", { { "kind", "menu" }, { "items", { true } } }, "invalid argument `items`: expected a list" },
        { "new", { { "kind", "menu" }, { "items", { 999'999'999 } } },
            "invalid argument `items`: resource 999999999 not found" },
        { "new", { { "kind", "menu" }, { "items", { menu } } },
            "invalid argument `items`: resource " + menu_text + " is a menu" },
        { "new", { { "kind", "menu" }, { "items", { leaf, leaf } } },
            "invalid argument `items`: resource " + leaf_text + " is already in a menu" },
        { "new", { { "kind", "menu" }, { "items", hundred_thousand } },
            "invalid argument `items`: a menu holds at most 1000 items" },
        { "new", { { "kind", "menu" }, { "items", hundred_thousand_ids } },
            "invalid argument `items`: a menu holds at most 1000 items" },
        { "new", nested_description(1000), "invalid argument `items`: menus may be nested at most 64 levels deep" },
        { "new", nested_description(65), "invalid argument `items`: menus may be nested at most 64 levels deep" },
        { "append", { { "rid", leaf }, { "items", { sub } } },
            "invalid argument `rid`: resource " + leaf_text + " is not a menu or submenu" },
        { "append", { { "rid", menu } }, "invalid argument `items`: missing" },
        { "append", { { "rid", sub }, { "items", { sub } } },
            "invalid argument `items`: resource " + std::to_string(sub.get<std::uint64_t>()) + " would hold itself" },
        { "insert", { { "rid", menu }, { "items", { leaf } }, { "position", 5 } },
            "invalid argument `position`: 5 is past the end of the menu" },
        { "insert", { { "rid", menu }, { "items", { leaf } } }, "invalid argument `position`: missing" },
        { "remove", { { "rid", menu }, { "item", leaf } },
            "invalid argument `item`: resource " + leaf_text + " is not in menu " + menu_text },
        { "remove_at", { { "rid", menu }, { "position", 0 } },
            "invalid argument `position`: 0 is past the end of the menu" },
        { "get", { { "rid", menu }, { "id", "x" } }, "invalid argument `id`: expected a resource id" },
        { "popup", { { "rid", menu } }, "invalid argument `rid`: the menu has no items" },
        { "popup", { { "rid", picture } },
            "invalid argument `rid`: resource " + std::to_string(picture) + " is not a menu or menu item" },
        { "popup", { { "rid", sub }, { "at", { 1, 2 } } }, "invalid argument `at`: expected { x, y }" },
        { "popup", { { "rid", sub }, { "at", { { "x", -1 }, { "y", 2 } } } },
            "invalid argument `at`: expected { x, y }" },
        { "popup", { { "rid", sub }, { "at", { { "x", 1e300 }, { "y", 2 } } } },
            "invalid argument `at`: expected { x, y }" },
        { "set_as_window_menu", { { "rid", sub } },
            "invalid argument `rid`: resource " + std::to_string(sub.get<std::uint64_t>()) + " is not a menu" },
        { "set_text", { { "rid", separator }, { "text", "x" } }, "invalid argument `rid`: a separator has no text" },
        { "set_text", { { "rid", leaf } }, "invalid argument `text`: missing" },
        { "set_enabled", { { "rid", leaf }, { "enabled", 1 } }, "invalid argument `enabled`: expected true or false" },
        { "is_checked", { { "rid", leaf } }, "invalid argument `rid`: resource " + leaf_text + " is not a check item" },
        { "set_checked", { { "rid", check } }, "invalid argument `checked`: missing" },
        { "set_accelerator", { { "rid", menu }, { "accelerator", "Ctrl+K" } },
            "invalid argument `rid`: a menu has no shortcut" },
        { "set_icon", { { "rid", leaf }, { "icon", picture } },
            "invalid argument `rid`: only icon items have an icon" },
        { "set_as_windows_menu_for_nsapp", { { "rid", menu } },
            "invalid argument `rid`: resource " + menu_text + " is not a submenu" },
        { "set_as_help_menu_for_nsapp", { { "rid", 999'999'999 } },
            "invalid argument `rid`: resource 999999999 not found" },
        { "text", { { "rid", nullptr } }, "invalid argument `rid`: missing" },
    };
    // The module's name goes in front of each command, so the table above is for "plugin:menu|"
    // alone.
    expect_errors("menu", cases);
    // None of it changed the menus.
    EXPECT_EQ(ok("plugin:menu|items", { { "rid", menu } }), json::array());
    EXPECT_EQ(ok("plugin:menu|items", { { "rid", sub } }), json::array());
    // The same submenu is accepted where an ordinary menu was refused above, and the answer is
    // null.
    EXPECT_TRUE(ok("plugin:menu|set_as_windows_menu_for_nsapp", { { "rid", sub } }).is_null());
}

// Labels, tooltips and paths that are not well-formed UTF-8 (or JSON's lone
// surrogates, which a page's strings may hold) never reach a command.
TEST_F(PageResources, IllFormedTextNeverReachesACommand)
{
    // A lead byte without its continuation, a byte that UTF-8 does not use, a surrogate encoded in
    // three bytes, and two JSON escapes, each for half of a surrogate pair. The doubled
    // backslashes leave the escapes for the JSON parser to find.
    std::string const texts[] = { "bad \xc3\x28 text", "\xff", "\xed\xa0\x80", "\\ud800", "a\\udc00b" };
    // Messages are written out as text with "@" as the place to fill, because building them as
    // JSON values and dumping them would throw on these bytes.
    std::string const calls[] = {
        R"({"cmd":"plugin:menu|new","args":{"kind":"normal","text":"@"}})",
        R"({"cmd":"plugin:tray|new","args":{"tooltip":"@"}})",
        R"({"cmd":"plugin:image|from_path","args":{"path":"/tmp/@"}})",
    };
    for (auto const& text : texts) {
        // Each turn works on a copy, so the placeholder is there again for the next text.
        for (auto message : calls) {
            message.replace(message.find('@'), 1, text);
            // Call number 1 is used again in every turn, and answer insists on exactly one answer
            // per number, so the earlier one must go first.
            answers().clear();
            // Named with its class because this fixture's own call hides the base's. The string
            // overload sends the message as it stands, without wrapping it in JSON.
            Dispatch::call(1, message, service_page);
            auto refusal = answer(1);
            ASSERT_FALSE(refusal);
            EXPECT_EQ(refusal.error().message, "invalid call: the message is not JSON") << message;
        }
    }
    // The tray calls were turned away as whole messages, so none of them left a tray.
    EXPECT_TRUE(app.controls.page_trays().empty());
}

TEST_F(PageResources, MenusNestUpToTheCapAndNoDeeper)
{
    // 64 levels built one append at a time, from the top down and from the bottom up.
    auto top = ok("plugin:menu|new", { { "kind", "menu" } });
    // `parent` is the deepest level so far. The menu itself is level 1, so the loop adds 63
    // submenus and ends with `parent` at level 64.
    auto parent = top;
    for (int level = 2; level <= 64; ++level) {
        auto sub = ok("plugin:menu|new", { { "kind", "submenu" } });
        ok("plugin:menu|append", { { "rid", parent }, { "items", { sub } } });
        parent = sub;
    }
    // Made on its own it is fine; hung below level 64 it would be level 65, and only then is it
    // refused.
    auto one_more = ok("plugin:menu|new", { { "kind", "submenu" } });
    EXPECT_EQ(error("plugin:menu|append", { { "rid", parent }, { "items", { one_more } } }),
        "invalid argument `items`: menus may be nested at most 64 levels deep");
    // A plain item still fits at the deepest level.
    EXPECT_TRUE(call("plugin:menu|append", { { "rid", parent }, { "items", { item() } } }));
    // A chain of submenus cannot be hung under the bottom either.
    auto chain = ok("plugin:menu|new", nested_description(2)["items"][0]);
    // The chain is the inner part of a two-level description: one submenu with a leaf in it. It is
    // refused as a ready-made subtree, so depth is counted below what is added as well as above
    // it.
    EXPECT_EQ(error("plugin:menu|append", { { "rid", parent }, { "items", { chain } } }),
        "invalid argument `items`: menus may be nested at most 64 levels deep");
    // The full depth in a single call, which must agree with the limit reached step by step above.
    EXPECT_TRUE(call("plugin:menu|new", nested_description(64)));
}

TEST_F(PageResources, APopupOnAHiddenWindowIsAnError)
{
    auto menu =
        ok("plugin:menu|new", { { "kind", "menu" }, { "items", { { { "kind", "normal" }, { "text", "A" } } } } });
    app.controls.run_pending();
    // Hidden after the menu is made, so nothing but the window's state can be the reason for the
    // error.
    ASSERT_TRUE(app.window().hide());
    EXPECT_EQ(
        error("plugin:menu|popup", { { "rid", menu } }), "the window \"main\" is hidden; a menu cannot pop up over it");
    // The refused popup was not handed to the backend.
    EXPECT_TRUE(app.controls.popups().empty());
}

TEST_F(PageResources, PageTraysShowWhatThePageSets)
{
    auto icon = image(2, 2);
    auto menu =
        ok("plugin:menu|new", { { "kind", "menu" }, { "items", { { { "kind", "check" }, { "text", "Mute" } } } } });
    auto tray =
        ok("plugin:tray|new", { { "id", "unread" }, { "icon", icon }, { "tooltip", "3 unread" }, { "menu", menu } });
    // page_trays gives the trays as they are at that moment, which is why the test asks again
    // after the changes below.
    auto trays = app.controls.page_trays();
    ASSERT_EQ(trays.size(), 1u);
    // The id the page chose is what the tray is known by, apart from the numeric resource id that
    // the calls use.
    EXPECT_EQ(trays[0].item_id, "unread");
    EXPECT_EQ(trays[0].tooltip, "3 unread");
    EXPECT_EQ(trays[0].icon.width(), 2u);
    ASSERT_TRUE(trays[0].menu);
    EXPECT_EQ(trays[0].menu->items[0].label, "Mute");
    // The application's own tray is none of the page's.
    EXPECT_TRUE(app.controls.trays().empty());

    // Finding a tray by its text id gives its resource id; an unknown one gives null, not an
    // error.
    EXPECT_EQ(ok("plugin:tray|get_by_id", { { "id", "unread" } }), tray);
    EXPECT_EQ(ok("plugin:tray|get_by_id", { { "id", "other" } }), json());
    // The count before the changes. Each of the seven calls that follow must reach the backend as
    // one update, including the two whose effect is not looked at here.
    auto updates = app.controls.tray_updates();
    ok("plugin:tray|set_tooltip", { { "rid", tray }, { "tooltip", "4 unread" } });
    ok("plugin:tray|set_title", { { "rid", tray }, { "title", "Inbox" } });
    ok("plugin:tray|set_visible", { { "rid", tray }, { "visible", false } });
    ok("plugin:tray|set_show_menu_on_left_click", { { "rid", tray }, { "onLeftClick", false } });
    ok("plugin:tray|set_icon", { { "rid", tray }, { "icon", nullptr } });
    ok("plugin:tray|set_temp_dir_path", { { "rid", tray }, { "path", "/tmp" } });
    ok("plugin:tray|set_icon_as_template", { { "rid", tray }, { "asTemplate", true } });
    EXPECT_EQ(app.controls.tray_updates(), updates + 7);
    trays = app.controls.page_trays();
    EXPECT_EQ(trays[0].tooltip, "4 unread");
    EXPECT_EQ(trays[0].title, "Inbox");
    EXPECT_FALSE(trays[0].visible);
    EXPECT_FALSE(trays[0].menu_on_left_click);
    // A null icon takes the icon away and leaves an image without pixels.
    EXPECT_TRUE(trays[0].icon.rgba().empty());
    // The menu's changes reach the tray.
    auto mute = ok("plugin:menu|items", { { "rid", menu } })[0]["id"];
    // The text is changed through the menu's item; the tray is not told and shows the new label
    // all the same.
    ok("plugin:menu|set_text", { { "rid", mute }, { "text", "Stumm" } });
    EXPECT_EQ(app.controls.page_trays()[0].menu->items[0].label, "Stumm");

    listen("tray://event");
    listen("menu://clicked");
    // The backend plays the user: a click on the first tray, then a choice from its menu. The
    // choice arrives as the same event as one from any other menu, and switches the check item on
    // its way.
    app.controls.page_tray_event(0, shell::TrayEvent {});
    app.controls.page_tray_menu_event(0, std::to_string(mute.get<std::uint64_t>()));
    auto clicks = delivered("tray://event");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NE(clicks[0].find("\"id\":\"unread\""), std::string::npos) << clicks[0];
    EXPECT_NE(clicks[0].find("\"kind\":\"click\""), std::string::npos) << clicks[0];
    EXPECT_EQ(delivered("menu://clicked").size(), 1u);
    EXPECT_TRUE(app.controls.page_trays()[0].menu->items[0].checked);

    // Removing by the text id ends the resource as well, so the numeric id is unknown afterwards.
    ok("plugin:tray|remove_by_id", { { "id", "unread" } });
    EXPECT_TRUE(app.controls.page_trays().empty());
    EXPECT_EQ(error("plugin:tray|set_tooltip", { { "rid", tray }, { "tooltip", "x" } }),
        "invalid argument `rid`: resource " + std::to_string(tray.get<std::uint64_t>()) + " not found");
}

TEST_F(PageResources, PageTraysEndWithThePageAndAreCapped)
{
    // No arguments at all are needed for a tray, and the sixteenth is still allowed.
    for (std::size_t i = 0; i < max_page_trays; ++i)
        ok("plugin:tray|new", json::object());
    EXPECT_EQ(app.controls.page_trays().size(), max_page_trays);
    EXPECT_EQ(error("plugin:tray|new", json::object()), "the page has too many trays: at most 16 at a time");
    ASSERT_TRUE(app.controls.navigate("main", service_page + "/next"));
    EXPECT_TRUE(app.controls.page_trays().empty());
    auto tray = ok("plugin:tray|new", json::object());
    // A tray made without an id gets "tray-" and its resource number. Resource numbers are not
    // given twice, so such ids do not collide.
    EXPECT_EQ(app.controls.page_trays()[0].item_id, "tray-" + std::to_string(tray.get<std::uint64_t>()));
}

TEST_F(PageResources, HostileTrayArgumentsAreNamed)
{
    // Takes the id that the first case asks for again.
    auto tray = ok("plugin:tray|new", { { "id", "taken" } });
    auto leaf = item();
    std::string leaf_text = std::to_string(leaf);
    HostileCase const cases[] = {
        { "new", { { "id", "taken" } }, "invalid argument `id`: the page already has a tray with this id" },
        { "new", { { "id", "" } }, "invalid argument `id`: empty" },
        { "new", { { "id", 4 } }, "invalid argument `id`: expected a text" },
        { "new", { { "icon", leaf } }, "invalid argument `icon`: resource " + leaf_text + " is not an image" },
        { "new", { { "menu", leaf } }, "invalid argument `menu`: resource " + leaf_text + " is not a menu or submenu" },
        { "new", { { "visible", "no" } }, "invalid argument `visible`: expected true or false" },
        { "get_by_id", json::object(), "invalid argument `id`: missing" },
        { "remove_by_id", { { "id", "nope" } }, "invalid argument `id`: the page has no tray with this id" },
        { "set_tooltip", { { "rid", leaf }, { "tooltip", "x" } },
            "invalid argument `rid`: resource " + leaf_text + " is not a tray" },
        { "set_tooltip", { { "rid", tray }, { "tooltip", std::string(5000, 'x') } },
            "invalid argument `tooltip`: longer than 4096 bytes" },
        { "set_title", { { "rid", tray }, { "title", false } }, "invalid argument `title`: expected a text" },
        { "set_visible", { { "rid", tray } }, "invalid argument `visible`: missing" },
        { "set_icon", { { "rid", tray }, { "icon", 999'999'999 } },
            "invalid argument `icon`: resource 999999999 not found" },
        { "set_menu", { { "rid", tray }, { "menu", "menu" } }, "invalid argument `menu`: expected a resource id" },
        { "set_show_menu_on_left_click", { { "rid", tray } }, "invalid argument `onLeftClick`: missing" },
        { "set_temp_dir_path", { { "rid", tray }, { "path", 1 } }, "invalid argument `path`: expected a text" },
        { "set_icon_as_template", { { "rid", tray } }, "invalid argument `asTemplate`: missing" },
    };
    expect_errors("tray", cases);
    // Several of the refused calls were for new trays; the one from the start is still the only
    // one.
    EXPECT_EQ(app.controls.page_trays().size(), 1u);
}

// Each event runs one script per listener in the page: a page has at most
// 1000 listeners at a time, its own events' and the application's together.
TEST_F(PageResources, APagesListenersAreCapped)
{
    // The same number stands in the error text below; both must change together.
    constexpr int max_page_listeners = 1000;
    // Two kinds of listener with different handlers: 7 is the number `delivered` looks for, so the
    // application's listeners with 8 are not counted there.
    json const own = { { "event", "tick" }, { "handler", 7 } };
    json const app_event = { { "event", "reopen" }, { "handler", 8 } };
    std::vector<json> ids;
    // Even turns listen to the application's event and odd ones to the page's own, 500 of each. So
    // ids[0] is the first listener of the application's event and ids[1] the first of the page's
    // own.
    for (int i = 0; i < max_page_listeners; ++i)
        ids.push_back(ok(i % 2 ? "plugin:event|listen" : "plugin:app|register_listener", i % 2 ? own : app_event));
    std::string const full = "the page has too many listeners: at most 1000 at a time; remove some first";
    // The second case listens to an event that has no listener yet: the limit is for the page, not
    // for each event.
    HostileCase const cases[] = {
        { "listen", own, full },
        { "listen", { { "event", "another" }, { "handler", 9 } }, full },
    };
    expect_errors("event", cases);
    EXPECT_EQ(error("plugin:app|register_listener", app_event), full);
    EXPECT_EQ(error("plugin:app|register_listener", { { "event", "theme-changed" }, { "handler", 9 } }), full);
    // An event still reaches each listener once.
    ok("plugin:event|emit", { { "event", "tick" }, { "payload", 1 } });
    // Half of the listeners are for "tick", so 500 scripts run, one for each, though all name the
    // same handler.
    EXPECT_EQ(delivered("tick").size(), std::size_t(max_page_listeners / 2));
    // Room comes back with each listener removed, and with the next page.
    ok("plugin:event|unlisten", { { "event", "tick" }, { "eventId", ids[1] } });
    // One listener removed makes room for exactly one, which the refusal after it confirms. The
    // same is then done on the application's side.
    ok("plugin:event|listen", own);
    EXPECT_EQ(error("plugin:event|listen", own), full);
    ok("plugin:app|remove_listener", { { "event", "reopen" }, { "id", ids[0] } });
    ok("plugin:app|register_listener", app_event);
    EXPECT_EQ(error("plugin:app|register_listener", app_event), full);
    // The page is replaced in two steps here, the navigation and then the notice that the old page
    // is gone, before the new one is filled up to its limit.
    ASSERT_TRUE(app.controls.navigate("main", service_page + "/next"));
    app.controls.page_replaced("main");
    // All thousand must fit again, so no listener of the old page may still be counted.
    for (int i = 0; i < max_page_listeners; ++i)
        ok("plugin:event|listen", own);
    EXPECT_EQ(error("plugin:event|listen", own), full);
}

TEST_F(PageResources, AnotherWindowsResourcesAreNotFound)
{
    // Tables belong to web views: the same id means nothing to another page.
    auto context = desktop::build_context(desktop::embedded_assets());
    // The second window copies the first one's configuration and differs only in its label.
    auto second = context.config.windows.front();
    second.label = "second";
    context.config.windows.push_back(second);
    // Lets the second window call this command. Without it the call would be refused before the
    // resource is looked for, and the test would say nothing about the tables.
    context.access.allowed["plugin:image|size"].push_back({ 0, { "second" }, {} });
    // Takes the place of the application from SetUp, so both windows have to be sent to the
    // service page again. They show the same address; only the window tells the two pages apart.
    app = build_memory_app({}, {}, std::move(context));
    ASSERT_TRUE(app.controls.navigate("main", service_page));
    ASSERT_TRUE(app.controls.navigate("second", service_page));
    auto mine = image();
    // Asked directly, as ok and error speak for "main" only.
    auto answer = call("plugin:image|size", { { "rid", mine } }, "second");
    ASSERT_FALSE(answer);
    // The message is the one for an id that does not exist, so the second page does not learn that
    // another has it.
    EXPECT_EQ(answer.error().message, "invalid argument `rid`: resource " + std::to_string(mine) + " not found");
    // The image is still there for the page that made it, so the refusal was about who asked.
    EXPECT_TRUE(call("plugin:image|size", { { "rid", mine } }));
}

}
