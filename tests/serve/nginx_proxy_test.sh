#!/usr/bin/env bash
# The nginx configuration the package ships (packaging/nginx-gascalc.conf,
# installed as /etc/nginx/sites-available/gascalc) as it is, with its
# addresses, certificate and password file moved into a scratch directory
# and its ports onto free ones of 127.0.0.1; gascalc-serve with the options
# of the unit's environment file. nginx (in the foreground) in front of
# gascalc-serve answers over TLS with a password, refuses without one,
# answers /healthz without one, gives the API's numbers bit for bit as
# gascalc-serve itself does, passes a table through unchanged, and lets no
# request smuggled in a body reach gascalc-serve past the password.
#   nginx_proxy_test.sh SERVE BATCH CONF [ENVIRONMENT FILE]
set -euo pipefail
serve=$1
batch=$2
conf=$3
options=(--max-per-client 0 --max-memory-per-client 0 --allow-host gas.example.local)
if [[ -n ${4:-} ]]; then
  # shellcheck disable=SC1090
  source "$4"
  read -r -a options <<<"$GASCALC_OPTIONS"
fi
tmp=$(mktemp -d)
serve_pid=
nginx_pid=
cleanup() {
  [[ -z $nginx_pid ]] || kill "$nginx_pid" 2>/dev/null || true
  [[ -z $serve_pid ]] || kill "$serve_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "nginx_proxy_test: $*" >&2; exit 1; }

# The log exists before the server starts: its redirection is made in the
# child, which a loaded machine may run after the first look at it.
: >"$tmp/serve.err"
"$serve" --listen 127.0.0.1:0 "${options[@]}" 2>"$tmp/serve.err" &
serve_pid=$!
for _ in $(seq 200); do
  serve_port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$tmp/serve.err")
  [[ -z $serve_port ]] || break
  sleep 0.05
done
[[ -n $serve_port ]] || fail "gascalc-serve did not start: $(cat "$tmp/serve.err")"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=gas.example.local \
  -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
printf 'engineer:%s\n' "$(openssl passwd -apr1 secret)" >"$tmp/htpasswd"

# A port for nginx: tried until one is free.
for attempt in $(seq 20); do
  port=$((20000 + RANDOM % 30000))
  sed -e "s|listen 443 ssl;|listen 127.0.0.1:$port ssl;|" \
    -e "s|127\.0\.0\.1:8080|127.0.0.1:$serve_port|g" \
    -e "s|/etc/ssl/certs/gas.example.local.pem|$tmp/cert.pem|" \
    -e "s|/etc/ssl/private/gas.example.local.key|$tmp/key.pem|" \
    -e "s|/etc/nginx/gascalc.htpasswd|$tmp/htpasswd|" "$conf" >"$tmp/gascalc.conf"
  grep -q "listen 127.0.0.1:$port ssl;" "$tmp/gascalc.conf" || fail "the listen line moved"
  cat >"$tmp/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/nginx.err;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $tmp/body;
  proxy_temp_path $tmp/proxy;
  fastcgi_temp_path $tmp/fastcgi;
  uwsgi_temp_path $tmp/uwsgi;
  scgi_temp_path $tmp/scgi;
  include $tmp/gascalc.conf;
}
CONF
  "${GASCALC_NGINX:-nginx}" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/nginx.err" &
  nginx_pid=$!
  up=
  for _ in $(seq 100); do
    if curl -sk -o /dev/null "https://127.0.0.1:$port/healthz"; then up=1; break; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  [[ -n $up ]] && break
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
  ((attempt < 20)) || fail "nginx did not start: $(cat "$tmp/nginx.err")"
done

url=https://gas.example.local:$port
c=(curl -s --max-time 30 --cacert "$tmp/cert.pem" --resolve "gas.example.local:$port:127.0.0.1")
status() { "${c[@]}" -o /dev/null -w '%{http_code}' "$@"; }

[[ $(status "$url/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1") == 401 ]] ||
  fail "answered without a password"
[[ $(status -u engineer:wrong "$url/") == 401 ]] || fail "answered with a wrong password"
[[ $(status "$url/healthz") == 200 ]] || fail "/healthz needs a password"
# The API's numbers through nginx, byte for byte as gascalc-serve gives them.
direct=(curl -s --max-time 30 -H "Host: gas.example.local")
for query in 'p=5&t=300&den=0.7&co2=1&n2=1' \
  'p=49&p_unit=kgf/cm2&patm=1.033&t=15&t_unit=C&den=0.7&co2=1&n2=1&digits=9' \
  'p=12&t=250&den=0.5&co2=1&n2=1'; do
  through=$("${c[@]}" -u engineer:secret "$url/api/v1/evaluate?$query")
  itself=$("${direct[@]}" "http://127.0.0.1:$serve_port/api/v1/evaluate?$query")
  [[ $through == "$itself" ]] || fail "evaluate?$query: $through, not $itself"
