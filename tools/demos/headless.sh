# Sourced by render.sh and tools/demos/stretch.sh: renders a patch in the
# headless Pd and draws the spectrogram of what it wrote.

# devuziz_render WHO PATCH WAV [PD OPTIONS...]: runs the patch offline in the
# Pd the tests chose (DEVUZIZ_PD, under DEVUZIZ_PD_WRAP and DEVUZIZ_EMULATOR;
# -nrt, since an emulated Pd cannot start its watchdog), shows what Pd said
# but the credit line, soundfiler's report and the audio probe's failure of
# Windows Pd under Wine (even with -nosound), and fails when Pd reported an
# error or WAV was not written.
devuziz_render() {
  local who=$1 patch=$2 wav=$3 console
  shift 3
  console=$(${DEVUZIZ_PD_WRAP:-} ${DEVUZIZ_EMULATOR:-} "${DEVUZIZ_PD:-pd}" -nrt \
    -nogui -nosound -nomidi -noprefs -batch -stderr -r 44100 "$@" "$patch" 2>&1 |
    grep -v -E '^devuziz~ by |: biggest amplitude = |^error#-?[0-9]+ opening audio: ' ||
    true)
  [ -z "$console" ] || echo "$console"
  if grep -qE "^error|couldn't create" <<<"$console"; then
    echo "$who: the patch reported errors" >&2
    return 1
  fi
  [ -s "$wav" ] || { echo "$who: no sound was written" >&2; return 1; }
}

# devuziz_spectrogram WAV PNG TITLE COMMENT
devuziz_spectrogram() {
  sox -V1 "$1" -n remix - rate 16k spectrogram -x 1200 -y 400 -z 90 \
    -t "$3" -c "$4" -o "$2"
}
