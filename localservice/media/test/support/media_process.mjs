// Runs server.mjs as the local service does: the key on standard input, ready when it prints
// its URL. And a stand-in for the local service's report endpoint.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import http from "node:http";
import { fileURLToPath } from "node:url";
import { RoomTokens } from "../../tokens.mjs";

const SERVER = fileURLToPath(new URL("../../server.mjs", import.meta.url));
const READY = /^zephrin-media listening on (ws:\/\/127\.0\.0\.1:\d+)$/m;

export function newSecret() {
  return randomBytes(32).toString("hex");
}

export async function startMediaServer({ secret = newSecret(), args = [] } = {}) {
  const child = spawn(process.execPath, [SERVER, "--port", "0", ...args], { stdio: ["pipe", "pipe", "pipe"] });
  child.stdin.write(`${secret}\n`);
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  const url = await new Promise((resolve, reject) => {
    let stdout = "";
    child.stdout.on("data", (chunk) => {
      stdout += chunk;
      const match = READY.exec(stdout);
      if (match) resolve(match[1]);
    });
    exited.then((code) => reject(new Error(`the media server exited with ${code}: ${stderr}`)));
  });
  return {
    url,
    httpUrl: url.replace(/^ws:/, "http:"),
    secret,
    tokens: new RoomTokens(secret),
    child,
    exited,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

// Claims as the local service writes them (voice/room_tokens.cpp), with `change` on top.
export function roomClaims(identity, room, change = {}) {
  const now = Math.floor(Date.now() / 1000);
  const { video, ...rest } = change;
  return {
    iss: "zephrin-local",
    sub: identity,
    name: `Name of ${identity}`,
    jti: `${identity}-${now}-${Math.random()}`,
    iat: now,
    nbf: now,
    exp: now + 600,
    video: {
      room,
      roomJoin: true,
      canSubscribe: true,
      canPublishData: true,
      canPublish: true,
      canPublishSources: ["microphone", "camera"],
      ...video,
    },
    ...rest,
  };
}

// Records the reports the media server sends; answers each with `status`.
export async function startReportReceiver(status = 204) {
  const reports = [];
  const waiters = [];
  const server = http.createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const report = { path: request.url, authorization: request.headers.authorization, body: JSON.parse(body) };
      reports.push(report);
      for (const waiter of waiters.splice(0)) waiter();
      response.writeHead(status).end();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    reports,
    async waitFor(predicate) {
      for (;;) {
        const found = reports.find(predicate);
        if (found) return found;
        await new Promise((resolve) => waiters.push(resolve));
      }
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
