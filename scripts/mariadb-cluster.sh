#!/usr/bin/env bash
# Starts and stops a throwaway MariaDB Galera cluster on loopback, one
# scripts/mariadb.sh server per node in DIR/node1, node2, ... Node 1
# bootstraps the cluster; the others join it by rsync state transfer. Each
# start makes the cluster anew: a cluster stopped abnormally may refuse to
# bootstrap from the node it last stopped. Every node logs the write
# conflicts and deadlocks it sees in its error log.
#
#   scripts/mariadb-cluster.sh start DIR [--one-host] [extra mariadbd options for every node...]
#   scripts/mariadb-cluster.sh stop DIR
#
# By default three nodes run as on hosts of their own: node N listens on
# 127.0.0.N alone, with the same four ports as the others, and is configured
# as most clusters are (its node address set, its incoming address left to
# the server, which reports AUTO for the node on 127.0.0.1). With --one-host
# two nodes share 127.0.0.1, each with ports of its own; node 2 sets its
# incoming address by hand, node 1 does not, so node 1 is found from node 2
# only at an address the operator names.
#
# "start" writes DIR/env: node 1's connection (as scripts/mariadb.sh writes
# it) and OLVEK_TEST_MYSQL_CLUSTER_NODES, the nodes' client addresses
# ("host:port", space-separated).
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR [--one-host] [mariadbd options...]" >&2; exit 64; }
[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)

# A port free on 127.0.0.1, 127.0.0.2 and 127.0.0.3.
free_port() {
  python3 -c '
import socket
while True:
    sockets = [socket.socket() for _ in range(3)]
    try:
        sockets[0].bind(("127.0.0.1", 0))
        port = sockets[0].getsockname()[1]
        for n in (2, 3):
            sockets[n - 1].bind(("127.0.0.%d" % n, port))
        print(port)
        break
    except OSError:
        pass
    finally:
        for s in sockets:
            s.close()'
}

# Every node listens on four ports: clients, group communication,
# incremental and full state transfer. Chosen at the first start and kept
# for restarts: "host client group ist sst" per node in DIR/nodes.
plan_nodes() {
  local one_host=$1
  [ -f "$dir/nodes" ] && return
  if [ "$one_host" = yes ]; then
    for _ in 1 2; do
      echo "127.0.0.1 $(free_port) $(free_port) $(free_port) $(free_port)"
    done
  else
    local ports
    ports="$(free_port) $(free_port) $(free_port) $(free_port)"
    for n in 1 2 3; do
      echo "127.0.0.$n $ports"
    done
  fi >"$dir/nodes"
}

start_cluster() {
  local one_host=no
  if [ "${1:-}" = --one-host ]; then
    one_host=yes
    shift
  fi
  stop_cluster
  rm -rf "$dir"/node[0-9]
  plan_nodes "$one_host"
  local nodes=() members=() addresses=()
  mapfile -t nodes <"$dir/nodes"
  local host client group ist sst
  for node in "${nodes[@]}"; do
    read -r host client group _ _ <<<"$node"
    members+=("$host:$group")
    addresses+=("$host:$client")
  done
  local cluster
  cluster="gcomm://$(IFS=,; echo "${members[*]}")"
  for n in $(seq 1 ${#nodes[@]}); do
    read -r host client group ist sst <<<"${nodes[$((n - 1))]}"
    local own=() attempt
    [ "$n" = 1 ] && own+=(--wsrep-new-cluster)
    [ "$one_host" = yes ] && [ "$n" = 2 ] && own+=(--wsrep-node-incoming-address="$host:$client")
    # A joiner whose state transfer failed starts once more on a fresh
    # folder; the first try's errors stay in the output.
    for attempt in 1 2; do
      if OLVEK_MARIADB_USER=mysql OLVEK_MARIADB_PORT=$client "$here/mariadb.sh" start "$dir/node$n" \
        --bind-address="$host" \
        --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
        --wsrep-cluster-name=olvek-test --wsrep-cluster-address="$cluster" \
        --wsrep-node-name="node$n" --wsrep-node-address="$host:$group" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://$host:$group;ist.recv_addr=$host:$ist;gcache.size=32M" \
        --wsrep-sst-method=rsync --wsrep-sst-receive-address="$host:$sst" \
        --wsrep-log-conflicts=ON --innodb-print-all-deadlocks=ON \
        --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \
        --innodb-buffer-pool-size=64M "${own[@]}" "$@"; then
        break
      fi
      grep -E "ERROR|\[Warning\]|abort|failed" "$dir/node$n/error.log" >&2 || true
      [ "$n" -gt 1 ] && [ "$attempt" = 1 ] || exit 1
      echo "mariadb-cluster.sh: node $n did not join; starting it once more" >&2
      "$here/mariadb.sh" stop "$dir/node$n"
      rm -rf "$dir/node$n"
    done
    wait_synced "$n"
  done
  { cat "$dir/node1/env"; echo "OLVEK_TEST_MYSQL_CLUSTER_NODES=${addresses[*]}"; } >"$dir/env"
}

# Waits until nodes 1 to N are all synced in one cluster of N nodes: a node
# that joins while an earlier one is still taking its state finds no donor.
wait_synced() {
  local count=$1 n state
  for _ in $(seq 1 600); do
    state=$(for n in $(seq 1 "$count"); do
      mariadb --no-defaults --socket="$dir/node$n/mariadbd.sock" -uroot -N -B -e "
        SELECT GROUP_CONCAT(VARIABLE_VALUE ORDER BY VARIABLE_NAME SEPARATOR ' ')
        FROM information_schema.GLOBAL_STATUS
        WHERE VARIABLE_NAME IN ('WSREP_CLUSTER_SIZE', 'WSREP_LOCAL_STATE_COMMENT')" 2>/dev/null
    done | sort -u)
    [ "$state" = "$count Synced" ] && return 0
    sleep 0.1
  done
  echo "mariadb-cluster.sh: nodes 1 to $count not synced in one cluster: $state" >&2
  exit 1
}

stop_cluster() {
  # Whatever nodes are there, from the last: the last node to leave is the
  # one a new cluster may bootstrap from.
  local nodes=("$dir"/node[0-9]) i
  for ((i = ${#nodes[@]} - 1; i >= 0; i--)); do
    if [ -d "${nodes[$i]}" ]; then
      "$here/mariadb.sh" stop "${nodes[$i]}"
    fi
  done
}

case $action in
  start) start_cluster "$@" ;;
  stop) stop_cluster ;;
  *) usage ;;
esac
