"""What the app's windows show, read from the accessibility tree (AT-SPI) of
the test's own session bus. GTK puts its widgets there once the process
finds the accessibility bus: the app must run without NO_AT_BRIDGE=1.

Needs Debian's python3 with gir1.2-atspi-2.0.
"""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def applications(name):
    """The accessible applications of that name (GLib's application name)."""
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        try:
            if child is not None and child.get_name() == name:
                found.append(child)
        except gi.repository.GLib.Error:
            continue
    return found


# The page's own content: its nodes live in the web process, which may be
# busy, and hold nothing of the window's.
PAGE_CONTENT = "document web"


def walk(node, depth=0, limit=40):
    """Every node below `node`, itself included, but not inside the page.
    Nodes that go away while they are read are left out."""
    if node is None or depth > limit:
        return
    yield node
    if role(node) == PAGE_CONTENT:
        return
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except gi.repository.GLib.Error:
            continue
        yield from walk(child, depth + 1, limit)


def role(node):
    try:
        return node.get_role_name()
    except gi.repository.GLib.Error:
        return ""


def name(node):
    try:
        return node.get_name() or ""
    except gi.repository.GLib.Error:
        return ""


def text(node):
    try:
        content = node.get_text_iface()
        if content is None:
            return name(node)
        return content.get_text(0, content.get_character_count())
    except (gi.repository.GLib.Error, AttributeError):
        return name(node)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def nodes(application_name, wanted_role=None, only_showing=True):
    """The nodes of the application's windows with that role ("push button",
    "label", "menu item", ...), in tree order; only those on screen unless
    `only_showing` is false."""
    found = []
    for application in applications(application_name):
        for node in walk(application):
            if wanted_role and role(node) != wanted_role:
                continue
            if only_showing and not showing(node):
                continue
            found.append(node)
    return found


def texts(application_name, wanted_role):
    return [text(node) for node in nodes(application_name, wanted_role)]


def press(node):
    """Does what a click on the node does (its first action)."""
    action = node.get_action_iface()
    action.do_action(0)
