// RNNoise per 480-sample frame in Node's own WebAssembly engine: the same pinned module and the
// same frames as denoise_bench's BM_DenoiserFrame, the best of several passes.
// Usage: node rnnoise_node_bench.js <rnnoise.wasm> <16-bit mono WAV> [passes]
'use strict';
const fs = require('fs');

const FRAME_SIZE = 480;

function wavSamples(path) {
  const bytes = fs.readFileSync(path);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      const samples = new Float32Array(size / 2);
      for (let i = 0; i < samples.length; ++i) samples[i] = bytes.readInt16LE(at + 8 + 2 * i);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

async function main() {
  const [wasmPath, wavPath, passesText] = process.argv.slice(2);
  const passes = Number(passesText || 20);
  let memory;
  const imports = {
    a: {
      a: () => 0, // emscripten_resize_heap: the 16 MiB it starts with are plenty
      b: (dest, src, num) => new Uint8Array(memory.buffer).copyWithin(dest, src, src + num),
    },
  };
  const { instance } = await WebAssembly.instantiate(fs.readFileSync(wasmPath), imports);
  const exports = instance.exports;
  memory = exports.c;
  exports.d();
  const state = exports.f(0);
  const input = exports.g(FRAME_SIZE * 4);
  const output = exports.g(FRAME_SIZE * 4);
  const samples = wavSamples(wavPath);
  const frames = Math.floor(samples.length / FRAME_SIZE);
  let best = Infinity;
  for (let pass = 0; pass < passes; ++pass) {
    const start = process.hrtime.bigint();
    for (let frame = 0; frame < frames; ++frame) {
      new Float32Array(memory.buffer, input, FRAME_SIZE).set(samples.subarray(frame * FRAME_SIZE, (frame + 1) * FRAME_SIZE));
      exports.j(state, output, input);
    }
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6 / frames);
  }
  console.log(`node ${process.version}: ${(best * 1000).toFixed(1)} us per 480-sample frame (best of ${passes} passes over ${frames} frames)`);
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});
