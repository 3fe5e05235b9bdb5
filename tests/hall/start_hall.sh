# Sourced by the shell tests: starts `snake-hall serve` on a free port of
# 127.0.0.1 in a folder of its own and waits until it serves.
#
#   start_hall BINARY FOLDER [SERVE OPTION...]
#
# Sets HALL_PID, and HALL_URL to the address it serves on (empty when it did
# not start within 30 s); its standard error is FOLDER/err.
start_hall() {
  local binary=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  (cd "$folder" && exec "$binary" serve --listen 127.0.0.1:0 "$@") 2>"$folder/err" &
  HALL_PID=$!
  for _ in $(seq 300); do
    grep -q "serving on" "$folder/err" && break
    sleep 0.1
  done
  HALL_URL=$(sed -n 's/.*serving on //p' "$folder/err")
}
