/*
 * Gives tracked controls their own accessible interface and lets Return press the buttons among
 * them. Setting the attached property hooks the control's events and change signals and puts the
 * factory below in front of Qt Quick's. When Qt then asks for an interface, the factory checks the
 * tracked flag and builds one that reads the control afresh on each question. Changes in the
 * control travel the other way, from its notify signals through the slots to a state change event.
 * Accessible actions and the Return key both end in the control's clicked signal.
 */
#include "bridge/accessible_controls.h"

#include <QAccessibleObject>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickWindow>

namespace {

// The Accessible attached object of an item: Qt Quick parents it to the item.
QVariant attachedProperty(const QQuickItem* item, const char* name) {
    // Matched by class name because the type is private to Qt Quick. Without such a child the
    // result is an invalid QVariant, which reads as an empty string.
    for (const QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return child->property(name);
    return {};
}

// Tests that the property exists, not its value: an unchecked box holds 0 and is still a check
// box.
bool isCheckBox(const QQuickItem* item) { return item->property("checkState").isValid(); }

class ControlInterface : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ControlInterface(QQuickItem* control) : QAccessibleObject(control) {}

    // The cast holds because controlFactory builds this interface for a QQuickItem and nothing
    // else.
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }

    QWindow* window() const override { return item()->window(); }

