#!/usr/bin/env bash
# Registers this application folder's own executable with the desktop, for the
# current user only: the desktop entry (its Exec pointing at this folder) goes to
# $XDG_DATA_HOME/applications (default ~/.local/share/applications), the icons
# to $XDG_DATA_HOME/icons/hicolor, and the entry becomes the handler of its URL
# schemes (update-desktop-database, xdg-mime default). Run it again after moving
# the folder. An update replaces the folder's contents in place, so the entry
# stays valid across updates.
#
# Run as root, it also installs the polkit action that lets pkexec run this
# folder's root installer (libexec/tandrel-desktop-install), which updates a
# folder only root may change: into /usr/share/polkit-1/actions, or the folder
# TANDREL_POLKIT_ACTIONS_DIR names. It refuses to (one line, and status 1 once
# the rest is done) unless the installer and every folder above it are owned
# by root and writable by neither group nor others: pkexec runs whatever
# program then lies at that path as root.
set -euo pipefail

here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}

entries=("$here"/share/applications/*.desktop)
if [[ ${#entries[@]} -ne 1 || ! -f ${entries[0]} ]]; then
    echo "install-desktop-entry: expected one desktop entry in $here/share/applications" >&2
    exit 1
fi
entry=${entries[0]}
entry_name=$(basename "$entry")
executable=$here/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
if [[ ! -x $executable ]]; then
    echo "install-desktop-entry: no executable $executable" >&2
    exit 1
fi
# GLib checks the program of an Exec key before expanding %%, so a path with a
# % never starts; a line break cannot be written into the key at all.
if [[ $executable == *$'\n'* || $executable == *%* ]]; then
    echo "install-desktop-entry: move the folder to a path without line breaks and '%': $here" >&2
    exit 1
fi

# The Exec key's program. A path with a reserved character is quoted as desktop
# entries want it: inside double quotes a backslash escapes " ` $ and \, then
# the value's own escaping doubles every backslash again. Other paths stay bare:
# xdg-open outside a known desktop (xdg-utils 1.1.3) takes the first word of
# Exec as it stands and cannot start a quoted one.
quoted=$executable
reserved=$' \t"\'\\><~|&;$*?#()`'
if [[ $executable == *["$reserved"]* ]]; then
    quoted=${quoted//\\/\\\\}
    quoted=${quoted//\"/\\\"}
    quoted=${quoted//\`/\\\`}
    quoted=${quoted//\$/\\\$}
    quoted=${quoted//\\/\\\\}
    quoted="\"$quoted\""
fi

# Why others than root may change $1 or a folder above it (no link on the
# way, each owned by root and writable by neither group nor others); nothing
# when only root may.
not_root_only() {
    local path=$1 owner mode
    while :; do
        if [[ -L $path ]]; then
            echo "$path is a link"
            return
        fi
        if ! read -r owner mode < <(stat -c '%u %a' -- "$path"); then
            echo "$path cannot be checked"
            return
        fi
        if [[ $owner != 0 ]]; then
            echo "$path is not owned by root"
            return
        fi
        if (( 8#$mode & 8#022 )); then
            echo "$path may be changed by others than root"
            return
        fi
        [[ $path == / ]] && return
        path=$(dirname -- "$path")
    done
}

# The action names the installer by this folder's path, written as XML text.
# Fails when the installer is not root's alone.
install_policy() {
    local template=$here/share/polkit-1/actions/com.tandrel.desktop.install-update.policy.in
    local helper=$here/libexec/tandrel-desktop-install
    local actions=${TANDREL_POLKIT_ACTIONS_DIR:-/usr/share/polkit-1/actions}
    if [[ ! -f $template || ! -x $helper ]]; then
        echo "install-desktop-entry: this folder has no root installer; updates need a folder you may change" >&2
        return
    fi
    local why
    why=$(not_root_only "$helper")
    if [[ -n $why ]]; then
        echo "install-desktop-entry: not installing the polkit action: $why; unpack the folder as root into a folder only root may change, such as /opt" >&2
        return 1
    fi
    # Quoted replacements: bash 5.2 would read a bare & as the matched text.
    helper=${helper//&/"&amp;"}
    helper=${helper//</"&lt;"}
    helper=${helper//>/"&gt;"}
    helper=${helper//\"/"&quot;"}
    helper=${helper//\'/"&apos;"}
    local text
    text=$(<"$template")
    mkdir -p "$actions"
    local policy=$actions/$(basename "$template" .in)
    printf '%s\n' "${text//@TANDREL_INSTALL_HELPER@/"$helper"}" > "$policy.tmp"
    chmod 0644 "$policy.tmp"
    mv -f "$policy.tmp" "$policy"
    echo "installed $policy for $here/libexec/tandrel-desktop-install"
}
policy_refused=0
if [[ $(id -u) -eq 0 ]]; then
    install_policy || policy_refused=1
fi

mkdir -p "$data/applications"
target=$data/applications/$entry_name
temporary=$(mktemp "$target.XXXXXX")
trap 'rm -f "$temporary"' EXIT
while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == Exec=* ]]; then
        arguments=${line#Exec=}
        arguments=${arguments#* }
        [[ $arguments == "${line#Exec=}" ]] && arguments=""
        line="Exec=$quoted${arguments:+ $arguments}"
    fi
    printf '%s\n' "$line"
done < "$entry" > "$temporary"
chmod 0644 "$temporary"
mv -f "$temporary" "$target"

icon_name=$(sed -n 's/^Icon=//p' "$entry")
for icon in "$here"/share/icons/hicolor/*/apps/"$icon_name".png; do
    [[ -f $icon ]] || continue
    size=$(basename "$(dirname "$(dirname "$icon")")")
    install -D -m 0644 "$icon" "$data/icons/hicolor/$size/apps/$icon_name.png"
done
# Icon themes notice new files by the folder's time.
touch "$data/icons/hicolor" 2>/dev/null || true

if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$data/applications"
else
    echo "install-desktop-entry: update-desktop-database not found (package desktop-file-utils); skipped" >&2
fi

schemes=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | grep '^x-scheme-handler/' || true)
if [[ -n $schemes ]]; then
    if ! command -v xdg-mime >/dev/null; then
        echo "install-desktop-entry: xdg-mime not found (package xdg-utils); links will not open $entry_name" >&2
        exit 1
    fi
    for type in $schemes; do
        xdg-mime default "$entry_name" "$type"
    done
fi
echo "installed $target for $executable"
exit "$policy_refused"
