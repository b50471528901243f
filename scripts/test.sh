#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, display tests under a
# virtual display and a private session bus, and the launcher page's browser tests. Then the
# sanitizer stages, each in a build folder of its own: the unit and display tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), the tests of the code shared
# between threads under ThreadSanitizer (build-tsan). QORA_WITH_SANITIZERS=0 leaves them out.
#
# The tests leave the machine as they found it: the session they run in has a home, XDG folders
# and temporary folder of its own in the build tree (and CTest gives every test its own again, in
# <build>/test-home), and the run fails, naming them, when the user's home or the system's
# temporary folder hold things of the kinds the tests make that were not there before.
set -euo pipefail
cd "$(dirname "$0")/.."
# What runs under ThreadSanitizer: the file service and its registry, path locks and writes, the
# order of the saves of one document, the worker pool, the request threads and main-thread queue,
# and the scheme responder answering from other threads.
TSAN_TARGETS="files_test local_test gtk_pieces_test gtk_backend_display_test gtk_scenario_runner"
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

user_home="$HOME"
temporary_folders=(/tmp)
[[ -n "${TMPDIR:-}" && -d "$TMPDIR" && "$(realpath "$TMPDIR")" != /tmp ]] && temporary_folders+=("$TMPDIR")

# What the tests, and the toolkit, browser and tools they start, make in a home or a temporary
# folder: things named after the application or its test identifiers, the folders the toolkit,
# Chromium and npm make in a home that has none yet, and files of the temporary folder or of this
# repository listed among the desktop's recent files, and the application among its defaults.
ours() {
  local h="$user_home" folder
  for folder in "$h" "$h/.cache" "$h/.config" "$h/.local/share" "$h/.local/state" "${temporary_folders[@]}"; do
    [[ -d "$folder" ]] || continue
    find "$folder" -mindepth 1 -maxdepth 1 \( -iname '*qora*' -o -iname '*essai*' \) -print 2>/dev/null || true
  done
  for folder in "${temporary_folders[@]}"; do
    find "$folder" -mindepth 1 -maxdepth 1 \( -name 'probe-test-authority*' -o -name 'playwright*' \
      -o -name 'xvfb-run.*' -o -name '.org.chromium.Chromium.*' -o -name 'font-[0-9]*' \) \
      -print 2>/dev/null || true
  done
  for folder in .npm .pki .config/chromium .cache/chromium .config/dconf .cache/dconf \
    .config/gtk-3.0 .cache/at-spi .cache/mesa_shader_cache .cache/gstreamer-1.0 .cache/fontconfig \
    .local/share/recently-used.xbel .config/mimeapps.list .local/share/applications/mimeapps.list; do
    [[ -e "$h/$folder" ]] && echo "$h/$folder"
  done
  grep -oE "href=\"file://(/tmp/|$PWD/)[^\"]*\"" "$h/.local/share/recently-used.xbel" 2>/dev/null |
    sed "s|^|$h/.local/share/recently-used.xbel: |" || true
  grep -i 'qora' "$h/.config/mimeapps.list" 2>/dev/null | sed "s|^|$h/.config/mimeapps.list: |" || true
  return 0
}
found_before="$(ours | sort)"

session=""
finish() {
  local status=$? left
  set +e
  [[ -n "$session" ]] && rm -rf "$session"
  left="$(comm -13 <(printf '%s\n' "$found_before") <(ours | sort))"
  if [[ -n "$left" ]]; then
    echo "test.sh: the tests left these behind in the user's home or the temporary folder:" >&2
    printf '%s\n' "$left" | sed 's/^/  /' >&2
    ((status)) || status=1
  fi
  exit "$status"
}
trap finish EXIT

bash scripts/install-deps.sh
bash scripts/build.sh -DQORA_BUILD_TESTS=ON
if [[ "${QORA_WITH_SANITIZERS:-1}" == 1 ]]; then
  started=$SECONDS
  bash scripts/build-sanitized.sh build-asan address,undefined
  bash scripts/build-sanitized.sh build-tsan thread $TSAN_TARGETS
  echo "test.sh: sanitizer builds took $((SECONDS - started)) s"
