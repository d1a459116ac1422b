#!/usr/bin/env bash
# Installs what is missing, then builds and tests every configuration; exits non-zero if any failed.
#   build/       RelWithDebInfo: C++ unit tests and the Python tests
#   build-asan/  C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-tsan/  C++ unit tests under ThreadSanitizer (the transport's threads above all)
# A further configuration is one more function below and one more line in the list at the end.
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
        cmake --build build -j "$(qev_jobs)" &&
        run_ctest build
}

build_asan() {
    qev_configure build-asan -DQEV_WERROR=ON -DQEV_PYTHON=OFF -DQEV_UNITY_BUILD=ON \
        -DQEV_SANITIZE=address,undefined &&
        cmake --build build-asan --target core_tests -j "$(qev_jobs)" &&
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan
}

build_tsan() {
    qev_configure build-tsan -DQEV_WERROR=ON -DQEV_PYTHON=OFF -DQEV_UNITY_BUILD=ON -DQEV_SANITIZE=thread &&
        cmake --build build-tsan --target core_tests -j "$(qev_jobs)" &&
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$QEV_ROOT/tests/tsan.supp" \
            run_ctest build-tsan
}

qev_ensure_packages || exit 1

failed=()
for stage in build_release build_asan build_tsan; do
    echo "== $stage"
    start=$SECONDS
    if "$stage"; then
        echo "== $stage passed ($((SECONDS - start)) s)"
    else
        echo "== $stage FAILED ($((SECONDS - start)) s)"
        failed+=("$stage")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "== failed: ${failed[*]}"
    exit 1
fi
echo "== all passed"
