// Room tokens: HS256 JWTs that the local service issues (voice/room_tokens.cpp). The key is the
// hex text of DATA/voice-secret, used as text, the way the service signs them.
import { createHmac, randomUUID, timingSafeEqual } from "node:crypto";

export const API_KEY = "zephrin-local";
// The only room names the local service hands out.
const ROOM_NAME = /^(channel|conversation):[^\s]+$/;
// Loopback only, one machine: a little skew for whole-second claims, no more.
const LEEWAY_SECONDS = 5;

export const SOURCES = ["camera", "microphone", "screen_share", "screen_share_audio"];

export class TokenError extends Error {}

function base64url(buffer) {
  return Buffer.from(buffer).toString("base64url");
}

function sign(key, signingInput) {
  return createHmac("sha256", key).update(signingInput).digest();
}

function decodePart(part) {
  try {
    return JSON.parse(Buffer.from(part, "base64url").toString("utf8"));
  } catch {
    throw new TokenError("malformed token");
  }
}

export class RoomTokens {
  // key: the secret's hex text; now: () => seconds since the epoch
  constructor(key, now = () => Math.floor(Date.now() / 1000)) {
    if (!key) throw new Error("the room token key is empty");
    this.key = key;
    this.now = now;
  }

  // The grant of a token that may join a room now, or a TokenError saying why not.
  verify(token) {
    if (typeof token !== "string" || token.length === 0) throw new TokenError("missing access token");
    const parts = token.split(".");
    if (parts.length !== 3) throw new TokenError("malformed token");
    const header = decodePart(parts[0]);
    if (header?.alg !== "HS256") throw new TokenError("unsupported token algorithm");
    const expected = sign(this.key, `${parts[0]}.${parts[1]}`);
    const given = Buffer.from(parts[2], "base64url");
    if (given.length !== expected.length || !timingSafeEqual(given, expected))
      throw new TokenError("invalid token signature");

    const claims = decodePart(parts[1]);
    if (claims?.iss !== API_KEY) throw new TokenError("unknown API key");
    const now = this.now();
    if (typeof claims.exp !== "number" || claims.exp + LEEWAY_SECONDS <= now) throw new TokenError("token expired");
    if (typeof claims.nbf === "number" && claims.nbf - LEEWAY_SECONDS > now)
      throw new TokenError("token not valid yet");
    if (typeof claims.sub !== "string" || claims.sub.length === 0) throw new TokenError("token has no identity");
    const video = claims.video;
    if (typeof video !== "object" || video === null || video.roomJoin !== true)
      throw new TokenError("token does not allow joining a room");
    if (typeof video.room !== "string" || !ROOM_NAME.test(video.room))
      throw new TokenError("token names no known room");

    const sources = Array.isArray(video.canPublishSources)
      ? video.canPublishSources.filter((source) => SOURCES.includes(source))
      : [];
    return {
      identity: claims.sub,
      name: typeof claims.name === "string" ? claims.name : "",
      room: video.room,
      canSubscribe: video.canSubscribe !== false,
      canPublish: video.canPublish === true,
      canPublishData: video.canPublishData !== false,
      // With no list, publishing allows every source, as the token's format defines.
      canPublishSources: Array.isArray(video.canPublishSources) ? sources : [...SOURCES],
      expiresAt: claims.exp,
      lifetime: Math.max(1, claims.exp - (claims.nbf ?? claims.iat ?? now)),
      claims,
    };
  }

  // A fresh token with the same grant, for a participant whose token is about to expire.
  refresh(grant) {
    const now = this.now();
    const claims = { ...grant.claims, jti: randomUUID(), iat: now, nbf: now, exp: now + grant.lifetime };
    return this.signClaims(claims);
  }

  signClaims(claims) {
    const header = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
    const payload = base64url(JSON.stringify(claims));
    return `${header}.${payload}.${base64url(sign(this.key, `${header}.${payload}`))}`;
  }
}
