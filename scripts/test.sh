#!/usr/bin/env bash
# Installs what is missing, then builds and tests every configuration; exits non-zero if any failed.
#   build/       RelWithDebInfo: every C++ and Python test
#   build-asan/  every C++ test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  the C++ tests that run threads of ours (QEV_THREAD_TEST_FILES in
#                tests/CMakeLists.txt) under ThreadSanitizer
#   newer_python build/'s module on the newest CPython after Debian's 3.11 that the machine has
#                (3.13, then 3.12): the Python tests marked lifecycle (the end of the module's
#                objects and of the interpreter, the child of a fork), beside the tsan tests;
#                skipped, saying so, when there is none
# Each configuration is built while the one before it is tested: the tests mostly wait (on the
# fake service, on timers), the compiler never does. That build runs at the lowest priority, so
# the tests still get a core whenever they want one. Each stage prints its figures: the build's
# wall and CPU time and slowest steps, the tests' wall time and slowest tests.
# A further configuration is one more pair of functions below and one more word in `stages`.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$QEV_ROOT" || exit 1

# run_ctest <build dir>
run_ctest() {
    (cd "$1" && ctest --output-on-failure -j "$(qev_test_jobs)")
}

# Line tables alone (-g1): backtraces still name every function, file and line, and the build
# takes about two thirds of the time full debug information needs.
build_release() {
    qev_configure build -DQEV_WERROR=ON -DQEV_UNITY_BUILD=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" &&
        cmake --build build -j "$(qev_jobs)"
}
test_release() {
    run_ctest build
}

# The sanitizer builds make only the test executable and what it links.
build_asan() {
    qev_configure build-asan -DQEV_WERROR=ON -DQEV_PYTHON=OFF -DQEV_UNITY_BUILD=ON \
        -DQEV_SANITIZE=address,undefined -DQEV_SANITIZE_OPTIMIZE=-O0 &&
        cmake --build build-asan --target core_tests -j "$(qev_jobs)"
}
test_asan() {
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan
}

build_tsan() {
    qev_configure build-tsan -DQEV_WERROR=ON -DQEV_PYTHON=OFF -DQEV_UNITY_BUILD=ON -DQEV_SANITIZE=thread \
        -DQEV_CPP_TEST_SET=threads &&
        cmake --build build-tsan --target core_tests -j "$(qev_jobs)"
}
test_tsan() {
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$QEV_ROOT/tests/tsan.supp" \
        run_ctest build-tsan
}

# The newer interpreters, newest first. The tests need Debian's pytest, pytest-xdist and
# websockets, Python code that loads from Debian's module path on these too.
QEV_NEWER_PYTHONS=(3.13 3.12)
newer_python_path() {
    echo "$QEV_ROOT/build/python_test:$QEV_ROOT/build/python:/usr/lib/python3/dist-packages"
}

