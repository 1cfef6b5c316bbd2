# Sourced by the shell checks: a scratch folder $work removed at the end, fail MESSAGE to note
# a failed check and go on, and finish MESSAGE to end with every failure counted.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1"
}
