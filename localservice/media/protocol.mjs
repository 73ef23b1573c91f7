// The room protocol's messages on the wire: each WebSocket binary frame is one SignalRequest
// (client to server) or SignalResponse (server to client).
import { SignalRequest, SignalResponse, TrackSource } from "@livekit/protocol";

export function encodeResponse(kind, value) {
  return new SignalResponse({ message: { case: kind, value } }).toBinary();
}

export function decodeRequest(bytes) {
  return SignalRequest.fromBinary(new Uint8Array(bytes));
}

// Token source names and the protocol's enum.
const SOURCE_NAMES = {
  camera: TrackSource.CAMERA,
  microphone: TrackSource.MICROPHONE,
  screen_share: TrackSource.SCREEN_SHARE,
  screen_share_audio: TrackSource.SCREEN_SHARE_AUDIO,
};

export function sourceOfName(name) {
  return SOURCE_NAMES[name] ?? TrackSource.UNKNOWN;
}

// The candidate of a TrickleRequest: RTCIceCandidateInit as JSON text.
export function parseCandidate(candidateInit) {
  const candidate = JSON.parse(candidateInit);
  if (typeof candidate?.candidate !== "string") throw new Error("no candidate in trickle");
  return candidate;
}
