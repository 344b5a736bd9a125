// Desktop services for the views: showing a file in the file manager and
// opening URLs.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <thread>

class Desktop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the desktop draws a menu bar for the application (a global menu).
    // Asking takes a D-Bus round trip, so it is answered off the interface
    // thread: false until the answer arrives, so the window never waits for it.
    Q_PROPERTY(bool nativeMenuBar READ nativeMenuBarKnown NOTIFY nativeMenuBarChanged)

public:
    explicit Desktop(QObject* parent = nullptr);
    ~Desktop() override;

    bool nativeMenuBarKnown();

    // Shows the file or folder selected in its folder (org.freedesktop.FileManager1);
    // when no file manager answers, opens the containing folder instead.
    // Takes a path or a file URL.
    Q_INVOKABLE void reveal(const QString& pathOrUrl);
    // Opens the URL with the desktop; a scheme nothing handles does nothing.
    Q_INVOKABLE void openUrl(const QString& url);

    static bool nativeMenuBar();
    static QUrl fileUrl(const QString& pathOrUrl);
    static QUrl containingFolder(const QUrl& file);

signals:
    void nativeMenuBarChanged();

private:
    std::thread menuBarQuery_;
    bool menuBarAsked_ = false;
    bool menuBar_ = false;
};
