# scripts/test --fuzz: builds the fuzz targets (tests/fuzz) with clang,
# libFuzzer and the sanitizers in build-fuzz/, fuzzes each for the given
# time, a few at a time, and prints what each did. What a target finds is
# kept under build-fuzz/fuzz/<target>/crashes/; the inputs it learns, in
# build-fuzz/fuzz/<target>/corpus/, which later runs start from.

# The targets as tests/fuzz/CMakeLists.txt names them.
fuzz_targets() {
    sed -n 's/^set(KIVORA_FUZZ_TARGETS \(.*\))$/\1/p' "$KIVORA_ROOT/tests/fuzz/CMakeLists.txt"
}

# Fuzzes one target for $1 seconds; its log is build-fuzz/fuzz/<target>/log.
fuzz_one() {
    local name=$1 seconds=$2 build=$3
    local dir="$build/fuzz/$name" seeds=("$KIVORA_ROOT/tests/fuzz/corpus/$name")
    [ -d "$KIVORA_ROOT/tests/fuzz/regressions/$name" ] && seeds+=("$KIVORA_ROOT/tests/fuzz/regressions/$name")
    [ "$name" = body ] && seeds+=("$KIVORA_ROOT/tests/bodies")
    rm -rf "$dir/crashes"
    mkdir -p "$dir/corpus" "$dir/crashes"
    # A new input goes to the first folder; the seeds are only read.
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=512 -artifact_prefix="$dir/crashes/" \
        "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || true
}

run_fuzz() {
    local seconds=$1 jobs=${KIVORA_FUZZ_JOBS:-2} build="$KIVORA_ROOT/build-fuzz"
    ensure_packages "${KIVORA_BUILD_PACKAGES[@]}" "${KIVORA_FUZZ_PACKAGES[@]}"
    local targets=() name
    read -r -a targets <<<"$(fuzz_targets)"
    log "Building the fuzz targets into $build"
    if [ ! -f "$build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$KIVORA_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DKIVORA_FUZZ=ON -DKIVORA_BUILD_BENCH=OFF
    fi
    cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

    log "Fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    export QT_QPA_PLATFORM=offscreen
    local running=0
    for name in "${targets[@]}"; do
        fuzz_one "$name" "$seconds" "$build" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait || true

    local found=0 dir execs cov ft crashes
    printf '\n%-16s %12s %10s %10s %8s\n' target "execs/s" coverage features crashes
    for name in "${targets[@]}"; do
        dir="$build/fuzz/$name"
        execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
        cov=$(grep -o ' cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || true)
        ft=$(grep -o ' ft: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || true)
        crashes=$(find "$dir/crashes" -type f | wc -l)
        found=$((found + crashes))
        printf '%-16s %12s %10s %10s %8s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$crashes"
    done
    if [ "$found" -gt 0 ]; then
        echo
        echo "Inputs that broke a target (each log is beside its folder):"
        find "$build/fuzz" -path '*/crashes/*' -type f | sort
        echo "Keep each, once fixed, in tests/fuzz/regressions/<target>/ so that every test run replays it."
        return 1
    fi
}
