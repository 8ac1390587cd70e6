# The stylesheet's main classes at three window sizes: 1280 x 800, 700 x 800 (narrow:
# icon-only chips, a centred column of controls) and 1280 x 480 (short: the footer on
# one row). A frame of that size holds a page built from the classes with the page's own
# stylesheet; the script checks the computed rules, the driver saves a snapshot of each.
# Snapshots go to $BREVINO_SNAPSHOT_DIR when set (to look at them), else to $CASE_TMP.
set -uo pipefail
shots="${BREVINO_SNAPSHOT_DIR:-$CASE_TMP}"
mkdir -p "$shots"

showcase() {  # width height checks
  cat <<JS
const W = $1, H = $2;
const css = document.querySelector('link[rel="stylesheet"]').href;
const icon = (d) => '<svg viewBox="0 0 24 24" width="16" height="16" fill="currentColor"><path d="' + d + '"/></svg>';
const folder = icon('M3 5h7l2 2h9v12H3z'), books = icon('M4 4h5v16H4zM10 4h4v16h-4zM15 5l4-1 3 15-4 1z'), gear = icon('M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM11 1h2l1 4-2 1-2-1zM11 23h2l1-4-2-1-2 1z');
const html = \`<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="\${css}"></head><body><div id="root">
<div class="app">
  <header class="topbar">
    <div class="title"><h1>Brevino</h1><span class="subtitle">Valse musette · B-griff</span></div>
    <div class="actions">
      <div class="chips">
        <button type="button" class="chip">\${folder}Open file…</button>
        <button type="button" class="chip">\${books}Library</button>
        <select class="chip demo"><option>Demo</option></select>
      </div>
      <button type="button" class="icon-button on" aria-label="Settings">\${gear}</button>
    </div>
  </header>
  <div class="message error">The file is not a Brevino package</div>
  <div class="message">2 warnings in this piece</div>
  <div class="stage-wrap">
    <div class="stage"></div>
    <div class="status"><span class="pill">Bar 3, beat 2</span><span class="pill loop">Loop 2–4</span><span class="pill accent">Mode: standard bass</span></div>
    <div class="countdown">3</div>
    <div class="rec">● Recording</div>
  </div>
  <footer class="transport">
    <div class="loop-dialog" role="dialog">
      <strong class="loop-handle">Loop from bar</strong>
      <div class="loop-pick"><input type="range" min="1" max="16" value="2"><label>Bar <input type="number" value="2"> / 16</label></div>
      <p>Pick the first bar of the loop.</p>
      <div class="loop-actions"><button type="button">Cancel</button><button type="button" class="primary">Next</button></div>
    </div>
    <div class="timeline"><span>0:12</span><input type="range" class="seek" min="0" max="100" value="30" style="background-position:0 0, 70% 0;--loop-a:20%;--loop-b:45%"><span>1:40</span></div>
    <div class="controls">
      <div class="side practice"><button type="button" class="toggle on">Metronome</button><button type="button" class="toggle">Count-in</button><button type="button" class="toggle on pending">Loop</button></div>
      <div class="buttons"><button type="button" class="round">■</button><button type="button" class="round">◀</button><button type="button" class="round play">▶</button><button type="button" class="round">▶</button></div>
      <div class="side tempo"><input type="range" min="25" max="200" value="75"><button type="button" class="rate on">75%</button></div>
    </div>
  </footer>
  <div class="toast" style="animation: none">Video saved: /home/user/Videos/Brevino 2026-03-05 14-07-09.mp4</div>
</div></div></body></html>\`;
document.body.style.margin = '0';
document.getElementById('root').style.visibility = 'hidden';  // only the frame is shown
const frame = document.createElement('iframe');
frame.style.cssText = 'position:fixed;left:0;top:0;border:0;z-index:2147483647;width:' + W + 'px;height:' + H + 'px';
await new Promise((resolve) => { frame.onload = resolve; frame.srcdoc = html; document.body.appendChild(frame); });
const doc = frame.contentDocument;
await doc.fonts.ready;
await new Promise((r) => setTimeout(r, 300));
const s = (sel) => frame.contentWindow.getComputedStyle(doc.querySelector(sel));
const box = (sel) => doc.querySelector(sel).getBoundingClientRect();
const checks = { background: s('body').backgroundColor === 'rgb(18, 17, 16)', text: s('body').color === 'rgb(241, 236, 228)', $3 };
return Object.values(checks).every(Boolean) || checks;
JS
}

run() {  # name width height checks
  showcase "$2" "$3" "$4" >"$CASE_TMP/$1.js"
  res="$("$DRIVER" --snapshot "$shots/$1.png" "$CASE_TMP/$1.js")"; rc=$?
  echo "$1: $res (exit $rc)"
  [ "$rc" -eq 0 ] && [ "$res" == true ] && [ -s "$shots/$1.png" ]
}

ok=0
run wide-1280x800 1280 800 "playAccent: s('.round.play').backgroundColor === 'rgb(216, 87, 60)', chipText: box('.chips button.chip').width > 60, twoRows: box('.controls').top > box('.timeline').bottom - 1, subtitle: s('.title .subtitle').display !== 'none'" || ok=1
run narrow-700x800 700 800 "iconChips: box('.chips button.chip').width === 34 && s('.chips button.chip').fontSize === '0px', noSubtitle: s('.title .subtitle').display === 'none', column: box('.buttons').bottom <= box('.side.tempo').top + 1 && box('.side.tempo').bottom <= box('.side.practice').top + 1, bigPlay: box('.round.play').width === 64" || ok=1
run short-1280x480 1280 480 "oneRow: s('.transport').display === 'flex' && Math.abs(box('.controls').top - box('.timeline').top) < 40, smallRound: box('.round.play').width === 48 && box('.round:not(.play)').width === 40" || ok=1
exit $ok
