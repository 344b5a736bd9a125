// The window shell shared by the application and velmora-shot: one AppModel
// for the life of the process, the QML engine with the root view, and the
// quit-after-the-window-appeared policy.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

#include "bridge/app_model.h"

class Shell : public QObject {
    Q_OBJECT

public:
    Shell(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
          AppModel::Services services, QObject* parent = nullptr);

    // The room the window opens in, in place of the available area of the
    // screen it opens on (for pictures of other screens). Before load().
    void setAvailableArea(QSize area) { availableArea_ = area; }

    // Loads the root view; false when it could not be created.
    bool load();

    AppModel* model() const { return model_; }
    QQuickWindow* window() const { return window_; }
    QQmlApplicationEngine& engine() { return engine_; }

    // The program keeps no files of its own: turns off the caches Qt and the
    // graphics driver would otherwise write below the home folder (shader
    // programs) and sends the ones that cannot be turned off (fonts, compiled
    // QML) to a private folder outside it, removed when the process ends,
    // also when SIGTERM, SIGINT or SIGHUP ask it to (the event loop quits and
    // the process ends as it would from the window). Private folders of
    // earlier runs that could not remove theirs (killed) go here too. Without
    // a session bus, none is started (dbus-launch writes below the home
    // folder). Call before the application object is made.
    static void keepNoFilesOfItsOwn();

    // Installs the process-wide policies before the window exists.
    static void applicationDidFinishLaunching();

    // The application's event loop, until the window closes or a signal asks
    // the process to end; the loop's exit status.
    static int exec();

    // The program's life from here: the event loop, then its end. The window
    // goes at once; a clean in progress finishes the item it is removing; the
    // rest of the background work gets a moment to stop, and what is still
    // running after it (a scan, a walk held in a call that does not return)
    // ends with the process, unwaited for. The loop's exit status.
    int run();

    // Where OpenGL is drawn by the CPU (Mesa's llvmpipe and its kin: virtual
    // machines, remote and virtual displays), Qt Quick's own software
    // renderer draws this window: it compiles no shaders, so the window shows
    // several times sooner, and it draws the same picture. A renderer the
    // user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND, or the threaded render
    // loop with QSG_RENDER_LOOP) is kept. Call after the
    // application object is made and before the window is. Returns whether
    // the software renderer was chosen.
    static bool drawInSoftwareWhereOpenGLIs();

private:
    // Once the desktop has framed the window: keeps the frame, not only the
    // content, within the screen's available area.
    void fitFrameIntoScreen();

    AppModel* model_;
    QSize availableArea_;
    QQmlApplicationEngine engine_;
    QPointer<QQuickWindow> window_;
    bool contentAppeared_ = false;
};
