#!/usr/bin/env bash
# Starts and stops a throwaway MariaDB server for tests, the demo and the
# benchmarks. It lives entirely in DIR (data, socket, log, pid), listens on a
# free port of 127.0.0.1 only and never reads a system option file, so it never
# touches a system instance.
#
#   scripts/mariadb.sh start DIR [extra mariadbd options...]
#   scripts/mariadb.sh stop DIR
#
# "start" writes DIR/env, lines of NAME=VALUE that hand the connection to
# clients: OLVEK_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _SOCKET.
# OLVEK_MARIADB_PORT, when set, is the port to listen on (a restart after a
# crash keeps its clients' settings that way). OLVEK_MARIADB_USER, when set,
# is the system user the server runs as (root otherwise): a cluster node's
# state transfer runs rsync as a daemon, which as root would drop to nobody.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR [mariadbd options...]" >&2; exit 64; }
[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

user=olvek
password=olvek-test
run_as=${OLVEK_MARIADB_USER:-root}
pidfile=$dir/mariadbd.pid
socket=$dir/mariadbd.sock

# Alive and not a zombie: a killed server's parent may be slow to reap it.
alive() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
is_running() { [ -f "$pidfile" ] && alive "$(cat "$pidfile")"; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

stop_server() {
  is_running || { rm -f "$pidfile"; return 0; }
  local pid
  pid=$(cat "$pidfile")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    alive "$pid" || { rm -f "$pidfile"; return 0; }
    sleep 0.1
  done
  echo "mariadb.sh: server $pid did not stop in 30 s; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

start_server() {
  if is_running; then
    echo "mariadb.sh: a server already runs from $dir" >&2
    return 0
  fi
  # A temporary folder of its own: a server starting up clears its
  # temporary folder of tables like "#sql…", another server's too.
  mkdir -p "$dir/tmp"
  [ "$run_as" = root ] || chown -R "$run_as" "$dir"
  if [ ! -d "$dir/data/mysql" ]; then
    rm -rf "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user="$run_as" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2; exit 1; }
  fi
  local port
  port=${OLVEK_MARIADB_PORT:-$(free_port)}
  mariadbd --no-defaults --user="$run_as" --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --bind-address=127.0.0.1 --port="$port" --socket="$socket" --pid-file="$pidfile" \
    --log-error="$dir/error.log" --skip-name-resolve \
    --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --innodb-doublewrite=0 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-allowed-packet=256M "$@" </dev/null >/dev/null 2>&1 &
  # A cluster node answers only once its state transfer is done, which on a
  # busy machine takes a while; a server that died is not waited for.
  local server=$!
  for _ in $(seq 1 1200); do
    if mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then
      break
    fi
    alive "$server" || break
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1 || {
    echo "mariadb.sh: server did not start; see $dir/error.log" >&2
    tail -n 20 "$dir/error.log" >&2 || true
    exit 1
  }
  # The administrator of the throwaway server, which makes the databases and
  # the logins the partitions use; no partition logs in as it.
  mariadb --no-defaults --socket="$socket" -uroot -e "
    CREATE USER IF NOT EXISTS '$user'@'%' IDENTIFIED BY '$password';
    GRANT ALL PRIVILEGES ON *.* TO '$user'@'%' WITH GRANT OPTION;"
  cat >"$dir/env" <<ENV
OLVEK_TEST_MYSQL_HOST=127.0.0.1
OLVEK_TEST_MYSQL_PORT=$port
OLVEK_TEST_MYSQL_USER=$user
OLVEK_TEST_MYSQL_PASSWORD=$password
OLVEK_TEST_MYSQL_SOCKET=$socket
ENV
  echo "mariadb.sh: server up on 127.0.0.1:$port (pid $(cat "$pidfile"), data in $dir)"
}

case $action in
  start) start_server "$@" ;;
  stop) stop_server ;;
  *) usage ;;
esac
