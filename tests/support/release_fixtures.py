"""Throwaway keys and Debian packages for the tests of the release command and
of the package's apt source. Keys are made for each test, never kept."""

import os
import shutil
import subprocess
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKE_DEB = os.path.join(SOURCE, "packaging", "deb", "make_deb.sh")
MAKE_ARCHIVE_KEY = os.path.join(SOURCE, "tests", "support", "make_archive_key.sh")
RELEASE = os.path.join(SOURCE, "tools", "release", "release.sh")
# Where the test packages point apt: a name under the reserved .test domain.
TEST_REPOSITORY = "https://apt.tandrel.test"


def make_minisign_key(folder, name):
    """A minisign key without a password: the path of its secret half."""
    secret = os.path.join(folder, name + ".key")
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, name + ".pub"), "-s", secret],
                   check=True, capture_output=True)
    return secret


def make_archive_key(folder, name):
    """An OpenPGP key for the repository: the paths of its secret half (as the
    release command takes it) and of its public keyring (as a package carries it)."""
    subprocess.run([MAKE_ARCHIVE_KEY, folder, name], check=True, capture_output=True)
    return os.path.join(folder, name + ".key"), os.path.join(folder, name + ".gpg")


def make_package(build, executable, debian_version, folder, repository=TEST_REPOSITORY, keyring=None):
    """The package of a built tree with `executable` as its program, naming
    `repository` and `keyring` as its apt source when a keyring is given."""
    output = os.path.join(folder, f"tandrel-desktop_{debian_version}_amd64.deb")
    command = [MAKE_DEB, "--build-dir", build, "--executable", executable, "--version", debian_version,
               "--output", output, "--maintainer", "Tandrel <desktop@tandrel.app>", "--homepage", "https://tandrel.app"]
    if keyring:
        command += ["--apt-repository", repository, "--archive-keyring", keyring]
    subprocess.run(command, check=True, capture_output=True)
    return output


def sign_release(suite, secret_key):
    """Signs suite/Release again, as InRelease and Release.gpg, with the key in
    secret_key alone; gpg works in a home of its own, ended afterwards."""
    home = tempfile.mkdtemp(prefix="tandrel-gpg-")
    env = {**os.environ, "GNUPGHOME": home}
    try:
        subprocess.run(["gpg", "--batch", "--import", secret_key], env=env, check=True, capture_output=True)
        release = os.path.join(suite, "Release")
        for arguments, name in ((["--clearsign"], "InRelease"), (["--armor", "--detach-sign"], "Release.gpg")):
            subprocess.run(["gpg", "--batch", "--yes", *arguments, "--output", os.path.join(suite, name), release],
                           env=env, check=True, capture_output=True)
    finally:
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, capture_output=True)
        shutil.rmtree(home, ignore_errors=True)
