#!/usr/bin/env bash
# The main job: sets everything up, then merges two sample sub-partitions into
# a sample main partition on a throwaway MariaDB and shows what happened.
#
#   scripts/demo.sh [--keep]
#
# --keep leaves the server and the partitions in place and prints how to open
# them in the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
keep=0
[ "${1:-}" = "--keep" ] && keep=1

"$root/scripts/setup.sh"
# Only what the demo runs (scripts/test.sh builds the rest); the window too
# when it is kept for a look.
targets=(--target olvek-merge-cli)
[ $keep = 0 ] || targets+=(--target olvek-merge)
"$root/scripts/build.sh" "${targets[@]}"

demo=$build/demo
server_dir=$demo/mariadb
"$root/scripts/mariadb.sh" stop "$server_dir" >/dev/null
rm -rf "$demo"
mkdir -p "$demo"
"$root/scripts/mariadb.sh" start "$server_dir"
[ $keep = 1 ] || trap '"$root/scripts/mariadb.sh" stop "$server_dir" >/dev/null' EXIT
set -a; . "$server_dir/env"; set +a

sql() { mariadb --no-defaults --socket="$OLVEK_TEST_MYSQL_SOCKET" -uroot --default-character-set=utf8mb4 "$@"; }

echo "== Sample partitions: main 1 and sub 2 share olvek_main; sub 3 has olvek_sub3 =="
"$root/scripts/demo-partitions.sh" "$demo" "$build/bin/olvek-merge-cli"

count() { sql -N -e "SELECT COUNT(*) FROM $1"; }
echo "Before: main has $(count olvek_main.players_1) characters and $(count olvek_main.guilds_1) guilds;" \
     "sub 2 has $(count olvek_main.players_2)/$(count olvek_main.guilds_2), sub 3 has $(count olvek_sub3.players_3)/$(count olvek_sub3.guilds_3)."

echo
echo "== olvek-merge-cli --main $demo/main --sub $demo/sub2 --sub $demo/sub3 --dry-run --renames-csv $demo/renames-preview.csv =="
"$build/bin/olvek-merge-cli" --main "$demo/main" --sub "$demo/sub2" --sub "$demo/sub3" \
  --dry-run --renames-csv "$demo/renames-preview.csv"
echo "-- $demo/renames-preview.csv, the renames the merge will make:"
cat "$demo/renames-preview.csv"
echo "After the dry run: main still has $(count olvek_main.players_1) characters and $(count olvek_main.guilds_1) guilds."

echo
echo "== olvek-merge-cli --main $demo/main --sub $demo/sub2 --sub $demo/sub3 =="
status=0
"$build/bin/olvek-merge-cli" --main "$demo/main" --sub "$demo/sub2" --sub "$demo/sub3" || status=$?
echo "(exit status $status)"

echo
echo "== Summary =="
echo "After: main has $(count olvek_main.players_1) characters and $(count olvek_main.guilds_1) guilds."
sql olvek_main -t -e "
  SELECT CASE type WHEN 1 THEN 'account' WHEN 2 THEN 'character' ELSE 'guild' END AS kind,
         COUNT(*) AS renames, SUM(isUUID) AS by_hand
  FROM merge_rename GROUP BY type ORDER BY type;
  SELECT srcServerId AS from_server, src AS old_name, target AS new_name,
         IF(isUUID = 1, 'needs handling by hand', '') AS note
  FROM merge_rename ORDER BY id;
  SELECT serverId, mergedServers, mergeTime FROM servers WHERE serverId = 1;
  SELECT playerId, serverId, sAccount, sChrName FROM players_1 ORDER BY playerId;"

if [ $keep = 1 ]; then
  cat <<TXT

The server keeps running ($server_dir). Open the same partitions in the window:
  $build/bin/olvek-merge     (main: $demo/main/, subs: $demo/sub2/ and $demo/sub3/)
Stop the server with: scripts/mariadb.sh stop $server_dir
TXT
fi
exit $status
