#!/usr/bin/env bash
# Makes throwaway certificates for TLS tests in DIR, unless they are there:
#
#   scripts/tls-certs.sh DIR
#
#   ca.pem, ca.key          a CA
#   server.pem, server.key  a server certificate of that CA for 127.0.0.1 and localhost
#   client.pem, client.key  a client certificate of that CA
#   other-ca.pem            another CA, which vouches for none of them
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 64; }
dir=$1
mkdir -p "$dir"
cd "$dir"
[ -f other-ca.pem ] && exit 0

ca() { # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=olvek test $1" \
    -keyout "$1.key" -out "$1.pem" 2>/dev/null
}
signed() { # name subject-alt-names
  openssl req -newkey rsa:2048 -nodes -subj "/CN=olvek test $1" -keyout "$1.key" -out "$1.csr" \
    2>/dev/null
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
    -extfile <(printf 'subjectAltName=%s\n' "$2") -out "$1.pem" 2>/dev/null
  rm "$1.csr"
}

ca ca
signed server "IP:127.0.0.1,DNS:localhost"
signed client "DNS:olvek-merge"
ca other-ca
rm other-ca.key
chmod 644 ./*.pem ./*.key  # the server may run as another user
