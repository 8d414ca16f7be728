# Runs a program inside the current session bus with a gnome-keyring of its own, unlocked, in a
# fresh home that is removed afterwards.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf test | gnome-keyring-daemon --daemonize --login | sed 's/^/export /')"
eval "$(gnome-keyring-daemon --start --components=secrets | sed 's/^/export /')"
"$@"
