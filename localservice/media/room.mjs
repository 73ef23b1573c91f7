// One media room: who is in it, what they publish, who receives what, and what everyone is
// told about it (participant updates, speakers, connection quality).
import {
  ConnectionQuality,
  ConnectionQualityInfo,
  ConnectionQualityUpdate,
  DisconnectReason,
  JoinResponse,
  ParticipantInfo_State,
  ParticipantUpdate,
  RequestResponse,
  RequestResponse_Reason,
  Room as RoomInfo,
  ServerInfo,
  ServerInfo_Edition,
  SpeakerInfo,
  SpeakersChanged,
  TrackPublishedResponse,
  TrackType,
  TrackUnpublishedResponse,
} from "@livekit/protocol";
import { newSid, PublishedTrack } from "./participant.mjs";
import { AUDIO_LEVEL_URI } from "./peers.mjs";
import { qualityOf, scoreOf, StreamStats } from "./quality.mjs";
import { Speakers } from "./speakers.mjs";

export const SERVER_VERSION = "1.0.0";
const SPEAKER_TICK_MS = 100;
const QUALITY_TICK_MS = 2000;

export class Room {
  constructor(name, { reporter, timing, protocolVersion, log, onEmpty }) {
    this.name = name;
    this.sid = newSid("RM_");
    this.createdAtMs = Date.now();
    this.reporter = reporter;
    this.timing = timing;
    this.protocolVersion = protocolVersion;
    this.log = log;
    this.onEmpty = onEmpty;
    this.participants = new Map(); // sid -> Participant
    this.speakers = new Speakers();
    this.qualities = new Map(); // sid -> ConnectionQuality last announced
    this.speakerTimer = setInterval(() => this.announceSpeakers(), SPEAKER_TICK_MS);
    this.qualityTimer = setInterval(() => this.announceQuality(), QUALITY_TICK_MS);
  }

  info() {
    return new RoomInfo({
      sid: this.sid,
      name: this.name,
      creationTime: BigInt(Math.floor(this.createdAtMs / 1000)),
      creationTimeMs: BigInt(this.createdAtMs),
      numParticipants: this.participants.size,
      numPublishers: [...this.participants.values()].filter((p) => p.tracks.size > 0).length,
    });
  }

  others(participant) {
    return [...this.participants.values()].filter((p) => p !== participant);
  }

  // A participant with the identity of one already here replaces it: the same user came back
  // before the old connection was noticed gone.
  async join(participant) {
    this.admitting = true;
    for (const other of this.others(participant)) {
      if (other.identity === participant.identity) {
        this.log(`${participant.identity} in ${this.name}: joined again; the old connection is closed`);
        other.end({ report: false, reason: DisconnectReason.DUPLICATE_IDENTITY });
      }
    }
    this.admitting = false;
    this.participants.set(participant.sid, participant);
    participant.send(
      "join",
      new JoinResponse({
        room: this.info(),
        participant: participant.info(),
        otherParticipants: this.others(participant).map((p) => p.info()),
        serverVersion: SERVER_VERSION,
        iceServers: [],
        subscriberPrimary: true,
        pingInterval: this.timing.pingIntervalSeconds,
        pingTimeout: this.timing.pingTimeoutSeconds,
        serverInfo: new ServerInfo({
          edition: ServerInfo_Edition.Standard,
          version: SERVER_VERSION,
          protocol: this.protocolVersion,
          nodeId: "zephrin-media",
        }),
      }),
    );
    this.broadcast("update", new ParticipantUpdate({ participants: [participant.info()] }), participant);
    this.qualities.set(participant.sid, ConnectionQuality.EXCELLENT);
    participant.send("connectionQuality", this.qualityUpdate([...this.qualities.keys()]));
    this.broadcast("connectionQuality", this.qualityUpdate([participant.sid]), participant);
    const speaking = this.speakers.current();
    if (speaking.length) participant.send("speakersChanged", speakersChanged(speaking));

    if (participant.autoSubscribe) {
      for (const other of this.others(participant))
        for (const track of other.tracks.values()) if (track.arrived) this.subscribe(participant, other, track, false);
    }
    this.log(`${participant.identity} joined ${this.name}`);
    this.reporter.participantJoined(this.name, participant.identity);
    await participant.subscriber.negotiate();
  }

