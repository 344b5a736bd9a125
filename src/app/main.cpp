// Entry point of the window.
#include <QGuiApplication>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux_platform.h"
#include "shell.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char* argv[]) {
    // Without a display Qt's own message is obscure; say what to do instead.
    const char* platformEnv = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !platformEnv) {
        std::fputs("velmora: no display found. Run it on a desktop session, or under a virtual display:\n"
                    "  xvfb-run -a -s '-screen 0 1600x1000x24' velmora\n",
                    stderr);
        return 1;
    }
    Shell::keepNoFilesOfItsOwn();
    QGuiApplication app(argc, argv);
    app.setApplicationName("Velmora");
    app.setOrganizationName("Velmora");
    app.setDesktopFileName("velmora");
    Shell::applicationDidFinishLaunching();

    // One choice for the life of the process: the host's layout, or the one asked for.
    AppModel::Services services;
    services.layout = velmora::hostLayout();
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        QString value;
        if (args[i] == "--layout" && i + 1 < args.size()) {
            value = args[++i];
        } else if (args[i].startsWith("--layout=")) {
            value = args[i].mid(9);
        } else {
            continue;
        }
        auto layout = velmora::layoutFromName(value.toStdString());
        if (!layout) {
            std::fprintf(stderr, "velmora: unknown layout '%s' (macos or linux)\n", qPrintable(value));
            return 2;
        }
        services.layout = *layout;
    }
    Shell shell(std::make_shared<velmora::platform::LinuxPlatform>(), std::move(services));
    if (!shell.load()) return 1;
    return app.exec();
}
