#!/usr/bin/env bash
# Runs ombrelirc-codec (path in $1) on small inputs and checks its output bytes and exit status.
set -u
codec=$1
failures=0

check() { # name expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}

hex() { od -An -tx1 | tr -d ' \n'; }

check "detect" "20127 932 51932 50220 65001" \
    "$(printf 'hello\r\n\x82\xa0\x82\xa2\x82\xa4\n\xa4\xa2\xa4\xa4\xa4\xa6\n\x1b$B$"\x1b(B\n\xe3\x81\x82\n' |
        "$codec" detect | tr '\n' ' ' | sed 's/ $//')"
check "decode JIS" "e3818261" "$(printf '\x1b$B$"\x1b(Ba' | "$codec" decode 50220 | hex)"
check "decode EUC-JP" "e38182" "$(printf '\xa4\xa2' | "$codec" decode 51932 | hex)"
check "encode JIS" "611b244224221b284262" "$(printf 'a\xe3\x81\x82b' | "$codec" encode 50220 | hex)"
check "encode JIS vendor kanji and half-width katakana" "1b24427c62252b253f252b254a1b2842" \
    "$(printf '\xe9\xab\x99\xef\xbd\xb6\xef\xbe\x80\xef\xbd\xb6\xef\xbe\x85' | "$codec" encode 50220 | hex)"
check "encode UTF-8" "e38182" "$(printf '\xe3\x81\x82' | "$codec" encode 65001 | hex)"
check "help" "0" "$("$codec" --help >/dev/null; echo $?)"

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for args in "" "decode" "decode abc" "encode 12345" "transcode 932" "detect 932" "decode 932 extra"; do
    # shellcheck disable=SC2086
    status=$("$codec" $args </dev/null >/dev/null 2>"$errors"; echo $?)
    check "bad arguments '$args' status" "2" "$status"
    check "bad arguments '$args' one line" "1" "$(wc -l <"$errors" | tr -d ' ')"
done

exit $((failures > 0))