  remove(participant, { report }) {
    if (this.participants.get(participant.sid) !== participant) return;
    this.participants.delete(participant.sid);
    this.qualities.delete(participant.sid);
    this.speakers.forget(participant.sid);
    for (const track of participant.tracks.values()) this.unsubscribeAll(track);
    for (const other of this.participants.values())
      for (const track of other.tracks.values()) track.downTracks.delete(participant.sid);

    participant.state = ParticipantInfo_State.DISCONNECTED;
    participant.version += 1;
    this.broadcast("update", new ParticipantUpdate({ participants: [participant.info()] }));
    this.log(`${participant.identity} ${report ? "vanished from" : "left"} ${this.name}`);
    if (report) this.reporter.participantGone(this.name, participant.identity);
    if (this.participants.size === 0 && !this.admitting) this.close();
  }

  close() {
    clearInterval(this.speakerTimer);
    clearInterval(this.qualityTimer);
    this.onEmpty(this);
  }

  // The server is going away: everyone is told, nobody is reported.
  shutDown() {
    for (const participant of [...this.participants.values()])
      participant.end({ report: false, reason: DisconnectReason.SERVER_SHUTDOWN });
  }

  broadcast(kind, value, except) {
    for (const participant of this.participants.values()) if (participant !== except) participant.send(kind, value);
  }

  participantChanged(participant) {
    participant.version += 1;
    this.broadcast("update", new ParticipantUpdate({ participants: [participant.info()] }));
  }

  // A publish the token allows is answered with track_published; the media follows on the
  // publisher connection. Anything else is refused and never reaches the others.
  addTrack(participant, request) {
    const refuse = (reason, message) => {
      this.log(`${participant.identity} in ${this.name}: publish refused: ${message}`);
      participant.send(
        "requestResponse",
        new RequestResponse({ reason, message, request: { case: "addTrack", value: request } }),
      );
    };
    if (!participant.mayPublish(request.source))
      return refuse(RequestResponse_Reason.NOT_ALLOWED, "not allowed to publish this source");
    if (request.type === TrackType.DATA) return refuse(RequestResponse_Reason.UNSUPPORTED_TYPE, "data tracks are not supported");
    if ([...participant.tracks.values()].some((t) => t.cid === request.cid))
      return refuse(RequestResponse_Reason.LIMIT_EXCEEDED, "a track with this cid is already published");
    const track = new PublishedTrack(request, newSid("TR_"));
    participant.tracks.set(track.sid, track);
    participant.send("trackPublished", new TrackPublishedResponse({ cid: request.cid, track: track.info() }));
  }

  // Media arrived for an announced track: matched by the msid's track id (the cid), else the
  // oldest announced track of that kind.
  trackArrived(participant, mediaTrack, transceiver) {
    const waiting = [...participant.tracks.values()].filter((t) => !t.arrived);
    const track =
      waiting.find((t) => t.cid === transceiver.receiver.remoteTrackId) ??
      waiting.find((t) => (t.type === TrackType.AUDIO ? "audio" : "video") === mediaTrack.kind);
    if (!track) {
      this.log(`${participant.identity} in ${this.name}: media for no announced track; not forwarded`);
      return;
    }
    track.transceiver = transceiver;
    track.kind = mediaTrack.kind;
    track.mid = transceiver.mid ?? "";
    const codec = transceiver.codecs?.[0];
    track.mimeType = codec?.mimeType?.toLowerCase() ?? (mediaTrack.kind === "audio" ? "audio/opus" : "video/vp8");
    track.stats = new StreamStats(codec?.clockRate ?? (mediaTrack.kind === "audio" ? 48000 : 90000));
    mediaTrack.onReceiveRtp.subscribe((packet, extensions) => {
      track.stats.add(packet.header.sequenceNumber, packet.header.timestamp, Date.now());
      const level = extensions?.[AUDIO_LEVEL_URI];
      if (level && !track.muted && track.kind === "audio") this.speakers.observe(participant.sid, level.level);
      for (const downTrack of track.downTracks.values()) downTrack.forward(packet, level);
    });
    this.participantChanged(participant);
    for (const other of this.others(participant)) if (other.autoSubscribe) this.subscribe(other, participant, track);
  }

