#include <shell/accelerator.h>

#include <array>
#include <utility>

#include <ascii/ascii.h>

namespace shell {

namespace {

// Keys other than letters, digits and F1..F24: the name pages write, and its keysym.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> named_keys { {
    { "Enter", "Return" },
    { "Return", "Return" },
    { "Tab", "Tab" },
    { "Space", "space" },
    { "Escape", "Escape" },
    { "Esc", "Escape" },
    { "Backspace", "BackSpace" },
    { "Delete", "Delete" },
    { "Insert", "Insert" },
    { "Home", "Home" },
    { "End", "End" },
    { "PageUp", "Page_Up" },
    { "PageDown", "Page_Down" },
    { "Up", "Up" },
    { "Down", "Down" },
    { "Left", "Left" },
    { "Right", "Right" },
    { "Plus", "plus" },
    { "Minus", "minus" },
    { "Comma", "comma" },
    { "Period", "period" },
    { "Slash", "slash" },
    { "Backslash", "backslash" },
    { "Semicolon", "semicolon" },
} };

bool set_modifier(Accelerator& accelerator, std::string_view name)
{
    auto is = [&](std::string_view other) { return ascii::equals_ignoring_case(name, other); };
    if (is("Ctrl") || is("Control") || is("Cmd") || is("Command") || is("CmdOrCtrl") || is("CommandOrControl"))
        accelerator.control = true;
    else if (is("Shift"))
        accelerator.shift = true;
    else if (is("Alt") || is("Option"))
        accelerator.alt = true;
    else if (is("Super") || is("Meta"))
        accelerator.super = true;
    else
        return false;
    return true;
}

bool set_key(Accelerator& accelerator, std::string_view name)
{
    if (name.size() == 1 && ascii::is_alpha(name[0])) {
        accelerator.key = std::string(1, ascii::is_lower_alpha(name[0]) ? static_cast<char>(name[0] - 32) : name[0]);
        accelerator.keysym = std::string(1, ascii::to_lower(name[0]));
        return true;
    }
    if (name.size() == 1 && ascii::is_digit(name[0])) {
        accelerator.key = accelerator.keysym = std::string(name);
        return true;
    }
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int number = 0;
        for (char c : name.substr(1)) {
            if (!ascii::is_digit(c))
                return false;
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 24 || name[1] == '0')
            return false;
        accelerator.key = accelerator.keysym = "F" + std::to_string(number);
        return true;
    }
    for (auto const& [key, keysym] : named_keys) {
        if (ascii::equals_ignoring_case(name, key)) {
            accelerator.key = std::string(key);
            accelerator.keysym = std::string(keysym);
            return true;
        }
    }
    return false;
}

}

base::Result<Accelerator> parse_accelerator(std::string_view text)
{
    if (text.empty())
        return base::fail("the shortcut is empty");
    if (text.size() > 64)
        return base::fail("the shortcut is longer than 64 bytes");
    Accelerator accelerator;
    while (true) {
        auto plus = text.find('+', 1);
        auto part = text.substr(0, plus);
        if (plus == std::string_view::npos) {
            if (!set_key(accelerator, part))
                return base::fail("the shortcut ends in no key it knows");
            return accelerator;
        }
        if (!set_modifier(accelerator, part))
            return base::fail("the shortcut names a modifier it does not know");
        text.remove_prefix(plus + 1);
        if (text.empty())
            return base::fail("the shortcut ends in no key it knows");
    }
}

std::string accelerator_text(Accelerator const& accelerator)
{
    std::string text;
    if (accelerator.control)
        text += "Ctrl+";
    if (accelerator.alt)
        text += "Alt+";
    if (accelerator.shift)
        text += "Shift+";
    if (accelerator.super)
        text += "Super+";
    return text + accelerator.key;
}

}
