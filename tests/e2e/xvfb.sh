# Sourced by the scripts that run the window under Xvfb.
#
# start_xvfb SCREEN FOLDER starts Xvfb on a display it picks itself, with the
# screen WIDTHxHEIGHTxDEPTH, and waits until it is ready. It sets XVFB_PID,
# exports DISPLAY and clears WAYLAND_DISPLAY and SDL_VIDEODRIVER, so that the
# game opens its window there. When Xvfb does not start, it says why on
# standard error and returns 1.
start_xvfb() {
  local screen=$1 folder=$2
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [[ -s $folder/display ]] && break
    sleep 0.1
  done
  if [[ ! -s $folder/display ]]; then
    echo "Xvfb did not start: $(cat "$folder/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "$folder/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}
