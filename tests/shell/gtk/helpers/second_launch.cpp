// A later launch of the test application: hands its arguments' links to the
// running instance and ends without showing anything.
#include <shell/app.h>
#include <shell/gtk/gtk_backend.h>

#include "../../product_names.h"

int main()
{
    auto backend = shell::make_gtk_backend();
    if (!backend)
        return 2;
    shell::Context context;
    context.config.identifier = "com.tandrel.desktop.test";
    context.config.names = product_names();
    context.config.windows.emplace_back();
    auto app = shell::Builder(std::move(*backend)).build(std::move(context));
    if (!app)
        return 3;
    if ((*app)->handle().get_window("main"))
        return 4;
    return (*app)->run();
}
