"""Installation: cmake --install into a scratch prefix puts the programs, the manual pages and the
crashmail adapter in place, the pages render cleanly, and the Debian package holds the same files."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from dravelon.board import build_dir

SOURCE = os.environ.get("DRAVELON_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
PROGRAMS = ["dvu", "d_echo", "torvanic", "dcmail"]
ADAPTER = os.path.join(SOURCE, "contrib", "crashmail")


def adapter_files():
    return sorted(os.listdir(ADAPTER)) if os.path.isdir(ADAPTER) else []


def expected_files():
    """Paths below the prefix that an installation must hold."""
    paths = ["bin/" + p for p in PROGRAMS] + ["share/man/man1/%s.1" % p for p in PROGRAMS]
    paths += ["share/dravelon/contrib/crashmail/" + name for name in adapter_files()]
    return paths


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
                page = os.path.join(self.prefix, "share/man/man1/%s.1" % program)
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
    def test_package_holds_programs_pages_and_adapter_under_usr(self):
        with tempfile.TemporaryDirectory() as tmp:
            made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir(), "CPackConfig.cmake"),
                                   "-B", tmp], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
            self.assertEqual(made.returncode, 0, made.stdout.decode(errors="replace"))
            packages = [n for n in os.listdir(tmp) if n.endswith(".deb")]
            self.assertEqual(len(packages), 1, os.listdir(tmp))
            package = os.path.join(tmp, packages[0])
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


if __name__ == "__main__":
    unittest.main()
