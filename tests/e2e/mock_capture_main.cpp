// The application with WebKit's stand-in microphone and camera, for the tests
// of what a page gets once the user allows it. The application itself never
// has them.
#include <context.h>
#include <run.h>

int main()
{
    desktop::run_with(desktop::build_context, desktop::embedded_assets(),
        shell::WebKitMemorySettings { .mock_capture_devices = true });
    return 0;
}
