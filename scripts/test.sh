#!/usr/bin/env bash
# Installs what is missing, then builds and tests every configuration; exits non-zero if any failed.
#   build/       RelWithDebInfo: every C++ and Python test
#   build-asan/  every C++ test under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  the C++ tests that run threads of ours (QEV_THREAD_TEST_FILES in
#                tests/CMakeLists.txt) under ThreadSanitizer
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

stages=(release asan tsan)
declare -A build_dir=([release]=build [asan]=build-asan [tsan]=build-tsan)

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

qev_ensure_packages || exit 1

failed=()
start_build "${stages[0]}"
for i in "${!stages[@]}"; do
    stage=${stages[$i]}
    echo "== $stage: build"
    built=true
    end_build "$stage" || built=false
    next=${stages[$((i + 1))]:-}
    [ -n "$next" ] && start_build "$next" 19
    if $built; then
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
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "== failed: ${failed[*]}"
    exit 1
fi
echo "== all passed ($SECONDS s)"
