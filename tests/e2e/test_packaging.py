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


def expected_files():
    """Paths below the prefix that an installation must hold."""
    paths = ["bin/" + p for p in PROGRAMS] + ["share/man/man1/%s.1.gz" % p for p in PROGRAMS]
    paths += ["share/doc/dravelon-utils/" + name for name in ("README.md", "copyright", "changelog.gz")]
    paths += ["share/doc/dravelon-utils/" + page for page in readme_pages()]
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
