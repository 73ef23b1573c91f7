// Main-thread cost of a long channel: 10,000 messages listed, the timeline model attached.
#include "bench_messages.h"
#include "messaging/mention_editor.h"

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

// One keystroke in a 4,000-character draft holding 50 mentions, in a server of 5,000 members:
// the mention ranges kept through the edit and the "@" suggestions worked out again.
void BM_ComposerKeystroke(benchmark::State& state) {
    QList<MemberRecord> members;
    for (int i = 0; i < 5000; ++i) {
        MemberRecord m;
        m.userId = u"00000000-0000-0000-0000-%1"_s.arg(i, 12, 10, QChar(u'0'));
        m.username = u"member%1"_s.arg(i);
        m.displayName = (i % 7 ? u"Member %1"_s : u"Ayla %1"_s).arg(i);
        m.roleIds = {u"role-%1"_s.arg(i % 100)};
        members.append(m);
    }
    QList<RoleRecord> roles;
    for (int i = 0; i < 100; ++i) {
        RoleRecord r;
        r.id = u"role-%1"_s.arg(i);
        r.name = u"Role %1"_s.arg(i);
        r.position = i;
        r.mentionable = true;
        r.colorHex = u"#334455"_s;
        roles.append(r);
    }
    MentionDirectory labels;
    for (const MemberRecord& m : members)
        labels.users.insert(m.userId, {m.displayName, {}});
    MentionEditor editor([&] {
        return MentionEditor::Context{
            members,           roles,      u"me"_s, QLocale(u"tr-TR"_s), [&] { return labels; }, u"Rol"_s,
            u"Kullanıcılar"_s, u"Roller"_s};
    });
    QString encoded;
    for (int i = 0; i < 50; ++i)
        encoded += u"some words about the plan "_s + u"<@"_s + members[i * 90].userId + u"> "_s;
    while (encoded.size() < 4000)
        encoded += u"more text "_s;
    editor.resetDraft(encoded + u" @ay"_s);
    const QString base = editor.value();
    bool longer = false;
    for (auto _ : state) {
        // Alternates typing one letter of the query and taking it back.
        const QString text = longer ? base : base + u'l';
        editor.textEdited(text, int(text.size()));
        longer = !longer;
    }
    state.counters["mentions"] = double(editor.draft().mentions.size());
    state.counters["suggestions"] = double(editor.suggestions().size());
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
