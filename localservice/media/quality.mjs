// A connection quality from what a participant's published streams show: losses and jitter
// over the last window. Someone who sends nothing has nothing wrong: EXCELLENT.
import { ConnectionQuality } from "@livekit/protocol";

export function qualityOf({ lossRatio, jitterMs }) {
  if (lossRatio > 0.1 || jitterMs > 100) return ConnectionQuality.POOR;
  if (lossRatio > 0.03 || jitterMs > 30) return ConnectionQuality.GOOD;
  return ConnectionQuality.EXCELLENT;
}

export function scoreOf(quality) {
  return { [ConnectionQuality.EXCELLENT]: 5, [ConnectionQuality.GOOD]: 3.5, [ConnectionQuality.POOR]: 2 }[quality] ?? 0;
}

// Loss and jitter (RFC 3550) of one incoming RTP stream.
export class StreamStats {
  constructor(clockRate) {
    this.clockRate = clockRate;
    this.highest = null; // extended highest sequence number
    this.received = 0;
    this.windowBase = null;
    this.jitter = 0; // in timestamp units
    this.lastTransit = null;
  }

  add(sequenceNumber, timestamp, arrivalMs) {
    if (this.highest === null) {
      this.highest = sequenceNumber;
      this.windowBase = sequenceNumber;
    } else {
      const delta = (sequenceNumber - (this.highest & 0xffff) + 0x10000) % 0x10000;
      if (delta < 0x8000) this.highest += delta; // ahead; later ones are reordered duplicates
    }
    this.received += 1;
    const transit = (arrivalMs * this.clockRate) / 1000 - timestamp;
    if (this.lastTransit !== null) {
      const d = Math.abs(transit - this.lastTransit);
      this.jitter += (d - this.jitter) / 16;
    }
    this.lastTransit = transit;
  }

  // The window's figures; the next window starts after the highest packet seen.
  take() {
    if (this.highest === null) return { lossRatio: 0, jitterMs: 0 };
    const expected = this.highest - this.windowBase + 1;
    const lossRatio = expected > 0 ? Math.max(0, (expected - this.received) / expected) : 0;
    this.windowBase = this.highest + 1;
    this.received = 0;
    return { lossRatio, jitterMs: (this.jitter / this.clockRate) * 1000 };
  }
}
