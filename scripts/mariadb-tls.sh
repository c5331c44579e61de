#!/usr/bin/env bash
# Starts and stops two throwaway MariaDB servers that offer TLS, each a
# server of mariadb.sh in DIR/main and DIR/remote, with the certificates of
# tls-certs.sh in DIR/certs:
#
#   scripts/mariadb-tls.sh start|stop DIR
#
# Both present the server certificate for 127.0.0.1 and localhost. The main
# server also listens on 127.0.0.2, an address the certificate does not
# name. Each DIR/*/env also names the certificates' folder as
# OLVEK_TEST_MYSQL_CERTS.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 start|stop DIR" >&2; exit 64; }
root=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "$2" && cd "$2" && pwd)
certs=$dir/certs

case $1 in
  start)
    "$root/tls-certs.sh" "$certs"
    tls=(--ssl-ca="$certs/ca.pem" --ssl-cert="$certs/server.pem" --ssl-key="$certs/server.key")
    "$root/mariadb.sh" start "$dir/main" "${tls[@]}" --bind-address=127.0.0.1,127.0.0.2
    "$root/mariadb.sh" start "$dir/remote" "${tls[@]}"
    for server in main remote; do
      echo "OLVEK_TEST_MYSQL_CERTS=$certs" >>"$dir/$server/env"
    done
    ;;
  stop)
    "$root/mariadb.sh" stop "$dir/remote"
    "$root/mariadb.sh" stop "$dir/main"
    ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 64 ;;
esac
