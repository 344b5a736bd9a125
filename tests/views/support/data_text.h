// Text as the disk, a desktop entry or a process may hand it to the window:
// markup, remote and local images, line breaks, C1 controls, direction
// overrides and bytes that are not UTF-8. The views must show each as one line
// of plain text, fetch nothing and draw no picture.
#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <string>
#include <vector>

class QObject;
class QQuickItem;

namespace velmora::testing {

struct DataText {
    std::string raw;  // as the engine holds it
    QString shown;    // as the window must show it
};

// Listens on the loopback address for the images the cases point at and
// counts who came to fetch one.
class ImageServer {
public:
    ImageServer();
    quint16 port() const { return server_.serverPort(); }
    // Connections seen so far, after letting the event loop run a while for
    // any fetch still on its way.
    int connectionsAfterSettling();

private:
    QTcpServer server_;
    int connections_ = 0;
};

// The cases, pointing at `server` for the remote image and at a picture in a
// folder of their own for the local one.
class DataTexts {
public:
    explicit DataTexts(const ImageServer& server);
    const std::vector<DataText>& cases() const { return cases_; }
    // Every case joined by single spaces, raw and shown.
    DataText joined() const;

private:
    QTemporaryDir dir_;
    std::vector<DataText> cases_;
};

// Every Text item below `root` whose format is not plain text, by object
// name (or class) and text: each would read markup in whatever it shows.
QStringList notPlain(QObject* root);

}  // namespace velmora::testing
