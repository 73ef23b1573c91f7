// Runs the pinned RNNoise WebAssembly module in Node's own engine, frame by frame, as the
// package's loader would: the reference the translated C must match bit for bit.
// Usage: node rnnoise_reference.js <rnnoise.wasm> <input.f32> <output.f32>
// Both files hold little-endian 32-bit floats on the 16-bit scale; only whole frames are run.
'use strict';
const fs = require('fs');

const FRAME_SIZE = 480;
const MAX_HEAP_BYTES = 2147483648;

async function main() {
  const [wasmPath, inputPath, outputPath] = process.argv.slice(2);
  if (!outputPath) {
    throw new Error('usage: rnnoise_reference.js <rnnoise.wasm> <input.f32> <output.f32>');
  }
  let memory;
  const imports = {
    a: {
      // emscripten_resize_heap
      a: (requested) => {
        requested >>>= 0;
        const oldSize = memory.buffer.byteLength;
        if (requested > MAX_HEAP_BYTES) return 0;
        for (let cutDown = 1; cutDown <= 4; cutDown *= 2) {
          let overGrown = oldSize * (1 + 0.2 / cutDown);
          overGrown = Math.min(overGrown, requested + 100663296);
          const wanted = Math.min(MAX_HEAP_BYTES, Math.ceil(Math.max(requested, overGrown) / 65536) * 65536);
          try {
            memory.grow((wanted - oldSize + 65535) >>> 16);
            return 1;
          } catch (e) {
            // try a smaller step
          }
        }
        return 0;
      },
      // emscripten_memcpy_big
      b: (dest, src, num) => {
        new Uint8Array(memory.buffer).copyWithin(dest, src, src + num);
      },
    },
  };
  const { instance } = await WebAssembly.instantiate(fs.readFileSync(wasmPath), imports);
  const exports = instance.exports;
  memory = exports.c;
  exports.d(); // constructors
  const state = exports.f(0); // rnnoise_create(NULL)
  const inputBuffer = exports.g(FRAME_SIZE * 4); // malloc
  const outputBuffer = exports.g(FRAME_SIZE * 4);
  if (!state || !inputBuffer || !outputBuffer) {
    throw new Error('Failed to allocate DenoiseState or PCM buffers.');
  }

  const bytes = fs.readFileSync(inputPath);
  const input = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  const frames = Math.floor(input.length / FRAME_SIZE);
  const output = new Float32Array(frames * FRAME_SIZE);
  for (let frame = 0; frame < frames; ++frame) {
    const samples = input.subarray(frame * FRAME_SIZE, (frame + 1) * FRAME_SIZE);
    new Float32Array(memory.buffer, inputBuffer, FRAME_SIZE).set(samples);
    exports.j(state, outputBuffer, inputBuffer); // rnnoise_process_frame
    output.set(new Float32Array(memory.buffer, outputBuffer, FRAME_SIZE), frame * FRAME_SIZE);
  }
  fs.writeFileSync(outputPath, Buffer.from(output.buffer));
}

main().catch((error) => {
  console.error(error.message || error);
  process.exit(1);
});
