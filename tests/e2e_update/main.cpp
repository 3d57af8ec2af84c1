// The application as released, but with the update settings of the end-to-end
// test (a local endpoint and a key made for the test) in its context.
#include <context.h>
#include <run.h>

int main()
{
    desktop::run_with(desktop::build_context, desktop::embedded_assets());
}
