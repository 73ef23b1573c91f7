// Main-thread cost of a long channel: 10,000 messages listed, the timeline model attached.
#include "bench_messages.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zephrin;
using namespace zephrin::bench;

namespace {

constexpr int kListed = 10'000;

// A history answer parsed and put before a list of 10,000: what each older page costs.
void BM_ParseAndPrependPage(benchmark::State& state) {
    Timeline timeline;
    const MessagePage first =
        MessagePage::fromJson(QJsonDocument::fromJson(pageBytes(1'000'000, kListed)).object());
    timeline.lists.setMessages(kChannel, first.messages, true, first.oldestId);
    int nextFirst = 1'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        nextFirst -= 50;
        const QByteArray bytes = pageBytes(nextFirst, 50);
        state.ResumeTiming();
        const MessagePage page = MessagePage::fromJson(QJsonDocument::fromJson(bytes).object());
        timeline.lists.prependMessages(kChannel, page.messages, page.hasMore, page.oldestId);
        benchmark::DoNotOptimize(timeline.model.rowCount());
    }
}
BENCHMARK(BM_ParseAndPrependPage)->Unit(benchmark::kMicrosecond);

// One NewMessage payload parsed and appended to a list of 10,000: a single row insertion.
void BM_MergeNewMessage(benchmark::State& state) {
    Timeline timeline;
    const MessagePage first = MessagePage::fromJson(QJsonDocument::fromJson(pageBytes(0, kListed)).object());
    timeline.lists.setMessages(kChannel, first.messages, false, first.oldestId);
    int inserted = 0;
    int resets = 0;
    QObject::connect(&timeline.model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&timeline.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    int next = kListed;
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonObject payload = messageJson(next++);
        state.ResumeTiming();
        timeline.lists.appendMessage(kChannel, Message::fromJson(payload));
    }
    state.counters["rowsInserted/iter"] = double(inserted) / double(state.iterations());
    state.counters["resets"] = resets;
}
BENCHMARK(BM_MergeNewMessage)->Unit(benchmark::kMicrosecond);

// Reading every role of one row, as a delegate does when it is created.
void BM_ReadRow(benchmark::State& state) {
    Timeline timeline;
    const MessagePage first = MessagePage::fromJson(QJsonDocument::fromJson(pageBytes(0, 1000)).object());
    timeline.lists.setMessages(kChannel, first.messages, false, first.oldestId);
    const QList<int> roles = timeline.model.roleNames().keys();
    int row = 0;
    for (auto _ : state) {
        const QModelIndex index = timeline.model.index(row++ % 1000);
        for (int role : roles)
            benchmark::DoNotOptimize(timeline.model.data(index, role));
    }
}
BENCHMARK(BM_ReadRow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
