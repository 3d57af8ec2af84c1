// The image module: images a page makes from RGBA pixels, PNG bytes or a PNG
// file of the application's own folders. Bytes cross the bridge as lists of
// numbers, so an image's pixels go back to the page only while their list
// fits in a bridge message. PNG images are decoded on the task runtime, once
// their header has shown that their pixels fit in the page's room.
#include "../app_files.h"
#include "commands.h"
#include "resource_arguments.h"

namespace shell::commands {

namespace {

// PNG files read by from_path.
constexpr std::size_t max_png_file_bytes = 64 * 1024 * 1024;
// The pixels `rgba` answers with: a list of up to 4 characters a byte stays
// within the 8 MiB a bridge message may take.
constexpr std::size_t max_rgba_answer_bytes = 2 * 1024 * 1024;

base::Result<json> add_image(PageResources& resources, Image image, std::string_view argument)
{
    TRY(check_room(resources, 1));
    TRY(check_image_room(resources, image.rgba().size(), argument));
    return json(add_resource(resources, std::move(image)));
}

base::Result<json> image_new(AppHandle const&, Invocation& invocation)
{
    auto const& args = invocation.args;
    auto rgba = TRY(byte_list(member(args, "rgba"), "rgba"));
    auto width = TRY(whole_number(member(args, "width"), "width", UINT32_MAX));
    auto height = TRY(whole_number(member(args, "height"), "height", UINT32_MAX));
    if (width == 0)
        return base::fail(invalid("width", "expected a whole number above 0"));
    if (height == 0)
        return base::fail(invalid("height", "expected a whole number above 0"));
    auto image = make_image(std::move(rgba), width, height);
    if (!image)
        return base::fail(invalid("rgba", image.error().message));
    return add_image(page_resources(invocation.window), std::move(*image), "rgba");
}

// A PNG image on its way into the page's table.
struct PendingImage {
    Invocation invocation;
    std::vector<std::uint8_t> png;
    std::string_view argument;
    // The table of the page that asked, and the room taken in it meanwhile.
    std::weak_ptr<PageResources> resources;
    std::uint64_t bytes = 0;
    base::Result<Image> image = base::fail("not decoded");
};

// Back on the main thread: the room taken for the decoding is given back,
// and the image goes into the table if the page that asked is still there.
void add_decoded_image(PendingImage& pending)
{
    auto& respond = pending.invocation.respond;
    auto resources = pending.resources.lock();
    if (resources)
        resources->decoding_bytes -= pending.bytes;
    if (!pending.image)
        return respond(base::fail(invalid(pending.argument, pending.image.error().message)));
    // A page that is replaced takes its table with it.
    if (!resources)
        return respond(base::fail("the page that asked for the image has been replaced"));
    respond(add_image(*resources, std::move(*pending.image), pending.argument));
}

// Main thread: reads the PNG's header and takes the room its pixels need
// before a worker decodes it; the answer comes from add_decoded_image.
void decode_png_later(
    AppHandle const& app, Invocation invocation, std::vector<std::uint8_t> png, std::string_view argument)
{
    auto shared_resources = shared_page_resources(invocation.window);
    auto& resources = *shared_resources;
    auto bytes = [&]() -> base::Result<std::uint64_t> {
        auto header = read_png_header(png);
        if (!header)
            return base::fail(invalid(argument, header.error().message));
        TRY(check_room(resources, 1));
        auto bytes = std::uint64_t(header->width) * header->height * 4;
        TRY(check_image_room(resources, bytes, argument));
        return bytes;
    }();
    if (!bytes)
        return invocation.respond(std::unexpected(bytes.error()));
    resources.decoding_bytes += *bytes;
    auto pending = std::make_shared<PendingImage>(PendingImage {
        .invocation = std::move(invocation),
        .png = std::move(png),
        .argument = argument,
        .resources = shared_resources,
        .bytes = *bytes,
    });
    app.spawn([app, pending = std::move(pending)]() mutable {
        pending->image = decode_png(pending->png);
        pending->png = {};
        // The main thread holds the call from here on. When the event loop is
        // gone, so is the page: the call is dropped with it.
        base::ignore_failure(app.run_on_main_thread([pending = std::move(pending)] { add_decoded_image(*pending); }),
            "the event loop has ended: the page that asked for the image has gone with it");
    });
}

void image_from_bytes(AppHandle const& app, Invocation invocation)
{
    auto bytes = byte_list(member(invocation.args, "bytes"), "bytes");
    if (!bytes)
        return invocation.respond(std::unexpected(bytes.error()));
    decode_png_later(app, std::move(invocation), std::move(*bytes), "bytes");
}

void image_from_path(AppHandle const& app, Invocation invocation)
{
    auto bytes = [&]() -> base::Result<std::vector<std::uint8_t>> {
        auto path = TRY(text(member(invocation.args, "path"), "path", 4096));
        std::vector<std::filesystem::path> folders;
        for (auto folder : { &AppHandle::data_dir, &AppHandle::cache_dir, &AppHandle::config_dir })
            if (auto found = (app.*folder)())
                folders.push_back(*found);
        auto bytes = read_file_inside(folders, path, max_png_file_bytes);
        if (!bytes)
            return base::fail(invalid("path", bytes.error().message));
        return std::move(*bytes);
    }();
    if (!bytes)
        return invocation.respond(std::unexpected(bytes.error()));
    decode_png_later(app, std::move(invocation), std::move(*bytes), "path");
}

base::Result<json> image_rgba(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto const* image = TRY(find_image(page_resources(invocation.window), id, "rid"));
    auto rgba = image->rgba();
    if (rgba.size() > max_rgba_answer_bytes)
        return base::fail(invalid("rid",
            "the image's " + std::to_string(rgba.size()) + " bytes of pixels are more than the "
                + std::to_string(max_rgba_answer_bytes) + " a page can be sent"));
    return json(std::vector<std::uint8_t>(rgba.begin(), rgba.end()));
}

base::Result<json> image_size(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto const* image = TRY(find_image(page_resources(invocation.window), id, "rid"));
    return json { { "width", image->width() }, { "height", image->height() } };
}

constexpr Command commands[] = {
    { "image", "new", image_new },
    { "image", "from_bytes", nullptr, image_from_bytes },
    { "image", "from_path", nullptr, image_from_path },
    { "image", "rgba", image_rgba },
    { "image", "size", image_size },
};

}

std::span<Command const> image_commands() { return commands; }

}
