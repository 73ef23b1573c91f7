#!/usr/bin/env node
// The local service's media server: voice rooms on loopback.
//
//   node server.mjs [--port N] [--report-url http://127.0.0.1:PORT]
//                   [--ping-interval SECONDS] [--ping-timeout SECONDS]
//
// The room token key (the hex text of DATA/voice-secret) comes from the environment variable
// ZEPHRIN_MEDIA_SECRET or, without it, as the first line of standard input; it never appears
// on the command line. When it came on standard input, the end of standard input stops the
// server: the parent that started it is gone. Ready when stdout says
// "zephrin-media listening on ws://127.0.0.1:PORT".
import http from "node:http";
import readline from "node:readline";
import { parseArgs } from "node:util";
import { Reporter } from "./reporter.mjs";
import { SignallingServer } from "./signalling.mjs";
import { RoomTokens } from "./tokens.mjs";

function log(text) {
  process.stderr.write(`zephrin-media: ${text}\n`);
}

function fail(text) {
  log(text);
  process.exit(2);
}

function seconds(text, name) {
  const value = Number(text);
  if (!Number.isInteger(value) || value < 1 || value > 3600) fail(`--${name} must be a number of seconds (1 to 3600)`);
  return value;
}

// The key and whether it came on standard input.
function readSecret() {
  const fromEnvironment = process.env.ZEPHRIN_MEDIA_SECRET;
  if (fromEnvironment) {
    delete process.env.ZEPHRIN_MEDIA_SECRET;
    return Promise.resolve({ secret: fromEnvironment.trim(), fromStdin: false });
  }
  return new Promise((resolve) => {
    const lines = readline.createInterface({ input: process.stdin });
    lines.once("line", (line) => {
      resolve({ secret: line.trim(), fromStdin: true });
      lines.close();
    });
    lines.once("close", () => resolve({ secret: "", fromStdin: true }));
  });
}

let options;
try {
  options = parseArgs({
    options: {
      port: { type: "string", default: "0" },
      "report-url": { type: "string", default: "" },
      "ping-interval": { type: "string", default: "5" },
      "ping-timeout": { type: "string", default: "15" },
    },
  }).values;
} catch (error) {
  fail(error.message);
}
const port = Number(options.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail("--port must be a number from 0 to 65535");
const timing = {
  pingIntervalSeconds: seconds(options["ping-interval"], "ping-interval"),
  pingTimeoutSeconds: seconds(options["ping-timeout"], "ping-timeout"),
};
if (options["report-url"] && !/^http:\/\/[^/]+\/?$/.test(options["report-url"]))
  fail("--report-url must be an http:// origin");

const { secret, fromStdin } = await readSecret();
if (!/^[0-9a-f]{16,}$/i.test(secret)) fail("no room token key: expected its hex text in ZEPHRIN_MEDIA_SECRET or on stdin");

const tokens = new RoomTokens(secret);
const reporter = new Reporter(options["report-url"], secret, log);
const signalling = new SignallingServer({ tokens, reporter, timing, log });

const server = http.createServer((request, response) => {
  try {
    signalling.handleRequest(request, response);
  } catch (error) {
    log(`request failed: ${error.message}`);
    if (!response.headersSent) response.writeHead(500).end();
  }
});
server.on("upgrade", (request, socket, head) => {
  try {
    signalling.handleUpgrade(request, socket, head);
  } catch (error) {
    log(`upgrade failed: ${error.message}`);
    socket.destroy();
  }
});

let stopping = false;
function stop(why) {
  if (stopping) return;
  stopping = true;
  log(`stopping: ${why}`);
  signalling.shutDown();
  server.close();
  // The leave messages go out before the process does.
  setTimeout(() => process.exit(0), 300);
}
process.on("SIGTERM", () => stop("terminated"));
process.on("SIGINT", () => stop("interrupted"));
if (fromStdin) {
  process.stdin.on("end", () => stop("the parent closed standard input"));
  process.stdin.resume();
}

server.on("error", (error) => fail(`cannot listen: ${error.message}`));
server.listen(port, "127.0.0.1", () => {
  process.stdout.write(`zephrin-media listening on ws://127.0.0.1:${server.address().port}\n`);
});
