// Files handed to a page: its isolated world fetches each once from its
// one-time URL and dispatches the drag events and the drop, or the paste, in
// the main frame only.
#include "file_delivery.h"

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "../../support/temporary_directory.h"
#include "handed_files.h"
#include "page_files_support.h"

namespace {

using shell::PageFileEvent;
using shell::PageFileOutcome;
using Kind = PageFileEvent::Kind;

// An upload area that asks for drops, a plain area that does not, a text
// field, and a frame over the right half; every event that reaches the page
// is kept in `seen`.
constexpr char page[] = R"(<!doctype html><body style="margin:0">
<div id="zone" style="position:absolute;left:0;top:0;width:200px;height:200px"></div>
<div id="plain" style="position:absolute;left:0;top:300px;width:200px;height:100px"></div>
<textarea id="field" style="position:absolute;left:0;top:450px"></textarea>
<iframe id="frame" srcdoc="<textarea id=inner></textarea>" style="position:absolute;left:400px;top:0;width:300px;height:500px;border:0"></iframe>
<script>
var seen = [];
function note(e) {
  var data = e.dataTransfer || e.clipboardData;
  var files = Array.prototype.map.call(data.files, function (f) { return { name: f.name, size: f.size, type: f.type }; });
  seen.push({ type: e.type, target: e.target.id, files: files, types: Array.from(data.types) });
  if (e.type === 'drop' || e.type === 'paste')
    Promise.all(Array.prototype.map.call(data.files, function (f) { return f.text(); }))
      .then(function (texts) { seen.push({ type: 'contents', texts: texts }); });
}
['dragenter', 'dragleave', 'drop'].forEach(function (type) { zone.addEventListener(type, note); plain.addEventListener(type, note); });
zone.addEventListener('dragover', function (e) { e.preventDefault(); });
// The frame's element in this page would take anything: only the check of
// frames keeps what lands on the frame from it.
frame.addEventListener('dragover', function (e) { e.preventDefault(); });
['dragenter', 'drop', 'paste'].forEach(function (type) { frame.addEventListener(type, note); });
zone.addEventListener('drop', function (e) { e.preventDefault(); });
field.addEventListener('paste', function (e) { note(e); e.preventDefault(); });
frame.addEventListener('load', function () {
  var inner = frame.contentDocument;
  ['dragenter', 'dragover', 'drop', 'paste'].forEach(function (type) {
    inner.addEventListener(type, function (e) { seen.push({ type: 'frame ' + e.type }); e.preventDefault(); });
  });
});
</script>)";

// Every test starts with a fresh page and two files on disk, a.txt of 5 bytes and b.png of 6. A
// test sends events with deliver(), then reads the page's `seen` array, so it compares the
// reported outcome with what the page's own listeners observed.
class FileDelivery : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page_.show(page));
        // The frame's listeners are in place once its document has loaded.
        ASSERT_TRUE(page_.run(
            "return await new Promise(r => frame.contentDocument && frame.contentDocument.readyState === 'complete'"
            " ? r(true) : frame.addEventListener('load', () => r(true)));"));
        write("a.txt", "alpha");
        write("b.png", "bravo!");
    }

    // The order of the calls matters: paths_ keeps it, and the tests count on a.txt being
    // paths_[0] and the first file the page lists.
    void write(std::string const& name, std::string const& contents)
    {
        std::ofstream(folder_.path() / name) << contents;
        paths_.push_back(folder_.path() / name);
    }

    // Selects from the disk anew at each call, so a list taken earlier can differ from a later one
    // once a file has been removed.
    std::vector<shell::HandedFile> files()
    {
        return shell::select_regular_files(paths_, shell::FileCaps {}, "dropped").files;
    }

    // Makes the asynchronous delivery synchronous: the callback fills `outcome` while run_until
    // waits for it. If no answer comes, the expectation fails and the caller gets a default
    // outcome instead of reading an empty optional.
    PageFileOutcome deliver(Kind kind, double x, double y)
    {
        std::optional<PageFileOutcome> outcome;
        shell::deliver_page_file_event(page_.view(), page_.handoff(),
            PageFileEvent { .kind = kind, .x = x, .y = y, .files = files() },
            [&](PageFileOutcome result) { outcome = std::move(result); });
        EXPECT_TRUE(run_until([&] { return outcome.has_value(); }));
        return outcome.value_or(PageFileOutcome {});
    }

    nlohmann::json seen()
    {
        // The script returns a string, and run() hands back its result as JSON, so the array is
        // encoded twice. The inner parse gives the string, the outer one the array. The fallback
        // is quoted in the same way, so it passes through both parses and ends as an empty array.
        auto json = page_.run("return JSON.stringify(seen);");
        return nlohmann::json::parse(nlohmann::json::parse(json.value_or("\"[]\"")).get<std::string>());
    }

    // Waits for an event of this type and returns the first one; later ones of the same type are
    // not looked at. The wait matters most for "contents", which the page adds only after the
    // promises reading the files have resolved, some time after the drop or paste itself.
    nlohmann::json seen_once(std::string_view type)
    {
        EXPECT_TRUE(run_until([&] {
            for (auto const& event : seen())
                if (event["type"] == type)
                    return true;
            return false;
        })) << type;
        // This reads the array again. The page only ever appends to `seen`, so an event found by
        // the wait is still there.
        for (auto const& event : seen())
            if (event["type"] == type)
                return event;
        return {};
    }

    // Members are destroyed in reverse order, so the page goes before the folder its files come
    // from.
    TemporaryDirectory folder_;
    std::vector<std::filesystem::path> paths_;
    PageUnderTest page_;
};

