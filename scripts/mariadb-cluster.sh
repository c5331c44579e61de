#!/usr/bin/env bash
# Starts and stops a throwaway three-node MariaDB Galera cluster on loopback,
# one scripts/mariadb.sh server per node in DIR/node1..3. Node N listens on
# 127.0.0.N alone, with the same four ports as the others, as nodes on hosts
# of their own do; each is configured as most clusters are: its node address
# set, its incoming address left to the server. The first node bootstraps the
# cluster; the others join it by rsync state transfer. Each start makes the
# cluster anew: a cluster stopped abnormally may refuse to bootstrap from the
# node it last stopped. Every node logs the write conflicts and deadlocks it
# sees in its error log.
#
#   scripts/mariadb-cluster.sh start DIR [extra mariadbd options for every node...]
#   scripts/mariadb-cluster.sh stop DIR
#
# "start" writes DIR/env: node 1's connection (as scripts/mariadb.sh writes
# it) and OLVEK_TEST_MYSQL_CLUSTER_NODES, the three nodes' client addresses
# ("host:port", space-separated).
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR [mariadbd options...]" >&2; exit 64; }
[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
nodes=(1 2 3)

# A port free on every node's address.
free_port() {
  python3 -c '
import socket
while True:
    first = socket.socket()
    first.bind(("127.0.0.1", 0))
    port = first.getsockname()[1]
    others = []
    try:
        for n in (2, 3):
            s = socket.socket()
            others.append(s)
            s.bind(("127.0.0.%d" % n, port))
        print(port)
        break
    except OSError:
        pass
    finally:
        for s in [first] + others:
            s.close()'
}

start_cluster() {
  stop_cluster
  rm -rf "$dir"/node*
  # Every node listens on four ports: clients, group communication,
  # incremental and full state transfer. They are kept for restarts.
  if [ ! -f "$dir/ports" ]; then
    echo "$(free_port) $(free_port) $(free_port) $(free_port)" >"$dir/ports"
  fi
  local client group ist sst
  read -r client group ist sst <"$dir/ports"
  local members=() addresses=()
  for n in "${nodes[@]}"; do
    members+=("127.0.0.$n:$group")
    addresses+=("127.0.0.$n:$client")
  done
  local cluster
  cluster="gcomm://$(IFS=,; echo "${members[*]}")"
  for n in "${nodes[@]}"; do
    local host=127.0.0.$n first=()
    [ "$n" = 1 ] && first=(--wsrep-new-cluster)
    OLVEK_MARIADB_USER=mysql OLVEK_MARIADB_PORT=$client "$here/mariadb.sh" start "$dir/node$n" \
      --bind-address="$host" \
      --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
      --wsrep-cluster-name=olvek-test --wsrep-cluster-address="$cluster" \
      --wsrep-node-name="node$n" --wsrep-node-address="$host:$group" \
      --wsrep-provider-options="gmcast.listen_addr=tcp://$host:$group;ist.recv_addr=$host:$ist;gcache.size=32M" \
      --wsrep-sst-method=rsync --wsrep-sst-receive-address="$host:$sst" \
      --wsrep-log-conflicts=ON --innodb-print-all-deadlocks=ON \
      --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \
      --innodb-buffer-pool-size=64M "${first[@]}" "$@"
  done
  { cat "$dir/node1/env"; echo "OLVEK_TEST_MYSQL_CLUSTER_NODES=${addresses[*]}"; } >"$dir/env"
}

stop_cluster() {
  # The last node to leave is the one a new cluster may bootstrap from.
  for n in 3 2 1; do
    "$here/mariadb.sh" stop "$dir/node$n"
  done
}

case $action in
  start) start_cluster "$@" ;;
  stop) stop_cluster ;;
  *) usage ;;
esac
