// The recorder's audio tap: runs on the audio thread beside the engine's output.
// It keeps the last seconds of what reached it, so a recording that starts now
// still has the sound from the start of the run it records (a busy page starts it late); while a recording listens it hands the
// main thread (or the port it was given, the recording worker's) blocks of samples
// with the audio-clock frame of each first sample.
// A plain script served as its own asset: worklets load by address.

const BLOCK = 2048;
// Seconds kept: more than a loaded page takes from the first sound to the take's start.
const KEPT = 4;

class BrevinoRecorderTap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options?.processorOptions?.channels ?? 2;
    this.size = Math.ceil(KEPT * sampleRate);
    this.ring = Array.from({ length: this.channels }, () => new Float32Array(this.size));
    // Frames written so far, and the audio-clock frame after the last one.
    this.written = 0;
    this.end = 0;
    this.live = false;
    // Where the blocks go while listening: this node's own port, or one handed over.
    this.out = this.port;
    this.fresh();
    this.port.onmessage = (e) => {
      if (e.data === 'start') this.start(this.port);
      else if (e.data && e.data.start) this.start(e.data.start);
      else if (e.data === 'stop') this.stop();
    };
  }

  fresh() {
    this.block = Array.from({ length: this.channels }, () => new Float32Array(BLOCK));
    this.filled = 0;
    this.first = 0;
  }

  send() {
    if (this.filled === 0) return;
    // A full block is handed over as it is; only the last, partial one is cut to size.
    const data = this.filled === BLOCK ? this.block : this.block.map((c) => c.slice(0, this.filled));
    this.out.postMessage({ frame: this.first, data }, data.map((c) => c.buffer));
    this.fresh();
  }

  /** Hands over what is kept so far, then listens. */
  start(out) {
    this.out = out;
    const n = Math.min(this.written, this.size);
    const from = this.end - n;
    this.port.postMessage({ first: from });
    if (n > 0) {
      const at = (this.written - n) % this.size;
      const data = this.ring.map((c) => {
        const out = new Float32Array(n);
        const head = Math.min(n, this.size - at);
        out.set(c.subarray(at, at + head));
        out.set(c.subarray(0, n - head), head);
        return out;
      });
      this.out.postMessage({ frame: from, data }, data.map((c) => c.buffer));
    }
    this.fresh();
    this.live = true;
  }

  stop() {
    this.send();
    this.live = false;
    if (this.out !== this.port) {
      this.out.postMessage({ done: true });
      this.out.close();
      this.out = this.port;
    }
    this.port.postMessage({ done: true });
  }

  process(inputs) {
    const input = inputs[0] ?? [];
    const length = input[0]?.length ?? 128;
    for (let c = 0; c < this.channels; c++) {
      // A mono input feeds both channels; a missing one is silence.
      const source = input[c] ?? input[0];
      const ring = this.ring[c];
      for (let i = 0, w = this.written % this.size; i < length; i++, w = (w + 1) % this.size) ring[w] = source ? source[i] : 0;
    }
    if (this.live) {
      for (let at = 0; at < length; ) {
        if (this.filled === 0) this.first = currentFrame + at;
        const n = Math.min(length - at, BLOCK - this.filled);
        for (let c = 0; c < this.channels; c++) {
          const source = input[c] ?? input[0];
          if (source) this.block[c].set(source.subarray(at, at + n), this.filled);
        }
        this.filled += n;
        at += n;
        if (this.filled === BLOCK) this.send();
      }
    }
    this.written += length;
    this.end = currentFrame + length;
    return true;
  }
}

registerProcessor('brevino-recorder-tap', BrevinoRecorderTap);
