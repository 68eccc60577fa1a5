#!/usr/bin/env bash
# Builds one libFuzzer target of the fuzz preset and runs it for a bounded time.
# Usage: fuzz/run.sh NAME SECONDS   (build folder: $OMBREL_FUZZ_BUILD, default build/fuzz)
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh NAME SECONDS" >&2
    exit 2
fi
name=$1
seconds=$2
cd "$(dirname "$0")/.."
build=${OMBREL_FUZZ_BUILD:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "$name"

executable=$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
if [ -z "$executable" ]; then
    echo "fuzz/run.sh: no fuzz target named $name" >&2
    exit 2
fi
# Seeds and a dictionary may sit beside the target's sources: fuzz/<folder>/corpus[/NAME] and
# fuzz/<folder>/NAME.dict or <folder>.dict.
folder=$(basename "$(dirname "$executable")")
corpus="$build/corpus/$name"
artifacts="$build/artifacts/$name"
mkdir -p "$corpus" "$artifacts"
arguments=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
for dictionary in "fuzz/$folder/$name.dict" "fuzz/$folder/$folder.dict"; do
    if [ -f "$dictionary" ]; then
        arguments+=(-dict="$dictionary")
        break
    fi
done
seeds=()
for seed in "fuzz/$folder/corpus/$name" "fuzz/$folder/corpus"; do
    if [ -d "$seed" ]; then
        seeds+=("$seed")
        break
    fi
done
exec "$executable" "${arguments[@]}" "$corpus" "${seeds[@]}"
