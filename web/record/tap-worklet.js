// The recorder's audio tap: runs on the audio thread and hands the main thread
// what reached it, in blocks, with the audio-clock frame of each block's first
// sample. A plain script, served as its own asset: worklets load by address.

const BLOCK = 2048;

class BrevinoRecorderTap extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.channels = options?.processorOptions?.channels ?? 2;
    this.fresh();
    this.stopped = false;
    this.announced = false;
    this.port.onmessage = (e) => {
      if (e.data !== 'stop') return;
      this.send();
      this.stopped = true;
      this.port.postMessage({ done: true });
    };
  }

  fresh() {
    this.block = Array.from({ length: this.channels }, () => new Float32Array(BLOCK));
    this.filled = 0;
    this.start = 0;
  }

  send() {
    if (this.filled === 0) return;
    const data = this.block.map((c) => c.slice(0, this.filled));
    this.port.postMessage({ frame: this.start, data }, data.map((c) => c.buffer));
    this.fresh();
  }

  process(inputs) {
    if (this.stopped) return false;
    // The recording's zero, told at once: the first block is only sent when full.
    if (!this.announced) {
      this.announced = true;
      this.port.postMessage({ first: currentFrame });
    }
    const input = inputs[0] ?? [];
    const length = input[0]?.length ?? 128;
    for (let at = 0; at < length; ) {
      if (this.filled === 0) this.start = currentFrame + at;
      const n = Math.min(length - at, BLOCK - this.filled);
      for (let c = 0; c < this.channels; c++) {
        // A mono input feeds both channels; a missing one is silence.
        const source = input[c] ?? input[0];
        if (source) this.block[c].set(source.subarray(at, at + n), this.filled);
      }
      this.filled += n;
      at += n;
      if (this.filled === BLOCK) this.send();
    }
    return true;
  }
}

registerProcessor('brevino-recorder-tap', BrevinoRecorderTap);