  // After the client's new offer: tracks whose m-line no longer sends are unpublished.
  publisherRenegotiated(participant, sendingMids) {
    const gone = [...participant.tracks.values()].filter((t) => t.arrived && !sendingMids.has(t.mid));
    for (const track of gone) {
      participant.tracks.delete(track.sid);
      this.unsubscribeAll(track);
      participant.send("trackUnpublished", new TrackUnpublishedResponse({ trackSid: track.sid }));
    }
    if (gone.length) this.participantChanged(participant);
  }

  muteTrack(participant, trackSid, muted) {
    const track = participant.tracks.get(trackSid);
    if (!track || track.muted === muted) return;
    track.muted = muted;
    if (muted) this.speakers.forget(participant.sid);
    if (track.arrived) this.participantChanged(participant);
  }

  updateSubscription(subscriber, request) {
    const sids = new Set([...request.trackSids, ...request.participantTracks.flatMap((p) => p.trackSids)]);
    for (const publisher of this.others(subscriber)) {
      for (const track of publisher.tracks.values()) {
        if (!sids.has(track.sid)) continue;
        if (request.subscribe) this.subscribe(subscriber, publisher, track);
        else this.unsubscribe(subscriber, track);
      }
    }
  }

  subscribe(subscriber, publisher, track, negotiate = true) {
    if (!subscriber.grant.canSubscribe || !track.arrived || track.downTracks.has(subscriber.sid)) return;
    const downTrack = subscriber.subscriber.addDownTrack(track.kind, publisher.sid, track.sid);
    track.downTracks.set(subscriber.sid, downTrack);
    if (track.kind === "video" && track.transceiver.receiver.track?.ssrc)
      track.transceiver.receiver.sendRtcpPLI(track.transceiver.receiver.track.ssrc).catch(() => {});
    if (negotiate) this.renegotiate(subscriber);
  }

  unsubscribe(subscriber, track) {
    const downTrack = track.downTracks.get(subscriber.sid);
    if (!downTrack) return;
    track.downTracks.delete(subscriber.sid);
    subscriber.subscriber.removeDownTrack(downTrack);
    this.renegotiate(subscriber);
  }

  unsubscribeAll(track) {
    for (const subscriberSid of [...track.downTracks.keys()]) {
      const subscriber = this.participants.get(subscriberSid);
      if (subscriber) this.unsubscribe(subscriber, track);
    }
    track.downTracks.clear();
  }

  renegotiate(subscriber) {
    subscriber.subscriber.negotiate().catch((error) => subscriber.log(`offer failed: ${error.message}`));
  }

  announceSpeakers() {
    const changed = this.speakers.changes();
    if (changed.length) this.broadcast("speakersChanged", speakersChanged(changed));
  }

  // Each publisher's worst stream decides its quality; changes go to everyone.
  announceQuality() {
    const changed = [];
    for (const participant of this.participants.values()) {
      let quality = ConnectionQuality.EXCELLENT;
      for (const track of participant.tracks.values()) {
        if (track.stats) quality = Math.min(quality, qualityOf(track.stats.take()));
      }
      if (this.qualities.get(participant.sid) !== quality) {
        this.qualities.set(participant.sid, quality);
        changed.push(participant.sid);
      }
    }
    if (changed.length) this.broadcast("connectionQuality", this.qualityUpdate(changed));
  }

  qualityUpdate(sids) {
    return new ConnectionQualityUpdate({
      updates: sids.map((sid) => {
        const quality = this.qualities.get(sid);
        return new ConnectionQualityInfo({ participantSid: sid, quality, score: scoreOf(quality) });
      }),
    });
  }
}

function speakersChanged(speakers) {
  return new SpeakersChanged({ speakers: speakers.map((s) => new SpeakerInfo(s)) });
}
