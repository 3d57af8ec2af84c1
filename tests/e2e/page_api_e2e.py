#!/usr/bin/env python3
"""End-to-end test of the page API on the default configuration: a service page
calls every command the access table admits to it.

Run through tests/support/in_service_namespace.sh: the service domain
resolves to 127.0.0.1, where the fake service answers HTTPS on port 443 with a
certificate the system trusts, so the app runs without TANDREL_BASE_URL. Its
start page finds a session and opens /dashboard, which the fake service sends
on to /test/all-commands (tools/fake_service/all_commands.js) with the
commands to call.
"""

import json
import os
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_e2e import AppFixture, main_loop_answers, wait_for  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOMAIN = os.environ.get("TANDREL_SERVICE_DOMAIN", "tandrel.app")
CAPABILITIES = os.path.join(ROOT, "desktop", "capabilities")


def permission_name(command):
    return command.replace("_", "-")


def expand(sections, identifier, within, out):
    """The (module, command) pairs a permission allows, as the context
    generator resolves it: "<section>:<name>", a section's "default" set, or
    "allow-<command>"."""
    section, name = within, identifier
    if ":" in identifier:
        key, name = identifier.rsplit(":", 1)
        section = sections[key]
    module = section["key"][5:] if section["key"].startswith("core:") else section["key"]
    if name == "default":
        # The shell's default set names the modules' sets; a module's names its commands.
        for member in section.get("default", []):
            if section["key"] == "core":
                expand(sections, member, None, out)
            else:
                out.add(f"plugin:{module}|{member}")
        return
    for command in section.get("default", []) + section.get("other", []):
        if name == "allow-" + permission_name(command):
            out.add(f"plugin:{module}|{command}")


def service_page_commands():
    """The commands the access table admits to the service's pages."""
    with open(os.path.join(CAPABILITIES, "catalogue.json")) as f:
        sections = {section["key"]: section for section in json.load(f)["sections"]}
    with open(os.path.join(CAPABILITIES, "grants.json.in")) as f:
        grants = json.load(f)["grants"]
    commands = set()
    for grant in grants:
        remote = [pattern.replace("@TANDREL_SERVICE_DOMAIN@", DOMAIN) for pattern in grant.get("remote", [])]
        if f"https://{DOMAIN}/*" in remote and "main" in grant.get("windows", []):
            for permission in grant["permissions"]:
                expand(sections, permission, None, commands)
    return sorted(commands)


class PageApiTest(AppFixture):
    maxDiff = None

    def test_ServicePageCallsEveryCommand(self):
        """Each of the service page's commands answers, none with "not found",
        and the app keeps running. The page calls them in one run, in an order
        that gives later calls the ids earlier ones made; a menu's popup, which
        takes the pointer's grab, comes last. No admitted command ends the app
        or closes its window (those are the start page's)."""
        keys = service_page_commands()
        self.assertEqual(len(keys), 89)
        service = self.service("--port", "443", "--tls-cert", os.environ["TANDREL_TEST_CERT"],
                               "--tls-key", os.environ["TANDREL_TEST_KEY"], "--user-status", "200",
                               "--dashboard-redirect", "/test/all-commands?keys=" + urllib.parse.quote(",".join(keys)))
        app = self.app()

        def answers():
            found = {}
            for request in service.requests():
                path, _, query = request["path"].partition("?")
                if path == "/test/answer":
                    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
                    found[fields["key"][0]] = (fields["outcome"][0], fields["text"][0])
            return found

        done = wait_for(lambda: service.requests_for("/test/all-commands/done"), timeout=180)
        self.assertTrue(done, f"the page did not finish; answered {sorted(answers())}; app stderr: {app.stderr_lines()}")
        found = answers()
        self.assertEqual(sorted(found), keys)
        not_found = {key: text for key, (_, text) in found.items() if text.endswith(" not found")}
        self.assertEqual(not_found, {})
        refused = {key: text for key, (_, text) in found.items() if "not allowed by ACL" in text}
        self.assertEqual(refused, {})
        # Plain answers where nothing can go wrong.
        self.assertEqual(found["plugin:app|version"], ("ok", "1.0.0"))
        self.assertEqual(found["plugin:path|resolve"], ("ok", "/notes.txt"))
        self.assertEqual(found["plugin:shell|open"][0], "error")
        self.assertTrue(app.running(), app.stderr_lines())
        self.assertTrue(main_loop_answers(), "the app's main loop no longer answers")


if __name__ == "__main__":
    unittest.main()