    QRect rect() const override {
        const QQuickItem* it = item();
        if (!it->window() || !it->isVisible()) return {};
        // An item at (20, 30) in the scene of a window whose corner is at (500, 200) on the screen
        // is reported at (520, 230).
        const QRectF scene = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        return QRect(it->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    // The nearest ancestor a screen reader knows, as Qt Quick's own items answer.
    QAccessibleInterface* parent() const override {
        QQuickWindow* w = item()->window();
        for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
            // The content item stands for the window itself, so the walk ends there and the window
            // answers as parent.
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

    // Not the Accessible role: Qt Quick's buttons set that back to a push
    // button when a screen reader starts.
    QAccessible::Role role() const override { return isCheckBox(item()) ? QAccessible::CheckBox : QAccessible::Button; }

    QAccessible::State state() const override {
        const QQuickItem* it = item();
        QAccessible::State s;
        s.disabled = !it->isEnabled();
        s.focusable = it->activeFocusOnTab();
        s.focused = it->hasActiveFocus();
        s.invisible = !it->isVisible() || qFuzzyIsNull(it->opacity()) || !it->window() || !it->window()->isVisible();
        // A control without this property yields an invalid QVariant, which converts to false.
        s.pressed = it->property("pressed").toBool();
        if (const QVariant checkState = it->property("checkState"); checkState.isValid()) {
            s.checkable = true;
            s.checked = checkState.toInt() == Qt::Checked;
            s.checkStateMixed = checkState.toInt() == Qt::PartiallyChecked;
        }
        const QVariant expandable = it->property("expandable");
        const QVariant expanded = it->property("expanded");
        // A missing `expandable` counts as true. With `expanded` false and `expandable` false,
        // none of the three states is set, so the item is not read as collapsed.
        if (expanded.isValid() && (!expandable.isValid() || expandable.toBool())) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: the action interface is the second base and sits at another address
        // than `this`, which a void pointer could not correct later.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {isCheckBox(item()) ? toggleAction() : pressAction()}; }

    void doAction(const QString& name) override {
        // Invoking the signal directly bypasses the item's own input handling, so the disabled
        // state has to be checked here.
        if (!item()->isEnabled() || !actionNames().contains(name)) return;
        // The views act on `clicked`, as for a click of the mouse.
        QMetaObject::invokeMethod(item(), "clicked");
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        if (!actionNames().contains(name)) return {};
        return isCheckBox(item()) ? QStringList{QStringLiteral("Space")}
                                  : QStringList{QStringLiteral("Space"), QStringLiteral("Return")};
    }
};

QAccessibleInterface* controlFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    // Returning null lets Qt go on to the older factories, so untracked items keep Qt Quick's
    // interface. Qt's accessibility cache owns the interface returned below.
    if (!item || !AccessibleControl::isTracked(item)) return nullptr;
    return new ControlInterface(item);
}

}  // namespace

AccessibleControl::AccessibleControl(QObject* control) : QObject(control) {}

bool AccessibleControl::isTracked(const QObject* object) {
    if (!object) return false;
    // The constructor parents the attached object to its control, so a search of the direct
    // children finds it.
    const auto* attached = object->findChild<AccessibleControl*>(QString(), Qt::FindDirectChildrenOnly);
    return attached && attached->tracked_;
}

void AccessibleControl::setTracked(bool tracked) {
    QQuickItem* item = control();
    // Tracking goes one way: setting false is ignored, as is a parent that is not a QQuickItem.
    if (tracked == tracked_ || !item || !tracked) return;
    // Must be set before the interface is queried below, because controlFactory refuses a control
    // that isTracked() does not confirm.
    tracked_ = true;
    item->installEventFilter(this);
    connect(item, &QQuickItem::enabledChanged, this, &AccessibleControl::enabledChanged);
    watch("checkState", "checkStateChanged()");
    watch("expanded", "expandedChanged()");
    // Shares the slot of `expanded`, since both properties decide the same states.
    watch("expandable", "expandedChanged()");
    // The newest factory is asked first; Qt Quick's own is installed when the
    // first view is built, so this one goes (back) to the end of the list.
    QAccessible::removeFactory(controlFactory);
    // Qt ignores the installation of a factory already in its list, so without the removal it
    // would keep its old place.
    QAccessible::installFactory(controlFactory);
    // Qt Quick may have made an interface of its own for the control while it
    // was being built (when its Accessible properties were set); it goes.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    // Once the cached interface is deleted, the next query runs the factories again and gets a
    // ControlInterface.
    if (iface && !dynamic_cast<ControlInterface*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    emit trackedChanged();
}

bool AccessibleControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != parent()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || isCheckBox(control())) return false;
    // Enter on the number pad carries the keypad modifier and still counts; Ctrl+Return and the
    // like pass through to the control.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    // A held key clicks once: its repeats are swallowed by the return below without clicking
    // again.
    if (!key->isAutoRepeat() && control()->isEnabled()) QMetaObject::invokeMethod(control(), "clicked");
    return true;
}

void AccessibleControl::watch(const char* property, const char* slot) {
    const QMetaObject* mo = parent()->metaObject();
    const int index = mo->indexOfProperty(property);
    // A property that is absent or has no notify signal is skipped, so the same calls serve
    // buttons and check boxes.
    if (index < 0 || !mo->property(index).hasNotifySignal()) return;
    // The slot is looked up by its exact signature, parentheses included. It takes no arguments,
    // so it fits a notify signal with or without them.
    const QMetaMethod method = metaObject()->method(metaObject()->indexOfSlot(slot));
    connect(parent(), mo->property(index).notifySignal(), this, method);
}

// The flags in `changed` name the states that may differ, not their new values; those are read
// from state().
void AccessibleControl::announce(const QAccessible::State& changed) {
    QAccessibleStateChangeEvent event(parent(), changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleControl::enabledChanged() {
    QAccessible::State changed;
    // Set to true when the control becomes enabled as well, since it marks the state as changed.
    changed.disabled = true;
    announce(changed);
}

void AccessibleControl::checkStateChanged() {
    QAccessible::State changed;
    // Going from unchecked to mixed alters just one of these, but the old value is not known here,
    // so both are marked.
    changed.checked = true;
    changed.checkStateMixed = true;
    announce(changed);
}

void AccessibleControl::expandedChanged() {
    QAccessible::State changed;
    // The two are opposites while the control is expandable, so they change together.
    changed.expanded = true;
    changed.collapsed = true;
    announce(changed);
}
