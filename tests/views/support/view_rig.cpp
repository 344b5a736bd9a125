/*
 * Runs a real AppModel on fake services and hosts QML in a view, then lets tests search and click
 * what appears. The test thread stores results under a mutex, triggers the model and waits for its
 * signal, while the service callbacks pass a gate and read those results under the same mutex.
 * Closing a gate holds a scan or clean midway until it is opened again. The search helpers all
 * build on one walk over object and visual children.
 */
#include "views/support/view_rig.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <set>

namespace velmora::testing {

void Gate::close() {
    std::lock_guard lock(m_);
    open_ = false;
}

void Gate::open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
}

// Returns at once while the gate is open and leaves it open, so one open() releases every waiter
// and later callers too. The predicate also covers spurious wakeups.
void Gate::pass() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return open_; });
}

Layout testLayout() {
    const QByteArray name = qgetenv("VELMORA_TEST_LAYOUT");
    // An unset or empty variable means macos, and so does a name that layoutFromName does not
    // recognise.
    return layoutFromName(name.isEmpty() ? "macos" : name.toStdString()).value_or(Layout::macos);
}

ViewRig::ViewRig() : ViewRig(Options{}) {}

ViewRig::ViewRig(Options options)
    : options_(std::move(options)), platform_(std::make_shared<FakePlatform>(home_.path())) {
    AppModel::Services s;
    s.scan = [this](const std::vector<RunningApp>&, const scanner::StatusReporter& report) {
        if (!options_.scanStatus.empty()) report(options_.scanStatus);
        // Counted before the gate, so a test can see that a scan has arrived while it is still
        // held.
        ++scans;
        // Wait before taking m_: holding it here would block publish() and setMemory() for as long
        // as the gate is closed. Output stored meanwhile is what this scan returns.
        scanGate.pass();
        std::lock_guard lock(m_);
        return output_;
    };
    s.clean = [this](const velmora::cleaner::CleanSession& session) {
        cleanGate.pass();
        std::lock_guard lock(m_);
        // Recorded after the gate, so cleanCalls() does not count a clean that is still held.
        cleaned_.push_back(session.selected());
        return result_;
    };
    s.runningApps = [] { return std::vector<RunningApp>{}; };
    s.memory = [this] {
        std::lock_guard lock(m_);
        return options_.memory;
    };
    // Copied once, so the disk figures stay fixed, unlike the memory that setMemory() can change.
    s.disk = [disk = options_.disk] { return disk; };
    s.openUrl = [](const QUrl&) {};
    s.outside = [this](const UsageMap&) {
        std::lock_guard lock(m_);
        return options_.outside;
    };
    s.memoryInterval = options_.memoryInterval;
    model = std::make_unique<AppModel>(platform_, profileFor(testLayout()), std::move(s));
    view.resize(1220, 1000);
    // The module lives in the program's resources.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
}

ViewRig::~ViewRig() {
    // Open both gates first, or resetting the model would wait forever for a held scan or clean.
    scanGate.open();
    cleanGate.open();
    delete root;
    // The model waits for a scan or clean still running, which reads this rig.
    model.reset();
}

void ViewRig::setMemory(MemoryInfo memory) {
    std::lock_guard lock(m_);
    options_.memory = memory;
}

void ViewRig::publish(ScanOutput output) {
    {
        // The inner block releases m_ before the wait below, since the scan needs it to read the
        // output.
        std::lock_guard lock(m_);
        output_ = std::move(output);
    }
    // The spy must exist before the scan starts, or an early signal could be missed. On a timeout,
    // QVERIFY records the failure and leaves only this function.
    QSignalSpy published(model.get(), &AppModel::findingsPublished);
    model->scan();
    QVERIFY(published.wait(10000));
}

void ViewRig::publish(std::vector<CleanCategory> categories) { publish(ScanOutput{std::move(categories), {}, false}); }

void ViewRig::cleanWith(CleanResult result) {
    {
        std::lock_guard lock(m_);
        result_ = std::move(result);
    }
    QSignalSpy finished(model.get(), &AppModel::cleanFinished);
    model->clean();
    QVERIFY(finished.wait(10000));
}

int ViewRig::cleanCalls() {
    std::lock_guard lock(m_);
    return static_cast<int>(cleaned_.size());
}

QQuickItem* ViewRig::show(const QByteArray& qml, const QVariantMap& extra) {
    QVariantMap properties = extra;
    // Inserted last, so it replaces any appModel given in `extra`.
    properties.insert(QStringLiteral("appModel"), QVariant::fromValue(model.get()));
    return create(qml, properties);
}

QQuickItem* ViewRig::showAlone(const QByteArray& qml) { return create(qml, {}); }

QQuickItem* ViewRig::create(const QByteArray& qml, const QVariantMap& properties) {
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Velmora\n" + qml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
    if (!component.isReady())
        for (const QQmlError& e : component.errors()) qWarning().noquote() << e.toString();
    root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    if (!root) return nullptr;
    // This sets only the visual parent, not ownership, which is why the destructor deletes root
    // itself.
    root->setParentItem(view.contentItem());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return nullptr;
    return root;
}

void ViewRig::click(QQuickItem* item) {
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, p.toPoint());
}

namespace {

// Every object below `root`, through both object and visual children.
void collect(QObject* root, std::vector<QObject*>& out, std::set<QObject*>& seen) {
    // An item is often reachable both as object child and visual child; `seen` lists it once and
    // ends any cycle.
    if (!root || !seen.insert(root).second) return;
    out.push_back(root);
    for (QObject* child : root->children()) collect(child, out, seen);
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems()) collect(child, out, seen);
    // A popup's content lives in its own item.
    const QVariant content = root->property("contentItem");
    if (content.isValid()) collect(content.value<QObject*>(), out, seen);
}

}  // namespace

std::vector<QObject*> everything(QObject* root) {
    std::vector<QObject*> all;
    std::set<QObject*> seen;
    collect(root, all, seen);
    return all;
}

QList<QQuickItem*> findAll(QObject* root, const QString& name, bool visibleOnly) {
    QList<QQuickItem*> out;
    for (QObject* o : everything(root))
        if (o->objectName() == name)
            if (auto* item = qobject_cast<QQuickItem*>(o); item && (!visibleOnly || item->isVisible())) out << item;
    // Scene positions make items under different parents comparable: (200,10), (0,50), (0,10)
    // become (0,10), (200,10), (0,50). Equal positions keep the walk's order.
    std::stable_sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

QQuickItem* find(QObject* root, const QString& name, bool visibleOnly) {
    const auto all = findAll(root, name, visibleOnly);
    return all.isEmpty() ? nullptr : all.first();
}

QObject* findObject(QObject* root, const QString& name) {
    for (QObject* o : everything(root))
        if (o->objectName() == name) return o;
    return nullptr;
}

QStringList texts(QObject* root, const QString& name) {
    QStringList out;
    for (QQuickItem* i : findAll(root, name)) out << i->property("text").toString();
    return out;
}

// The marker tells an absent item from one whose text is empty.
QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("<missing>"); }

}  // namespace velmora::testing
