// The executable of the Debian package: the application with the context that
// the package build generates (install kind "deb"). It names that context's
// builder and assets itself, so the linker takes them from the package's
// context library, listed first, and never from the application's own.
#include <context.h>
#include <run.h>

int main() { desktop::run_with(desktop::build_context, desktop::embedded_assets()); }
