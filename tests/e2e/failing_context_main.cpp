// The application with a context builder that aborts, as a broken generated
// context would: the process must end with one line and status 101.
#include <cstdlib>

#include <context.h>
#include <run.h>

namespace {

shell::Context aborting_context_builder(shell::EmbeddedAssets const&) { std::abort(); }

}

int main()
{
    desktop::run_with(aborting_context_builder, desktop::embedded_assets());
    return 0;
}
