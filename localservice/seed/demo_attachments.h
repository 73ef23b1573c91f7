#pragma once

class Database;
class ObjectStore;

// Files on a handful of messages near the newest end of Zephrin Community #general, so they show
// as soon as the channel opens: three pictures (PNG), a PDF, a voice note (audio/wav), a 3 MiB
// ZIP and files named "../../etc/passwd", "con.txt" and "..." (stored under service-made keys
// like every file). Rewrites those messages' author and text to fit. Deterministic; skipped when
// the channel is gone.
bool seedDemoAttachments(Database& database, ObjectStore& store);