TEST_F(FileDelivery, TheDropGivesTheElementThatAskedForItTheFilesAndTheirContents)
{
    // Both points lie in the 200 by 200 zone, whose dragover listener calls preventDefault; that
    // is how an element asks for a drop.
    EXPECT_TRUE(deliver(Kind::Enter, 50, 50).delivered);
    EXPECT_TRUE(deliver(Kind::Over, 60, 60).delivered);
    auto outcome = deliver(Kind::Drop, 60, 60);
    EXPECT_TRUE(outcome.delivered);
    EXPECT_TRUE(outcome.handled);
    EXPECT_EQ(outcome.failures, std::vector<std::string>());

    auto events = seen();
    // Guards the indexing below. The dragenter and the drop make 2; the "contents" entry may not
    // have arrived yet, so a higher bound would depend on timing.
    ASSERT_GE(events.size(), 2u) << events.dump();
    // While dragging: the names and types, as in any browser.
    EXPECT_EQ(events[0]["type"], "dragenter");
    EXPECT_EQ(events[0]["types"], nlohmann::json::array({ "Files" }));
    EXPECT_EQ(events[0]["files"][0]["name"], "a.txt");
    auto drop = seen_once("drop");
    EXPECT_EQ(drop["target"], "zone");
    EXPECT_EQ(drop["files"],
        nlohmann::json::parse(
            R"([{"name":"a.txt","size":5,"type":"text/plain"},{"name":"b.png","size":6,"type":"image/png"}])"));
    EXPECT_EQ(seen_once("contents")["texts"], nlohmann::json::array({ "alpha", "bravo!" }));
    // The URLs were for this one drop.
    EXPECT_EQ(page_.handoff().offers(), 0u);
}

TEST_F(FileDelivery, WhereNoElementAsksForTheDropNothingIsDropped)
{
    // y = 350 falls in the plain area, which spans 300 to 400 and has no dragover listener, so
    // nothing there accepts the drag.
    EXPECT_FALSE(deliver(Kind::Enter, 50, 350).delivered);
    auto outcome = deliver(Kind::Drop, 50, 350);
    EXPECT_FALSE(outcome.delivered);
    for (auto const& event : seen())
        EXPECT_NE(event["type"], "drop") << event.dump();
    // The refused drop still has to end the drag for the page: the area that got the dragenter
    // gets a dragleave in place of the drop.
    EXPECT_EQ(seen_once("dragleave")["target"], "plain");
    EXPECT_EQ(page_.handoff().offers(), 0u);
}

TEST_F(FileDelivery, LeavingEndsTheDragAtTheElement)
{
    deliver(Kind::Enter, 50, 50);
    deliver(Kind::Over, 50, 350);  // from the zone to the plain area
    // The point 0, 0 lies in the zone, yet the last dragleave is expected at the plain area: a
    // leave goes to the element the drag was last over, not to the one under its coordinates.
    deliver(Kind::Leave, 0, 0);
    std::vector<std::string> sequence;
    for (auto const& event : seen())
        sequence.push_back(event["type"].get<std::string>() + " " + event["target"].get<std::string>());
    // A single Over on a new element yields two events, the dragleave of the old one first. The
    // dragover events are missing here because the page does not record them.
    EXPECT_EQ(sequence,
        (std::vector<std::string> { "dragenter zone", "dragleave zone", "dragenter plain", "dragleave plain" }));
}

