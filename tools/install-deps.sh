#!/bin/sh
# Installs the Debian packages that the build and the tests use, when they are missing and we are root.
# With the argument "fuzz" (make fuzz) also clang and its sanitizer and fuzzer runtime.
core="g++ cmake ninja-build make libgtest-dev googletest python3 python3-pyte tmux faketime"
extra="crashmail binkd ansilove lintian dosbox nasm graphviz systemd"   # outside tools that some end-to-end tests drive (dosbox and nasm: the board in an emulator; graphviz: make docs-images; systemd: systemd-analyze of the example units)
if [ "${1:-}" = fuzz ]; then
  core="$core clang libclang-rt-14-dev"
fi
need=""
for pkg in $core $extra; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: missing packages:$need (no apt-get here: install them yourself)" >&2
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "install-deps: missing packages:$need (run as root, or install them)" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing$need"
apt-get update -qq </dev/null >/dev/null 2>&1 || echo "install-deps: apt-get update failed, trying the cached lists" >&2
if apt-get install -y -qq --no-install-recommends $need </dev/null >/dev/null; then
  exit 0
fi
# One package the archive lacks must not keep the others out: try them one by one.
status=0
for pkg in $need; do
  if ! apt-get install -y -qq --no-install-recommends "$pkg" </dev/null >/dev/null 2>&1; then
    echo "install-deps: could not install $pkg" >&2
    case " $core " in *" $pkg "*) status=1 ;; esac
  fi
done
exit $status
