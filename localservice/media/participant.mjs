// One client in a room: its signalling socket, its two peer connections and what it publishes.
import { randomBytes } from "node:crypto";
import {
  LeaveRequest,
  LeaveRequest_Action,
  ParticipantInfo,
  ParticipantInfo_Kind,
  ParticipantInfo_State,
  ParticipantPermission,
  Pong,
  SessionDescription,
  SignalTarget,
  TrackInfo,
  TrickleRequest,
} from "@livekit/protocol";
import { PublisherPeer, SubscriberPeer } from "./peers.mjs";
import { encodeResponse, parseCandidate, sourceOfName } from "./protocol.mjs";

export function newSid(prefix) {
  return prefix + randomBytes(9).toString("base64url");
}

// A track the participant announced with add_track; it carries media once the publisher
// connection delivers it.
export class PublishedTrack {
  constructor(request, sid) {
    this.sid = sid;
    this.cid = request.cid;
    this.name = request.name;
    this.type = request.type;
    this.source = request.source;
    this.muted = request.muted;
    this.disableDtx = request.disableDtx;
    this.stereo = request.stereo;
    this.kind = null; // "audio" or "video" once media arrived
    this.mid = "";
    this.mimeType = "";
    this.transceiver = null;
    this.downTracks = new Map(); // subscriber sid -> DownTrack
    this.stats = null;
  }

  get arrived() {
    return this.transceiver !== null;
  }

  info() {
    return new TrackInfo({
      sid: this.sid,
      type: this.type,
      name: this.name,
      muted: this.muted,
      source: this.source,
      mimeType: this.mimeType,
      mid: this.mid,
      disableDtx: this.disableDtx,
      stereo: this.stereo,
    });
  }
}

export class Participant {
  constructor({ grant, socket, room, tokens, timing, autoSubscribe, log }) {
    this.sid = newSid("PA_");
    this.grant = grant;
    this.identity = grant.identity;
    this.name = grant.name;
    this.socket = socket;
    this.room = room;
    this.tokens = tokens;
    this.timing = timing;
    this.autoSubscribe = autoSubscribe;
    this.log = (text) => log(`${this.identity} in ${room.name}: ${text}`);
    this.state = ParticipantInfo_State.JOINED;
    this.version = 1;
    this.joinedAtMs = Date.now();
    this.tracks = new Map(); // track sid -> PublishedTrack
    this.ended = false;
    this.lastHeard = Date.now();
    this.queue = Promise.resolve();

    this.publisher = new PublisherPeer(
      this.log,
      (candidate) => this.trickle(candidate, SignalTarget.PUBLISHER),
      (track, transceiver) => room.trackArrived(this, track, transceiver),
    );
    this.subscriber = new SubscriberPeer(
      this.log,
      (candidate) => this.trickle(candidate, SignalTarget.SUBSCRIBER),
      (sdp, id, midToTrackId) => this.send("offer", new SessionDescription({ type: "offer", sdp, id, midToTrackId })),
    );
    this.subscriber.pc.connectionStateChange.subscribe((state) => {
      if (state === "connected" && this.state === ParticipantInfo_State.JOINED) {
        this.state = ParticipantInfo_State.ACTIVE;
        room.participantChanged(this);
      }
    });

    this.pingTimer = setInterval(() => {
      if (Date.now() - this.lastHeard > timing.pingTimeoutSeconds * 1000) {
        this.log("no ping within the timeout; dropped");
        this.end({ report: true });
      }
    }, 1000);
    this.scheduleRefresh();
  }

  info() {
    const sources = this.grant.canPublish ? this.grant.canPublishSources.map(sourceOfName) : [];
    return new ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      state: this.state,
      tracks: [...this.tracks.values()].filter((t) => t.arrived).map((t) => t.info()),
      joinedAt: BigInt(Math.floor(this.joinedAtMs / 1000)),
      joinedAtMs: BigInt(this.joinedAtMs),
      version: this.version,
      permission: new ParticipantPermission({
        canSubscribe: this.grant.canSubscribe,
        canPublish: this.grant.canPublish,
        canPublishData: this.grant.canPublishData,
        canPublishSources: sources,
      }),
      isPublisher: this.tracks.size > 0,
      kind: ParticipantInfo_Kind.STANDARD,
    });
  }

  mayPublish(source) {
    return this.grant.canPublish && this.grant.canPublishSources.map(sourceOfName).includes(source);
  }

  send(kind, value) {
    if (this.ended || this.socket.readyState !== this.socket.OPEN) return;
    this.socket.send(encodeResponse(kind, value));
  }

  trickle(candidate, target) {
    this.send("trickle", new TrickleRequest({ candidateInit: JSON.stringify(candidate), target }));
  }

  // Requests are handled one after another: an answer must not overtake its offer.
  receive(request) {
    this.lastHeard = Date.now();
    this.queue = this.queue
      .then(() => this.handle(request))
      .catch((error) => this.log(`${request.message.case} failed: ${error.message}`));
  }

  async handle({ message }) {
    if (this.ended) return;
    const { value } = message;
    switch (message.case) {
      case "offer": {
        const { sdp, sending } = await this.publisher.answer(value.sdp);
        this.send("answer", new SessionDescription({ type: "answer", sdp, id: value.id }));
        this.room.publisherRenegotiated(this, sending);
        return;
      }
      case "answer":
        return this.subscriber.accept(value.sdp);
      case "trickle": {
        const candidate = parseCandidate(value.candidateInit);
        const peer = value.target === SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
        return peer.addCandidate(candidate);
      }
      case "addTrack":
        return this.room.addTrack(this, value);
      case "mute":
        return this.room.muteTrack(this, value.sid, value.muted);
      case "subscription":
        return this.room.updateSubscription(this, value);
      case "leave":
        this.log("left");
        return this.end({ report: false });
      case "ping":
        return this.send("pong", value);
      case "pingReq":
        return this.send("pongResp", new Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }));
      default:
        // Layers, track settings, metadata and the like change nothing in a voice room.
        return;
    }
  }

  // The client keeps a token that lets it reconnect: a fresh one well before the old expires.
  scheduleRefresh() {
    const secondsLeft = this.grant.expiresAt - Math.floor(Date.now() / 1000);
    const ahead = Math.min(60, this.grant.lifetime / 2);
    const delayMs = Math.max(1000, (secondsLeft - ahead) * 1000);
    this.refreshTimer = setTimeout(() => {
      const token = this.tokens.refresh(this.grant);
      this.grant = this.tokens.verify(token);
      this.send("refreshToken", token);
      this.scheduleRefresh();
    }, delayMs);
  }

  // Ends the participant once: tells the client why (when it did not go itself), closes the
  // connections and takes it out of the room. `report`: it vanished without leaving.
  end({ report, reason }) {
    if (this.ended) return;
    if (reason !== undefined)
      this.send("leave", new LeaveRequest({ canReconnect: false, reason, action: LeaveRequest_Action.DISCONNECT }));
    this.ended = true;
    clearInterval(this.pingTimer);
    clearTimeout(this.refreshTimer);
    this.socket.close();
    this.publisher.close();
    this.subscriber.close();
    this.room.remove(this, { report });
  }
}
