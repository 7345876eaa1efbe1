#!/usr/bin/env bash
# Builds the answer decoder's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it.
#   scripts/fuzz.sh [SECONDS] [libFuzzer flags...]     default 60 seconds
#   FUZZ_JOBS=N                                         parallel workers (default: half the cores)
# Needs clang and libclang-rt-14-dev (not part of the normal build). Crashes are written to
# build/fuzz/; keep each one as a test case in tests/protocol/ResponseDecoderTest.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build/fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -fsanitize-recover=pointer-overflow \
  -I"$root" "$root/fuzz/ResponseDecoderFuzz.cpp" "$root/protocol/ResponseDecoder.cpp" \
  "$root/protocol/DateTimeReader.cpp" "$root/protocol/JsonText.cpp" -o "$out/response_decoder_fuzz"
cd "$out"
export UBSAN_OPTIONS="suppressions=$root/fuzz/ubsan.supp:print_stacktrace=1:halt_on_error=1"
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
exec ./response_decoder_fuzz -max_total_time="$seconds" -fork="$jobs" -max_len=4096 \
  -dict="$root/fuzz/response.dict" -artifact_prefix="$out/" "$out/corpus" "$root/fuzz/corpus/response_decoder" "$@"
