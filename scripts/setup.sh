#!/usr/bin/env bash
# Installs everything the project needs to build and test, and fetches the
# LZMA SDK C decoder into a cache outside the work tree. Idempotent: a second
# run checks and returns in well under a second.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb x11-apps x11-utils xdotool imagemagick
  wixl msitools 7zip nginx
  googletest xz-utils dpkg-dev python3
)

third_party="${ZX_THIRD_PARTY:-$HOME/.cache/zantorix-engine}"
# The decoder is pinned to this upload of Debian's 7zip source package. The
# security suite keeps only its newest upload, so when the pin no longer
# resolves we take what the mirror has, check its version header and say so.
lzma_pinned_version="22.01+really26.02+dfsg-0+deb12u1"
lzma_pinned_release="26.02"

need_apt=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need_apt+=("$p")
done

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

ensure_deb_src() {
  if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "setup: enabling deb-src for Debian's source packages"
    as_root tee /etc/apt/sources.list.d/zantorix-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    return 0
  fi
  return 1
}

updated=0
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "setup: installing ${need_apt[*]}"
  ensure_deb_src || true
  as_root apt-get update -qq
  updated=1
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

# The posix thread model gives std::thread and std::mutex; the default win32
# alternative of GCC 12 has neither.
for c in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix /usr/lib/wine/wine64 7zz wixl; do
  command -v "$c" >/dev/null || { echo "setup: $c is missing after install" >&2; exit 1; }
done

lzma_dir="$third_party/lzma-sdk"
if [ ! -f "$lzma_dir/.complete" ]; then
  if ensure_deb_src || [ $updated = 0 ]; then as_root apt-get update -qq; fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    if ! apt-get source --download-only -qq "7zip=$lzma_pinned_version" >/dev/null 2>&1; then
      echo "setup: WARNING: 7zip source $lzma_pinned_version is no longer on the mirror;" >&2
      echo "setup: WARNING: taking the mirror's current 7zip source instead" >&2
      apt-get source --download-only -qq 7zip >/dev/null
    fi
  )
  orig=$(ls "$work"/7zip_*.orig.tar.* | head -n1)
  mkdir -p "$work/src"
  tar -xf "$orig" -C "$work/src" --strip-components=1
  release=$(sed -n 's/^#define MY_VERSION_NUMBERS "\(.*\)"/\1/p' "$work/src/C/7zVersion.h")
  if [ "$release" != "$lzma_pinned_release" ]; then
    echo "setup: WARNING: LZMA SDK release is $release, the project was checked with $lzma_pinned_release" >&2
  fi
  rm -rf "$lzma_dir"
  mkdir -p "$lzma_dir"
  cp -r "$work/src/C" "$lzma_dir/C"
  echo "$release" > "$lzma_dir/VERSION"
  touch "$lzma_dir/.complete"
  echo "setup: LZMA SDK $release in $lzma_dir"
fi
