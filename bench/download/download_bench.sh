#!/bin/sh
# Download throughput of the engine's HTTP client against curl, both through
# the same nginx on the loopback address, and the bytes a resume after a cut
# at 50% transfers (from the server's log).
#   bench/download/download_bench.sh [BUILD_DIR] [SIZE_MB]
set -eu
build=${1:-build/native}
size_mb=${2:-200}
client="$build/bench/download_bench"
work=$(mktemp -d)
trap 'kill $(cat "$work/nginx.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/logs"
# nginx workers run as an unprivileged user: they must be able to read the file.
chmod 755 "$work" "$work/root"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom >"$work/root/block.7zip"
chmod 644 "$work/root/block.7zip"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 64; }
http {
  log_format bytes '\$request \$status \$body_bytes_sent';
  access_log $work/logs/access.log bytes;
  client_body_temp_path $work/tmp;
  server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
nginx -p "$work" -c "$work/nginx.conf"
url="http://127.0.0.1:$port/block.7zip"
for run in 1 2 3; do
  curl_s=$( { /usr/bin/time -f %e curl -s -o "$work/curl.out" "$url"; } 2>&1 )
  ours=$("$client" "$url" "$work/ours.out")
  echo "run $run: curl ${curl_s} s; engine client: $ours"
done
cmp "$work/curl.out" "$work/ours.out" && echo "same bytes"
# A cut at 50%: the resume must fetch only the rest (plus the overlap).
head -c "$((size_mb * 1024 * 1024 / 2))" "$work/root/block.7zip" >"$work/resume.out"
"$client" "$url" "$work/resume.out" resume
cmp "$work/root/block.7zip" "$work/resume.out" && echo "resumed file complete"
sleep 0.2
echo "server log of the resume: $(tail -n 1 "$work/logs/access.log")"
