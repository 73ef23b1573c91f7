// The whole way: zephrin-localservice starts this media server, a voice join hands out its URL
// and a token it accepts, and a client that vanishes is dropped from the roster after the grace.
// Runs where ZEPHRIN_LOCALSERVICE names the service's binary (the ctest wrapper sets it).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { RoomClient } from "./support/room_client.mjs";

const binary = process.env.ZEPHRIN_LOCALSERVICE;
const script = fileURLToPath(new URL("../server.mjs", import.meta.url));
const GRACE_MS = 15000;

describe("started by the local service", { skip: !binary && "ZEPHRIN_LOCALSERVICE is not set" }, () => {
  let service;
  let exited;
  let log = "";
  let origin;
  let dataDir;

  const api = async (method, route, { token, body } = {}) => {
    const response = await fetch(`${origin}/api${route}`, {
      method,
      headers: {
        "Content-Type": "application/json",
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, json: text ? JSON.parse(text) : null };
  };

  before(async () => {
    dataDir = mkdtempSync(path.join(tmpdir(), "zephrin-media-"));
    service = spawn(binary, [
      "--port", "0", "--data", dataDir, "--seed", "demo", "--test-controls", "--media-server", script,
    ]);
    service.stderr.on("data", (chunk) => (log += chunk));
    exited = new Promise((resolve) => service.once("exit", resolve));
    origin = await new Promise((resolve, reject) => {
      let out = "";
      service.stdout.on("data", (chunk) => {
        out += chunk;
        const match = /zephrin-localservice listening on (http:\/\/\S+)/.exec(out);
        if (match) resolve(match[1]);
      });
      exited.then((code) => reject(new Error(`the local service exited with ${code}: ${log}`)));
    });
  });

  after(async () => {
    service.kill("SIGTERM");
    await exited;
    rmSync(dataDir, { recursive: true, force: true });
  });

  test("a vanished client leaves the roster after the grace, its media server started and stopped with the service", async () => {
    assert.match(log, /media server ready at ws:\/\/127\.0\.0\.1:\d+/);
    const login = await api("POST", "/auth/login", { body: { identifier: "demo", password: "demo-password" } });
    assert.equal(login.status, 200);
    const token = login.json.accessToken;
    const conversations = await api("GET", "/conversations", { token });
    const call = conversations.json.find((c) => c.type === "direct").id;
    const roster = async () =>
      (await api("GET", `/conversations/${call}/voice/participants`, { token })).json.map((p) => p.userId);

    const grant = await api("POST", `/conversations/${call}/voice/join`, { token });
    assert.equal(grant.status, 200);
    assert.match(grant.json.url, /^ws:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(log.includes(grant.json.url), "the URL handed out is the started media server's");
    assert.ok(!log.includes(grant.json.token), "the room token is not logged");

    const client = await RoomClient.connect(grant.json.url, grant.json.token);
    const me = client.join.participant.identity;
    assert.deepEqual(await roster(), [me]);

    await client.drop();
    // The report arrives; within the grace he is still listed.
    const shift = (shiftMs) => api("PUT", "/_test/clock", { body: { shiftMs } });
    for (let i = 0; i < 200 && !/user \S+ vanished from conversation:/.test(log); i++)
      await new Promise((resolve) => setTimeout(resolve, 50));
    assert.match(log, /vanished from conversation:/);
    assert.deepEqual(await roster(), [me]);
    assert.equal((await shift(GRACE_MS + 1000)).status, 200);
    let after = [me];
    for (let i = 0; i < 200 && after.length; i++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      after = await roster();
    }
    assert.deepEqual(after, []);

    service.kill("SIGTERM");
    assert.equal(await exited, 0);
    assert.match(log, /zephrin-media: stopping/);
  });
});
