// The application as released, but with the update settings of the end-to-end
// test in its context: a key made for the test, and the endpoint of the test's
// own server, which takes whatever port the system gives it and hands the URL
// over in TANDREL_E2E_UPDATE_ENDPOINT.
#include <cstdlib>

#include <context.h>
#include <run.h>

namespace {

shell::Context build_test_context(shell::EmbeddedAssets const& assets)
{
    auto context = desktop::build_context(assets);
    if (char const* endpoint = std::getenv("TANDREL_E2E_UPDATE_ENDPOINT"))
        context.config.extensions["updater"]["endpoints"] = nlohmann::json::array({ endpoint });
    return context;
}

}

int main() { desktop::run_with(build_test_context, desktop::embedded_assets()); }
