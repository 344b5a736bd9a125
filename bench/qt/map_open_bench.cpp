// How long the window's findings page takes to open a folder of the map
// LEVELS deep, and every folder above it, until the rows are drawn; and the peak memory of the
// process then (VmHWM of /proc/self/status). Run under a display (Xvfb).
//
//   map_open_bench [LEVELS]   (default 3,000)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <string>

#include "../command_line.h"
#include "../peak_memory.h"
#include "bridge/app_model.h"
#include "fixed_services.h"
#include "platform/linux_platform.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using bench::peakKilobytes;

namespace {

// A home folder whose map is a chain: each folder holds the next, and a file.
UsageMap chain(int levels) {
    UsageMap map;
    map.rootPath = map.homePath = "/home/someone";
    std::int64_t bytes = static_cast<std::int64_t>(levels + 1) * 4096;
    map.homeBytes = map.totalBytes = bytes;
    map.folderCount = levels + 1;
    for (int i = 0; i <= levels; ++i) {
        UsageFolder f;
        f.name = i == 0 ? "" : "d";
        f.parent = i == 0 ? 0 : static_cast<std::uint32_t>(i - 1);
        f.bytes = bytes;
        f.otherBytes = 4096;
        if (i < levels) f.children = {static_cast<std::uint32_t>(i + 1)};
        map.folders.push_back(std::move(f));
        bytes -= 4096;
    }
    return map;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bench::CommandLine line(argc, argv,
                                  "usage: map_open_bench [LEVELS]\n"
                                  "Times the window's findings page opening a folder of the map LEVELS deep\n"
                                  "(default 3000) until its rows are drawn; run it under a display.\n");
    const auto& args = line.positionals(0, 1);
    const int levels = args.empty() ? 3'000 : line.number(args[0], "LEVELS");
    QGuiApplication app(argc, argv);
    auto platform = std::make_shared<platform::LinuxPlatform>(platform::LinuxPlatformOptions{"/tmp", {}, {}});
    ScanOutput output;
    output.usage = chain(levels);
    const AppModel::Services services = bench::fixedServices(output);
    AppModel model(platform, linuxProfile(), services);
    QSignalSpy published(&model, &AppModel::findingsPublished);
    model.scan();
    if (!published.wait(10000)) return 1;

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setInitialProperties({{"appModel", QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1220, 900);
    view.setSource(QUrl(QStringLiteral("qrc:/Velmora/Findings.qml")));
    if (!view.rootObject()) return 1;
    view.show();
    QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
    frames.wait(5000);

    std::string deepest = "/home/someone";
    for (int i = 0; i < levels; ++i) deepest += "/d";
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    model.map()->open(QString::fromStdString(deepest));
    // Scrolled to the deepest folder, as a person following it down would be.
    QQuickItem* page = view.rootObject();
    QQuickItem* rows = page->findChild<QQuickItem*>("mapRows");
    if (!rows) return 1;
    const double cardTop = rows->mapToItem(qvariant_cast<QQuickItem*>(page->property("contentItem")), QPointF()).y();
    page->setProperty("contentY", cardTop + 58.0 * levels - 400);
    frames.clear();
    frames.wait(60000);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("levels %d\trows %d\topened and drawn in %.3f s\tpeak %ld kB (%ld kB before)\n", levels,
                model.map()->count(), seconds, peakKilobytes(), before);
    return 0;
}
