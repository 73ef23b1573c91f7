// The official SignalR JavaScript client against the local service's hub: negotiation,
// both transports, invocations with results and errors, server events and reconnection.
// Usage: node conformance.js <service base URL>   (the service runs with --seed demo --test-controls)
"use strict";

const signalR = require("@microsoft/signalr");

const baseUrl = (process.argv[2] || process.env.ZEPHRIN_SERVICE_URL || "").replace(/\/$/, "");
if (!baseUrl) {
  console.error("usage: node conformance.js <service base URL>");
  process.exit(2);
}
const hubUrl = `${baseUrl}/hubs/chat`;
const channelId = "conformance-channel";

let passed = 0;
let failed = 0;

function withTimeout(promise, what, ms = 20000) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function check(name, body) {
  try {
    await body();
    passed += 1;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}: ${error && error.message ? error.message : error}`);
  }
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

async function rest(method, path, body, token) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}`);
  return text ? JSON.parse(text) : null;
}

async function signIn(identifier) {
  const session = await rest("POST", "/api/auth/login", { identifier, password: "demo-password" });
  return { token: session.accessToken, user: session.user };
}

function connect(token, transport, options = {}) {
  let builder = new signalR.HubConnectionBuilder()
    .withUrl(hubUrl, { accessTokenFactory: () => token, transport })
    .configureLogging(signalR.LogLevel.Warning);
  if (options.reconnectDelays) builder = builder.withAutomaticReconnect(options.reconnectDelays);
  return builder.build();
}

function nextEvent(connection, name) {
  return new Promise((resolve) => {
    const handler = (payload) => {
      connection.off(name, handler);
      resolve(payload);
    };
    connection.on(name, handler);
  });
}

async function transportChecks(label, transport, demo, ayse) {
  const listener = connect(demo.token, transport);
  const typist = connect(ayse.token, transport);
  listener.on("PresenceChanged", () => {}); // later changes are expected and ignored
  try {
    await check(`${label}: negotiates, connects and completes the handshake`, async () => {
      await withTimeout(listener.start(), "start");
      await withTimeout(typist.start(), "start");
      assert(listener.state === signalR.HubConnectionState.Connected, `state ${listener.state}`);
    });

    await check(`${label}: Ping completes`, async () => {
      const result = await withTimeout(listener.invoke("Ping"), "Ping");
      assert(result === undefined || result === null, `unexpected result ${JSON.stringify(result)}`);
    });

    await check(`${label}: an unknown method completes with an error`, async () => {
      let error;
      await withTimeout(listener.invoke("NoSuchMethod", "x"), "NoSuchMethod").catch((e) => (error = e));
      assert(error && /NoSuchMethod/.test(error.message), `expected an error, got ${error}`);
    });

    await check(`${label}: joining a server without access is refused`, async () => {
      let error;
      await withTimeout(listener.invoke("JoinServer", "not-a-member"), "JoinServer").catch((e) => (error = e));
      assert(error, "the join was accepted");
    });

    await check(`${label}: StartTyping reaches the channel group as TypingStarted`, async () => {
      await withTimeout(listener.invoke("JoinChannel", channelId), "JoinChannel");
      await withTimeout(typist.invoke("JoinChannel", channelId), "JoinChannel");
      const event = nextEvent(listener, "typingstarted"); // event names match case-insensitively
      await withTimeout(typist.invoke("StartTyping", channelId), "StartTyping");
      const payload = await withTimeout(event, "TypingStarted");
      assert(payload.channelId === channelId, `channelId ${payload.channelId}`);
      assert(payload.userId === ayse.user.id, `userId ${payload.userId}`);
      assert(payload.username === ayse.user.username, `username ${payload.username}`);
      assert(payload.displayName === ayse.user.displayName, `displayName ${payload.displayName}`);
    });

    await check(`${label}: a REST change is announced to the user's own group`, async () => {
      const event = nextEvent(listener, "PresenceChanged");
      await rest("PATCH", "/api/users/me", { status: "idle" }, demo.token);
      const payload = await withTimeout(event, "PresenceChanged");
      assert(payload.userId === demo.user.id && payload.status === "idle", JSON.stringify(payload));
      await rest("PATCH", "/api/users/me", { status: "online" }, demo.token);
    });

    await check(`${label}: stop closes the connection`, async () => {
      await withTimeout(listener.stop(), "stop");
      assert(listener.state === signalR.HubConnectionState.Disconnected, `state ${listener.state}`);
    });
  } finally {
    await Promise.allSettled([listener.stop(), typist.stop()]);
  }
}

async function main() {
  const demo = await signIn("demo");
  const ayse = await signIn("ayse.yilmaz");
  for (const username of ["demo", "ayse.yilmaz"])
    await rest("POST", "/api/_test/hub/grants", { username, kind: "channel", id: channelId });

  await transportChecks("WebSockets", signalR.HttpTransportType.WebSockets, demo, ayse);
  await transportChecks("LongPolling", signalR.HttpTransportType.LongPolling, demo, ayse);

  await check("a refused token fails the start", async () => {
    const connection = connect("not-a-token", signalR.HttpTransportType.WebSockets);
    let error;
    await withTimeout(connection.start(), "start").catch((e) => (error = e));
    assert(error && /401|Unauthorized/.test(error.message), `expected a refusal, got ${error}`);
  });

  await check("with WebSockets refused, the client falls back to long polling", async () => {
    await rest("POST", "/api/_test/hub/faults", { refuseWebSockets: true });
    const connection = connect(demo.token, signalR.HttpTransportType.WebSockets | signalR.HttpTransportType.LongPolling);
    try {
      await withTimeout(connection.start(), "start");
      await withTimeout(connection.invoke("Ping"), "Ping");
    } finally {
      await rest("POST", "/api/_test/hub/faults", { refuseWebSockets: false });
      await connection.stop();
    }
  });

  await check("a dropped connection reconnects and works again", async () => {
    const connection = connect(demo.token, signalR.HttpTransportType.WebSockets, { reconnectDelays: [0, 100, 500] });
    try {
      await withTimeout(connection.start(), "start");
      const reconnected = new Promise((resolve) => connection.onreconnected(resolve));
      await rest("POST", "/api/_test/hub/drop", { username: "demo" });
      await withTimeout(reconnected, "reconnected");
      await withTimeout(connection.invoke("Ping"), "Ping");
    } finally {
      await connection.stop();
    }
  });

  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`conformance run failed: ${error && error.stack ? error.stack : error}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
