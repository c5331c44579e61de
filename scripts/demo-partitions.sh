#!/usr/bin/env bash
# The demo's sample partitions: main partition 1 and sub-partition 2 share the
# database olvek_main, sub-partition 3 has olvek_sub3 of its own; their
# accounts, characters and guilds clash in every way the rename rules handle,
# a UUID name included.
#
#   scripts/demo-partitions.sh DIR CLI
#
# creates both databases on the server of the connection in the environment
# (OLVEK_TEST_MYSQL_*, as scripts/mariadb.sh writes it; the socket is used, as
# root), the login the partitions use (olvek_game: all rights on both
# databases and on the staging databases beside them, none global, as a game
# server's configuration holds it) and the partition folders DIR/main,
# DIR/sub2 and DIR/sub3. CLI is the command-line tool, which stores the
# password as the folders' configuration files hold it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
cli=$2

sql() { mariadb --no-defaults --socket="$OLVEK_TEST_MYSQL_SOCKET" -uroot --default-character-set=utf8mb4 "$@"; }

# A game table from its embedded script: byte-order mark dropped, name filled in.
create_table() { # database script name
  tail -c +4 "$root/gamedb/sql/$2.sql" | sed "s/%s/$3/" | sql "$1"
}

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

game_user=olvek_game
game_password=olvek-game
sql -e "CREATE USER IF NOT EXISTS '$game_user'@'%' IDENTIFIED BY '$game_password';
  GRANT ALL PRIVILEGES ON olvek_main.* TO '$game_user'@'%';
  GRANT ALL PRIVILEGES ON olvek_sub3.* TO '$game_user'@'%';
  GRANT ALL PRIVILEGES ON \`olvek\\_main\\_migrate\\_%\`.* TO '$game_user'@'%';"

stored_password=$(printf '%s\n' "$game_password" | "$cli" --encode-password)
make_partition() { # folder server-id database
  mkdir -p "$dir/$1/Trel200"
  cat >"$dir/$1/Trel200/DBConfig.xml" <<XML
<TCustomDBSrvConfigure>
	<DBServer>$OLVEK_TEST_MYSQL_HOST</DBServer>
	<DBDataBase>$3</DBDataBase>
	<DBUserName>$game_user</DBUserName>
	<DBPassword>$stored_password</DBPassword>
	<DBPort>$OLVEK_TEST_MYSQL_PORT</DBPort>
	<ServerID>$2</ServerID>
</TCustomDBSrvConfigure>
XML
}
make_partition main 1 olvek_main
make_partition sub2 2 olvek_main
make_partition sub3 3 olvek_sub3
