// The image module: images a page makes from RGBA pixels, PNG bytes or a PNG
// file of the application's own folders. Bytes cross the bridge as lists of
// numbers, so an image's pixels go back to the page only while their list
// fits in a bridge message.
#include "../../core/app_files.h"
#include "commands.h"
#include "resource_arguments.h"

namespace shell::commands {

namespace {

// PNG files read by from_path.
constexpr std::size_t max_png_file_bytes = 64 * 1024 * 1024;
// The pixels `rgba` answers with: a list of up to 4 characters a byte stays
// within the 8 MiB a bridge message may take.
constexpr std::size_t max_rgba_answer_bytes = 2 * 1024 * 1024;

base::Result<json> add_image(Invocation& invocation, Icon image, std::string_view argument)
{
    auto& resources = page_resources(core_window(*invocation.window.record()));
    TRY(check_room(resources, 1));
    TRY(check_image_room(resources, image.rgba.size(), argument));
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
    return add_image(invocation, std::move(*image), "rgba");
}

base::Result<json> image_from_bytes(AppHandle const&, Invocation& invocation)
{
    auto bytes = TRY(byte_list(member(invocation.args, "bytes"), "bytes"));
    auto image = decode_png(bytes);
    if (!image)
        return base::fail(invalid("bytes", image.error().message));
    return add_image(invocation, std::move(*image), "bytes");
}

base::Result<json> image_from_path(AppHandle const& app, Invocation& invocation)
{
    auto path = TRY(text(member(invocation.args, "path"), "path", 4096));
    std::vector<std::filesystem::path> folders;
    for (auto folder : { &AppHandle::data_dir, &AppHandle::cache_dir, &AppHandle::config_dir })
        if (auto found = (app.*folder)())
            folders.push_back(*found);
    auto bytes = read_file_inside(folders, path, max_png_file_bytes);
    if (!bytes)
        return base::fail(invalid("path", bytes.error().message));
    auto image = decode_png(*bytes);
    if (!image)
        return base::fail(invalid("path", image.error().message));
    return add_image(invocation, std::move(*image), "path");
}

base::Result<json> image_rgba(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto const* image = TRY(find_image(page_resources(core_window(*invocation.window.record())), id, "rid"));
    if (image->rgba.size() > max_rgba_answer_bytes)
        return base::fail(invalid("rid", "the image's " + std::to_string(image->rgba.size())
            + " bytes of pixels are more than the " + std::to_string(max_rgba_answer_bytes) + " a page can be sent"));
    return json(image->rgba);
}

base::Result<json> image_size(AppHandle const&, Invocation& invocation)
{
    auto id = TRY(resource_id(member(invocation.args, "rid"), "rid"));
    auto const* image = TRY(find_image(page_resources(core_window(*invocation.window.record())), id, "rid"));
    return json { { "width", image->width }, { "height", image->height } };
}

constexpr Command commands[] = {
    { "image", "new", image_new },
    { "image", "from_bytes", image_from_bytes },
    { "image", "from_path", image_from_path },
    { "image", "rgba", image_rgba },
    { "image", "size", image_size },
};

}

std::span<Command const> image_commands() { return commands; }

}
