// How long one check-box toggle takes in a category of 10,000 items: the model's
// own work plus every signal it sends to listeners shaped like the window's
// (a sorting proxy over the items, bindings on the category row and on the
// selection totals, and optionally real QML bindings on every item row).
//
//   toggle_bench [items] [--qml | --qml-model-roles]
// Prints mean, median, 99th percentile and worst time per toggle.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QIdentityProxyModel>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "../command_line.h"
#include "bridge/app_model.h"
#include "fixed_services.h"
#include "platform/linux_platform.h"

using namespace velmora;

namespace {

// Counts what the QML side reads back after each change.
class CountingProxy : public QIdentityProxyModel {
public:
    // Mutable because data() is const. main sets it to 0 before the one toggle it counts.
    mutable long reads = 0;
    QVariant data(const QModelIndex& index, int role) const override {
        ++reads;
        return QIdentityProxyModel::data(index, role);
    }
};

// All four values are in microseconds, the unit measure() stores.
struct Stats {
    double mean = 0, median = 0, p99 = 0, max = 0;
};

// Takes its own copy because it sorts. The list must not be empty: the mean divides by its size
// and back() needs an element.
Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    Stats s;
    for (double v : us) s.mean += v;
    s.mean /= static_cast<double>(us.size());
    s.median = us[us.size() / 2];
    // The index is cut to the last element. 2000 samples give index 1980 and 200 give 198, but 20
    // give 19, so there the 99th percentile is the worst time itself.
    s.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    s.max = us.back();
    return s;
}

void report(const char* what, const Stats& s) {
    std::printf("%-44s mean %8.1f us  median %8.1f us  p99 %8.1f us  max %8.1f us\n", what, s.mean, s.median,
                s.p99, s.max);
}

// Times each call of `op` on its own, passing it the round number; `rounds` must be at least 1 for
// stats(). Slots connected directly run inside the call and are counted. No event loop is run
// here, so work a listener queues for later is not.
template <typename F>
Stats measure(int rounds, F&& op) {
    std::vector<double> us;
    // Reserved up front so that the list does not grow between the timed calls.
    us.reserve(static_cast<std::size_t>(rounds));
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        op(i);
        us.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
    }
    return stats(std::move(us));
}

// Builds two small categories of 20 items and, after them, "large" with `n` items. The seed is
// fixed, so sizes, selection and blocked items repeat from run to run; only the ids differ.
ScanOutput syntheticScan(int n) {
    ScanOutput out;
    std::mt19937_64 rng(7);
    CleanCategory big;
    big.id = "large";
    big.title = "Very large files";
    big.risk = Risk::review;
    big.items.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        CleanItem item;
        item.id = Uuid::random();
        item.name = "file-" + std::to_string(i);
        item.detail = "~/Downloads/" + item.name;
        item.url = "/home/someone/Downloads/" + item.name;
        item.bytes = static_cast<std::int64_t>(rng() % 5'000'000'000ULL);
        item.action = CleanAction::trash();
        item.selected = i % 2 == 0;
        // Blocks items 0, 97, 194 and so on, 104 of 10,000, so the large category mixes blocked
        // items with free ones.
        if (i % 97 == 0) item.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
        big.items.push_back(std::move(item));
    }
    // Largest first. The sort also scatters the selected and blocked items, which were laid down
    // at regular steps, and equal sizes keep the order they were made in.
    std::stable_sort(big.items.begin(), big.items.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.bytes > b.bytes; });
    for (const char* id : {"caches", "logs"}) {
        CleanCategory c;
        c.id = id;
        c.risk = Risk::safe;
        for (int i = 0; i < 20; ++i) {
            CleanItem item;
            item.id = Uuid::random();
            item.name = std::string(id) + std::to_string(i);
            item.bytes = 1'000'000 + i;
            item.selected = true;
            c.items.push_back(std::move(item));
        }
        out.categories.push_back(std::move(c));
    }
    out.categories.push_back(std::move(big));
    return out;
}

}  // namespace

