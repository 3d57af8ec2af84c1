#!/usr/bin/env bash
# in_service_namespace.sh DOMAIN[,HOST...] COMMAND...: runs COMMAND in a network
# and mount namespace of its own where DOMAIN, a few of its subdomains and each
# further HOST resolve to 127.0.0.1, and a test certificate authority is
# trusted system-wide; then with its own home, display and D-Bus session. The command
# finds the server certificate for those names in TANDREL_TEST_CERT and
# TANDREL_TEST_KEY, and may listen on 127.0.0.1:443. Nothing leaves the machine.
set -euo pipefail
if [[ "${TANDREL_SERVICE_NAMESPACE:-}" != 1 ]]; then
    export TANDREL_SERVICE_NAMESPACE=1
    exec unshare --net --mount --propagation private -- "$0" "$@"
fi
IFS=, read -r -a given <<< "$1"
domain=${given[0]} hosts=("${given[@]:1}")
shift
ip link set lo up
# WebKit's resolver asks for addresses only when a non-loopback one exists.
ip addr add 192.0.2.1/32 dev lo
ip route add default dev lo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names="DNS:$domain,DNS:*.$domain"
for host in "${hosts[@]}"; do
    names+=",DNS:$host"
done
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj "/CN=Tandrel Service Test Authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req "${ec[@]}" -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=$domain" 2>/dev/null
printf '%s\n' "subjectAltName=$names,IP:127.0.0.1" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > "$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -out "$work/server.pem" -extfile "$work/server.ext" 2>/dev/null

bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$work/ca.pem" > "$work/bundle.crt"
mount --bind "$work/bundle.crt" "$bundle"
printf '%s\n' "127.0.0.1 localhost" "127.0.0.1 $domain www.$domain eu.api.$domain ${hosts[*]}" > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

export TANDREL_TEST_CERT=$work/server.pem TANDREL_TEST_KEY=$work/server.key
"$(dirname "$0")/in_gui_session.sh" "$@"
