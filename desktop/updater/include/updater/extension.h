// The "updater" host extension: reads and checks the "updater" configuration
// section at start-up and registers the page-facing update commands.
#pragma once

#include <optional>
#include <string_view>

#include <shell/app.h>
#include <updater/cancellation.h>
#include <updater/config.h>

namespace updater {

// The extension, with its default options. Its `initialize` fails when an
// endpoint is not an absolute "https" URL, which stops the application from
// starting. When the application exits, its running downloads, waits and
// installations stop at once (see updater_cancellation).
shell::Extension extension();

// The event the page that called `download` or `download_and_install` hears
// while the package arrives: {"downloaded": bytes so far, "contentLength":
// the announced size or null}.
inline constexpr std::string_view download_progress_event = "updater://download-progress";

// The updater section as read when the extension was initialised for this
// application; when the extension was not registered, the section is read now.
UpdateResult<UpdaterConfig> updater_config(shell::AppHandle const&);

// The flag raised when the application exits; none when the extension was not registered.
CancellationPtr updater_cancellation(shell::AppHandle const&);

}
