#!/bin/sh
# Installs the Debian packages that the build and the tests use, when they are missing and we are root.
need=""
for pkg in g++ cmake ninja-build make libgtest-dev googletest python3 python3-pyte tmux faketime; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "missing packages:$need (run as root, or install them)" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null 2>&1 || true
apt-get install -y -qq $need >/dev/null
