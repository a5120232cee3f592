#!/bin/sh
# The Windows programs in a console window of their own, as Explorer opens
# one for a drop or a double-click: the window stays until a key is pressed.
# From a command prompt, or with the streams redirected, they never wait.
#
#   windows_window_test.sh FOLDER-OF-THE-EXE-FILES SAMPLE-IMAGE
#
# Runs the programs under wine in a virtual X display (Xvfb) and presses the
# key with xdotool; exits 77 (skipped) where one of them is missing.
set -u
exes=$1
sample=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

for tool in Xvfb xdotool wine wineconsole winepath; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    chattr -i "$work/drop-images" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# A display of our own: Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.2
done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# Whether process $1 is still running after $2 seconds.
runs_after() {
    for _ in $(seq "$(($2 * 5))"); do
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.2
    done
    kill -0 "$1" 2>/dev/null
}

# The window of $1.exe, once it shows: wine may take long to start when the
# machine is busy.
window_of() {
    for _ in $(seq 600); do
        id=$(xdotool search --name "$1.exe" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# Runs $1.exe on the image $3 in a console window of its own, started in
# the folder $2 as Explorer starts a program an image is dropped on, and
# closes the window with a key once the run is over. $4 names the picture
# taken of the window.
in_own_window() {
    tool=$1
    (cd "$2" && exec wineconsole "$exes/$tool.exe" "$(winepath -w "$3")") &
    pid=$!
    id=$(window_of "$tool") || fail "$tool.exe: no console window"
    # The run is over long before this; the window waits for a key.
    runs_after "$pid" 8 || fail "$tool.exe: its own window closed without a key"
    if [ -n "${D88CUT_SCREENSHOTS:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$D88CUT_SCREENSHOTS/$4.png"
    fi
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    ! runs_after "$pid" 20 || fail "$tool.exe: a key did not close its window"
    wait "$pid"
}

own_window() {
    tool=$1
    dir="$work/$tool-window"
    mkdir -p "$dir"
    in_own_window "$tool" "$dir" "$sample" "$tool-window"
    echo "$tool.exe in a window of its own: waited for a key, then closed"
}

# The files of a dropped image go beside it, whatever folder the program was
# started in; where that folder is a temporary one (an image dragged out of
# a zip) or cannot be written to (a CD), they go to the folder it started in.
drop() {
    start="$work/drop-start"
    images="$work/drop-images"
    mkdir -p "$start" "$images"
    cp "$sample" "$images/disks.d88"
    in_own_window d88cut "$start" "$images/disks.d88" d88cut-drop
    [ "$(ls "$images" | wc -l)" -eq 33 ] || fail "d88cut.exe: a dropped image was not cut beside it"
    [ -z "$(ls "$start")" ] || fail "d88cut.exe: a dropped image was cut into the folder it started in"
    echo "d88cut.exe, an image dropped on it: cut beside the image"

    temporary=$(winepath -u "$(wine cmd /c echo %TEMP% </dev/null | tr -d '\r')")
    [ -d "$temporary" ] || fail "wine's temporary folder $temporary is not there"
    zipped="$temporary/d88cut-drop-test-$$"
    rm -rf "$zipped" "$start"
    mkdir -p "$zipped" "$start"
    cp "$sample" "$zipped/disks.d88"
    in_own_window d88cut "$start" "$zipped/disks.d88" d88cut-drop-temporary
    cut_into=$(ls "$start" | wc -l)
    left=$(ls "$zipped" | wc -l)
    rm -rf "$zipped"
    [ "$cut_into" -eq 32 ] && [ "$left" -eq 1 ] ||
        fail "d88cut.exe: an image in the temporary folder was not cut into the folder it started in"
    echo "d88cut.exe, an image dropped from the temporary folder: cut into the folder it started in"

    if command -v chattr >/dev/null 2>&1 && chattr +i "$images" 2>/dev/null; then
        rm -rf "$start"
        mkdir -p "$start"
        in_own_window d88cut "$start" "$images/disks.d88" d88cut-drop-unwritable
        chattr -i "$images"
        [ "$(ls "$start" | wc -l)" -eq 32 ] ||
            fail "d88cut.exe: an image in a folder it cannot write was not cut into the folder it started in"
        echo "d88cut.exe, an image dropped from a folder it cannot write: cut into the folder it started in"
    else
        echo "d88cut.exe, an image dropped from a folder it cannot write: not tried (no chattr +i here)"
    fi
}

# cmd, or the streams redirected: nobody is to be kept waiting.
no_wait() {
    tool=$1
    dir="$work/$tool-cmd"
    mkdir -p "$dir"
    (cd "$dir" && exec wineconsole cmd /c "$exes/$tool.exe" "$sample") &
    pid=$!
    ! runs_after "$pid" 30 || fail "$tool.exe from cmd waited"
    echo "$tool.exe from cmd: did not wait"
    dir="$work/$tool-redirected"
    mkdir -p "$dir"
    (cd "$dir" && exec wine "$exes/$tool.exe" "$sample" </dev/null >out 2>err) &
    pid=$!
    ! runs_after "$pid" 30 || fail "$tool.exe with its streams redirected waited"
    wait "$pid" || fail "$tool.exe with its streams redirected failed"
    grep -q "any key" "$dir/err" && fail "$tool.exe with its streams redirected asked for a key"
    echo "$tool.exe with its streams redirected: did not wait"
}

# Double-clicked, d88info.exe has no image: it says to drop one on it, and
# waits for a key so that this can be read.
no_image() {
    dir="$work/d88info-no-image"
    mkdir -p "$dir"
    (cd "$dir" && exec wineconsole "$exes/d88info.exe") &
    pid=$!
    id=$(window_of d88info) || fail "d88info.exe without an image: no console window"
    runs_after "$pid" 8 || fail "d88info.exe without an image: its window closed without a key"
    if [ -n "${D88CUT_SCREENSHOTS:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$D88CUT_SCREENSHOTS/d88info-no-image.png"
    fi
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    ! runs_after "$pid" 20 || fail "d88info.exe without an image: a key did not close its window"
    wait "$pid"
    echo "d88info.exe without an image, in a window of its own: waited for a key, then closed"
}

# Images dropped on d88merge.exe are all dumps: the merge goes beside the
# first under a name nothing has yet, and the window waits for a key.
merge_drop() {
    start="$work/d88merge-start"
    images="$work/d88merge-images"
    mkdir -p "$start" "$images"
    cp "$sample" "$images/a.d88"
    cp "$sample" "$images/b.d88"
    cp "$sample" "$images/merged.d88"
    (cd "$start" && exec wineconsole "$exes/d88merge.exe" "$(winepath -w "$images/a.d88")" \
        "$(winepath -w "$images/b.d88")") &
    pid=$!
    id=$(window_of d88merge) || fail "d88merge.exe: no console window"
    runs_after "$pid" 8 || fail "d88merge.exe: its own window closed without a key"
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    ! runs_after "$pid" 20 || fail "d88merge.exe: a key did not close its window"
    wait "$pid"
    cmp -s "$images/merged-2.d88" "$sample" || fail "d88merge.exe: no merged-2.d88 beside the dropped images"
    [ -z "$(ls "$start")" ] || fail "d88merge.exe: wrote into the folder it started in"
    echo "d88merge.exe, images dropped on it: merged-2.d88 beside them, waited for a key"
}

own_window d88info
for tool in d88cut d88info; do
    no_wait "$tool"
done
drop
no_image
merge_drop
