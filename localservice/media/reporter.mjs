// Tells the local service who arrived in or vanished from a room, so its rosters follow the
// media rooms when a client disappears without leaving.
import { createHmac } from "node:crypto";
import http from "node:http";

// The bearer both sides derive from the room token key; the local service checks it
// (voice/media_report_routes.cpp).
export function reportBearer(key) {
  return createHmac("sha256", key).update("zephrin-media-report").digest("hex");
}

export class Reporter {
  // baseUrl: the local service's http origin, or empty to report nothing
  constructor(baseUrl, key, log) {
    this.baseUrl = baseUrl ? new URL(baseUrl) : null;
    this.bearer = reportBearer(key);
    this.log = log;
  }

  participantJoined(room, identity) {
    return this.post("/api/_media/participant-joined", { room, identity });
  }

  participantGone(room, identity) {
    return this.post("/api/_media/participant-gone", { room, identity });
  }

  // Resolves to the status, or 0 when the service could not be reached; never rejects.
  post(path, body) {
    if (!this.baseUrl) return Promise.resolve(0);
    const data = Buffer.from(JSON.stringify(body));
    return new Promise((resolve) => {
      const request = http.request(
        new URL(path, this.baseUrl),
        {
          method: "POST",
          headers: {
            "Content-Type": "application/json",
            "Content-Length": data.length,
            Authorization: `Bearer ${this.bearer}`,
          },
          timeout: 10000,
        },
        (response) => {
          response.resume();
          response.on("end", () => {
            if (response.statusCode >= 300)
              this.log(`report ${path} for ${body.identity} in ${body.room}: HTTP ${response.statusCode}`);
            resolve(response.statusCode);
          });
        },
      );
      request.on("timeout", () => request.destroy(new Error("timed out")));
      request.on("error", (error) => {
        this.log(`report ${path} for ${body.identity} in ${body.room} failed: ${error.message}`);
        resolve(0);
      });
      request.end(data);
    });
  }
}
