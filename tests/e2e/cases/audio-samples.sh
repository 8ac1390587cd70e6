# The six accordion samples fetch and decode in the web view: mono, 22,050 Hz,
# their recorded lengths, each loop inside its sample.
. "$E2E_DIR/audio/case.sh"
run_check 'samples()'
