// The two peer connections of a participant, as the room protocol pairs them: the publisher,
// where the client offers what it sends, and the subscriber, where the server offers what the
// others send. Loopback only: one host candidate on 127.0.0.1, no STUN, no TURN.
import {
  RTCPeerConnection,
  RtpHeader,
  RtpPacket,
  SessionDescription as Sdp,
  useAudioLevelIndication,
  useOPUS,
  useSdesMid,
  useVP8,
} from "werift";

export const AUDIO_LEVEL_URI = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

function peerConfig() {
  return {
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: ["127.0.0.1"],
    iceInterfaceAddresses: { udp4: "127.0.0.1" },
    codecs: {
      audio: [useOPUS({ payloadType: 111 })],
      video: [useVP8({ payloadType: 96 })],
    },
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      video: [useSdesMid()],
    },
  };
}

class Peer {
  // onCandidate(candidateInit): a local candidate to trickle to the client
  constructor(log, onCandidate) {
    this.log = log;
    this.pc = new RTCPeerConnection(peerConfig());
    this.pendingCandidates = [];
    this.pc.onIceCandidate.subscribe((candidate) => {
      if (candidate) onCandidate(candidate.toJSON());
    });
  }

  // Candidates that come before the remote description wait for it.
  async addCandidate(candidate) {
    if (!this.pc.remoteDescription) {
      this.pendingCandidates.push(candidate);
      return;
    }
    await this.pc.addIceCandidate(candidate);
  }

  async flushCandidates() {
    const pending = this.pendingCandidates.splice(0);
    for (const candidate of pending) {
      try {
        await this.pc.addIceCandidate(candidate);
      } catch (error) {
        this.log(`a trickled candidate was refused: ${error.message}`);
      }
    }
  }

  get connected() {
    return this.pc.connectionState === "connected";
  }

  close() {
    return this.pc.close().catch(() => {});
  }
}

// What the client publishes. A track appears on `onTrack(track, transceiver)` once its offer
// is answered; `answer` says which mids the client still sends.
export class PublisherPeer extends Peer {
  constructor(log, onCandidate, onTrack) {
    super(log, onCandidate);
    this.seen = new Set();
    this.pc.ontrack = ({ track, transceiver }) => {
      // Every renegotiation repeats the event for tracks already there.
      if (this.seen.has(transceiver)) return;
      this.seen.add(transceiver);
      onTrack(track, transceiver);
    };
  }

  // Answers the client's offer; returns the answer's SDP and the mids the offer sends on.
  async answer(sdp) {
    await this.pc.setRemoteDescription({ type: "offer", sdp });
    await this.flushCandidates();
    await this.pc.setLocalDescription(await this.pc.createAnswer());
    const sending = new Set(
      Sdp.parse(sdp)
        .media.filter((m) => m.port !== 0 && ["sendonly", "sendrecv"].includes(m.direction ?? "sendrecv"))
        .map((m) => m.rtp.muxId),
    );
    return { sdp: this.pc.localDescription.sdp, sending };
  }
}

// What the client receives: one send-only transceiver per track of the others. Offers go one
// at a time; changes while one is out are folded into the next.
export class SubscriberPeer extends Peer {
  constructor(log, onCandidate, sendOffer) {
    super(log, onCandidate);
    this.sendOffer = sendOffer;
    this.offerId = 0;
    this.awaitingAnswer = false;
    this.again = false;
    // The client reads data sent by the room here; the m=application line must exist from
    // the first offer on.
    this.pc.createDataChannel("_reliable", { ordered: true });
    this.pc.createDataChannel("_lossy", { ordered: false, maxRetransmits: 0 });
  }

  // A transceiver that forwards one track; the client learns whose it is from the msid.
  addDownTrack(kind, participantSid, trackSid) {
    const transceiver = this.pc.addTransceiver(kind, { direction: "sendonly" });
    transceiver.sender.trackId = trackSid;
    transceiver.sender.streamId = `${participantSid}|${trackSid}`;
    return new DownTrack(transceiver);
  }

  removeDownTrack(downTrack) {
    try {
      this.pc.removeTrack(downTrack.transceiver.sender);
    } catch (error) {
      this.log(`removing a forwarded track: ${error.message}`);
    }
  }

  async negotiate() {
    if (this.awaitingAnswer) {
      this.again = true;
      return;
    }
    this.awaitingAnswer = true;
    this.again = false;
    await this.pc.setLocalDescription(await this.pc.createOffer());
    this.offerId += 1;
    const midToTrackId = {};
    for (const transceiver of this.pc.getTransceivers()) {
      if (transceiver.mid && transceiver.direction === "sendonly")
        midToTrackId[transceiver.mid] = transceiver.sender.trackId;
    }
    this.sendOffer(this.pc.localDescription.sdp, this.offerId, midToTrackId);
  }

  async accept(sdp) {
    if (!this.awaitingAnswer) {
      this.log("an answer came without an offer; ignored");
      return;
    }
    await this.pc.setRemoteDescription({ type: "answer", sdp });
    await this.flushCandidates();
    this.awaitingAnswer = false;
    if (this.again) await this.negotiate();
  }
}

// One published track on its way to one subscriber. Packets keep their payload, sequence and
// timing; the header extensions are the subscriber connection's own.
export class DownTrack {
  constructor(transceiver) {
    this.transceiver = transceiver;
  }

  forward(packet, audioLevel) {
    const sender = this.transceiver.sender;
    const levelId = sender.headerExtensions?.find((e) => e.uri === AUDIO_LEVEL_URI)?.id;
    const extensions = [];
    if (levelId !== undefined && audioLevel)
      extensions.push({ id: levelId, payload: Buffer.from([(audioLevel.v ? 0x80 : 0) | audioLevel.level]) });
    const header = new RtpHeader({
      payloadType: packet.header.payloadType,
      marker: packet.header.marker,
      sequenceNumber: packet.header.sequenceNumber,
      timestamp: packet.header.timestamp,
      ssrc: packet.header.ssrc,
      extension: extensions.length > 0,
      extensions,
    });
    sender.sendRtp(new RtpPacket(header, packet.payload)).catch(() => {});
  }
}
