/*
 * Checks how KeyedListModel turns a new list of keyed rows into model signals. Letters feeds it
 * plain keys through applyRows and reads them back through the public getters, while signal spies
 * count moves, inserts, removals, value changes and resets. A QAbstractItemModelTester is attached
 * before the first fill, so it follows that fill too; the spies are created after it, so they
 * count only the change under test.
 */
#include "core/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;

namespace {

// A keyed list with one role, set directly from keys ("a", "b", ...) and optional values.
class Letters : public KeyedListModel {
public:
    Letters()
        : KeyedListModel({"value"}) {}

    // The value is the key plus the suffix, so calling again with the same suffix leaves surviving
    // rows unchanged, and a new suffix changes the value of each of them.
    void set(const QStringList& keys, const QString& valueSuffix = {}) {
        QList<Row> rows;
        for (const QString& key : keys)
            rows.append({key, {key + valueSuffix}});
        applyRows(std::move(rows));
    }
    // Recovers the key from the value by cutting at the first '+': "c+new" gives "c". Suffixes
    // must therefore start with '+', and keys must not contain one.
    QStringList keys() const {
        QStringList result;
        for (int row = 0; row < count(); ++row)
            result.append(get(row, QStringLiteral("value")).toString().section(u'+', 0, 0));
        return result;
    }
};

QStringList range(int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(QStringLiteral("k%1").arg(i));
    return keys;
}

// Takes the list by value, so the caller's stays intact. The target is the final index: moving 3
// to 90 puts k3 at index 90 and shifts k4 to k90 up by one.
QStringList movedTo(QStringList keys, int from, int to) {
    keys.move(from, to);
    return keys;
}

} // namespace

class TestKeyedListModel : public QObject {
    Q_OBJECT

private slots:
    // Each change is applied as the fewest signals a view can follow; the tester checks every
    // signal against the model's state.
    void changesBecomeTheFewestRowSignals_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");

        const QStringList hundred = range(100);
        // Comparing row by row would see 88 positions differ; the model has to notice that only
        // one row left its order.
        QTest::newRow("one row down 87 places") << hundred << movedTo(hundred, 3, 90) << 1 << 0 << 0;
        QTest::newRow("one row up 87 places") << hundred << movedTo(hundred, 90, 3) << 1 << 0 << 0;
        QTest::newRow("first to last") << hundred << movedTo(hundred, 0, 99) << 1 << 0 << 0;
        QTest::newRow("last to first") << hundred << movedTo(hundred, 99, 0) << 1 << 0 << 0;
        const QStringList members = range(253);
        QTest::newRow("a member near the top goes offline, 253 rows")
            << members << movedTo(members, 2, 240) << 1 << 0 << 0;
        QTest::newRow("two rows swap")
            << QStringList{"a", "b", "c", "d"} << QStringList{"a", "c", "b", "d"} << 1 << 0 << 0;
        // No two rows keep their relative order, so one can stay and the other four must move.
        QTest::newRow("reversed") << QStringList{"a", "b", "c", "d", "e"}
                                  << QStringList{"e", "d", "c", "b", "a"} << 4 << 0 << 0;
        // With b removed and x inserted, a and c are still in order, so only d has to move.
        QTest::newRow("insert, remove and move at once")
            << QStringList{"a", "b", "c", "d"} << QStringList{"d", "a", "x", "c"} << 1 << 1 << 1;
        QTest::newRow("only inserts")
            << QStringList{"a", "c"} << QStringList{"a", "b", "c", "d"} << 0 << 2 << 0;
        // Adjacent rows leave in one signal: a is one removal, c and d together the second.
        QTest::newRow("only removals") << QStringList{"a", "b", "c", "d"} << QStringList{"b"} << 0 << 0 << 2;
        // Inserts are counted per row, even adjacent ones: two here, whereas removing the same two
        // rows below takes one signal.
        QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b"} << 0 << 2 << 0;
        QTest::newRow("to empty") << QStringList{"a", "b"} << QStringList{} << 0 << 0 << 1;
        QTest::newRow("nothing changes") << hundred << hundred << 0 << 0 << 0;
    }

    void changesBecomeTheFewestRowSignals() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        Letters model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set(before);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.set(after);

        QCOMPARE(model.keys(), after);
        QCOMPARE(int(moved.size()), fetch<int>("moves"));
        QCOMPARE(int(inserted.size()), fetch<int>("inserts"));
        QCOMPARE(int(removed.size()), fetch<int>("removes"));
        // A reset would also produce the right keys, but it would make views drop their state, so
        // it must not be used for these changes.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 0); // the values came along with their rows
    }

    void changedValuesAreOneDataChangedEach() {
        Letters model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set({"a", "b", "c"});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        // Reorders and changes values in one step: c moves to the top once, and the three rows
        // then report their new values separately instead of as one range.
        model.set({"c", "a", "b"}, QStringLiteral("+new"));
        QCOMPARE(model.keys(), (QStringList{"c", "a", "b"}));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(model.get(0, QStringLiteral("value")).toString(), QStringLiteral("c+new"));
    }

    // A wholesale reorder is one reset rather than hundreds of animated moves.
    void aWholesaleReorderResets() {
        Letters model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList keys = range(200);
        model.set(keys);
        QStringList reversed(keys.rbegin(), keys.rend());
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Reversing 200 rows would take 199 moves, since no two keep their order. The five
        // reversed rows in the table above still go through as moves.
        model.set(reversed);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.keys(), reversed);
    }

private:
    // Reads an expected value inside a comparison without a named local. qData returns an untyped
    // pointer, so T must be exactly the type the column was added with.
    template <typename T> static T fetch(const char* column) {
        return *static_cast<const T*>(QTest::qData(column, qMetaTypeId<T>()));
    }
};

QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"
