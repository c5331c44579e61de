#!/usr/bin/env bash
# Starts and stops a throwaway three-node MariaDB Galera cluster on loopback,
# one scripts/mariadb.sh server per node in DIR/node1..3. The first node
# bootstraps the cluster; the others join it by rsync state transfer. Each
# start makes the cluster anew: a cluster stopped abnormally may refuse to
# bootstrap from the node it last stopped.
#
#   scripts/mariadb-cluster.sh start DIR [extra mariadbd options for every node...]
#   scripts/mariadb-cluster.sh stop DIR
#
# "start" writes DIR/env: node 1's connection (as scripts/mariadb.sh writes
# it) and OLVEK_TEST_MYSQL_CLUSTER_PORTS, the three nodes' client ports.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR [mariadbd options...]" >&2; exit 64; }
[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
nodes=(1 2 3)

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start_cluster() {
  stop_cluster
  rm -rf "$dir"/node*
  # Each node listens on four ports: clients, group communication,
  # incremental and full state transfer. They are kept for restarts.
  if [ ! -f "$dir/ports" ]; then
    for n in "${nodes[@]}"; do
      echo "$(free_port) $(free_port) $(free_port) $(free_port)"
    done >"$dir/ports"
  fi
  mapfile -t ports <"$dir/ports"
  local members=() client=()
  for line in "${ports[@]}"; do
    read -r c g _ _ <<<"$line"
    members+=("127.0.0.1:$g")
    client+=("$c")
  done
  local address
  address="gcomm://$(IFS=,; echo "${members[*]}")"
  for n in "${nodes[@]}"; do
    read -r c g ist sst <<<"${ports[$((n - 1))]}"
    local first=()
    [ "$n" = 1 ] && first=(--wsrep-new-cluster)
    OLVEK_MARIADB_USER=mysql OLVEK_MARIADB_PORT=$c "$here/mariadb.sh" start "$dir/node$n" \
      --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
      --wsrep-cluster-name=olvek-test --wsrep-cluster-address="$address" \
      --wsrep-node-name="node$n" --wsrep-node-address="127.0.0.1:$g" \
      --wsrep-node-incoming-address="127.0.0.1:$c" \
      --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$g;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M" \
      --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
      --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \
      --innodb-buffer-pool-size=64M "${first[@]}" "$@"
  done
  { cat "$dir/node1/env"; echo "OLVEK_TEST_MYSQL_CLUSTER_PORTS=${client[*]}"; } >"$dir/env"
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
