// A room client for the tests, on werift like the server but written from the protocol's side:
// the signalling socket, a publisher connection that offers, a subscriber connection that answers.
import {
  AddTrackRequest,
  LeaveRequest,
  Ping,
  SessionDescription,
  SignalRequest,
  SignalResponse,
  SignalTarget,
  TrackSource,
  TrackType,
  TrickleRequest,
  MuteTrackRequest,
} from "@livekit/protocol";
import {
  RTCPeerConnection,
  RtpHeader,
  RtpPacket,
  serializeAudioLevelIndication,
  useAudioLevelIndication,
  useOPUS,
  useSdesMid,
} from "werift";
import WebSocket from "ws";

const AUDIO_LEVEL_URI = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
const WAIT_MS = 20000;

function peer() {
  return new RTCPeerConnection({
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: ["127.0.0.1"],
    iceInterfaceAddresses: { udp4: "127.0.0.1" },
    codecs: { audio: [useOPUS({ payloadType: 111 })] },
    headerExtensions: { audio: [useSdesMid(), useAudioLevelIndication()] },
  });
}

function connected(pc) {
  return new Promise((resolve) => {
    if (pc.connectionState === "connected") return resolve();
    pc.connectionStateChange.subscribe((state) => state === "connected" && resolve());
  });
}

export function rtcUrl(baseUrl, token, extra = {}) {
  const query = new URLSearchParams({
    access_token: token,
    auto_subscribe: "1",
    sdk: "js",
    version: "2.0.0",
    protocol: "15",
    adaptive_stream: "0",
    ...extra,
  });
  return `${baseUrl}/rtc?${query}`;
}

// Resolves when `predicate` holds for one of the values `list` has or gets.
class Inbox {
  constructor() {
    this.items = [];
    this.waiters = [];
  }

  push(item) {
    this.items.push(item);
    this.waiters = this.waiters.filter((waiter) => !waiter.check(item));
  }

  waitFor(predicate, what) {
    const found = this.items.find(predicate);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), WAIT_MS);
      timer.unref();
      this.waiters.push({
        check: (item) => {
          if (!predicate(item)) return false;
          clearTimeout(timer);
          resolve(item);
          return true;
        },
      });
    });
  }
}

export class RoomClient {
  // Connects and resolves once the subscriber connection is up, as the official client does:
  // it is the primary one.
  static async connect(baseUrl, token, extra = {}) {
    const client = new RoomClient();
    await client.open(rtcUrl(baseUrl, token, extra));
    client.join = await client.next("join");
    await connected(client.subscriber);
    return client;
  }

  constructor() {
    this.inbox = new Inbox(); // {case, value} of every SignalResponse
    this.received = new Inbox(); // {trackSid, streamId, packets} per incoming track
    this.publisher = peer();
    this.subscriber = peer();
    this.publisher.onIceCandidate.subscribe((c) => c && this.trickle(c, SignalTarget.PUBLISHER));
    this.subscriber.onIceCandidate.subscribe((c) => c && this.trickle(c, SignalTarget.SUBSCRIBER));
    this.subscriber.ontrack = ({ track, transceiver }) => {
      const incoming = {
        trackSid: transceiver.receiver.remoteTrackId,
        streamId: transceiver.receiver.remoteStreamId,
        packets: new Inbox(),
      };
      track.onReceiveRtp.subscribe((packet, extensions) =>
        incoming.packets.push({ payload: Buffer.from(packet.payload), level: extensions?.[AUDIO_LEVEL_URI] }),
      );
      this.received.push(incoming);
    };
    this.queue = Promise.resolve();
  }

  open(url) {
    return new Promise((resolve, reject) => {
      this.socket = new WebSocket(url);
      this.socket.binaryType = "nodebuffer";
      this.socket.once("open", resolve);
      this.socket.once("error", reject);
      this.closed = new Promise((done) => this.socket.once("close", done));
      this.socket.on("message", (data) => {
        const { message } = SignalResponse.fromBinary(new Uint8Array(data));
        this.inbox.push(message);
        this.queue = this.queue.then(() => this.react(message)).catch(() => {});
      });
    });
  }

