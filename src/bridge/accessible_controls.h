// What screen readers are told about the window's buttons and check boxes,
// and the Return key on its buttons.
//
// Qt 6.4's accessible interface for Qt Quick items passes on what the views
// set through the Accessible attached properties (role, name, description and
// a few states), but it never reports a control as disabled, and it has no
// way to say that a disclosure is open or closed. A control that sets
// `AccessibleControl.tracked: true` is answered for by an interface of this
// file instead: name and description still come from the Accessible attached
// properties; the role (a check box for an item with a `checkState`, else a
// button) and the states come from the control itself:
//
// - disabled while the item is not enabled;
// - focusable when Tab stops on it, focused while it has active focus;
// - for an item with a `checkState` (0 unchecked, 1 mixed, 2 checked, as both
//   Qt::CheckState and the views' CheckState number them): checkable, checked
//   and checkStateMixed;
// - for an item with an `expanded` property: expandable, and expanded or
//   collapsed; unless it also has an `expandable` property that is false (a
//   folder with nothing to open);
// - pressed while `pressed` is true.
//
// A change of any of these is sent as a state change event, and the interface
// offers the press (buttons) or toggle (check boxes) action, which clicks the
// control as the mouse would. Qt Quick's buttons press on Space only; a
// tracked control without a check state is pressed by Return and Enter too.
//
// It is one small C++ object per control, with no script of its own, so that
// a card of thousands of rows opens about as fast as without it.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AccessibleControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccessibleControl is set on a control: AccessibleControl.tracked: true")
    QML_ATTACHED(AccessibleControl)
    Q_PROPERTY(bool tracked READ tracked WRITE setTracked NOTIFY trackedChanged)

public:
    explicit AccessibleControl(QObject* control);

    static AccessibleControl* qmlAttachedProperties(QObject* object) { return new AccessibleControl(object); }

    bool tracked() const { return tracked_; }
    void setTracked(bool tracked);

    static bool isTracked(const QObject* object);

signals:
    void trackedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void enabledChanged();
    void checkStateChanged();
    void expandedChanged();

private:
    QQuickItem* control() const { return qobject_cast<QQuickItem*>(parent()); }
    void watch(const char* property, const char* slot);
    void announce(const QAccessible::State& changed);

    bool tracked_ = false;
};
