/*
 * Puts an id into a request path through pathSegment() and Endpoints::api() and compares the
 * encoded URL byte by byte. Characters that would start a new segment, a query or a fragment must
 * come out escaped, and an id that already looks escaped must not be decoded on the way.
 */
#include "net/api_path.h"
#include "net/endpoints.h"

#include <QTest>

using namespace zephrin;

// Ids from the wire land in exactly one path segment of the request URL.
class TestApiPath : public QObject {
    Q_OBJECT

private slots:
    void idsStayOnePathSegment_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("url");
        const QByteArray base = "http://127.0.0.1:5080/api/servers/";
        QTest::newRow("plain") << "d6f1c2a0-7b1e-4c55" << base + "d6f1c2a0-7b1e-4c55/roles";
        QTest::newRow("a slash") << "a/b" << base + "a%2Fb/roles";
        QTest::newRow("a question mark") << "a?b=1" << base + "a%3Fb%3D1/roles";
        QTest::newRow("a fragment") << "a#b" << base + "a%23b/roles";
        QTest::newRow("a percent sign") << "a%2Fb" << base + "a%252Fb/roles";
        // A single %2E still counts as a dot in a URL, so the segment could be resolved away.
        // Escaping the percent sign too gives %252E, which is ordinary text.
        QTest::newRow("dot dot") << ".." << base + "%252E%252E/roles";
        QTest::newRow("dot") << "." << base + "%252E/roles";
        QTest::newRow("dots inside a name") << "v1.2" << base + "v1.2/roles";
        QTest::newRow("spaces and letters beyond ASCII") << "ş ü" << base + "%C5%9F%20%C3%BC/roles";
    }

    void idsStayOnePathSegment() {
        QFETCH(QString, id);
        QFETCH(QByteArray, url);
        const Endpoints endpoints{QUrl("http://127.0.0.1:5080"), QUrl("http://127.0.0.1:5080")};
        QCOMPARE(endpoints.api("/servers/" + pathSegment(id) + "/roles").toEncoded(), url);
    }
};

QTEST_GUILESS_MAIN(TestApiPath)
#include "tst_api_path.moc"
