// Entry point of the window.
#include <QGuiApplication>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launch/args.h"
#include "launch/common.h"
#include "layouts/profile.h"
#include "layouts/words.h"
#include "model/language.h"
#include "model/text.h"
#include "platform/linux_platform.h"
#include "shell.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

const velmora::launch::OptionDef kOptions[] = {
    velmora::launch::layoutOptionDef(),
    velmora::launch::helpOptionDef(),
    velmora::launch::versionOptionDef(),
};

std::string helpText() {
    using velmora::translated;
    return velmora::present::Presenter::helpPage({
        .usage = velmora::fill(translated("Usage: %1 [OPTIONS]"), "velmora"),
        .about = {velmora::sharedWords().programSummary},
        .tables = {velmora::launch::optionTable(kOptions)},
        // TRANSLATORS: the window's help; the option names stay as they are.
        .notes = {translated("Qt's own options (-platform, -style, -reverse, ...) are taken as well.")},
    });
}

// Prints the help or the version; false when the output could not be written.
bool print(const std::string& text) { return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0; }

}  // namespace

int main(int argc, char* argv[]) {
    velmora::speakUserLanguage();
    // The help and the version need no display. Qt's own options are still
    // among the words here, so only these two are looked for before Qt takes
    // its own; everything else is read once Qt has.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        if (word == "--help" || word == "-h") return print(helpText()) ? 0 : 1;
        if (word == "--version") return print(std::string("velmora ") + VELMORA_VERSION + "\n") ? 0 : 1;
    }
    // Without a display Qt's own message is obscure; say what to do instead.
    const char* platformEnv = std::getenv("QT_QPA_PLATFORM");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !platformEnv) {
        std::fputs((std::string("velmora: ") +
                    // TRANSLATORS: printed when the window cannot open; the command after it stays as it is.
                    velmora::translated("no display found. Run it on a desktop session, or under a virtual display:") +
                    "\n  xvfb-run -a -s '-screen 0 1600x1000x24' velmora\n")
                       .c_str(),
                   stderr);
        return 1;
    }
    Shell::keepNoFilesOfItsOwn();
    QGuiApplication app(argc, argv);
    app.setApplicationName("Velmora");
    app.setOrganizationName("Velmora");
    app.setDesktopFileName("org.velmora.velmora");
    // Qt has set the locale from the environment again: choose the language once more.
    velmora::speakUserLanguage();
    Shell::applicationDidFinishLaunching();

    // One choice for the life of the process: the host's layout, or the one asked for.
    velmora::launch::LaunchOptions options;
    std::vector<std::string> args;
    for (const QString& a : app.arguments().mid(1)) args.push_back(a.toStdString());
    std::shared_ptr<const velmora::platform::Platform> platform;
    try {
        for (const auto& option : velmora::launch::parseOptions("velmora", kOptions, args))
            velmora::launch::applyLaunchOption(option.def->name, option.value, options);
        platform = velmora::launch::makePlatform(options);
    } catch (const velmora::launch::UsageError& e) {
        std::fprintf(stderr, "velmora: %s\n", velmora::printable(e.what()).c_str());
        return 2;
    }
    Shell::drawInSoftwareWhereOpenGLIs();
    Shell shell(std::move(platform), *options.profile, {});
    if (!shell.load()) return 1;
    return shell.run();
}
