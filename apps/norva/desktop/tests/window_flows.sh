#!/bin/sh
# Runs window flows headless with a home of their own, removed afterwards.
# Usage: window_flows.sh <xvfb-run> <dbus-run-session> <node> <velmora-norva> [flow script]
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
  "$1" -a "$2" -- "$3" "$(dirname "$0")/${5:-window_flows.mjs}" "$4"
