// The room signalling endpoint: /rtc upgrades to a WebSocket for one participant, and
// /rtc/validate says why a connect failed. Both take the room token as `access_token`.
import { WebSocketServer } from "ws";
import { DisconnectReason, LeaveRequest, LeaveRequest_Action } from "@livekit/protocol";
import { Participant } from "./participant.mjs";
import { decodeRequest, encodeResponse } from "./protocol.mjs";
import { Room } from "./room.mjs";
import { TokenError } from "./tokens.mjs";

// The newest protocol revision this server speaks.
const PROTOCOL_VERSION = 16;

function flag(value, fallback) {
  if (value === null) return fallback;
  return value === "1" || value === "true";
}

// The request's path without its query: the query holds the token and is never logged.
function pathOf(request) {
  return new URL(request.url, "http://localhost").pathname;
}

export class SignallingServer {
  constructor({ tokens, reporter, timing, log }) {
    this.tokens = tokens;
    this.reporter = reporter;
    this.timing = timing;
    this.log = log;
    this.rooms = new Map(); // name -> Room
    this.sockets = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
  }

  // Plain HTTP: only the validate path.
  handleRequest(request, response) {
    const url = new URL(request.url, "http://localhost");
    if (url.pathname !== "/rtc/validate") {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    if (request.method !== "GET") {
      response.writeHead(405, { "Content-Type": "text/plain", Allow: "GET" }).end("method not allowed");
      return;
    }
    try {
      this.tokens.verify(url.searchParams.get("access_token") ?? "");
      response.writeHead(200, { "Content-Type": "text/plain" }).end("success");
    } catch (error) {
      if (!(error instanceof TokenError)) throw error;
      response.writeHead(401, { "Content-Type": "text/plain" }).end(error.message);
    }
  }

  handleUpgrade(request, socket, head) {
    const url = new URL(request.url, "http://localhost");
    if (url.pathname !== "/rtc") {
      this.refuse(socket, 404, "not found");
      return;
    }
    let grant;
    try {
      grant = this.tokens.verify(url.searchParams.get("access_token") ?? "");
    } catch (error) {
      if (!(error instanceof TokenError)) throw error;
      this.log(`${pathOf(request)}: refused: ${error.message}`);
      this.refuse(socket, 401, error.message);
      return;
    }
    this.sockets.handleUpgrade(request, socket, head, (webSocket) => {
      // Sessions are not resumed: a client that tries is told to join again from scratch.
      if (flag(url.searchParams.get("reconnect"), false)) {
        webSocket.send(
          encodeResponse(
            "leave",
            new LeaveRequest({
              canReconnect: true,
              reason: DisconnectReason.STATE_MISMATCH,
              action: LeaveRequest_Action.RECONNECT,
            }),
          ),
        );
        webSocket.close();
        return;
      }
      const requested = Number.parseInt(url.searchParams.get("protocol") ?? "", 10);
      this.admit(webSocket, grant, {
        autoSubscribe: flag(url.searchParams.get("auto_subscribe"), true),
        protocolVersion: Number.isFinite(requested) ? Math.min(requested, PROTOCOL_VERSION) : PROTOCOL_VERSION,
      });
    });
  }

  refuse(socket, status, reason) {
    const body = Buffer.from(reason);
    socket.end(
      `HTTP/1.1 ${status} ${status === 401 ? "Unauthorized" : "Not Found"}\r\n` +
        `Content-Type: text/plain\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${reason}`,
    );
  }

  roomNamed(name, protocolVersion) {
    let room = this.rooms.get(name);
    if (!room) {
      room = new Room(name, {
        reporter: this.reporter,
        timing: this.timing,
        protocolVersion,
        log: this.log,
        onEmpty: (emptied) => {
          if (this.rooms.get(name) === emptied) this.rooms.delete(name);
        },
      });
      this.rooms.set(name, room);
    }
    return room;
  }

  admit(webSocket, grant, { autoSubscribe, protocolVersion }) {
    const room = this.roomNamed(grant.room, protocolVersion);
    const participant = new Participant({
      grant,
      socket: webSocket,
      room,
      tokens: this.tokens,
      timing: this.timing,
      autoSubscribe,
      log: this.log,
    });
    webSocket.on("message", (data, isBinary) => {
      if (!isBinary) {
        participant.log("a text frame was ignored; the protocol is binary");
        return;
      }
      let request;
      try {
        request = decodeRequest(data);
      } catch (error) {
        participant.log(`an undecodable frame was ignored: ${error.message}`);
        return;
      }
      participant.receive(request);
    });
    // A socket that ends without a leave: the client crashed or lost its network.
    webSocket.on("close", () => participant.end({ report: true }));
    webSocket.on("error", (error) => participant.log(`socket error: ${error.message}`));
    room.join(participant).catch((error) => participant.log(`join failed: ${error.message}`));
  }

  // Everyone is told the server is going; their sockets close behind the message.
  shutDown() {
    for (const room of [...this.rooms.values()]) room.shutDown();
  }
}