done
answer=$("${c[@]}" -u engineer:secret "$url/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1")
[[ $answer == '{"in_range":true,"limit":"","z":0.9147348652307955,"zc":0.998005037775,"k":0.916563374539821,"r":36.826256749229046,"u":1.2009258235872567e-05,"w":1.337283871817341,"p_mpa":5,"t_k":300}' ]] ||
  fail "evaluate: $answer"
arrays='{"p":[5,6,13],"t":300,"den":0.7,"co2":1,"n2":1}'
through=$("${c[@]}" -u engineer:secret -H 'Content-Type: application/json' --data "$arrays" \
  "$url/api/v1/evaluate")
itself=$("${direct[@]}" -H 'Content-Type: application/json' --data "$arrays" \
  "http://127.0.0.1:$serve_port/api/v1/evaluate")
[[ $through == "$itself" && $through == *'"z":[0.9147348652307955,'* ]] ||
  fail "evaluate POST: $through, not $itself"
# The page's own POST: Origin and Host are the name the browser used.
[[ $(status -u engineer:secret -H "Origin: https://gas.example.local:$port" \
  -H 'Content-Type: application/json' --data '{"p":5,"t":300,"den":0.7,"co2":1,"n2":1}' \
  "$url/api/v1/evaluate") == 200 ]] || fail "the page's own POST is refused"
[[ $(status -u engineer:secret -H 'Origin: https://evil.example' \
  -H 'Content-Type: application/json' --data '{"p":5,"t":300,"den":0.7,"co2":1,"n2":1}' \
  "$url/api/v1/evaluate") == 403 ]] || fail "another site's POST is taken"

awk 'BEGIN { print "p;t;den;co2;n2"; for (i = 0; i < 20000; ++i)
  printf "%.3f;%.2f;0,%d;1,5;2\n", 0.1 + i % 120 / 10, 250 + i % 90, 650 + i % 300 }' |
  sed 's/\([0-9]\)\.\([0-9]\)/\1,\2/g' >"$tmp/table.csv"
"$batch" -q "$tmp/table.csv" >"$tmp/batch.out"
"${c[@]}" -u engineer:secret -X POST -T "$tmp/table.csv" -H 'Content-Type: text/csv' \
  "$url/api/v1/table" -o "$tmp/serve.out"
cmp -s "$tmp/batch.out" "$tmp/serve.out" || fail "the table through nginx differs"

# Requests smuggled in a body: each head below frames its body one way for
# a lenient reader and another for a strict one. Sent with the password,
# its body a request without one to a path of its own; whatever nginx and
# gascalc-serve answer, that path must never reach gascalc-serve, which
# would mean a request past the password.
/usr/bin/python3 - "$port" "$tmp/cert.pem" <<'PY' || fail "a smuggled request got through"
import base64, socket, ssl, sys
port, ca = int(sys.argv[1]), sys.argv[2]
auth = b"Authorization: Basic " + base64.b64encode(b"engineer:secret") + b"\r\n"
inner = b"GET /smuggled HTTP/1.1\r\nHost: gas.example.local\r\n\r\n"
n = b"%d" % len(inner)
heads = [
    b"Content-Length : " + n + b"\r\n",
    b"Transfer-Encoding : chunked\r\nContent-Length: " + n + b"\r\n",
    b"X-A: 1\r\n Content-Length: " + n + b"\r\n",
    b"Content-Length: " + n + b"\r\nTransfer-Encoding: chunked\r\n",
    b"Content-Length: " + n + b"\r\nContent-Length: 0\r\n",
    b"Transfer-Encoding: chunked, identity\r\nContent-Length: " + n + b"\r\n",
    b"Transfer-Encoding: \x0bchunked\r\nContent-Length: " + n + b"\r\n",
]
context = ssl.create_default_context(cafile=ca)
for head in heads:
    raw = (b"POST /api/v1/table HTTP/1.1\r\nHost: gas.example.local\r\n" + auth +
           b"Content-Type: text/csv\r\n" + head + b"\r\n" + inner)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as plain:
        with context.wrap_socket(plain, server_hostname="gas.example.local") as s:
            s.sendall(raw)
            try:
                while s.recv(65536):
                    pass
            except (socket.timeout, ssl.SSLError, ConnectionError):
                pass
PY
sleep 0.3
if grep -q '/smuggled' "$tmp/serve.err"; then
  fail "gascalc-serve got a request smuggled past nginx: $(grep '/smuggled' "$tmp/serve.err")"
fi
echo "nginx_proxy_test: TLS, passwords, /healthz, origins, the API bit for bit, a table" \
  "and smuggling through nginx"
