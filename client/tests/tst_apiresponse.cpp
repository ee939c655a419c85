/*
 * Runs a table of status codes through ApiResponse and checks which code each counts as and
 * whether it is a success.
 */
#include <QTest>

#include "core/net/apiresponse.h"

class TestApiResponse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("counted");
        QTest::addColumn<bool>("succeeded");

        // A status of 0 counts as 400, so it fails.
        QTest::newRow("missing") << 0 << 400 << false;
        QTest::newRow("200") << 200 << 200 << true;
        QTest::newRow("299") << 299 << 299 << true;
        // 300 still succeeds and 301 does not: the upper limit lies between these rows.
        QTest::newRow("300") << 300 << 300 << true;
        QTest::newRow("301") << 301 << 301 << false;
        QTest::newRow("400") << 400 << 400 << false;
    }

    void statusRule()
    {
        QFETCH(int, status);
        QFETCH(int, counted);
        QFETCH(bool, succeeded);

        ApiResponse reply;
        reply.statusCode = status;
        QCOMPARE(reply.statusOrBadRequest(), counted);
        QCOMPARE(reply.succeeded(), succeeded);
    }
};

QTEST_GUILESS_MAIN(TestApiResponse)
#include "tst_apiresponse.moc"
