/*
 * Pairs awkward input with the exact line a view must show for it, and supplies two ways to check
 * the view. The server has to be listening before the cases are built, since its port becomes part
 * of the remote image address. The local picture is really written to disk, so a view that reads
 * markup would have something to draw. Afterwards the connection count reveals a fetch, and a walk
 * over the object tree lists Text items that would interpret markup.
 */
#include "views/support/data_text.h"

#include <QImage>
#include <QQuickItem>
#include <QTest>

#include "views/support/view_rig.h"

namespace velmora::testing {

ImageServer::ImageServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        // One signal may stand for several waiting connections, so the queue is drained. Closing
        // without a reply is enough, as only the attempt counts.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->close();
            socket->deleteLater();
        }
    });
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    server_.listen(QHostAddress::LocalHost, 0);
}

int ImageServer::connectionsAfterSettling() {
    // A picture is fetched by a loader thread of its own; give it the time
    // it would need to knock.
    QTest::qWait(1500);
    return connections_;
}

DataTexts::DataTexts(const ImageServer& server) {
    const QString picture = dir_.filePath(QStringLiteral("picture.png"));
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(picture, "PNG");
    const std::string remote = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.png";
    const std::string local = "file://" + picture.toStdString();
    auto same = [](std::string raw) { return DataText{raw, QString::fromStdString(raw)}; };
    // Where the two differ, each offending character or undecodable byte becomes one question
    // mark: C2 9B encodes a single character and gives one, FF FE are two bad bytes and give two.
    cases_ = {
        same("<u>under<s>strike"),
        same("<b>bold</b> &amp; <i>sure</i>"),
        same("<img src=\"" + remote + "\">remote"),
        same("<img src=\"" + local + "\" width=\"120\" height=\"120\">local"),
        same("&lt;b&gt;entity"),
        {"first line\nsecond line", QStringLiteral("first line?second line")},
        {"csi\xC2\x9B" "31mred", QStringLiteral("csi?31mred")},
        {"\xE2\x80\xAE" "gnp.exe", QStringLiteral("?gnp.exe")},
        {"not\xFF\xFE" "utf-8", QStringLiteral("not??utf-8")},
    };
}

DataText DataTexts::joined() const {
    DataText all;
    for (const DataText& c : cases_) {
        if (!all.raw.empty()) {
            all.raw += ' ';
            all.shown += ' ';
        }
        all.raw += c.raw;
        all.shown += c.shown;
    }
    return all;
}

QStringList notPlain(QObject* root) {
    QStringList out;
    for (QObject* o : everything(root)) {
        if (!o->inherits("QQuickText")) continue;
        // Text.PlainText is 0.
        if (o->property("textFormat").toInt() == 0) continue;
        const QString name = o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
        out << name + ": " + o->property("text").toString();
    }
    return out;
}

}  // namespace velmora::testing
