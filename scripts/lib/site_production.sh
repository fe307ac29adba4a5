# The production front of the demo site, sourced by scripts/site: Debian's
# nginx with a FastCGI cache before a PHP-FPM pool, serving the same
# WordPress, plugin and database as the built-in server.
#
# Needs from scripts/site: ROOT STATE RUN LOGS PORT HOST_HEADER WP_ROOT
# WP_CONTENT UPLOADS SITE_USER and the functions say/die/alive/port_busy/
# answers/own_state/site_prefix. Both servers run wholly as the site's
# unprivileged user, as the built-in one does.

PROD="$STATE/production"
PROD_PACKAGES=(nginx-light php8.2-fpm php8.2-opcache libnginx-mod-http-brotli-filter)
FPM_SOCKET="$RUN/php-fpm.sock"

prod_nginx_pid() { [[ -s "$RUN/nginx.pid" ]] && cat "$RUN/nginx.pid"; }
prod_fpm_pid() { [[ -s "$RUN/php-fpm.pid" ]] && cat "$RUN/php-fpm.pid"; }

prod_running() {
  local pid
  pid=$(prod_nginx_pid) || return 1
  alive "$pid" "$PROD/nginx.conf"
}

prod_fpm_running() {
  local pid
  pid=$(prod_fpm_pid) || return 1
  alive "$pid" "$PROD/php-fpm.conf"
}

# Fills @NAME@ in a template from the pairs that follow; values are paths or
# numbers made here, never outside input.
prod_fill() {
  local template=$1 target=$2
  shift 2
  python3 - "$template" "$target" "$@" <<'PY'
import sys
template, target, *pairs = sys.argv[1:]
text = open(template, encoding="utf-8").read()
for pair in pairs:
    name, _, value = pair.partition("=")
    text = text.replace("@" + name + "@", value)
if "@" in "".join(line for line in text.splitlines() if not line.lstrip().startswith(("#", ";"))):
    for line in text.splitlines():
        if "@" in line and not line.lstrip().startswith(("#", ";")):
            sys.exit("site: unfilled setting in " + template + ": " + line.strip())
open(target, "w", encoding="utf-8").write(text)
PY
}

prod_configure() {
  local cores workers children brotli_module="" brotli="" prepend=""
  cores=$(nproc)
  workers=$(( cores < 2 ? 2 : cores ))
  children=${KIVORA_SITE_PHP_WORKERS:-$(( cores * 2 < 4 ? 4 : cores * 2 ))}
  [[ "$children" =~ ^[0-9]+$ ]] && (( children >= 1 && children <= 512 )) \
    || die "KIVORA_SITE_PHP_WORKERS must be a number from 1 to 512"
  if [[ -e /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so ]]; then
    brotli_module="load_module /usr/lib/nginx/modules/ngx_http_brotli_filter_module.so;"
    brotli="brotli on; brotli_comp_level 5; brotli_min_length 1024; brotli_types application/json application/javascript text/css text/plain text/xml application/xml application/rss+xml image/svg+xml;"
  fi
  if [[ -n "${KIVORA_SITE_PREPEND:-}" ]]; then
    prepend="php_admin_value[auto_prepend_file] = $KIVORA_SITE_PREPEND"
  fi
  mkdir -p "$PROD/tmp"/{body,fastcgi,proxy,uwsgi,scgi} "$PROD/cache/rest" "$PROD/cache/speech"
  prod_fill "$ROOT/site/production/nginx.conf.in" "$PROD/nginx.conf" \
    "WORKERS=$workers" "RUN=$RUN" "LOGS=$LOGS" "PROD=$PROD" "PORT=$PORT" "HOST_HEADER=$HOST_HEADER" \
    "WP_ROOT=$WP_ROOT" "WP_CONTENT=$WP_CONTENT" "UPLOADS=$UPLOADS" "FPM_SOCKET=$FPM_SOCKET" \
    "REST_CACHE_SIZE=${KIVORA_SITE_REST_CACHE:-512m}" "SPEECH_CACHE_SIZE=${KIVORA_SITE_SPEECH_CACHE:-2g}" \
    "BROTLI_MODULE=$brotli_module" "BROTLI=$brotli"
  prod_fill "$ROOT/site/production/php-fpm.conf.in" "$PROD/php-fpm.conf" \
    "RUN=$RUN" "LOGS=$LOGS" "FPM_SOCKET=$FPM_SOCKET" "FPM_CHILDREN=$children" \
    "PREPEND=$prepend"
  # Made here so that the servers, started as the site's user, can write them.
  touch "$LOGS/php-fpm.log" "$LOGS/php-errors.log" "$LOGS/nginx-error.log" "$LOGS/nginx-access.log"
  own_state
}

prod_start() {
  if prod_running && prod_fpm_running; then return 0; fi
  prod_stop
  port_busy && die "port $PORT is taken by another program; set KIVORA_SITE_PORT"
  prod_configure
  rm -f "$FPM_SOCKET"
  local AS_SITE i
  site_prefix
  "${AS_SITE[@]}" /usr/sbin/php-fpm8.2 --fpm-config "$PROD/php-fpm.conf" \
    </dev/null >>"$LOGS/php-fpm.log" 2>&1 9>&- || die "PHP-FPM did not start (see $LOGS/php-fpm.log)"
  for i in $(seq 1 100); do [[ -S "$FPM_SOCKET" ]] && break; sleep 0.05; done
  "${AS_SITE[@]}" /usr/sbin/nginx -e "$LOGS/nginx-error.log" -c "$PROD/nginx.conf" -p "$PROD" \
    </dev/null >>"$LOGS/nginx-error.log" 2>&1 9>&- || die "nginx did not start (see $LOGS/nginx-error.log)"
  echo "$PORT" >"$RUN/web.port"
  for i in $(seq 1 300); do
    if answers; then return 0; fi
    sleep 0.1
  done
  die "the production front did not come up on $URL (see $LOGS/nginx-error.log, $LOGS/php-errors.log)"
}

prod_stop() {
  local pid i
  if pid=$(prod_nginx_pid) && alive "$pid" "$PROD/nginx.conf"; then
    kill -QUIT "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do alive "$pid" "$PROD/nginx.conf" || break; sleep 0.05; done
    alive "$pid" "$PROD/nginx.conf" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$RUN/nginx.pid"
  if pid=$(prod_fpm_pid) && alive "$pid" "$PROD/php-fpm.conf"; then
    kill -QUIT "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do alive "$pid" "$PROD/php-fpm.conf" || break; sleep 0.05; done
    alive "$pid" "$PROD/php-fpm.conf" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$RUN/php-fpm.pid" "$FPM_SOCKET"
}

# Empties the FastCGI caches (after a reset the cached answers would name
# content that no longer exists).
prod_flush() {
  rm -rf "$PROD/cache/rest" "$PROD/cache/speech"
  mkdir -p "$PROD/cache/rest" "$PROD/cache/speech"
  own_state
}
