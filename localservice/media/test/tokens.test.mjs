// Who gets in: room tokens checked on the validate path and on the signalling socket alike.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import WebSocket from "ws";
import { RoomTokens } from "../tokens.mjs";
import { newSecret, roomClaims, startMediaServer } from "./support/media_process.mjs";
import { rtcUrl } from "./support/room_client.mjs";

const ROOM = "conversation:0190a1b2-call";
const now = () => Math.floor(Date.now() / 1000);

// [name, token made from the server's key, reason the server gives]
const refusals = [
  ["a token signed with another key", () => new RoomTokens(newSecret()).signClaims(roomClaims("u1", ROOM)), "invalid token signature"],
  ["an expired token", (t) => t.signClaims(roomClaims("u1", ROOM, { exp: now() - 60 })), "token expired"],
  ["a token not valid yet", (t) => t.signClaims(roomClaims("u1", ROOM, { nbf: now() + 120 })), "token not valid yet"],
  ["a token without roomJoin", (t) => t.signClaims(roomClaims("u1", ROOM, { video: { roomJoin: false } })), "token does not allow joining a room"],
  ["a token for a room the service never names", (t) => t.signClaims(roomClaims("u1", "lobby")), "token names no known room"],
  ["a token of another API key", (t) => t.signClaims(roomClaims("u1", ROOM, { iss: "someone-else" })), "unknown API key"],
  ["a token without identity", (t) => t.signClaims(roomClaims("", ROOM)), "token has no identity"],
  ["a token with its signature cut off", (t) => t.signClaims(roomClaims("u1", ROOM)).replace(/\.[^.]+$/, "."), "invalid token signature"],
  ["no token", () => "", "missing access token"],
  ["an unsigned token", (t) => t.signClaims(roomClaims("u1", ROOM)).replace(/^[^.]+/, Buffer.from('{"alg":"none"}').toString("base64url")), "unsupported token algorithm"],
];

describe("room tokens", () => {
  let server;
  before(async () => {
    server = await startMediaServer();
  });
  after(() => server.stop());

  const validate = (token) => fetch(`${server.httpUrl}/rtc/validate?access_token=${encodeURIComponent(token)}`);
  // The HTTP status the upgrade was answered with.
  const upgrade = (token) =>
    new Promise((resolve) => {
      const socket = new WebSocket(rtcUrl(server.url, token));
      socket.once("unexpected-response", (_, response) => {
        let body = "";
        response.on("data", (chunk) => (body += chunk));
        response.on("end", () => resolve({ status: response.statusCode, body }));
      });
      socket.once("open", () => {
        socket.terminate();
        resolve({ status: 101 });
      });
    });

  test("a token the local service issued is accepted", async () => {
    const token = server.tokens.signClaims(roomClaims("u1", ROOM));
    const response = await validate(token);
    assert.equal(response.status, 200);
    assert.equal((await upgrade(token)).status, 101);
  });

  for (const [name, make, reason] of refusals) {
    test(`${name} is refused with its reason`, async () => {
      const token = make(server.tokens);
      const response = await validate(token);
      assert.equal(response.status, 401);
      assert.equal(await response.text(), reason);
      assert.deepEqual(await upgrade(token), { status: 401, body: reason });
    });
  }

  test("the grant reads what the local service writes", () => {
    const tokens = new RoomTokens(newSecret());
    const grant = tokens.verify(
      tokens.signClaims(roomClaims("u2", ROOM, { video: { canPublishSources: ["screen_share", "bogus"] } })),
    );
    assert.equal(grant.identity, "u2");
    assert.equal(grant.room, ROOM);
    assert.deepEqual(grant.canPublishSources, ["screen_share"]);
    assert.equal(grant.canSubscribe, true);
  });

  test("a refreshed token keeps the grant and moves the expiry", () => {
    let clock = 1_000_000;
    const tokens = new RoomTokens(newSecret(), () => clock);
    const first = tokens.verify(tokens.signClaims(roomClaims("u3", ROOM, { iat: clock, nbf: clock, exp: clock + 600 })));
    clock += 550;
    const second = tokens.verify(tokens.refresh(first));
    assert.equal(second.expiresAt, clock + 600);
    assert.notEqual(second.claims.jti, first.claims.jti);
    assert.deepEqual(second.claims.video, first.claims.video);
    assert.equal(second.name, first.name);
  });
});
