#!/usr/bin/env bash
# Installs everything the project needs to build and test, and fetches the
# 7-Zip decoder sources (the LZMA SDK's C decoder and the C++ decoders of the
# methods it lacks) into a cache outside the work tree. Idempotent: a second
# run checks and returns in well under a second.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb x11-apps x11-utils xdotool imagemagick
  wixl msitools 7zip nginx
  googletest xz-utils dpkg-dev python3 nsis fp-compiler
)

third_party="${ZX_THIRD_PARTY:-$HOME/.cache/zantorix-engine}"
# The decoder is pinned to this upload of Debian's 7zip source package. The
# security suite keeps only its newest upload, so when the pin no longer
# resolves we take what the mirror has, check its version header and say so.
lzma_pinned_version="22.01+really26.02+dfsg-0+deb12u1"
lzma_pinned_release="26.02"

# dpkg-query fails when any package is unknown to it, as on a fresh machine.
installed=" $( (dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true) |
  sed -n 's/:install ok installed$//p' | tr '\n' ' ')"
need_apt=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || need_apt+=("$p")
done

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Debian's source packages come from the same mirror as the machine's binary
# packages: every enabled "deb" entry of this release's suites is copied as a
# "deb-src" entry (other vendors' repositories often carry no sources, and a
# missing index would fail apt-get update).
deb_src_entries() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  local sources=() lists=()
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && sources+=("$f"); done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  if [ ${#sources[@]} -gt 0 ]; then
    # deb822 stanzas: Types becomes deb-src, Suites keeps this release's.
    awk -v release="$codename" '
      function ours(suite) { return release == "" || suite == release || index(suite, release "-") == 1 }
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; suites = ""; enabled = "yes"; body = ""; keep = 0
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^[ \t]/) { if (keep) body = body "\n" line; continue }
          key = tolower(substr(line, 1, index(line, ":") - 1))
          value = substr(line, index(line, ":") + 1)
          gsub(/^[ \t]+|[ \t]+$/, "", value)
          keep = 0
          if (key == "types") types = value
          else if (key == "suites") suites = value
          else if (key == "enabled") enabled = tolower(value)
          else { body = body "\n" line; keep = 1 }
        }
        if (enabled == "no" || (" " types " ") !~ /[ \t]deb[ \t]/) next
        n = split(suites, list, /[ \t]+/)
        picked = ""
        for (k = 1; k <= n; k++) if (ours(list[k])) picked = picked (picked == "" ? "" : " ") list[k]
        if (picked == "") next
        printf "%sTypes: deb-src\nSuites: %s%s\n", (printed++ ? "\n" : ""), picked, body
      }' "${sources[@]}" >"$1.sources"
  else
    : >"$1.sources"
  fi
  if [ ${#lists[@]} -gt 0 ]; then
    # One-line entries: "deb [options] uri suite components..." as deb-src.
    awk -v release="$codename" '
      function ours(suite) { return release == "" || suite == release || index(suite, release "-") == 1 }
      $1 == "deb" {
        rest = substr($0, index($0, "deb") + 3)
        options = ""
        if (rest ~ /^[ \t]*\[/) {
          options = substr(rest, 1, index(rest, "]"))
          rest = substr(rest, index(rest, "]") + 1)
        }
        split(rest, field, /[ \t]+/)
        first = (field[1] == "") ? 2 : 1
        if (!ours(field[first + 1])) next
        sub(/^[ \t]+/, "", options)
        print "deb-src " (options == "" ? "" : options " ") substr(rest, match(rest, /[^ \t]/))
      }' "${lists[@]}" >"$1.list"
  else
    : >"$1.list"
  fi
}

ensure_deb_src() {
  if grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list \
      /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    return 1
  fi
  echo "setup: enabling deb-src for Debian's source packages, from the machine's own package sources"
  local entries
  entries=$(mktemp)
  deb_src_entries "$entries"
  if [ ! -s "$entries.sources" ] && [ ! -s "$entries.list" ]; then
    rm -f "$entries" "$entries.sources" "$entries.list"
    echo "setup: no Debian package source found in /etc/apt to copy as deb-src" >&2
    exit 1
  fi
  [ -s "$entries.sources" ] && as_root install -m 644 "$entries.sources" /etc/apt/sources.list.d/zantorix-deb-src.sources
  [ -s "$entries.list" ] && as_root install -m 644 "$entries.list" /etc/apt/sources.list.d/zantorix-deb-src.list
  rm -f "$entries" "$entries.sources" "$entries.list"
  return 0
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

# The decoders, from one upload of Debian's 7zip source package: C/ is the
# LZMA SDK's C decoder (public domain), CPP/ the parts of 7-Zip's C++ sources
# that its Deflate, Deflate64 and BZip2 decoders need (GNU LGPL). .complete
# marks C/ and .complete-cpp marks CPP/, so a cache made before CPP/ was needed
# gets it on the next run.
lzma_dir="$third_party/lzma-sdk"
if [ ! -f "$lzma_dir/.complete" ] || [ ! -f "$lzma_dir/.complete-cpp" ]; then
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
  mkdir -p "$work/new/CPP/7zip"
  cp -r "$work/src/CPP/Common" "$work/src/CPP/Windows" "$work/new/CPP/"
  cp -r "$work/src/CPP/7zip/Common" "$work/src/CPP/7zip/Compress" "$work/src/CPP/7zip/"*.h "$work/new/CPP/7zip/"
  cp "$work/src/DOC/License.txt" "$work/new/CPP/"
  mkdir -p "$third_party"
  if [ -f "$lzma_dir/.complete" ] && [ "$(cat "$lzma_dir/VERSION")" = "$release" ]; then
    # C/ is there from the same release: only CPP/ is added.
    rm -rf "$lzma_dir/CPP.new" "$lzma_dir/CPP"
    cp -r "$work/new/CPP" "$lzma_dir/CPP.new"
    mv "$lzma_dir/CPP.new" "$lzma_dir/CPP"
  else
    cp -r "$work/src/C" "$work/new/C"
    echo "$release" > "$work/new/VERSION"
    touch "$work/new/.complete"
    rm -rf "$lzma_dir.new" "$lzma_dir"
    cp -r "$work/new" "$lzma_dir.new"
    mv "$lzma_dir.new" "$lzma_dir"
  fi
  touch "$lzma_dir/.complete-cpp"
  echo "setup: 7-Zip decoders $release in $lzma_dir"
fi
