// Init script for the soak benchmark (bundled by run.sh): counts, from document start,
// what the page makes that could pile up (canvases, pictures, audio nodes and buffers,
// automation events, listeners, timers, console lines), for the page script to report.
const counts: Record<string, number> = {};
const add = (name: string) => {
  counts[name] = (counts[name] ?? 0) + 1;
};
(window as unknown as { soakCounts: () => Record<string, number> }).soakCounts = () => ({ ...counts });

type Methods = Record<string, unknown>;
function wrap(owner: object | undefined, method: string, name: string): void {
  const target = owner as Methods | undefined;
  const original = target?.[method];
  if (!target || typeof original !== 'function') return;
  target[method] = function (this: unknown, ...args: unknown[]) {
    add(name);
    return (original as (...a: unknown[]) => unknown).apply(this, args);
  };
}

const makeElement = document.createElement;
document.createElement = function (this: Document, tag: string, options?: ElementCreationOptions) {
  if (String(tag).toLowerCase() === 'canvas') add('canvases');
  return makeElement.call(this, tag, options);
} as typeof document.createElement;
if (typeof OffscreenCanvas === 'function') {
  const Offscreen = OffscreenCanvas;
  (window as unknown as { OffscreenCanvas: unknown }).OffscreenCanvas = function (w: number, h: number) {
    add('offscreenCanvases');
    return new Offscreen(w, h);
  };
}
wrap(window, 'createImageBitmap', 'imageBitmaps');
wrap(CanvasRenderingContext2D.prototype, 'getImageData', 'imageData');
wrap(CanvasRenderingContext2D.prototype, 'createImageData', 'imageData');
for (const m of ['createLinearGradient', 'createRadialGradient', 'createPattern', 'getTransform', 'measureText']) {
  wrap(CanvasRenderingContext2D.prototype, m, `canvas.${m}`);
}
wrap(window, 'requestAnimationFrame', 'frames');
wrap(EventTarget.prototype, 'addEventListener', 'listenersAdded');
wrap(EventTarget.prototype, 'removeEventListener', 'listenersRemoved');
wrap(window, 'setTimeout', 'timeouts');
wrap(window, 'setInterval', 'intervals');
wrap(window, 'clearInterval', 'intervalsCleared');
for (const level of ['log', 'info', 'warn', 'error', 'debug']) wrap(console, level, `console.${level}`);
if (typeof BaseAudioContext === 'function') {
  const base = BaseAudioContext.prototype;
  for (const m of Object.getOwnPropertyNames(base)) {
    if (/^create[A-Z]/.test(m) && m !== 'createPeriodicWave') wrap(base, m, m === 'createBuffer' ? 'audioBuffers' : 'audioNodes');
  }
  wrap(base, 'decodeAudioData', 'audioBuffers');
}
if (typeof AudioContext === 'function') wrap(AudioContext.prototype, 'createMediaStreamDestination', 'mediaStreamDestinations');
if (typeof AudioParam === 'function') {
  for (const m of ['setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime', 'setTargetAtTime', 'setValueCurveAtTime']) {
    wrap(AudioParam.prototype, m, `param.${m}`);
  }
  wrap(AudioParam.prototype, 'cancelScheduledValues', 'param.cancelScheduledValues');
  wrap(AudioParam.prototype, 'cancelAndHoldAtTime', 'param.cancelAndHoldAtTime');
}
if (typeof AudioNode === 'function') {
  wrap(AudioNode.prototype, 'connect', 'connects');
  wrap(AudioNode.prototype, 'disconnect', 'disconnects');
}

export {};
