// context_gen: writes the C++ source of the application context.
//   context_gen --config <json> --frontend <dir> --icon <png> --output <cpp>
//               [--catalogue <json> --grants <json>] [--page-api <js>]...
//               [--service-domain <domain>]
// "@TANDREL_SERVICE_DOMAIN@" in the front-end's text files becomes the domain.
// The page API scripts are injected in the order given.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "context_source.h"

namespace {

using namespace context_gen;

// Returns the exit status, so main can report and leave in one statement.
int fail(std::string const& message)
{
    std::fprintf(stderr, "context_gen: %s\n", message.c_str());
    return 1;
}

base::Result<nlohmann::json> read_config(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return base::fail("cannot open the configuration " + path.string());
    // The last argument turns parse exceptions off; a syntax error instead yields a discarded
    // value, tested below.
    auto config = nlohmann::json::parse(file, nullptr, false);
    if (config.is_discarded())
        return base::fail("the configuration " + path.string() + " is not valid JSON");
    return config;
}

base::Result<std::string> read_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return base::fail("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

base::Result<> write_file(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered output may fail only when it is flushed, so the flush comes before the test. A
    // failed open or write has already set the stream's error state, so this one check covers
    // those too.
    if (!out.flush())
        return base::fail("cannot write " + path.string());
    return {};
}

}

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    std::vector<std::string> page_api;
    // Arguments are taken as name and value pairs. A repeated "--page-api" adds another script,
    // while any other repeated option keeps its last value. A trailing name without a value is not
    // stored here; the parity test below rejects it.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--page-api")
            page_api.push_back(argv[i + 1]);
        else
            options[argv[i]] = argv[i + 1];
    }
    // The program name plus complete pairs makes argc odd: the four required options alone give 1
    // + 4 * 2 = 9. The catalogue and the grants must be given together or not at all.
    for (auto name : { "--config", "--frontend", "--icon", "--output" })
        if (!options.contains(name) || argc % 2 != 1 || options.contains("--catalogue") != options.contains("--grants"))
            return fail(
                "usage: context_gen --config <json> --frontend <dir> --icon <png> --output <cpp>"
                " [--catalogue <json> --grants <json>] [--page-api <js>]... [--service-domain <domain>]"
                " [--local-scheme <scheme> --bridge-global <name> --page-api-global <name> --file-scheme <scheme>]");
    // Must come before read_frontend, which hashes with libsodium. A positive result means the
    // library was already initialised and is not an error.
    if (sodium_init() < 0)
        return fail("cannot initialise libsodium");

    auto config = read_config(options["--config"]);
    if (!config)
        return fail(config.error().message);
    // Without "--service-domain" the list stays empty and the placeholder is left in the files as
    // written.
    std::vector<Substitution> substitutions;
    if (options.contains("--service-domain"))
        substitutions.push_back({ "TANDREL_SERVICE_DOMAIN", options["--service-domain"] });
    auto assets = read_frontend(options["--frontend"], substitutions);
    if (!assets)
        return fail(assets.error().message);
    auto icon = read_png_rgba(options["--icon"]);
    if (!icon)
        return fail(icon.error().message);
    PageAccess access;
    // Testing one option is enough, because the usage check has established that the grants come
    // with it. When both are absent, the two members stay JSON null.
    if (options.contains("--catalogue")) {
        auto catalogue = read_config(options["--catalogue"]);
        if (!catalogue)
            return fail(catalogue.error().message);
        auto grants = read_config(options["--grants"]);
        if (!grants)
            return fail(grants.error().message);
        access.catalogue = std::move(*catalogue);
        access.grants = std::move(*grants);
    }
    // Looking up an option that was not given yields an empty string, so these four names are
    // optional here.
    access.names = ShellNames { options["--local-scheme"], options["--bridge-global"], options["--page-api-global"],
        options["--file-scheme"] };
    // The page API scripts name the globals through placeholders.
    std::vector<Substitution> const globals { { "BRIDGE_GLOBAL", access.names.bridge_global },
        { "PAGE_API_GLOBAL", access.names.page_api_global } };
    // Each script is read and substituted in command-line order, and that order carries over into
    // the list handed to context_source.
    for (auto const& path : page_api) {
        auto script = read_text(path);
        if (!script)
            return fail(script.error().message);
        substitute(*script, globals);
        access.page_api_scripts.push_back(std::move(*script));
    }
    // Errors from here on concern configuration values, so the message is prefixed with the
    // configuration's path.
    auto source = context_source(*config, *assets, *icon, access);
    if (!source)
        return fail(options["--config"] + ": " + source.error().message);
    // Writing comes last because opening the output truncates it; a failure in any earlier step
    // leaves an existing output file untouched.
    if (auto written = write_file(options["--output"], *source); !written)
        return fail(written.error().message);
    return 0;
}
