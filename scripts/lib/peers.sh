# Sourced by the side-by-side benchmarks: the peers, installed or unpacked from their Debian packages
# into BUILD_DIR/bench-peers-packages. Nothing is installed system-wide.
# peers_init BUILD_DIR NAME sets the folder and the name the messages carry.
peers_init() {
  packages=$1/bench-peers-packages
  peers_name=$2
}

unpack() { # PACKAGE...
  mkdir -p "$packages"
  local p deb
  for p in "$@"; do
    deb=$(find "$packages" -maxdepth 1 -name "${p}_*.deb" | head -n1)
    if [ -z "$deb" ]; then
      (cd "$packages" && apt-get download "$p") >>"$packages/apt.log" 2>&1 ||
        { apt-get update >>"$packages/apt.log" 2>&1 && (cd "$packages" && apt-get download "$p") >>"$packages/apt.log" 2>&1; } ||
        { echo "$peers_name: could not fetch the $p package (see $packages/apt.log)"; return 1; }
      deb=$(find "$packages" -maxdepth 1 -name "${p}_*.deb" | head -n1)
    fi
    dpkg-deb -x "$deb" "$packages/root"
  done
}

# Sets supervisord_cmd (empty when there is none) and supervisord_version.
find_supervisord() {
  supervisord_cmd=()
  supervisord_version=""
  if command -v supervisord >/dev/null; then
    supervisord_cmd=("$(command -v supervisord)")
  elif [ -x /usr/bin/python3 ]; then
    [ -d "$packages/root/usr/lib/python3/dist-packages/supervisor" ] || unpack supervisor || true
    if ! /usr/bin/python3 -c 'import pkg_resources' 2>/dev/null &&
      [ ! -d "$packages/root/usr/lib/python3/dist-packages/pkg_resources" ]; then
      unpack python3-pkg-resources || true
    fi
    if [ -d "$packages/root/usr/lib/python3/dist-packages/supervisor" ]; then
      supervisord_cmd=(env "PYTHONPATH=$packages/root/usr/lib/python3/dist-packages" /usr/bin/python3 -m supervisor.supervisord)
    fi
  fi
  if [ ${#supervisord_cmd[@]} -gt 0 ]; then
    supervisord_version=$("${supervisord_cmd[@]}" --version 2>/dev/null || true)
  fi
}
