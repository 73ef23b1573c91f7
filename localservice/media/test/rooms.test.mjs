// The media server as a process, with werift clients in its rooms.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  ConnectionQuality,
  DisconnectReason,
  ParticipantInfo_State,
  RequestResponse_Reason,
  SignalTarget,
  TrackSource,
} from "@livekit/protocol";
import { reportBearer } from "../reporter.mjs";
import { startMediaServer, startReportReceiver, roomClaims } from "./support/media_process.mjs";
import { RoomClient } from "./support/room_client.mjs";

const ROOM = "channel:0190a1b2-voice";

describe("a room with two clients", () => {
  let server;
  let reports;
  const clients = [];
  const join = async (identity, change = {}, room = ROOM) => {
    const client = await RoomClient.connect(server.url, server.tokens.signClaims(roomClaims(identity, room, change)));
    clients.push(client);
    return client;
  };

  before(async () => {
    reports = await startReportReceiver();
    server = await startMediaServer({ args: ["--report-url", reports.url] });
  });
  after(async () => {
    for (const client of clients) await client.stop();
    await server.stop();
    await reports.close();
  });

  test("the join response has the room, the participant and what the client needs", async () => {
    const ada = await join("ada");
    const { join: response } = ada;
    assert.equal(response.room.name, ROOM);
    assert.equal(response.participant.identity, "ada");
    assert.equal(response.participant.name, "Name of ada");
    assert.match(response.participant.sid, /^PA_/);
    assert.deepEqual(response.participant.permission.canPublishSources, [TrackSource.MICROPHONE, TrackSource.CAMERA]);
    assert.equal(response.subscriberPrimary, true);
    assert.deepEqual(response.iceServers, []);
    assert.ok(response.pingInterval > 0 && response.pingTimeout > response.pingInterval);
    assert.deepEqual(response.otherParticipants, []);

    const quality = await ada.next("connectionQuality");
    assert.deepEqual(
      quality.updates.map((u) => [u.participantSid, u.quality]),
      [[response.participant.sid, ConnectionQuality.EXCELLENT]],
    );
    const offer = await ada.next("offer");
    assert.equal(offer.type, "offer");
    assert.match(offer.sdp, /m=application/, "the data channels are in the first offer");

    const pong = ada.next("pongResp");
    ada.ping(123456);
    assert.equal((await pong).lastPingTimestamp, 123456n);
    await ada.leave();
  });

  test("each hears the other: Opus packets are forwarded unchanged, with their speaker", async () => {
    const bob = await join("bob");
    const cleo = await join("cleo");
    const bobSid = bob.join.participant.sid;
    const cleoSid = cleo.join.participant.sid;
    assert.deepEqual(
      cleo.join.otherParticipants.map((p) => p.identity),
      ["bob"],
    );
    await bob.update(cleoSid, (p) => p.state === ParticipantInfo_State.JOINED || p.state === ParticipantInfo_State.ACTIVE);

    const bobMic = await bob.publishAudio();
    const cleoMic = await cleo.publishAudio();
    const bobTrack = bobMic.track.sid;
    const cleoTrack = cleoMic.track.sid;
    // Each learns of the other's track...
    const seenByCleo = await cleo.update(bobSid, (p) => p.tracks.some((t) => t.sid === bobTrack));
    assert.equal(seenByCleo.tracks[0].source, TrackSource.MICROPHONE);
    assert.equal(seenByCleo.tracks[0].mimeType, "audio/opus");
    await bob.update(cleoSid, (p) => p.tracks.some((t) => t.sid === cleoTrack));

    // ...and gets it on the subscriber connection, labelled with whose it is.
    bobMic.stream(() => 20, Buffer.from("bob-opus-frame"));
    cleoMic.stream(() => 20, Buffer.from("cleo-opus-frame"));
    const atCleo = await cleo.received.waitFor((t) => t.trackSid === bobTrack, "bob's track");
    assert.equal(atCleo.streamId, `${bobSid}|${bobTrack}`);
    const atBob = await bob.received.waitFor((t) => t.trackSid === cleoTrack, "cleo's track");
    const packetAtCleo = await atCleo.packets.waitFor(() => true, "a packet from bob");
    assert.deepEqual(packetAtCleo.payload, Buffer.from("bob-opus-frame"));
    const packetAtBob = await atBob.packets.waitFor(() => true, "a packet from cleo");
    assert.deepEqual(packetAtBob.payload, Buffer.from("cleo-opus-frame"));

    // Loud packets make both speakers; the server tells both clients.
    for (const client of [bob, cleo]) {
      const speaking = new Set();
      await client.next("speakersChanged", (s) => {
        for (const speaker of s.speakers) if (speaker.active) speaking.add(speaker.sid);
        return speaking.has(bobSid) && speaking.has(cleoSid);
      });
    }
    // Silence ends bob's turn after the hold; cleo still speaks.
    bobMic.stream(() => 127, Buffer.from("bob-opus-frame"));
    const quiet = await cleo.next("speakersChanged", (s) => s.speakers.some((x) => x.sid === bobSid && !x.active));
    assert.ok(!quiet.speakers.some((x) => x.sid === cleoSid && !x.active));

    // A muted track shows as muted to the others.
    bob.mute(bobTrack, true);
    await cleo.update(bobSid, (p) => p.tracks.some((t) => t.sid === bobTrack && t.muted));

    // Bob leaves: cleo sees him go, and nothing is reported about a proper leave.
    bobMic.stopStream();
    await bob.leave();
    await cleo.update(bobSid, (p) => p.state === ParticipantInfo_State.DISCONNECTED);
    cleoMic.stopStream();
    await cleo.leave();
    assert.deepEqual(
      reports.reports.filter((r) => r.path.endsWith("participant-gone")),
      [],
    );
  });

  test("a publish the token does not allow is refused and never reaches the others", async () => {
    const dana = await join("dana", { video: { canPublish: true, canPublishSources: ["screen_share"] } });
    const eli = await join("eli");
    const refused = await dana.publishAudio({ source: TrackSource.MICROPHONE });
    assert.equal(refused.refused.reason, RequestResponse_Reason.NOT_ALLOWED);
    const listener = await join("fay", { video: { canPublish: false, canPublishSources: [] } });
    assert.equal(listener.join.participant.permission.canPublish, false);
    const silent = await listener.publishAudio();
    assert.equal(silent.refused.reason, RequestResponse_Reason.NOT_ALLOWED);
    const danaAsSeen = listener.join.otherParticipants.find((p) => p.identity === "dana");
    assert.deepEqual(danaAsSeen.tracks, []);
    assert.equal(dana.inbox.items.filter((m) => m.case === "trackPublished").length, 0);
    for (const client of [dana, eli, listener]) await client.leave();
  });

  test("a dropped socket is reported to the local service, signed with the key", async () => {
    const gus = await join("gus");
    const hal = await join("hal");
    await gus.update(hal.join.participant.sid);
    await hal.drop();
    const report = await reports.waitFor((r) => r.path === "/api/_media/participant-gone");
    assert.deepEqual(report.body, { room: ROOM, identity: "hal" });
    assert.equal(report.authorization, `Bearer ${reportBearer(server.secret)}`);
    await gus.update(hal.join.participant.sid, (p) => p.state === ParticipantInfo_State.DISCONNECTED);
    assert.ok(reports.reports.some((r) => r.path === "/api/_media/participant-joined" && r.body.identity === "gus"));
    await gus.leave();
  });

  test("joining again replaces the old connection without reporting it gone", async () => {
    const first = await join("ivy");
    const second = await join("ivy");
    const leave = await first.next("leave");
    assert.equal(leave.reason, DisconnectReason.DUPLICATE_IDENTITY);
    await first.closed;
    await second.leave();
    assert.ok(!reports.reports.some((r) => r.path.endsWith("participant-gone") && r.body.identity === "ivy"));
  });

  test("a token about to expire is replaced by a fresh one", async () => {
    const now = Math.floor(Date.now() / 1000);
    const jo = await join("jo", { nbf: now, iat: now, exp: now + 8 });
    const token = await jo.next("refreshToken");
    const grant = server.tokens.verify(token);
    assert.equal(grant.identity, "jo");
    assert.equal(grant.room, ROOM);
    assert.ok(grant.expiresAt > now + 8);
    await jo.leave();
  });

  test("trickled candidates name the connection they belong to", async () => {
    const kim = await join("kim");
    const candidate = await kim.next("trickle");
    assert.equal(candidate.target, SignalTarget.SUBSCRIBER);
    assert.match(JSON.parse(candidate.candidateInit).candidate, / 127\.0\.0\.1 \d+ typ host/);
    await kim.leave();
  });
});

describe("a server whose parent goes away", () => {
  test("closing its standard input tells everyone in its rooms and stops it, reporting nobody", async () => {
    const reports = await startReportReceiver();
    const server = await startMediaServer({ args: ["--report-url", reports.url] });
    const client = await RoomClient.connect(server.url, server.tokens.signClaims(roomClaims("lee", ROOM)));
    await reports.waitFor((r) => r.path === "/api/_media/participant-joined");
    server.child.stdin.end();
    const leave = await client.next("leave");
    assert.equal(leave.reason, DisconnectReason.SERVER_SHUTDOWN);
    assert.equal(await server.exited, 0);
    await client.stop();
    await reports.close();
    assert.deepEqual(
      reports.reports.map((r) => r.path),
      ["/api/_media/participant-joined"],
    );
  });
});
