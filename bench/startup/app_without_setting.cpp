// The application with one of its WebKit memory settings left at WebKit's
// default, or with its web process outside WebKit's sandbox, so
// bench/startup/compare.sh can show what each setting buys or costs. Only
// this benchmark program can run the app without the sandbox.
//
//   app_without_setting <setting>
//
// Settings: document-viewer-cache, software-rendering, web-process-sandbox,
// hidden-page-timer-throttling and memory-warnings (which bench/idle/compare.sh
// measures).
#include <cstdio>
#include <string_view>

#include <context.h>
#include <run.h>

int main(int argc, char** argv)
{
    std::string_view setting = argc == 2 ? argv[1] : "";
    shell::WebKitMemorySettings memory;
    if (setting == "document-viewer-cache")
        memory.document_viewer_cache = false;
    else if (setting == "software-rendering")
        memory.software_rendering = false;
    else if (setting == "web-process-sandbox")
        memory.web_process_sandbox = false;
    else if (setting == "hidden-page-timer-throttling")
        memory.hidden_page_timer_throttling = false;
    else if (setting == "memory-warnings")
        memory.memory_warnings_instead_of_polling = false;
    else {
        std::fputs("usage: app_without_setting document-viewer-cache|software-rendering|web-process-sandbox|"
                   "hidden-page-timer-throttling|memory-warnings\n",
            stderr);
        return 2;
    }
    desktop::run_with(desktop::build_context, desktop::embedded_assets(), memory);
}
