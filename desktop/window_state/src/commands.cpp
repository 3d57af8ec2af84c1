// The page commands. They run as tasks; their window work is answered by the
// main thread (see store.h for how that is kept free of lock waits).
#include <shell/main_thread_call.h>
#include <window_state/extension.h>
#include <window_state/state_file.h>

namespace window_state {

namespace {

using Json = nlohmann::json;

Json const* argument(Json const& args, char const* name)
{
    if (!args.is_object())
        return nullptr;
    auto found = args.find(name);
    return found == args.end() || found->is_null() ? nullptr : &*found;
}

// The optional `flags` argument; `ALL` when it is absent.
base::Result<StateFlags> flags_argument(Json const& args, std::string_view command)
{
    auto const* flags = argument(args, "flags");
    if (!flags)
        return StateFlags::ALL;
    if (flags->is_number_unsigned())
        return state_flags_from_bits(flags->get<std::uint64_t>());
    if (flags->is_number_integer() && flags->get<std::int64_t>() >= 0)
        return state_flags_from_bits(static_cast<std::uint64_t>(flags->get<std::int64_t>()));
    return base::fail("invalid args `flags` for command `" + std::string(command) + "`: expected an unsigned number");
}

base::Result<std::string> label_argument(Json const& args, std::string_view command)
{
    auto const* label = argument(args, "label");
    if (!label || !label->is_string())
        return base::fail("invalid args `label` for command `" + std::string(command) + "`: expected a text");
    return label->get<std::string>();
}

base::Result<Json> nothing(base::Result<> result)
{
    if (!result)
        return std::unexpected(std::move(result.error()));
    return Json();
}

}

void save_window_state_command(
    std::shared_ptr<StateStore> const& store, shell::AppHandle const& app, shell::Invocation invocation)
{
    auto call = std::make_shared<shell::Invocation>(std::move(invocation));
    app.spawn([store, app, call] {
        call->respond(nothing([&]() -> base::Result<> {
            auto flags = TRY(flags_argument(call->args, call->command));
            // Reads the windows before it locks the cache (see store.h).
            return save(*store, app, flags);
        }()));
    });
}

void restore_state_command(
    std::shared_ptr<StateStore> const& store, shell::AppHandle const& app, shell::Invocation invocation)
{
    auto call = std::make_shared<shell::Invocation>(std::move(invocation));
    app.spawn([store, app, call] {
        call->respond(nothing([&]() -> base::Result<> {
            // The flags are checked before the window is looked up.
            auto flags = TRY(flags_argument(call->args, call->command));
            auto label = TRY(label_argument(call->args, call->command));
            auto window = app.get_window(label);
            if (!window)
                return base::fail("Couldn't find window with label: " + label);
            // A restore holds the guard and the cache while it changes the
            // window, so it runs on the main thread, which answers window
            // operations at once; this task only waits for its result.
            return shell::call_on_main_thread<void>(
                app, [store, window = *window, flags] { return restore(*store, window, flags); });
        }()));
    });
}

void filename_command(shell::AppHandle const& app, shell::Invocation invocation)
{
    auto call = std::make_shared<shell::Invocation>(std::move(invocation));
    app.spawn([call] { call->respond(Json(std::string(state_file_name))); });
}

}
