// Lookups run for every label on every redraw; these measure their cost.
#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>

namespace {

// Built on the first call, which comes after main has created the QCoreApplication, and then
// shared by the benchmarks. A namespace-scope object would be built before main.
zephrin::I18n& i18n() {
    static zephrin::I18n instance([] { return QStringLiteral("en-US"); });
    return instance;
}

void translatePlain(benchmark::State& state) {
    const QString key = QStringLiteral("serverSettings.invites.createTitle");
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().translate(key));
}
BENCHMARK(translatePlain);

void translateWithParameters(benchmark::State& state) {
    const QString key = QStringLiteral("social.friendsCenter.headerSubtitle");
    // The map is filled before the loop, so the time covers the lookup and the parameters' use but
    // not building the map.
    const QVariantMap params{{QStringLiteral("username"), QStringLiteral("deniz")},
                             {QStringLiteral("count"), 12}};
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().translate(key, params));
}
BENCHMARK(translateWithParameters);

void translateFunctionEntry(benchmark::State& state) {
    const QString key = QStringLiteral("serverSettings.invites.uses");
    const QVariantMap params{{QStringLiteral("used"), 3}, {QStringLiteral("max"), 25}};
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().translate(key, params));
}
BENCHMARK(translateFunctionEntry);

// The same call as in translatePlain with a different key, so a gap between the two results comes
// from the key.
void translateFallbackToTurkish(benchmark::State& state) {
    const QString key = QStringLiteral("channelSidebar.modal.slowmodeLabel");
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().translate(key));
}
BENCHMARK(translateFallbackToTurkish);

void formatDateDefault(benchmark::State& state) {
    // A fixed local time, passed as a QDateTime, so the input is the same on every run and needs
    // no text parsing.
    const QVariant value = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().formatDate(value));
}
BENCHMARK(formatDateDefault);

// The value is made once, 300 seconds in the past, and its age grows slightly while the loop runs.
void formatRelativeTime(benchmark::State& state) {
    // Service timestamps arrive as UTC text.
    const QVariant value = QDateTime::currentDateTimeUtc().addSecs(-5 * 60).toString(Qt::ISODateWithMs);
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().formatRelativeTime(value));
}
BENCHMARK(formatRelativeTime);

// The names differ at the first letter, since Turkish treats "ç" as a letter of its own after "c".
// The locale is passed explicitly because the shared instance is set to en-US.
void compareTurkishNames(benchmark::State& state) {
    const QString a = QStringLiteral("Çağrı Öztürk");
    const QString b = QStringLiteral("Cem Şahin");
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n().compareText(a, b, {}, zephrin::Locale::Tr));
}
BENCHMARK(compareTurkishNames);

} // namespace

// A main of its own, instead of BENCHMARK_MAIN, keeps a QCoreApplication alive while the
// benchmarks run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