fi
# The browser tests' node packages, fetched now into the build folder, while the caller's network
# settings (a proxy) still apply: the tests run without them.
if [[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]]; then
  cmake --build build --target qora-browser-test-packages
fi
mkdir -p tests/output
# The tests start applications of their own: none may meet a desktop session of the caller's.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export QORA_TEST_OUTPUT="$PWD/tests/output"
# Nor may the session bus, the virtual display, the services they start or the test programs run
# here outside CTest write into the user's home or the system's temporary folder.
session="$PWD/build/test-session"
rm -rf "$session"
mkdir -p "$session"/{home,config,data,cache,state,run,tmp}
chmod 700 "$session/run"
export HOME="$session/home" XDG_CONFIG_HOME="$session/config" XDG_DATA_HOME="$session/data" \
  XDG_CACHE_HOME="$session/cache" XDG_STATE_HOME="$session/state" XDG_RUNTIME_DIR="$session/run" \
  TMPDIR="$session/tmp"

in_session() { dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$@"; }
# CTest in the session; then each skipped test with the reason it gave (CTest shows only
# "Skipped").
run_ctest() {
  local folder=$1 status=0
  shift
  local results="$PWD/$folder/Testing/Temporary/junit.xml"
  rm -f "$results"
  in_session ctest --test-dir "$folder" --output-on-failure -j"$jobs" --output-junit "$results" "$@" ||
    status=$?
  [[ -f "$results" ]] && /usr/bin/python3 scripts/skipped_tests.py "$results"
  return "$status"
}

# Without their node packages the browser tests cannot run: CTest leaves them out then.
selection=()
[[ "${QORA_WITH_BROWSER_TESTS:-1}" == 1 ]] || selection=(-LE browser)
run_ctest build --timeout 600 "${selection[@]}"

if [[ "${QORA_WITH_SANITIZERS:-1}" == 1 ]]; then
  started=$SECONDS
  # Every report ends the test with an error (the builds also never recover from one).
  common="halt_on_error=1:abort_on_error=0:print_stacktrace=1"
  export UBSAN_OPTIONS="$common"
  # Leaks count in the unit tests; in the display tests GTK and WebKit keep their process-wide
  # caches until exit, which LeakSanitizer would report as leaks of ours.
  ASAN_OPTIONS="$common:detect_leaks=1" run_ctest build-asan --timeout 900 -LE display
  ASAN_OPTIONS="$common:detect_leaks=0" run_ctest build-asan --timeout 900 -L display
  # The real program under both: a scenario of heavy file-service saves, with the crash moments
  # that once showed WebKit's objects failing the vptr check.
  if [[ -x build/tests/e2e/qora-e2e-close-window ]]; then
    ASAN_OPTIONS="$common:detect_leaks=0" QORA_CRASH_SEED=528215712 \
      QORA_E2E_APP="$PWD/build-asan/bin/qora-vantrel" QORA_E2E_CERTS="$PWD/build/tests/e2e/ca" \
      QORA_E2E_CLOSE_WINDOW="$PWD/build/tests/e2e/qora-e2e-close-window" \
      QORA_E2E_WORK_DIR="$PWD/build/tests/e2e/work" \
      node --test-reporter=spec tests/e2e/crash_during_saves.test.mjs || [[ $? == 77 ]]  # 77: skipped
  fi
  export TSAN_OPTIONS="$common:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
  in_session build-tsan/tests/unit/files/files_test
  in_session build-tsan/tests/unit/local/local_test
  in_session build-tsan/tests/display/gtk/gtk_pieces_test
  in_session build-tsan/tests/display/gtk/gtk_backend_display_test --gtest_filter='*Scheme*'
  echo "test.sh: sanitizer test runs took $((SECONDS - started)) s"
fi
