// Speakers from audio levels and the quality rule, on an injected clock.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { ConnectionQuality } from "@livekit/protocol";
import { qualityOf, StreamStats } from "../quality.mjs";
import { HOLD_MS, Speakers } from "../speakers.mjs";

describe("speakers", () => {
  test("speech starts with a loud packet, survives a pause shorter than the hold, and ends after it", () => {
    let clock = 0;
    const speakers = new Speakers(() => clock);
    speakers.observe("PA_a", 60); // quiet: not speech
    assert.deepEqual(speakers.changes(), []);
    speakers.observe("PA_a", 10);
    const [started] = speakers.changes();
    assert.equal(started.sid, "PA_a");
    assert.equal(started.active, true);
    assert.ok(Math.abs(started.level - Math.pow(10, -0.5)) < 1e-9);
    clock += HOLD_MS - 100;
    assert.deepEqual(speakers.changes(), [], "a pause within the hold changes nothing");
    speakers.observe("PA_a", 20);
    clock += HOLD_MS - 1;
    assert.deepEqual(speakers.changes(), []);
    clock += 1;
    assert.deepEqual(speakers.changes(), [{ sid: "PA_a", level: 0, active: false }]);
  });

  test("a forgotten speaker (muted or gone) stops at once", () => {
    const speakers = new Speakers(() => 0);
    speakers.observe("PA_b", 0);
    speakers.changes();
    speakers.forget("PA_b");
    assert.deepEqual(speakers.changes(), [{ sid: "PA_b", level: 0, active: false }]);
  });
});

describe("connection quality", () => {
  const cases = [
    ["a clean stream", { lossRatio: 0, jitterMs: 5 }, ConnectionQuality.EXCELLENT],
    ["some loss", { lossRatio: 0.05, jitterMs: 5 }, ConnectionQuality.GOOD],
    ["noticeable jitter", { lossRatio: 0, jitterMs: 50 }, ConnectionQuality.GOOD],
    ["heavy loss", { lossRatio: 0.2, jitterMs: 5 }, ConnectionQuality.POOR],
    ["heavy jitter", { lossRatio: 0, jitterMs: 150 }, ConnectionQuality.POOR],
  ];
  for (const [name, figures, expected] of cases)
    test(`${name} is ${ConnectionQuality[expected]}`, () => assert.equal(qualityOf(figures), expected));

  test("losses count across the sequence number wrap", () => {
    const stats = new StreamStats(48000);
    for (const [seq, at] of [[65534, 0], [65535, 20], [0, 40], [2, 80], [3, 100]]) stats.add(seq, at * 48, at);
    const { lossRatio, jitterMs } = stats.take();
    assert.equal(lossRatio, 1 / 6);
    assert.equal(jitterMs, 0);
    stats.add(4, 120 * 48, 120);
    assert.equal(stats.take().lossRatio, 0, "the next window starts fresh");
  });
});