  async react({ case: kind, value }) {
    if (kind === "offer") {
      await this.subscriber.setRemoteDescription({ type: "offer", sdp: value.sdp });
      await this.subscriber.setLocalDescription(await this.subscriber.createAnswer());
      this.send("answer", new SessionDescription({ type: "answer", sdp: this.subscriber.localDescription.sdp, id: value.id }));
    } else if (kind === "answer") {
      await this.publisher.setRemoteDescription({ type: "answer", sdp: value.sdp });
    } else if (kind === "trickle") {
      const pc = value.target === SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
      if (pc.remoteDescription) await pc.addIceCandidate(JSON.parse(value.candidateInit));
    }
  }

  send(kind, value) {
    this.socket.send(new SignalRequest({ message: { case: kind, value } }).toBinary());
  }

  trickle(candidate, target) {
    if (this.socket.readyState === WebSocket.OPEN)
      this.send("trickle", new TrickleRequest({ candidateInit: JSON.stringify(candidate.toJSON()), target }));
  }

  // The first message of a kind (received already or to come) that passes `predicate`.
  next(kind, predicate = () => true) {
    return this.inbox.waitFor((m) => m.case === kind && predicate(m.value), kind).then((m) => m.value);
  }

  // The first participant update about `sid` that passes `predicate`.
  update(sid, predicate = () => true) {
    return this.next("update", (u) => u.participants.some((p) => p.sid === sid && predicate(p))).then((u) =>
      u.participants.find((p) => p.sid === sid),
    );
  }

  // Announces a track; resolves to {refused} with the server's RequestResponse, or to a
  // publication whose packets go out with `send`.
  async publishAudio({ source = TrackSource.MICROPHONE, cid = `mic-${Math.random()}` } = {}) {
    this.send("addTrack", new AddTrackRequest({ cid, name: "microphone", type: TrackType.AUDIO, source }));
    const answer = await Promise.race([
      this.next("trackPublished", (p) => p.cid === cid).then((published) => ({ published })),
      this.next("requestResponse", (r) => r.request.value?.cid === cid).then((refused) => ({ refused })),
    ]);
    if (answer.refused) return answer;
    const transceiver = this.publisher.addTransceiver("audio", { direction: "sendonly" });
    transceiver.sender.trackId = cid;
    transceiver.sender.streamId = "microphone-stream";
    await this.publisher.setLocalDescription(await this.publisher.createOffer());
    this.send("offer", new SessionDescription({ type: "offer", sdp: this.publisher.localDescription.sdp, id: 1 }));
    await this.next("answer");
    await this.queue;
    await connected(this.publisher);
    return new Publication(answer.published.track, transceiver.sender);
  }

  mute(trackSid, muted) {
    this.send("mute", new MuteTrackRequest({ sid: trackSid, muted }));
  }

  ping(timestamp) {
    this.send("pingReq", new Ping({ timestamp: BigInt(timestamp) }));
  }

  // Leaves the way a client does: a leave request, then the socket closes.
  async leave() {
    this.send("leave", new LeaveRequest({}));
    this.socket.close();
    await this.closed;
    await this.stop();
  }

  // The socket drops without a word, like a crash or a cut cable.
  async drop() {
    this.socket.terminate();
    await this.closed;
    await this.stop();
  }

  async stop() {
    clearInterval(this.sending);
    await this.publisher.close().catch(() => {});
    await this.subscriber.close().catch(() => {});
  }
}

// An audio track being published: Opus-shaped payloads (the server never decodes them) with
// an audio level in every packet.
export class Publication {
  constructor(track, sender) {
    this.track = track;
    this.sender = sender;
    this.sequenceNumber = 1000;
    this.timestamp = 0;
  }

  sendPacket(payload, dBov = 127) {
    const levelId = this.sender.headerExtensions.find((e) => e.uri === AUDIO_LEVEL_URI)?.id;
    const header = new RtpHeader({
      payloadType: 111,
      sequenceNumber: this.sequenceNumber++ & 0xffff,
      timestamp: (this.timestamp += 960),
      ssrc: this.sender.ssrc,
      extension: levelId !== undefined,
      extensions: levelId !== undefined ? [{ id: levelId, payload: serializeAudioLevelIndication(dBov) }] : [],
    });
    return this.sender.sendRtp(new RtpPacket(header, payload));
  }

  // Keeps sending every 20 ms until stopped; `level()` gives each packet's -dBov.
  stream(level, payload = Buffer.from([0xfc, 0xff, 0xfe])) {
    this.stopStream();
    this.timer = setInterval(() => this.sendPacket(payload, level()).catch(() => {}), 20);
  }

  stopStream() {
    clearInterval(this.timer);
  }
}
