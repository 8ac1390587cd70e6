# An offline render of a demo's plan through the engine: note onsets within
# ±3 ms of the plan's times at tempo factors 1 and 0.5.
. "$E2E_DIR/audio/case.sh"
run_check 'onsets(1)' 100
run_check 'onsets(0.5)' 100
