"""Installation: cmake --install into a scratch prefix puts the programs, the manual pages and the
crashmail adapter in place, the pages render cleanly, and the Debian package holds the same files,
the pages that its README points to, and passes lintian without an error or a warning."""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from dravelon.board import build_dir

SOURCE = os.environ.get("DRAVELON_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
PROGRAMS = ["dvu", "d_echo", "torvanic", "dcmail", "dvcheck"]
ADAPTER = os.path.join(SOURCE, "contrib", "crashmail")


def adapter_files():
    return sorted(os.listdir(ADAPTER)) if os.path.isdir(ADAPTER) else []


def doc_name(relative):
    """A page as installed: compressed when above 4 KB (Debian policy 12.3)."""
    return relative + ".gz" if os.path.getsize(os.path.join(SOURCE, relative)) > 4096 else relative


def expected_files():
    """Paths below the prefix that an installation must hold."""
    paths = ["bin/" + p for p in PROGRAMS] + ["share/man/man1/%s.1.gz" % p for p in PROGRAMS]
    paths += ["share/doc/dravelon-utils/" + name for name in (doc_name("README.md"), "copyright", "changelog.gz")]
    paths += ["share/doc/dravelon-utils/" + doc_name(page) for page in readme_pages()]
    paths += ["share/dravelon/contrib/crashmail/" + name for name in adapter_files()]
    return paths


def readme_pages():
    """The files of this tree that the README names for further reading (docs/dvu.md ...)."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return sorted(set(re.findall(r"\bdocs/[A-Za-z_]+\.md\b", f.read())))


def executable(path):
    return bool(os.stat(path).st_mode & stat.S_IXOTH)


@unittest.skipUnless(shutil.which("cmake") and os.path.exists(os.path.join(build_dir(), "cmake_install.cmake")),
                     "cmake or a configured build directory is missing")
class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "usr local")   # a blank in the prefix, on purpose
        cls.result = subprocess.run(["cmake", "--install", build_dir(), "--prefix", cls.prefix],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_install_puts_programs_pages_and_adapter_under_the_prefix(self):
        self.assertEqual(self.result.returncode, 0, self.result.stdout.decode(errors="replace"))
        for relative in expected_files():
            with self.subTest(path=relative):
                self.assertTrue(os.path.isfile(os.path.join(self.prefix, relative)), relative)
        for name in PROGRAMS:
            with self.subTest(program=name):
                self.assertTrue(executable(os.path.join(self.prefix, "bin", name)), name)
        for name in adapter_files():
            with self.subTest(adapter=name), open(os.path.join(ADAPTER, name), "rb") as source, \
                    open(os.path.join(self.prefix, "share/dravelon/contrib/crashmail", name), "rb") as installed:
                self.assertEqual(installed.read(), source.read())

    def test_install_under_a_prefix_is_its_own(self):
        """The example units name the programs under the prefix; lintian's overrides are the
        package's alone."""
        self.assertEqual(self.result.returncode, 0, self.result.stdout.decode(errors="replace"))
        units = os.path.join(self.prefix, "share/doc/dravelon-utils/examples/systemd")
        for name in ("dravelon-maint.service", "dravelon-echo.service"):
            with open(os.path.join(units, name), encoding="utf-8") as f:
                starts = [line for line in f if line.startswith("ExecStart=")]
            self.assertEqual(len(starts), 1, starts)
            self.assertTrue(starts[0].startswith("ExecStart=%s/bin/" % self.prefix), starts)
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "share/lintian")))

    def test_installed_program_runs(self):
        # torvanic without a DRAVELON.CFG in the current directory: its title line and errorlevel 1
        result = subprocess.run([os.path.join(self.prefix, "bin", "torvanic"), "X.TXT"], cwd=self.tmp.name,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Torvanic - Convert text file to action.dat", result.stdout)

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_manual_pages_render_without_warnings(self):
        for program in PROGRAMS:
            with self.subTest(page=program):
                page = os.path.join(self.prefix, "share/man/man1/%s.1.gz" % program)
                result = subprocess.run(["man", "--warnings=all", "-l", page], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=60,
                                        env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                self.assertEqual(result.stderr.decode(errors="replace"), "")
                text = result.stdout.decode(errors="replace")
                for section in ("SYNOPSIS", "EXIT STATUS", "ENVIRONMENT", "FILES"):
                    self.assertIn("\n" + section, text)


@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb")
                     and os.path.exists(os.path.join(build_dir(), "CPackConfig.cmake")),
                     "cpack, dpkg-deb or a configured build directory is missing")
class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir(), "CPackConfig.cmake"),
                                   "-B", cls.tmp.name], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        packages = [n for n in os.listdir(cls.tmp.name) if n.endswith(".deb")]
        cls.package = os.path.join(cls.tmp.name, packages[0]) if len(packages) == 1 else None

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def built_package(self):
        self.assertEqual(self.made.returncode, 0, self.made.stdout.decode(errors="replace"))
        self.assertIsNotNone(self.package, os.listdir(self.tmp.name))
        return self.package

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error_and_no_warning(self):
        package = self.built_package()
        result = subprocess.run(["lintian", "--no-tag-display-limit", package], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=600)
        output = result.stdout.decode(errors="replace")
        complaints = [line for line in output.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(complaints, [], output)
        self.assertEqual(result.returncode, 0, output + result.stderr.decode(errors="replace"))

    def test_package_holds_programs_pages_and_adapter_under_usr(self):
        package = self.built_package()
        listing = subprocess.run(["dpkg-deb", "-c", package], stdout=subprocess.PIPE, check=True).stdout
        entries = {}
        for line in listing.decode().splitlines():
            fields = line.split(None, 5)
            entries[fields[5].lstrip(".")] = fields[0]
        for relative in expected_files():
            with self.subTest(path=relative):
                self.assertIn("/usr/" + relative, entries)
        for name in PROGRAMS:
            self.assertTrue(entries["/usr/bin/" + name].startswith("-rwxr-xr-x"), entries["/usr/bin/" + name])
        control = subprocess.run(["dpkg-deb", "-f", package, "Package", "Depends"], stdout=subprocess.PIPE,
                                 check=True).stdout.decode()
        self.assertIn("Package: dravelon-utils", control)
        self.assertIn("libc6", control)
        suggests = subprocess.run(["dpkg-deb", "-f", package, "Suggests"], stdout=subprocess.PIPE,
                                  check=True).stdout.decode().strip()
        self.assertEqual(suggests, "crashmail, binkd")
        self.assertIn("/usr/share/lintian/overrides/dravelon-utils", entries)
        # Each file once: no page under two names or in two places.
        names = [os.path.basename(path).removesuffix(".gz") for path, mode in entries.items()
                 if not mode.startswith("d")]
        self.assertEqual(sorted(n for n in set(names) if names.count(n) > 1), [])

    def test_documentation_above_4_kb_is_compressed(self):
        package = self.built_package()
        with tempfile.TemporaryDirectory() as unpacked:
            subprocess.run(["dpkg-deb", "-x", package, unpacked], check=True)
            docs = os.path.join(unpacked, "usr/share/doc/dravelon-utils")
            large = []
            for folder, _, files in os.walk(docs):
                for name in files:
                    path = os.path.join(folder, name)
                    if name != "copyright" and not name.endswith((".gz", ".png")) and os.path.getsize(path) > 4096:
                        large.append(os.path.relpath(path, docs))
            self.assertEqual(large, [])
            self.assertTrue(os.path.exists(os.path.join(docs, "docs/CRASHMAIL.md.gz")))

    def test_two_builds_of_one_commit_give_the_same_bytes(self):
        package = self.built_package()
        with tempfile.TemporaryDirectory() as again:
            made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir(), "CPackConfig.cmake"),
                                   "-B", again], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            self.assertEqual(made.returncode, 0, made.stdout.decode(errors="replace"))
            with open(package, "rb") as first, open(os.path.join(again, os.path.basename(package)), "rb") as second:
                self.assertTrue(first.read() == second.read(), "the two packages differ")
        # Every file time is the last commit's (SOURCE_DATE_EPOCH).
        commit = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE)
        if commit.returncode == 0 and commit.stdout.strip():
            listing = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -tv --full-time" % package, shell=True,
                                     stdout=subprocess.PIPE, check=True).stdout.decode()
            stamp = subprocess.run(["date", "-u", "-d", "@" + commit.stdout.decode().strip(), "+%Y-%m-%d %H:%M:%S"],
                                   stdout=subprocess.PIPE, check=True).stdout.decode().strip()
            times = {" ".join(line.split()[3:5]) for line in listing.splitlines()}
            self.assertEqual(times, {stamp})


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
class ExampleUnitsTest(unittest.TestCase):
    def test_each_service_is_hardened(self):
        """systemd-analyze security rates each example service at most 4.0, with the board and the
        log folder the only places a writing one may write, and none for the board check."""
        folder = os.path.join(SOURCE, "contrib", "systemd")
        for name in sorted(n for n in os.listdir(folder) if n.endswith(".service")):
            with self.subTest(unit=name):
                result = subprocess.run(["systemd-analyze", "security", "--offline=yes", os.path.join(folder, name)],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                text = result.stdout.decode(errors="replace")
                level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", text)
                self.assertTrue(level, text)
                self.assertLessEqual(float(level.group(1)), 4.0, text)
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    unit = f.read()
                self.assertIn("ProtectSystem=strict", unit)
                if "dvcheck" in unit:
                    # The board check writes nothing: no folder is opened for writing to it.
                    self.assertNotIn("ReadWritePaths=", unit)
                else:
                    self.assertRegex(unit, r"ReadWritePaths=/srv/dravelon /var/log/dravelon\n")
                    self.assertIn("Environment=DRAVELON_TRANSCRIPT=brief", unit)


class ReadmeCronLinesTest(unittest.TestCase):
    """The crontab lines of the README, run by sh as cron would, with the board, the log folder
    and the installed programs moved to scratch places."""

    def test_cron_lines_call_the_installed_programs_and_run_as_written(self):
        from dravelon.board import Board
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            lines = [line.strip() for line in f if re.match(r"^\s+[0-9*/]+ [0-9*/]+ \* \* \*\s", line)]
        self.assertEqual(len(lines), 2, lines)
        with tempfile.TemporaryDirectory() as tmp:
            Board(os.path.join(tmp, "srv"))
            os.makedirs(os.path.join(tmp, "log"))
            for line in lines:
                command = line.split(None, 5)[5]
                program = re.search(r"/usr/bin/(\w+) ", command).group(1)
                with self.subTest(program=program):
                    self.assertIn("/usr/bin/" + program, ["/usr/" + p for p in expected_files()])
                    moved = (command.replace("/srv/dravelon", os.path.join(tmp, "srv"))
                             .replace("/var/log/dravelon", os.path.join(tmp, "log"))
                             .replace("/usr/bin/", build_dir() + "/"))
                    result = subprocess.run(["sh", "-c", moved], stdin=subprocess.DEVNULL, timeout=120,
                                            env={"PATH": "/usr/bin:/bin", "HOME": tmp})
                    log = os.path.join(tmp, "log", re.search(r"/(\w+\.log) ", moved).group(1))
                    with open(log, encoding="utf-8") as f:
                        text = f.read()
                    # the board has no user file or message boards: the programs report that, in the log
                    self.assertRegex(text, r"%s: [A-Z]+\.DAT: cannot open " % program)
                    self.assertIn(result.returncode, (0, 1))
                    self.assertRegex(text, r"(errorlevel|errolevel) [01]")


if __name__ == "__main__":
    unittest.main()
