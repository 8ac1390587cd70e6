// Init script for the look cases, after lib/page.js: the player in a frame of a chosen
// size and language (the window itself cannot be made narrower than 720 px), and checks
// that nothing in a box is cut off or overlaps.

/** Loads the page in a frame of width × height with the interface language `lang`. */
async function openFrame(width, height, lang) {
  localStorage.setItem('brevino.lang', lang);
  document.getElementById('root').style.display = 'none';
  document.body.style.margin = '0';
  const frame = document.createElement('iframe');
  frame.src = 'index.html';
  frame.style.cssText = `position:fixed;left:0;top:0;width:${width}px;height:${height}px;border:0;z-index:99999`;
  document.body.appendChild(frame);
  if (!(await until(() => frame.contentDocument?.querySelector('select.chip.demo')))) throw new Error('the framed page did not start');
  return frame.contentWindow;
}

/** Resolves once the frame's fonts are in, its transitions are over and two frames were painted. */
async function settled(win) {
  await win.document.fonts.ready;
  // Transitions only: a toast's animation is its whole life of seconds.
  const transitions = win.document.getAnimations().filter((a) => a instanceof win.CSSTransition);
  await Promise.all(transitions.map((a) => a.finished.catch(() => undefined)));
  for (let i = 0; i < 2; i++) await new Promise((resolve) => win.requestAnimationFrame(resolve));
}

async function openDemo(win, name) {
  await chooseDemo(name, win);
  if (!(await until(() => win.document.querySelector('footer.transport')))) throw new Error(`the demo ${name} did not open`);
  await settled(win);
}

/** Problems of layout in a box: text wider than its control, rows that overlap, sideways overflow. */
function layoutProblems(win, box, ignore = []) {
  const problems = [];
  const skip = (el) => ignore.some((i) => i === el || i.contains(el));
  const name = (el) => `${el.tagName.toLowerCase()}${el.className ? '.' + String(el.className).replace(/ /g, '.') : ''} "${(el.textContent || el.value || '').trim().slice(0, 40)}"`;
  if (box.scrollWidth > box.clientWidth + 1) problems.push(`${name(box)} scrolls sideways (${box.scrollWidth} > ${box.clientWidth})`);
  const canvas = win.document.createElement('canvas').getContext('2d');
  for (const el of box.querySelectorAll('select, button, input[type=text], .chip')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || skip(el)) continue;
    const cs = win.getComputedStyle(el);
    canvas.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const text = el.tagName === 'SELECT' ? el.options[el.selectedIndex]?.text ?? '' : el.tagName === 'INPUT' ? el.value : el.textContent;
    const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - (el.tagName === 'SELECT' ? 18 : 0);
    const lines = el.tagName === 'BUTTON' && cs.whiteSpace !== 'nowrap' ? 3 : 1;
    const need = canvas.measureText(text.trim()).width;
    if (el.tagName !== 'BUTTON' || cs.whiteSpace === 'nowrap' || el.scrollWidth > el.clientWidth + 1) {
      if (need > room * lines + 1) problems.push(`${name(el)} needs ${need.toFixed(0)} px, has ${room.toFixed(0)}`);
    }
    if (el.scrollWidth > el.clientWidth + 1 && el.tagName !== 'SELECT' && el.tagName !== 'INPUT') problems.push(`${name(el)} overflows`);
  }
  // Rows of a group, and groups of a column, follow one another without overlapping.
  const rows = (parent) => [...parent.children].filter((c) => c.getBoundingClientRect().height > 0);
  const overlap = (a, b) => {
    const p = a.getBoundingClientRect();
    const q = b.getBoundingClientRect();
    return p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5;
  };
  const containers = [box, ...box.querySelectorAll('*')].filter((el) => el.children.length > 1);
  for (const parent of containers) {
    const list = rows(parent);
    for (let i = 0; i < list.length; i++) {
      for (let j = i + 1; j < list.length; j++) {
        if (overlap(list[i], list[j])) problems.push(`${name(list[i])} overlaps ${name(list[j])}`);
      }
    }
  }
  // Every visible text lies inside the box sideways.
  const outer = box.getBoundingClientRect();
  for (const el of box.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (r.left < outer.left - 0.5 || r.right > outer.right + 0.5) problems.push(`${name(el)} sticks out sideways`);
  }
  return [...new Set(problems)];
}

Object.assign(window, { openFrame, openDemo, layoutProblems, settled });
