#!/usr/bin/env bash
# Starts and stops a throwaway MariaDB primary with a replica of it, for the
# tests and benchmarks of runs on a replicated server. Each is a server of
# scripts/mariadb.sh (loopback only, no system option file), with small buffer
# pools: the primary in DIR/primary writes a binary log in ROW format, the
# replica in DIR/replica follows it by GTID.
#
#   scripts/mariadb-replicated.sh start DIR [mariadbd options of both servers...]
#   scripts/mariadb-replicated.sh stop DIR
#
# DIR/primary/env and DIR/replica/env hand out the connections as
# scripts/mariadb.sh writes them; scripts/with-mariadb-env.sh exports them.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR [mariadbd options of both servers...]" >&2; exit 64; }
[ $# -ge 2 ] || usage
root=$(cd "$(dirname "$0")/.." && pwd)
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

repl_user=olvek_repl
repl_password=olvek-repl

# Runs SQL as root on the server living in $1.
sql() { mariadb --no-defaults --socket="$1/mariadbd.sock" -uroot -e "$2"; }

start_pair() {
  "$root/scripts/mariadb.sh" start "$dir/primary" --server-id=1 \
    --log-bin="$dir/primary/binlog" --binlog-format=ROW --innodb-buffer-pool-size=64M "$@"
  "$root/scripts/mariadb.sh" start "$dir/replica" --server-id=2 \
    --relay-log="$dir/replica/relay" --skip-slave-start --innodb-buffer-pool-size=64M "$@"
  # The replication login is the primary's alone: kept out of its binary log.
  sql "$dir/primary" "SET SESSION sql_log_bin = 0;
    CREATE USER IF NOT EXISTS '$repl_user'@'127.0.0.1' IDENTIFIED BY '$repl_password';
    GRANT REPLICATION SLAVE ON *.* TO '$repl_user'@'127.0.0.1';"
  local port
  port=$(sed -n 's/^OLVEK_TEST_MYSQL_PORT=//p' "$dir/primary/env")
  # From where the replica stopped last time; a new one replays the primary's
  # whole binary log, which holds the administrator's login only.
  sql "$dir/replica" "STOP SLAVE;
    CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=$port, MASTER_USER='$repl_user',
      MASTER_PASSWORD='$repl_password', MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
    START SLAVE;"
  for _ in $(seq 1 100); do
    if sql "$dir/replica" "SHOW SLAVE STATUS\G" | grep -q "Slave_IO_Running: Yes"; then
      echo "mariadb-replicated.sh: the replica follows the primary on 127.0.0.1:$port"
      return 0
    fi
    sleep 0.1
  done
  echo "mariadb-replicated.sh: the replica does not follow the primary:" >&2
  sql "$dir/replica" "SHOW SLAVE STATUS\G" >&2 || true
  exit 1
}

stop_pair() {
  # The replica first, so it never waits for a primary that went away.
  "$root/scripts/mariadb.sh" stop "$dir/replica"
  "$root/scripts/mariadb.sh" stop "$dir/primary"
}

case $action in
  start) start_pair "$@" ;;
  stop) stop_pair ;;
  *) usage ;;
esac
