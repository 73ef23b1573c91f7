// The official SignalR JavaScript client's first connection in a fresh process, measured as
// first_connection_bench measures ours: signed in first, then start() and the first Ping.
// Usage: node first_connection.js <service base URL> <username> <password>
"use strict";

const signalR = require("@microsoft/signalr");

async function main() {
  const [baseUrl, username, password] = process.argv.slice(2);
  const login = await fetch(`${baseUrl}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ identifier: username, password }),
  });
  const { accessToken } = await login.json();
  const connection = new signalR.HubConnectionBuilder()
    .withUrl(`${baseUrl}/hubs/chat`, {
      accessTokenFactory: () => accessToken,
      transport: signalR.HttpTransportType.WebSockets,
    })
    .configureLogging(signalR.LogLevel.Warning)
    .build();
  const started = process.hrtime.bigint();
  await connection.start();
  const connected = Number(process.hrtime.bigint() - started) / 1e6;
  await connection.invoke("Ping");
  const pinged = Number(process.hrtime.bigint() - started) / 1e6;
  console.log(`connected_ms ${connected.toFixed(2)} first_ping_ms ${pinged.toFixed(2)}`);
  await connection.stop();
}

main().catch((error) => {
  console.error(error && error.message ? error.message : error);
  process.exit(1);
});
