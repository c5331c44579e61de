#!/usr/bin/env bash
# The merge at scale: sets everything up, starts a throwaway MariaDB with a
# 4 GB buffer pool and runs bench/merge_bench on it; a second, smaller one is
# the other database server of --remote-sub. With --replica the server is a
# primary writing a binary log, and a replica as large follows it.
#
#   scripts/bench-merge.sh [merge_bench options]     (default: --scale 0.25 --scale 0.5 --scale 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo

server_dir=$build/bench-mariadb
remote_dir=$build/bench-mariadb-remote
replicated_dir=$build/bench-mariadb-replicated
server=(--innodb-buffer-pool-size=4G --innodb-log-file-size=1G)
# Throwaway servers, started on empty folders: a primary's binary logs
# would otherwise pile up from run to run, some 15 GB a run at full scale.
"$root/scripts/mariadb-replicated.sh" stop "$replicated_dir" >/dev/null 2>&1 || true
for dir in "$server_dir" "$remote_dir"; do
  "$root/scripts/mariadb.sh" stop "$dir" >/dev/null 2>&1 || true
done
rm -rf "$server_dir" "$remote_dir" "$replicated_dir"
replica=()
if [[ " $* " == *" --replica "* ]]; then
  "$root/scripts/mariadb-replicated.sh" start "$replicated_dir" "${server[@]}"
  server_dir=$replicated_dir/primary
  replica=("$root/scripts/with-mariadb-env.sh" --as REPLICA "$replicated_dir/replica")
else
  "$root/scripts/mariadb.sh" start "$server_dir" "${server[@]}"
fi
stop_servers() {
  if [ ${#replica[@]} -gt 0 ]; then
    "$root/scripts/mariadb-replicated.sh" stop "$replicated_dir" >/dev/null
  else
    "$root/scripts/mariadb.sh" stop "$server_dir" >/dev/null
  fi
  "$root/scripts/mariadb.sh" stop "$remote_dir" >/dev/null
}
trap stop_servers EXIT
"$root/scripts/mariadb.sh" start "$remote_dir" --innodb-buffer-pool-size=2G --innodb-log-file-size=512M
[ $# -gt 0 ] || set -- --scale 0.25 --scale 0.5 --scale 1
"${replica[@]}" "$root/scripts/with-mariadb-env.sh" --as REMOTE "$remote_dir" \
  "$root/scripts/with-mariadb-env.sh" "$server_dir" \
  "$build/bin/merge_bench" --cli "$build/bin/olvek-merge-cli" "$@"