TEST_F(FileDelivery, AFrameUnderThePointGetsNothing)
{
    // x = 500 is inside the frame, which spans 400 to 700. An empty `seen` covers both routes: the
    // inner document's listeners would record "frame dragenter" and the like, those on the iframe
    // element the bare type.
    EXPECT_FALSE(deliver(Kind::Enter, 500, 100).delivered);
    EXPECT_FALSE(deliver(Kind::Drop, 500, 100).delivered);
    EXPECT_EQ(seen(), nlohmann::json::array());
    EXPECT_EQ(page_.handoff().offers(), 0u);
}

TEST_F(FileDelivery, ThePasteGoesToTheFocusedElement)
{
    ASSERT_TRUE(page_.run("field.focus(); return true;"));
    // A paste has no point: 0, 0 is over the zone, but the target must be the focused field.
    auto outcome = deliver(Kind::Paste, 0, 0);
    EXPECT_TRUE(outcome.delivered);
    EXPECT_TRUE(outcome.handled);
    auto paste = seen_once("paste");
    EXPECT_EQ(paste["target"], "field");
    EXPECT_EQ(paste["files"].size(), 2u);
    EXPECT_EQ(seen_once("contents")["texts"], nlohmann::json::array({ "alpha", "bravo!" }));
}

TEST_F(FileDelivery, APasteWithTheFocusInAFrameIsNotDelivered)
{
    // With the focus inside the frame, the main document's active element is the iframe element,
    // which has a paste listener too. Neither it nor the inner document may see the paste.
    ASSERT_TRUE(page_.run("frame.contentDocument.getElementById('inner').focus(); return true;"));
    EXPECT_FALSE(deliver(Kind::Paste, 0, 0).delivered);
    EXPECT_EQ(seen(), nlohmann::json::array());
}

// The page's own scripts see neither the delivery's state nor its URLs.
TEST_F(FileDelivery, ThePageSeesNothingOfTheIsolatedWorld)
{
    // An event has to be delivered first so that the state exists; the "object" seen from the
    // isolated world shows that "undefined" in the page's world means separation, not absence.
    deliver(Kind::Enter, 50, 50);
    EXPECT_EQ(page_.run("return typeof globalThis.shellFileDrag;"), "\"undefined\"");
    EXPECT_EQ(page_.run("return typeof globalThis.shellFileDrag;", shell::file_delivery_world), "\"object\"");
}

