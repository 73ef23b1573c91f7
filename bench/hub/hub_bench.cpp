// Every event the service pushes goes through the frame reader, the JSON parser and the handler
// table; this measures that path with a typical NewMessage of about 1 KB.
#include "hub/hub_dispatcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

// Builds the frame as compact JSON closed by the 0x1E separator. The 520-character content makes
// up about half of its size.
QByteArray newMessageFrame() {
    const QJsonObject author{{"id", "6f1c1d2e-8a55-4c1b-9a1e-2b7d2f3c4a10"},
                             {"username", "ayse.yilmaz"},
                             {"displayName", "Ayşe Yılmaz"},
                             {"avatarUrl", "https://cdn.zephrin.app/avatars/6f1c1d2e/avatar.webp"}};
    const QJsonObject message{
        {"id", "b8a3f0e2-4c8d-4a8e-9b1f-0c2d3e4f5a6b"},
        {"channelId", "0d9e8f7a-6b5c-4d3e-2f1a-0b9c8d7e6f5a"},
        {"serverId", "1a2b3c4d-5e6f-4a0b-8c9d-0e1f2a3b4c5d"},
        {"author", author},
        {"content", QString(520, QLatin1Char('x'))},
        {"createdAt", "2025-05-20T10:15:30.123Z"},
        {"editedAt", QJsonValue()},
        {"attachments", QJsonArray{}},
        {"reactions", QJsonArray{}},
        {"mentions", QJsonArray{}},
        {"replyTo", QJsonValue()},
    };
    const QJsonObject frame{{"type", 1}, {"target", "NewMessage"}, {"arguments", QJsonArray{message}}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact) + '\x1e';
}

void parseAndDispatchNewMessage(benchmark::State& state) {
    const int framesPerChunk = int(state.range(0));
    const QByteArray frame = newMessageFrame();
    // The frames are joined into one buffer, so with an argument of 16 a single feed has sixteen
    // messages to separate. The buffer ends on a separator, so no partial frame is carried into
    // the next iteration.
    QByteArray chunk;
    for (int i = 0; i < framesPerChunk; ++i)
        chunk += frame;

    zephrin::HubDispatcher dispatcher;
    // The handler reads a field from the payload, as a real one would, and adds its length: 36
    // characters for each frame. The sum is passed to DoNotOptimize so the reads have a visible
    // use.
    qsizetype seen = 0;
    dispatcher.on(QStringLiteral("NewMessage"), [&seen](const QJsonArray& arguments) {
        seen += arguments.first().toObject().value(QLatin1String("id")).toString().size();
    });
    for (auto _ : state) {
        const auto outcome = dispatcher.feed(chunk);
        if (outcome.protocolError)
            state.SkipWithError("the frame did not parse");
    }
    benchmark::DoNotOptimize(seen);
    // Items are frames, not chunks, which makes the rates for 1 and 16 frames directly comparable.
    state.SetItemsProcessed(state.iterations() * framesPerChunk);
    state.SetBytesProcessed(state.iterations() * chunk.size());
    state.counters["frame_bytes"] = double(frame.size());
}
BENCHMARK(parseAndDispatchNewMessage)->Arg(1)->Arg(16);

void parseOnly(benchmark::State& state) {
    const QByteArray frame = newMessageFrame();
    // Drops the trailing separator, because parseMessage gets the bare JSON text. The view does
    // not own its bytes, so frame has to outlive it.
    const QByteArrayView text(frame.constData(), frame.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(zephrin::hubProtocol::parseMessage(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parseOnly);

} // namespace

BENCHMARK_MAIN();
