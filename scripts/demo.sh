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

# A game table from its embedded script: byte-order mark dropped, name filled in.
create_table() { # database script name
  tail -c +4 "$root/gamedb/sql/$2.sql" | sed "s/%s/$3/" | sql "$1"
}

echo "== Sample partitions: main 1 and sub 2 share olvek_main; sub 3 has olvek_sub3 =="
sql -e "CREATE DATABASE olvek_main; CREATE DATABASE olvek_sub3;"
for db in olvek_main olvek_sub3; do
  create_table $db CREATE_SERVER servers
  create_table $db CREATE_ACCOUNT account
done
for id in 1 2; do
  create_table olvek_main CREATE_PLAYER players_$id
  create_table olvek_main CREATE_GUILD guilds_$id
done
create_table olvek_sub3 CREATE_PLAYER players_3
create_table olvek_sub3 CREATE_GUILD guilds_3

sql olvek_main <<'SQL'
INSERT INTO servers (serverId, serverName, mergedServers) VALUES (1, '一区', NULL), (2, '二区', NULL);
INSERT INTO account (sAccount) VALUES ('alice'), ('bob'), ('bob1'), ('carol'), ('dragonslayer');
INSERT INTO players_1 (playerId, serverId, sAccount, sChrName, nLevel, btReLevel, boDeleted, dUpdateDate) VALUES
  (10000000001, 1, 'alice', '张三', 60, 1, 0, NOW()),
  (10000000002, 1, 'bob', '李四', 50, 0, 0, NOW()),
  (10000000003, 1, 'carol', 'Hero', 70, 2, 0, NOW()),
  (10000000004, 1, 'carol', 'S2.Hero', 12, 0, 0, NOW()),
  (10000000005, 1, 'dragonslayer', 'abcdefghijkl', 80, 0, 0, NOW());
INSERT INTO guilds_1 VALUES
  (10000000001, 1, '天下', 10, 0, 0, 0, 50, 0, 0, NULL, NULL),
  (10000000002, 1, 'Alliance', 5, 0, 0, 0, 50, 0, 0, NULL, NULL);
INSERT INTO players_2 (playerId, serverId, sAccount, sChrName, nLevel, btReLevel, boDeleted, dUpdateDate) VALUES
  (20000000001, 2, 'alice', '张三', 40, 0, 0, NOW()),
  (20000000002, 2, 'erin', 'Hero', 30, 0, 0, NOW()),
  (20000000003, 2, 'erin', 'abcdefghijkl', 90, 0, 0, NOW()),
  (20000000004, 2, 'frank', '王五', 20, 0, 0, NOW());
INSERT INTO guilds_2 VALUES
  (20000000001, 2, '天下', 3, 0, 0, 0, 50, 0, 0, NULL, NULL),
  (20000000002, 2, '江湖', 1, 0, 0, 0, 50, 0, 0, NULL, NULL);
SQL
sql olvek_sub3 <<'SQL'
INSERT INTO servers (serverId, serverName, mergedServers) VALUES (3, '三区', NULL);
INSERT INTO account (sAccount) VALUES ('alice'), ('bob'), ('grace');
INSERT INTO players_3 (playerId, serverId, sAccount, sChrName, nLevel, btReLevel, boDeleted, dUpdateDate) VALUES
  (30000000001, 3, 'alice', '李四', 55, 0, 0, NOW()),
  (30000000002, 3, 'bob', 'Knight', 65, 1, 0, NOW()),
  (30000000003, 3, 'grace', 'Mage', 35, 0, 0, NOW());
INSERT INTO guilds_3 VALUES
  (30000000001, 3, 'Alliance', 7, 0, 0, 0, 50, 0, 0, NULL, NULL);
SQL

stored_password=$(printf '%s\n' "$OLVEK_TEST_MYSQL_PASSWORD" | "$build/bin/olvek-merge-cli" --encode-password)
make_partition() { # folder server-id database
  mkdir -p "$demo/$1/Trel200"
  cat >"$demo/$1/Trel200/DBConfig.xml" <<XML
<TCustomDBSrvConfigure>
	<DBServer>$OLVEK_TEST_MYSQL_HOST</DBServer>
	<DBDataBase>$3</DBDataBase>
	<DBUserName>$OLVEK_TEST_MYSQL_USER</DBUserName>
	<DBPassword>$stored_password</DBPassword>
	<DBPort>$OLVEK_TEST_MYSQL_PORT</DBPort>
	<ServerID>$2</ServerID>
</TCustomDBSrvConfigure>
XML
}
make_partition main 1 olvek_main
make_partition sub2 2 olvek_main
make_partition sub3 3 olvek_sub3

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
