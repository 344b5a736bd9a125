/*
 * Checks that a path or a file URL becomes a fully encoded file URL, and that the containing
 * folder is then derived from that result.
 */
#include <QTest>

#include "bridge/desktop.h"
#include "tests.h"

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void fileUrls_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("folder");
        QTest::addRow("path") << "/home/u/Library/Caches/x" << "file:///home/u/Library/Caches/x"
                              << "file:///home/u/Library/Caches";
        // Input that is already a URL must keep its %20, not become %2520.
        QTest::addRow("file url") << "file:///home/u/Downloads/a%20b.dmg" << "file:///home/u/Downloads/a%20b.dmg"
                                  << "file:///home/u/Downloads";
        QTest::addRow("space in path") << "/home/u/My Files/f" << "file:///home/u/My%20Files/f"
                                       << "file:///home/u/My%20Files";
    }
    void fileUrls() {
        QFETCH(QString, input);
        QFETCH(QString, url);
        QFETCH(QString, folder);
        const QUrl u = Desktop::fileUrl(input);
        // FullyEncoded matters: the default form would show %20 as a plain space and fail the last
        // two rows.
        QCOMPARE(u.toString(QUrl::FullyEncoded), url);
        QCOMPARE(Desktop::containingFolder(u).toString(QUrl::FullyEncoded), folder);
    }
};

static RegisterTest<DesktopTest> registerDesktop;
#include "desktop_test.moc"