# newer_python: prints the newest of QEV_NEWER_PYTHONS found on PATH or under pyenv's versions that
# runs build/'s module with Debian's test packages (its own path, not a pyenv shim's: a shim runs
# only the version pyenv has selected); fails when there is none.
newer_python() {
    local version candidate
    for version in "${QEV_NEWER_PYTHONS[@]}"; do
        for candidate in $(command -v "python$version") \
            $(printf '%s\n' "${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/bin/"python$version" | sort -rV); do
            [ -x "$candidate" ] || continue
            PYTHONPATH="$(newer_python_path)" "$candidate" -c "
import sys
assert sys.version_info[:2] == tuple(map(int, '$version'.split('.')))
import _dorvi_qev, pytest, xdist, websockets
print(sys.executable)" 2>/dev/null && return 0
        done
    done
    return 1
}

# Needs release's build. Without such an interpreter it says so and ends with $skipped.
skipped=77
test_newer_python() {
    local python wanted
    if ! python=$(newer_python); then
        wanted=$(printf ' or %s' "${QEV_NEWER_PYTHONS[@]}")
        echo "no CPython ${wanted# or } on PATH or under ${PYENV_ROOT:-$HOME/.pyenv}/versions" \
            "runs the module with Debian's pytest, xdist and websockets"
        return $skipped
    fi
    echo "== newer_python: $("$python" -c 'import platform; print(platform.python_version())') ($python)"
    PYTHONPATH="$(newer_python_path)" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -q -p no:cacheprovider \
        -n auto -m lifecycle --durations=8 tests/python
}

stages=(release asan tsan)
declare -A build_dir=([release]=build [asan]=build-asan [tsan]=build-tsan [newer_python]=build)
# Stages without a build of their own: each tests what `needs` built, in the background beside the
# tests of the stage in `beside`, the last, when no build runs and those tests leave cores idle
# as they wait.
declare -A beside=([tsan]=newer_python) needs=([newer_python]=release)

# cpu_text <line of `times`>
cpu_text() {
    local user system
    read -r user system <<<"$1"
    echo "user $user, system $system"
}

# start_build <stage> [niceness]: builds the stage in the background; its output, then its status,
# wall seconds and CPU time, go to <dir>/ci-build.log (read by end_build).
start_build() {
    local stage=$1 niceness=${2:-0} log="${build_dir[$1]}/ci-build.log"
    mkdir -p "${build_dir[$stage]}"
    (
        start=$SECONDS
        [ "$niceness" = 0 ] || renice -n "$niceness" -p "$BASHPID" >/dev/null
        "build_$stage"
        echo "== status $? wall $((SECONDS - start))"
        # Its own times, then (the line end_build reads) the user and system time of what it ran.
        times
    ) >"$log" 2>&1 &
    build_pid=$!
}

# end_build <stage>: waits for the stage's build, prints its output and figures; fails with it.
end_build() {
    local stage=$1 log="${build_dir[$1]}/ci-build.log" status wall cpu
    wait "$build_pid"
    head -n -3 "$log"
    read -r _ _ status _ wall < <(tail -n 3 "$log" | head -n 1)
    cpu=$(tail -n 1 "$log")
    if [ "$status" = 0 ]; then
        echo "== $stage: build passed (${wall} s; CPU $(cpu_text "$cpu"))"
    else
        echo "== $stage: build FAILED (${wall} s)"
    fi
    "$QEV_PYTHON" scripts/slowest.py ninja "${build_dir[$stage]}" 8
    [ "$status" = 0 ]
}

# start_beside <stage>: starts the stage's tests in the background, unless the build they need
# failed; output, status, wall seconds and CPU time go to <dir>/ci-<stage>.log (read by end_beside).
start_beside() {
    local stage=$1
    beside_log="${build_dir[$stage]}/ci-$stage.log"
    beside_pid=
    if ! ${built[${needs[$stage]}]}; then
        echo "== $stage: not tested: the ${needs[$stage]} build failed"
        return
    fi
    echo "== $stage: tests, in the background"
    (
        start=$SECONDS
        "test_$stage"
        echo "== status $? wall $((SECONDS - start))"
        times
    ) >"$beside_log" 2>&1 &
    beside_pid=$!
}

# end_beside <stage>: waits for the stage's tests, prints their output and figures; fails with them.
end_beside() {
    local stage=$1 status wall
    if [ -z "$beside_pid" ]; then
        return 1
    fi
    wait "$beside_pid"
    read -r _ _ status _ wall < <(tail -n 3 "$beside_log" | head -n 1)
    if [ "$status" = "$skipped" ]; then
        echo "== $stage: skipped: $(head -n -3 "$beside_log")"
        return 0
    fi
    head -n -3 "$beside_log"
    if [ "$status" = 0 ]; then
        echo "== $stage: tests passed (${wall} s; CPU $(cpu_text "$(tail -n 1 "$beside_log")"))"
    else
        echo "== $stage: tests FAILED (${wall} s)"
    fi
    [ "$status" = 0 ]
}

qev_ensure_packages || exit 1

failed=()
declare -A built
start_build "${stages[0]}"
for i in "${!stages[@]}"; do
    stage=${stages[$i]}
    echo "== $stage: build"
    built[$stage]=true
    end_build "$stage" || built[$stage]=false
    next=${stages[$((i + 1))]:-}
    [ -n "$next" ] && start_build "$next" 19
    extra=${beside[$stage]:-}
    [ -n "$extra" ] && start_beside "$extra"
    if ${built[$stage]}; then
        echo "== $stage: tests"
        start=$SECONDS
        times_file="${build_dir[$stage]}/ci-test.times"
        if ("test_$stage" && times >"$times_file"); then
            echo "== $stage: tests passed ($((SECONDS - start)) s; CPU $(cpu_text "$(tail -n 1 "$times_file")"))"
        else
            echo "== $stage: tests FAILED ($((SECONDS - start)) s)"
            failed+=("$stage")
        fi
        "$QEV_PYTHON" scripts/slowest.py ctest "${build_dir[$stage]}" 8
    else
        failed+=("$stage")
    fi
    if [ -n "$extra" ]; then
        end_beside "$extra" || failed+=("$extra")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "== failed: ${failed[*]}"
    exit 1
fi
echo "== all passed ($SECONDS s)"
