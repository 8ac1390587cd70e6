# With every sample fetch failing, the engine's samples do not load and a demo
# still sounds, through the synthesised voice.
. "$E2E_DIR/audio/case.sh"
run_check 'fallback()'