// Runs the same three measurements in up to three settings, each on top of the last: the model
// alone, then with the proxy and listeners, then with QML rows. Connections made for one setting
// stay for the next, so the settings cannot be reordered without changing what they measure.
int main(int argc, char* argv[]) {
    const bench::CommandLine line(argc, argv,
                                  "usage: toggle_bench [ITEMS] [--qml | --qml-model-roles]\n"
                                  "Times one check-box toggle in a category of ITEMS items (default 10000).\n"
                                  "  --qml              with real QML bindings on every item row\n"
                                  "  --qml-model-roles  the same, the rows reading the model's roles\n",
                                  {"--qml", "--qml-model-roles"});
    const auto& args = line.positionals(0, 1);
    const int n = args.empty() ? 10'000 : line.number(args[0], "ITEMS");
    // Either option turns the QML setting on; if both are given, the rows read the model's roles.
    const bool contextRoles = line.has("--qml-model-roles");
    const bool withQml = contextRoles || line.has("--qml");
    QCoreApplication app(argc, argv);
    // Line buffering shows each result as soon as it is ready, even when the output goes to a pipe
    // or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    platform::LinuxPlatformOptions options;
    options.home = QDir::tempPath().toStdString();
    auto platform = std::make_shared<platform::LinuxPlatform>(options);
    // The scan service keeps a reference to this, so it is declared before the model and destroyed
    // after it.
    const ScanOutput output = syntheticScan(n);
    const AppModel::Services services = bench::fixedServices(output);
    AppModel model(platform, macosProfile(), services);

    QEventLoop loop;
    QObject::connect(&model, &AppModel::scanFinished, &loop, &QEventLoop::quit);
    model.scan();
    loop.exec();

    const int row = model.categories()->rowOf("large");
    ItemListModel* items = model.categories()->itemsAt(row);
    const auto& values = model.categoryValues()[static_cast<std::size_t>(row)].items;
    std::vector<QString> ids;
    std::vector<int> selectable;
    // `ids` covers all items, so a position stored in `selectable` is also the right index into
    // `ids`.
    for (std::size_t i = 0; i < values.size(); ++i) {
        ids.push_back(QString::fromStdString(values[i].id.toString()));
        if (values[i].selectable()) selectable.push_back(static_cast<int>(i));
    }
    const QString category = QStringLiteral("large");
    // The picks and id strings are made beforehand to keep their cost out of the timings. There
    // are 2000 picks, so run() must not be called with more rounds than that.
    std::mt19937 rng(11);
    std::vector<std::size_t> picks;
    for (int i = 0; i < 2000; ++i) picks.push_back(static_cast<std::size_t>(selectable[rng() % selectable.size()]));
    const QString lastId = ids[static_cast<std::size_t>(selectable.back())];

    // The category toggle gets a tenth of the rounds, 200 of 2000 or 20 of 200, so `rounds` must
    // be at least 10.
    auto run = [&](const char* setting, int rounds) {
        std::printf("-- %s\n", setting);
        report("toggleItem, random item", measure(rounds, [&](int i) { model.toggleItem(category, ids[picks[static_cast<std::size_t>(i)]]); }));
        report("toggleItem, last item (longest search)", measure(rounds, [&](int) { model.toggleItem(category, lastId); }));
        report("toggleCategory (every item flips)", measure(rounds / 10, [&](int) { model.toggleCategory(category); }));
    };
    std::printf("toggle_bench: %d items in one category\n", n);
    run("model alone (the tier proxies are always attached)", 2000);

    // Listeners shaped like the window's bindings: a sorting proxy whose rows
    // re-read their check box roles, the category card's totals, the sidebar's.
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(items);
    sorted.setSortRole(ItemListModel::BytesRole);
    sorted.setDynamicSortFilter(true);
    sorted.sort(0, Qt::DescendingOrder);
    // Collects what the listeners read, and is printed at the end so that the reads have a visible
    // use.
    double sink = 0;
    // The range is in the proxy's rows, not the source's, so the indexes must come from `sorted`.
    QObject::connect(&sorted, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        for (int r = a.row(); r <= b.row(); ++r) {
            const QModelIndex i = sorted.index(r, 0);
            sink += i.data(ItemListModel::SelectedRole).toBool() + i.data(ItemListModel::EffectivelySelectedRole).toBool();
        }
    });
    QObject::connect(model.categories(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a) {
        sink += a.data(CategoryListModel::SelectedBytesRole).toDouble() +
                a.data(CategoryListModel::SelectedCountRole).toInt() + a.data(CategoryListModel::CheckStateRole).toInt();
    });
    QObject::connect(&model, &AppModel::selectionChanged,
                     [&] { sink += model.selectedBytes() + model.selectedCount(); });
    run("with a sorting proxy and listeners reading every changed row", 2000);

    if (withQml) {
        // Real bindings on every item row: worse than a list view, which only
        // keeps the visible rows.
        QQmlEngine engine;
        // Sits between the item model and the QML rows alone. The listeners above read through
        // `sorted`, so their reads do not enter this count.
        CountingProxy counted;
        counted.setSourceModel(items);
        QQmlComponent component(&engine);
        // With `model.` the && reads the second role only if the first is true; required
        // properties are both filled in for each row.
        const QByteArray delegate = contextRoles
                                        ? "QtObject { property bool shown: model.selected && model.effectivelySelected }"
                                        : "QtObject { required property bool selected; required property bool "
                                          "effectivelySelected; property bool shown: selected && effectivelySelected }";
        component.setData("import QtQml\nimport QtQml.Models\n"
                          "Instantiator {\n"
                          "  property var appModel\n"
                          "  property real selectedBytes: appModel ? appModel.selectedBytes : 0\n"
                          "  property int selectedCount: appModel ? appModel.selectedCount : 0\n"
                          "  delegate: " + delegate + "\n}\n",
                          QUrl());
        if (component.isError()) {
            std::fprintf(stderr, "toggle_bench: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        // `qml` is declared last, so its objects go before the component, the proxy and the engine
        // they depend on.
        std::unique_ptr<QObject> qml(component.createWithInitialProperties(
            {{"appModel", QVariant::fromValue<QObject*>(&model)}, {"model", QVariant::fromValue<QObject*>(&counted)}}));
        if (!qml) {
            std::fprintf(stderr, "toggle_bench: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        std::printf("   (%d QML row objects)\n", qml->property("count").toInt());
        // Creating the rows has already read their roles, so the count restarts to cover just the
        // one toggle.
        counted.reads = 0;
        model.toggleItem(category, lastId);
        std::printf("   (one item toggle: the QML side read %ld role values back)\n", counted.reads);
        run(contextRoles ? "plus QML bindings on every item row (model.role)" : "plus QML bindings on every item row (required properties)", 200);
    }
    std::printf("goal: under 2000 us per toggle (checksum %.0f)\n", sink);
    return 0;
}
