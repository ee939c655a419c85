#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "servicefixture.h"

using namespace svctest;

namespace {

// The permission bits of a file, or -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

// The database file itself: what it is made with and kept at.
class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void databaseFilesAreOwnerOnly_data();
    void databaseFilesAreOwnerOnly();
};

void TestStore::initTestCase()
{
    // The usual default: without care a new file would be readable by everyone.
    ::umask(022);
}

void TestStore::databaseFilesAreOwnerOnly_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet

    QTest::newRow("new database") << -1;
    QTest::newRow("existing database readable by all") << 0644;
    QTest::newRow("existing database open to the group") << 0660;
}

void TestStore::databaseFilesAreOwnerOnly()
{
    QFETCH(int, existingMode);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));
    if (existingMode >= 0) {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), mode_t(existingMode)), 0);
    }

    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = db;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    // A write, so the journal files exist while the service is open.
    QVERIFY(!fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("password-1")).isEmpty());

    QCOMPARE(modeOf(db), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-wal")), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-shm")), 0600);
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
