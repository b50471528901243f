#!/bin/sh
# Makes the test authority of an end-to-end test build and a certificate for "localhost" signed
# by it, in the given folder:
#   ca.pem (pass it as -DQORA_TEST_TRUST_PEM=<folder>/ca.pem), ca.key,
#   localhost.pem and localhost.key (the display tests' HTTPS server).
# Never configure a build meant for users with this authority.
set -eu
folder=${1:?usage: make_test_authority.sh <folder>}
mkdir -p "$folder"
cd "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=QORA test authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout localhost.key \
  -out localhost.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  > localhost.ext
openssl x509 -req -in localhost.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
  -extfile localhost.ext -out localhost.pem 2>/dev/null
rm -f localhost.csr localhost.ext ca.srl
echo "$folder/ca.pem"
