# Sourced by scripts/run --local and tools/shots/local: a throwaway home, data folder and private
# D-Bus session with gnome-keyring, the local stand-in of the maker's services with its chains,
# and (unless fresh) the stand-in seed's wallet prepared through the application's own storage.
# Every process is ended by its pid; nothing else is touched. Needs bash and a built preset.
#
#   local_start BUILD_DIR           starts the stand-in, exports KOVRA_BUNDLE_SETTINGS and the
#                                   throwaway folders (sets LOCAL_SCRATCH, LOCAL_STANDIN_PID)
#   local_launch FRESH [WRAPPER…] -- PROGRAM ARG…
#                                   runs PROGRAM (inside WRAPPER, such as xvfb-run) in a private bus
#                                   with an unlocked keyring, after preparing the seed wallet unless
#                                   FRESH is true (with LOCAL_SEED_FLAGS, such as --transfer, given
#                                   to kovra-seed-wallet); in its own session, in the background
#                                   (sets LOCAL_LAUNCH_PID)
#   local_wait                      waits until the launched program ends; gives its status
#   local_stop                      ends the program, the stand-in and its chains, and removes
#                                   the throwaway folders

local_say() { echo "local: $*" >&2; }

local_start() {
  local build=$1
  LOCAL_BUILD=$build
  LOCAL_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/kovra-local.XXXXXX")
  export HOME="$LOCAL_SCRATCH/home" XDG_RUNTIME_DIR="$LOCAL_SCRATCH/runtime"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state" XDG_DATA_HOME="$HOME/.local/share"
  export KOVRA_USER_DATA_DIR="$LOCAL_SCRATCH/data"
  # The portal address comes from the stand-in's settings only.
  unset KOVRA_VANTRI_API_BASE_URL KOVRA_KEYCHAIN_SERVICE KOVRA_USE_KEYCHAIN_FALLBACK
  # Without a language (none set, or the C locale of a bare shell or container) the run speaks as
  # a typical desktop session does, so numbers and dates read as people see them; a language
  # that is set is kept.
  # (bash itself may lack that locale and says so: its own warning is dropped.)
  case "${LC_ALL:-${LC_NUMERIC:-${LANG:-}}}" in
    "" | C | C.* | POSIX) { export LANG=en_US.UTF-8; unset LC_ALL LC_NUMERIC LC_TIME; } 2>/dev/null ;;
  esac
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  "$build/tools/standin/kovra-standin" --dir "$LOCAL_SCRATCH/standin" \
    >"$LOCAL_SCRATCH/standin.ready" 2>"$LOCAL_SCRATCH/standin.log" &
  LOCAL_STANDIN_PID=$!
  local waited=0
  until grep -q '"ready":true' "$LOCAL_SCRATCH/standin.ready" 2>/dev/null; do
    if ! kill -0 "$LOCAL_STANDIN_PID" 2>/dev/null || [ $waited -ge 600 ]; then
      local_say "the stand-in did not start:"
      cat "$LOCAL_SCRATCH/standin.log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export KOVRA_BUNDLE_SETTINGS="$LOCAL_SCRATCH/standin/bundle.json"
  # Its ready line (services' addresses, the control service among them), for tools that steer it.
  export KOVRA_STANDIN_READY="$LOCAL_SCRATCH/standin.ready"
  local_say "stand-in and local chains ready (pid $LOCAL_STANDIN_PID); its requests are logged in $LOCAL_SCRATCH/standin.log"
  local_say "throwaway data folder $KOVRA_USER_DATA_DIR, settings $KOVRA_BUNDLE_SETTINGS"
  # The chains the settings leave out, for adding by hand as custom networks.
  python3 -c 'import json, sys
for node in json.load(open(sys.argv[1])).get("chains", []):
    if node.get("unlisted"):
        print("local: chain %d is not among the wallet'"'"'s networks: add it under Settings > Networks with RPC %s"
              % (node["chainId"], node["rpc"]), file=sys.stderr)' "$LOCAL_SCRATCH/standin.ready"
}

local_launch() {
  local fresh=$1
  shift
  local prefix=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do prefix+=("$1"); shift; done
  shift
  local seed=""
  [ "$fresh" = true ] || seed="\"$LOCAL_BUILD/tools/standin/kovra-seed-wallet\" --data \"\$KOVRA_USER_DATA_DIR\" ${LOCAL_SEED_FLAGS:-} || exit 1"
  LOCAL_PROGRAM_PID_FILE="$LOCAL_SCRATCH/program.pid"
  # The program's own pid is written right before it starts, inside any wrapper (xvfb-run), so it
  # can be asked to quit by pid. setsid: a Ctrl+C reaches this script only, which then ends
  # everything in order.
  setsid dbus-run-session -- sh -c "
    printf %s kovra-local | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    $seed
    exec \"\$@\"" sh "${prefix[@]}" sh -c 'echo $$ >"$0"; exec "$@"' "$LOCAL_PROGRAM_PID_FILE" "$@" &
  LOCAL_LAUNCH_PID=$!
}

local_wait() {
  local status=0
  wait "$LOCAL_LAUNCH_PID" || status=$?
  return $status
}

local_stop() {
  if [ -n "${LOCAL_LAUNCH_PID:-}" ] && kill -0 "$LOCAL_LAUNCH_PID" 2>/dev/null; then
    # The program quits; then the bus, the keyring and a virtual display end with it.
    [ -f "${LOCAL_PROGRAM_PID_FILE:-}" ] && kill -TERM "$(cat "$LOCAL_PROGRAM_PID_FILE")" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$LOCAL_LAUNCH_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$LOCAL_LAUNCH_PID" 2>/dev/null; then
      [ -f "${LOCAL_PROGRAM_PID_FILE:-}" ] && kill -KILL "$(cat "$LOCAL_PROGRAM_PID_FILE")" 2>/dev/null || true
      kill -TERM "$LOCAL_LAUNCH_PID" 2>/dev/null || true
    fi
    wait "$LOCAL_LAUNCH_PID" 2>/dev/null || true
  fi
  if [ -n "${LOCAL_STANDIN_PID:-}" ] && kill -0 "$LOCAL_STANDIN_PID" 2>/dev/null; then
    kill -TERM "$LOCAL_STANDIN_PID" 2>/dev/null || true
    wait "$LOCAL_STANDIN_PID" 2>/dev/null || true
  fi
  LOCAL_LAUNCH_PID="" LOCAL_STANDIN_PID=""
  [ -n "${LOCAL_SCRATCH:-}" ] && rm -rf "$LOCAL_SCRATCH"
  LOCAL_SCRATCH=""
}
