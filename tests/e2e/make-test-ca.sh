#!/usr/bin/env bash
# Makes the certificate authority of the end-to-end tests and a server certificate it signed for
# 127.0.0.1 and localhost, in the given folder: ca.pem, ca.key, server.pem, server.key.
# A folder that already holds all four is left as it is, so a build keeps one authority for
# its lifetime (the application built against it trusts exactly that one).
# usage: make-test-ca.sh <folder>
set -euo pipefail
dir=${1:?usage: make-test-ca.sh <folder>}
mkdir -p "$dir"
cd "$dir"
if [[ -s ca.pem && -s ca.key && -s server.pem && -s server.key ]]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/ca.key" -out "$work/ca.pem" -days 3650 \
  -subj "/O=QORA Vantrel tests/CN=QORA Vantrel end-to-end test authority" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1

openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/server.key" -out "$work/server.csr" \
  -subj "/O=QORA Vantrel tests/CN=127.0.0.1" >/dev/null 2>&1
cat >"$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 3650 -extfile "$work/server.ext" -out "$work/server.pem" >/dev/null 2>&1

# The server presents its certificate followed by the authority, like a real chain.
cat "$work/ca.pem" >>"$work/server.pem"
chmod 600 "$work/ca.key" "$work/server.key"
mv "$work/ca.key" "$work/server.key" .
mv "$work/server.pem" "$work/ca.pem" .