TEST_F(FileDelivery, AFileThatIsGoneIsAFailureAndTheOthersArrive)
{
    // Taken before the removal, so the drop carries a file that was there when selected and is
    // gone when fetched. deliver() would select again, which is why the drop below is sent
    // directly.
    auto handed = files();
    std::filesystem::remove(paths_[0]);
    std::optional<PageFileOutcome> outcome;
    deliver(Kind::Enter, 50, 50);
    shell::deliver_page_file_event(page_.view(), page_.handoff(),
        PageFileEvent { .kind = Kind::Drop, .x = 50, .y = 50, .files = handed },
        [&](PageFileOutcome result) { outcome = std::move(result); });
    ASSERT_TRUE(run_until([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->delivered);
    ASSERT_EQ(outcome->failures.size(), 1u);
    EXPECT_TRUE(outcome->failures[0].starts_with("a.txt: ")) << outcome->failures[0];
    EXPECT_EQ(seen_once("drop")["files"].size(), 1u);
}

// A page served with a "sandbox" policy has an opaque origin, whatever its
// URL: it is no page of the service's, and gets nothing.
TEST(FileDeliveryToASandboxedPage, GetsNothing)
{
    TemporaryDirectory folder;
    std::ofstream(folder.path() / "a.txt") << "alpha";
    auto files = shell::select_regular_files({ folder.path() / "a.txt" }, {}, "dropped").files;
    constexpr char zone[] =
        "<body style=\"margin:0\"><div style=\"width:100px;height:100px\" ondragover=\"event.preventDefault()\"></div>";
    // The pass without a policy is the control: the same page, point and file must then be
    // delivered, so a refusal in the other pass comes from the policy. "allow-scripts" keeps the
    // inline dragover handler working, while the lack of "allow-same-origin" makes the origin
    // opaque.
    for (std::string policy : { "", "sandbox allow-scripts" }) {
        PageUnderTest page;
        page.serve("sandbox-test", zone, policy);
        ASSERT_TRUE(page.load("sandbox-test://host/"));
        std::optional<PageFileOutcome> outcome;
        shell::deliver_page_file_event(page.view(), page.handoff(),
            PageFileEvent { .kind = Kind::Drop, .x = 50, .y = 50, .files = files },
            [&](PageFileOutcome result) { outcome = std::move(result); });
        ASSERT_TRUE(run_until([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->delivered, policy.empty())
            << policy << ", origin " << page.run("return self.origin;").value_or("?");
    }
}

// What the handoff serves: each offer once, to its own web view, and only
// what is still a regular file.
TEST(FileHandoff, AnOfferIsServedOnceAndOnlyToItsWebView)
{
    TemporaryDirectory folder;
    auto path = folder.path() / "secret.txt";
    std::ofstream(path) << "secret";
    PageUnderTest pages(2);
    ASSERT_TRUE(pages.show("<p>a</p>", "https://service.example/", 0));
    ASSERT_TRUE(pages.show("<p>b</p>", "https://service.example/", 1));
    auto offer = [&] {
        auto url = pages.handoff().offer(shell::FileOffer {
            .web_view = pages.view(0), .path = path, .bytes = {}, .media_type = "text/plain", .size = 6 });
        EXPECT_TRUE(url);
        return url.value_or("");
    };
    // Three results can be told apart: the file's text, "status N" for an HTTP error, and
    // "refused" when the fetch itself is rejected. They come back as JSON, hence the inner quotes
    // in the expectations.
    auto fetch = [&](std::string const& url, int view) {
        return pages.run("try { const r = await fetch('" + url
                + "'); return r.ok ? await r.text() : 'status ' + r.status; }"
                  " catch (e) { return 'refused'; }",
            shell::file_delivery_world, view);
    };
    auto url = offer();
    EXPECT_TRUE(url.starts_with("test-file://file/")) << url;
    EXPECT_EQ(url.size(), std::string("test-file://file/").size() + 64);
    // The order matters: the other view tries first, and the success after it shows that a refused
    // attempt does not use up the offer.
    EXPECT_EQ(fetch(url, 1), "\"refused\"");  // another web view
    EXPECT_EQ(fetch(url, 0), "\"secret\"");
    EXPECT_EQ(fetch(url, 0), "\"refused\"");  // once only
    EXPECT_EQ(fetch("test-file://file/" + std::string(64, '0'), 0), "\"refused\"");

    // A path that no longer holds a regular file is not served: a pipe
    // would be read as empty, or never end.
    url = offer();
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(fetch(url, 0), "\"refused\"");
    url = offer();
    pages.handoff().withdraw(pages.view(0));
    EXPECT_EQ(pages.handoff().offers(), 0u);
}

TEST(FileHandoff, TokensAreUnguessable)
{
    std::set<std::string> tokens;
    for (int i = 0; i < 1000; ++i) {
        auto token = shell::unguessable_token();
        ASSERT_TRUE(token);
        // 64 hexadecimal digits at 4 bits each make 256 bits.
        EXPECT_EQ(token->size(), 64u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(*token);
    }
    // A set drops duplicates, so a size of 1000 means that no token came twice.
    EXPECT_EQ(tokens.size(), 1000u);
}

TEST(FileHandoff, TheOldestOffersGoWhenTooManyWait)
{
    PageUnderTest pages;
    // Offers beyond the limit must still succeed, which the assertion checks each time; the count
    // staying at max_offers means 10 others made room. Nothing is fetched, so the path need not
    // exist.
    for (std::size_t i = 0; i < shell::FileHandoff::max_offers + 10; ++i)
        ASSERT_TRUE(pages.handoff().offer(
            shell::FileOffer { .web_view = pages.view(), .path = "/x", .bytes = {}, .media_type = "", .size = 0 }));
    EXPECT_EQ(pages.handoff().offers(), shell::FileHandoff::max_offers);
}

}
