/*
 * Defines a GtkApplication subclass that looks into the platform data of each incoming activation
 * before GTK handles it and passes a token found there to one callback. make_application creates
 * the object, and hand_tokens_to sets, replaces or clears its callback, which the object owns and
 * frees when it is finalized.
 */
#include "application.h"

#include <utility>

namespace shell {

namespace {

struct ShellApplication {
    GtkApplication parent;
    // A plain pointer, because GObject allocates the instance without running C++ constructors or
    // destructors; null means that tokens are ignored.
    std::function<void(std::string)>* on_token;
};

struct ShellApplicationClass {
    GtkApplicationClass parent_class;
};

GType shell_application_get_type();

G_DEFINE_TYPE(ShellApplication, shell_application, GTK_TYPE_APPLICATION)

void shell_application_init(ShellApplication* application) { application->on_token = nullptr; }

void shell_application_finalize(GObject* object)
{
    auto* application = reinterpret_cast<ShellApplication*>(object);
    delete std::exchange(application->on_token, nullptr);
    G_OBJECT_CLASS(shell_application_parent_class)->finalize(object);
}

void shell_application_before_emit(GApplication* gapplication, GVariant* platform_data)
{
    auto* application = reinterpret_cast<ShellApplication*>(gapplication);
    // Borrowed from platform_data by the "&s" format, so it is not freed here; the callback gets
    // its own std::string copy.
    char const* token = nullptr;
    // The token first: where both come, it is the one meant for today's compositors.
    if (application->on_token && platform_data
        && (g_variant_lookup(platform_data, "activation-token", "&s", &token)
            || g_variant_lookup(platform_data, "desktop-startup-id", "&s", &token))
        && token[0] && g_utf8_validate(token, -1, nullptr))
        (*application->on_token)(token);
    G_APPLICATION_CLASS(shell_application_parent_class)->before_emit(gapplication, platform_data);
}

void shell_application_class_init(ShellApplicationClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = shell_application_finalize;
    G_APPLICATION_CLASS(klass)->before_emit = shell_application_before_emit;
}

}

GtkApplication* make_application(char const* id, GApplicationFlags flags)
{
    return GTK_APPLICATION(g_object_new(shell_application_get_type(), "application-id", id, "flags", flags, nullptr));
}

void hand_tokens_to(GtkApplication* gtk_application, std::function<void(std::string)> on_token)
{
    auto* application = reinterpret_cast<ShellApplication*>(gtk_application);
    // Frees the callback set before and leaves null, which is how it stays when on_token is empty.
    delete std::exchange(application->on_token, nullptr);
    if (on_token)
        application->on_token = new std::function<void(std::string)>(std::move(on_token));
}

}
