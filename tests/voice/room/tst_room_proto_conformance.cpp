// The generated room protocol classes against @livekit/protocol itself: the compiled schema
// matches the package's metadata type by type, and the signalling messages a voice client sends
// and receives survive C++ → package → C++ with the field values both sides expect.
#include "signal_cases.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <livekit_rtc.pb.h>
#include <memory>
#include <set>
#include <string>

namespace {

// Built by the library's build step (npm ci into the build tree) and kept beside this test.
const QString kNodeModules = QStringLiteral(ZEPHRIN_ROOM_PROTO_NODE_MODULES);
const QString kChecker = QStringLiteral(ZEPHRIN_ROOM_PROTO_CHECKER);

struct CheckerRun {
    bool ok = false;
    QByteArray output;
    QByteArray errors;
};

// Runs the package-side checker under the node found on PATH, `input` on its stdin.
CheckerRun runChecker(const QStringList& arguments, const QByteArray& input) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return {false, {}, "node is not on PATH"};
    QProcess process;
    process.start(node, QStringList{kChecker, kNodeModules} + arguments);
    if (!process.waitForStarted(60000))
        return {false, {}, process.errorString().toUtf8()};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {false, {}, "the checker did not finish"};
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

std::unique_ptr<google::protobuf::Message> emptyMessage(const QString& kind) {
    if (kind == QLatin1String("request"))
        return std::make_unique<livekit::SignalRequest>();
    return std::make_unique<livekit::SignalResponse>();
}

QJsonDocument jsonOf(const google::protobuf::Message& message) {
    std::string json;
    const auto status = google::protobuf::util::MessageToJsonString(message, &json);
    return status.ok() ? QJsonDocument::fromJson(QByteArray::fromStdString(json)) : QJsonDocument();
}

QByteArray wire(const google::protobuf::Message& message) {
    return QByteArray::fromStdString(message.SerializeAsString());
}

void addFileWithDependencies(const google::protobuf::FileDescriptor* file, std::set<std::string>& added,
                             google::protobuf::FileDescriptorSet& set) {
    if (!added.insert(file->name()).second)
        return;
    for (int i = 0; i < file->dependency_count(); ++i)
        addFileWithDependencies(file->dependency(i), added, set);
    auto* proto = set.add_file();
    file->CopyTo(proto);
    file->CopyJsonNameTo(proto);
}

// The schema as the C++ classes were compiled from it.
QByteArray compiledSchema() {
    google::protobuf::FileDescriptorSet set;
    std::set<std::string> added;
    addFileWithDependencies(livekit::SignalRequest::descriptor()->file(), added, set);
    addFileWithDependencies(livekit::SignalResponse::descriptor()->file(), added, set);
    return wire(set);
}

} // namespace

class TestRoomProtoConformance : public QObject {
    Q_OBJECT

private slots:
    // Every message and enum the C++ classes were compiled from has the package's field numbers,
    // names, JSON names, types, labels and packing, and nothing reachable from the two roots is
    // missing.
    void schemaMatchesThePackage() {
        const CheckerRun run = runChecker({QStringLiteral("schema")}, compiledSchema());
        QVERIFY2(run.ok, run.errors.constData());
    }

    void roundTripsThroughThePackage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expectedJson");

        for (const SignalCase& signal : signalCases())
            QTest::newRow(qPrintable(signal.name)) << signal.kind << signal.encoded << signal.expectedJson;
    }

    // C++ and the package read the same values from the bytes, and the package's own encoding
    // parses back into the message C++ sent.
    void roundTripsThroughThePackage() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expectedJson);
        const QJsonDocument expected = QJsonDocument::fromJson(expectedJson);
        QVERIFY2(expected.isObject(), "the expected JSON of this case does not parse");

        const auto sent = emptyMessage(kind);
        QVERIFY(sent->ParseFromArray(encoded.constData(), int(encoded.size())));
        const QJsonDocument readByCpp = jsonOf(*sent);
        QVERIFY2(readByCpp == expected, readByCpp.toJson(QJsonDocument::Compact).constData());

        const CheckerRun run = runChecker(
            {QStringLiteral("decode"), kind, QString::fromUtf8(expected.toJson(QJsonDocument::Compact))},
            encoded);
        QVERIFY2(run.ok, run.errors.constData());

        const auto reencoded = emptyMessage(kind);
        QVERIFY(reencoded->ParseFromArray(run.output.constData(), int(run.output.size())));
        std::string differences;
        google::protobuf::util::MessageDifferencer differencer;
        differencer.ReportDifferencesToString(&differences);
        QVERIFY2(differencer.Compare(*sent, *reencoded), differences.c_str());
    }

    // The package-side check fails on a wrong value, so a pass above means something.
    void checkerRejectsAWrongValue() {
        const std::vector<SignalCase> cases = signalCases();
        const auto mute = std::find_if(cases.begin(), cases.end(),
                                       [](const SignalCase& signal) { return signal.name == "mute"; });
        QVERIFY(mute != cases.end());
        const CheckerRun run =
            runChecker({QStringLiteral("decode"), mute->kind, QStringLiteral(R"({"mute":{"sid":"TR_mic"}})")},
                       mute->encoded);
        QVERIFY(!run.ok);
        QVERIFY2(run.errors.contains("mute.muted"), run.errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestRoomProtoConformance)
#include "tst_room_proto_conformance.moc"
