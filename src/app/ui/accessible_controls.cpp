#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QQuickWindow>

namespace {

// The Accessible attached object of an item: Qt Quick parents it to the item.
QObject* attachedTo(const QQuickItem* item) {
    for (QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return child;
    return nullptr;
}

QVariant attachedProperty(const QQuickItem* item, const char* name) {
    const QObject* attached = attachedTo(item);
    return attached ? attached->property(name) : QVariant();
}

// Lives as a child of a tracked control: marks it as tracked and turns the
// control's own changes into state change events.
class ControlWatcher : public QObject {
    Q_OBJECT

public:
    explicit ControlWatcher(QQuickItem* control) : QObject(control) {
        connect(control, &QQuickItem::enabledChanged, this, &ControlWatcher::enabledChanged);
        watch("checkState", "checkStateChanged()");
        watch("expanded", "expandedChanged()");
    }

public slots:
    void enabledChanged() {
        QAccessible::State changed;
        changed.disabled = true;
        announce(changed);
    }
    void checkStateChanged() {
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        announce(changed);
    }
    void expandedChanged() {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        announce(changed);
    }

private:
    void watch(const char* property, const char* slot) {
        const QMetaObject* mo = parent()->metaObject();
        const int index = mo->indexOfProperty(property);
        if (index < 0 || !mo->property(index).hasNotifySignal()) return;
        const QMetaMethod method = metaObject()->method(metaObject()->indexOfSlot(slot));
        connect(parent(), mo->property(index).notifySignal(), this, method);
    }
    void announce(QAccessible::State changed) {
        QAccessibleStateChangeEvent event(parent(), changed);
        QAccessible::updateAccessibility(&event);
    }
};

class ControlInterface : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ControlInterface(QQuickItem* control) : QAccessibleObject(control) {}

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }

    QRect rect() const override {
        const QQuickItem* it = item();
        if (!it->window() || !it->isVisible()) return {};
        const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        return QRect(it->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    // The nearest ancestor a screen reader knows, as Qt Quick's own items answer.
    QAccessibleInterface* parent() const override {
        QQuickWindow* w = item()->window();
        for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
            if (w && p == w->contentItem()) break;
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p)) return iface;
        }
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }

    // A button or check box is read as one thing; its label and glyphs are not
    // children of their own.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = attachedProperty(item(), "name").toString();
                return name.isEmpty() ? item()->property("text").toString() : name;
            }
            case QAccessible::Description: return attachedProperty(item(), "description").toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override {
        bool ok = false;
        const int role = attachedProperty(item(), "role").toInt(&ok);
        if (ok && role != QAccessible::NoRole) return static_cast<QAccessible::Role>(role);
        return isCheckBox() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        const QQuickItem* it = item();
        QAccessible::State s;
        s.disabled = !it->isEnabled();
        s.focusable = it->activeFocusOnTab();
        s.focused = it->hasActiveFocus();
        s.invisible = !it->isVisible() || qFuzzyIsNull(it->opacity()) || !it->window() || !it->window()->isVisible();
        s.pressed = it->property("pressed").toBool();
        if (const QVariant checkState = it->property("checkState"); checkState.isValid()) {
            s.checkable = true;
            s.checked = checkState.toInt() == Qt::Checked;
            s.checkStateMixed = checkState.toInt() == Qt::PartiallyChecked;
        }
        if (const QVariant expanded = it->property("expanded"); expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {isCheckBox() ? toggleAction() : pressAction()}; }

    void doAction(const QString& name) override {
        if (!item()->isEnabled() || !actionNames().contains(name)) return;
        // The views act on `clicked`, as for a click of the mouse.
        QMetaObject::invokeMethod(item(), "clicked");
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (!actionNames().contains(name)) return {};
        return isCheckBox() ? QStringList{QStringLiteral("Space")}
                            : QStringList{QStringLiteral("Space"), QStringLiteral("Return")};
    }

private:
    bool isCheckBox() const { return item()->property("checkState").isValid(); }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !AccessibleControls::isTracked(item)) return nullptr;
    return new ControlInterface(item);
}

}  // namespace

bool AccessibleControls::isTracked(const QObject* object) {
    return object && object->findChild<ControlWatcher*>(QString(), Qt::FindDirectChildrenOnly);
}

void AccessibleControls::track(QQuickItem* control) {
    if (!control || isTracked(control)) return;
    new ControlWatcher(control);
    // The newest factory is asked first; Qt Quick's own is installed when the
    // first view is built, so this one goes (back) to the end of the list.
    QAccessible::removeFactory(controlFactory);
    QAccessible::installFactory(controlFactory);
    // Qt Quick made an interface of its own for the control while it was being
    // built (when its Accessible properties were set); that one is replaced.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    if (iface && !dynamic_cast<ControlInterface*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

#include "accessible_controls.moc"
