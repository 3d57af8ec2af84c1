// Each extension's state slot: what an extension keeps per application (its
// configuration section as read, flags its tasks watch) goes into a slot the
// application owns, usually from the extension's initialize hook; its
// commands and hooks find it through their AppHandle. The slot ends with the
// application, so nothing of an ended application stays behind.
#pragma once

#include <any>
#include <memory>
#include <string_view>

#include <base/result.h>
#include <shell/app_handle.h>

namespace shell {

// Puts `state` into the slot of the named extension, replacing what was there.
// Fails when the application has no extension of that name. Any thread.
base::Result<> set_extension_state(AppHandle const&, std::string_view extension, std::any state);

// What the named extension's slot holds; empty when nothing was put there.
std::any extension_state_slot(AppHandle const&, std::string_view extension);

// The named extension's state when its slot holds a std::shared_ptr<T>; null
// otherwise.
template<typename T>
std::shared_ptr<T> extension_state(AppHandle const& app, std::string_view extension)
{
    auto slot = extension_state_slot(app, extension);
    auto* state = std::any_cast<std::shared_ptr<T>>(&slot);
    return state ? *state : nullptr;
}

}
