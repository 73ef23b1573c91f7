// Main-thread cost of a large server: 5,000 members, 400 channels in 40 categories, 100 roles.
#include "community/community_models.h"
#include "community/community_store.h"
#include "i18n/i18n.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

constexpr int kMembers = 5000;
constexpr int kChannels = 400;
constexpr int kCategories = 40;
constexpr int kRoles = 100;
const QString kServer = u"server"_s;

// Kept as JSON rather than as records, so that Workspace::apply pays for parsing inside the timed
// region.
struct Snapshot {
    QJsonArray categories, channels, members, roles;
};

// The function-local static is built on the first call, and later calls return the same object.
// Callers hold a reference that stays valid until the program ends.
const Snapshot& snapshot() {
    static const Snapshot s = [] {
        Snapshot s;
        // "offline" is listed twice, so two members in five start offline: 2,000 of the 5,000.
        static const QStringList statuses{u"online"_s, u"idle"_s, u"dnd"_s, u"offline"_s, u"offline"_s};
        for (int i = 0; i < kCategories; ++i)
            s.categories.append(
                QJsonObject{{"id", u"cat-%1"_s.arg(i)}, {"name", u"Category %1"_s.arg(i)}, {"position", i}});
        for (int i = 0; i < kChannels; ++i) {
            // Channels are dealt out to the categories in turn: channel 85 goes to cat-5 (85 % 40)
            // at position 2 (85 / 40), and each category ends up with ten. As 40 is a multiple of
            // 5, a category holds one type throughout: cat-4 has only voice channels, cat-5 only
            // text.
            s.channels.append(
                QJsonObject{{"id", u"ch-%1"_s.arg(i)},
                            {"name", u"channel-%1"_s.arg(i)},
                            {"type", i % 5 == 4 ? "voice" : "text"},
                            {"topic", "A topic line for the channel"},
                            {"categoryId", u"cat-%1"_s.arg(i % kCategories)},
                            {"position", i / kCategories},
                            {"slowmodeSeconds", 0},
                            {"effectivePermissions", QJsonArray{"ViewChannel", "SendMessages"}}});
        }
        for (int i = 0; i < kRoles; ++i) {
            // Every third role has a null color. The others get their number times 2000 as six
            // padded hex digits: role 5 gives 10000, which is "#002710".
            s.roles.append(QJsonObject{
                {"id", u"role-%1"_s.arg(i)},
                {"name", u"Role %1"_s.arg(i)},
                {"colorHex",
                 i % 3 ? QJsonValue(u"#%1"_s.arg(i * 2000, 6, 16, QChar(u'0')).toUpper()) : QJsonValue()},
                {"position", i},
                {"permissions", QJsonArray{"SendMessages"}},
                {"displaySeparately", i % 10 == 0},
                {"isSystemDefault", i == 0}});
        }
        for (int i = 0; i < kMembers; ++i) {
            // The two role ids can be equal: for member 50, 50 % 100 and 350 % 100 both give
            // role-50. This happens at each multiple of 50, so the records include members with a
            // repeated role id.
            s.members.append(QJsonObject{
                {"userId", u"user-%1"_s.arg(i)},
                {"username", u"user%1"_s.arg(i)},
                {"displayName", u"Member Number %1"_s.arg(i)},
                {"nickname", i % 9 == 0 ? QJsonValue(u"Nick %1"_s.arg(i)) : QJsonValue()},
                {"status", statuses[i % statuses.size()]},
                {"roleIds", QJsonArray{u"role-%1"_s.arg(i % kRoles), u"role-%1"_s.arg((i * 7) % kRoles)}},
                {"joinedAt", "2026-01-01T00:00:00.000Z"}});
        }
        return s;
    }();
    return s;
}

// The store and the three list models a main page keeps.
struct Workspace {
    // The models take references to i18n and store, so both must be declared before them: members
    // are built in this order and destroyed in reverse.
    I18n i18n{[] { return u"en-US"_s; }};
    CommunityStore store;
    ServerListModel servers{store, i18n};
    ChannelListModel channels{store, i18n};
    MemberListModel members{store, i18n};

    // The server is registered and made active here, outside what apply measures, and apply then
    // writes under the same id.
    Workspace() {
        ServerRecord server;
        server.id = kServer;
        server.name = u"Large server"_s;
        store.setServers({server});
        store.setActiveServer(kServer);
    }

    // Each array is parsed right before it is stored, so a caller times both costs together. The
    // members are parsed once and used twice, for the member list and for the directory page.
    void apply(const Snapshot& s) {
        store.setCategories(kServer, parseRecords<CategoryRecord>(s.categories));
        store.setChannels(kServer, parseRecords<ChannelRecord>(s.channels));
        const QList<MemberRecord> members = parseRecords<MemberRecord>(s.members);
        store.setMembers(kServer, members);
        store.setMemberDirectoryPage(kServer, {members, {}});
        store.setRoles(kServer, parseRecords<RoleRecord>(s.roles));
    }
};

// Parsing the answers and writing them into a store whose views are open.
void BM_ApplySnapshot(benchmark::State& state) {
    // Fetched before the loop so that generating the JSON on the first call is not timed.
    const Snapshot& s = snapshot();
    for (auto _ : state) {
        state.PauseTiming();
        // A new workspace for each iteration makes every apply start from an empty store.
        auto workspace = std::make_unique<Workspace>();
        state.ResumeTiming();
        workspace->apply(s);
        benchmark::DoNotOptimize(workspace->members.rowCount());
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped. Left to the end of the scope, the
        // destructor would run after ResumeTiming and be counted.
        workspace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplySnapshot)->Unit(benchmark::kMillisecond);

// A reload of a snapshot already shown: the models find that almost nothing moved.
void BM_ReapplySameSnapshot(benchmark::State& state) {
    // One workspace is filled before the loop, so each timed apply brings records equal to those
    // already stored. Parsing is still part of the time.
    Workspace workspace;
    workspace.apply(snapshot());
    for (auto _ : state)
        workspace.apply(snapshot());
}
BENCHMARK(BM_ReapplySameSnapshot)->Unit(benchmark::kMillisecond);

// One member near the top of the list goes offline (its row moves down into the offline
// section) or comes back (up again); only the named direction is timed. The counters show the
// signals each change cost the views: one move, no reset.
void BM_PresenceChange(benchmark::State& state, bool down) {
    Workspace workspace;
    workspace.apply(snapshot());
    int moves = 0;
    int resets = 0;
    // Connected after the first apply, so the signals of the initial load are not counted.
    QObject::connect(&workspace.members, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&workspace.members, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const auto set = [&](const QString& status) { workspace.store.updateMemberStatus(u"user-3"_s, status); };
    // Each iteration writes two statuses and leaves the member online, whichever direction is
    // timed. The other write runs with the clock paused.
    for (auto _ : state) {
        if (!down) {
            state.PauseTiming();
            set(u"offline"_s);
            state.ResumeTiming();
        }
        set(down ? u"offline"_s : u"online"_s);
        if (down) {
            state.PauseTiming();
            set(u"online"_s);
            state.ResumeTiming();
        }
    }
    // Signals are counted during the paused write too, hence the factor of two: 1,000 iterations
    // make 2,000 writes. The resets below are a plain total, so even a single one shows.
    state.counters["moves per change"] = double(moves) / double(2 * state.iterations());
    state.counters["resets"] = resets;
}
BENCHMARK_CAPTURE(BM_PresenceChange, goes_offline_row_moves_down, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PresenceChange, comes_back_row_moves_up, false)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
