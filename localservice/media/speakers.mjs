// Who is speaking, from the audio level each packet carries (RFC 6464: 0 is the loudest,
// 127 silence, in -dBov). A participant speaks while a loud packet came within the hold, so
// the pauses between words do not make the list flicker.
export const ACTIVE_LEVEL_DBOV = 35;
export const HOLD_MS = 500;

// -dBov to the 0..1 level the room protocol carries.
export function linearLevel(dBov) {
  return Math.pow(10, -dBov / 20);
}

export class Speakers {
  constructor(now = () => Date.now()) {
    this.now = now;
    this.loudest = new Map(); // participant sid -> {at, level}
    this.active = new Map(); // participant sid -> level last announced
  }

  // One audio packet of a participant's unmuted track.
  observe(sid, dBov) {
    if (dBov > ACTIVE_LEVEL_DBOV) return;
    const at = this.now();
    const previous = this.loudest.get(sid);
    const level = linearLevel(dBov);
    // The level shown is the loudest of the hold, not the last syllable.
    const keep = previous && at - previous.windowStart < HOLD_MS;
    this.loudest.set(sid, {
      at,
      windowStart: keep ? previous.windowStart : at,
      level: keep ? Math.max(previous.level, level) : level,
    });
  }

  forget(sid) {
    this.loudest.delete(sid);
  }

  // The speakers whose state changed since the last call: [{sid, level, active}].
  changes() {
    const now = this.now();
    const changed = [];
    for (const [sid, loud] of this.loudest) {
      if (now - loud.at < HOLD_MS) {
        if (!this.active.has(sid)) {
          this.active.set(sid, loud.level);
          changed.push({ sid, level: loud.level, active: true });
        }
      } else {
        this.loudest.delete(sid);
      }
    }
    for (const sid of this.active.keys()) {
      if (!this.loudest.has(sid)) {
        this.active.delete(sid);
        changed.push({ sid, level: 0, active: false });
      }
    }
    return changed;
  }

  // Everyone speaking now, for a newcomer.
  current() {
    return [...this.active].map(([sid, level]) => ({ sid, level, active: true }));
  }
}
