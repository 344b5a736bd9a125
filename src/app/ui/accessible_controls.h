// What screen readers are told about the window's buttons and check boxes.
//
// Qt 6.4's accessible interface for Qt Quick items passes on what the views
// set through the Accessible attached properties (role, name, description and
// a few states), but it never reports a control as disabled, and it has no
// way to say that a disclosure is open or closed. The views' controls
// therefore register with AccessibleControls, which answers for them with an
// interface of its own: role, name and description still come from the
// Accessible attached properties; the states come from the control itself:
//
// - disabled while the item is not enabled;
// - focusable when Tab stops on it, focused while it has active focus;
// - for an item with a `checkState` (0 unchecked, 1 mixed, 2 checked, as both
//   Qt::CheckState and the views' CheckState number them): checkable, checked
//   and checkStateMixed;
// - for an item with an `expanded` property: expandable, and expanded or
//   collapsed;
// - pressed while `pressed` is true.
//
// A change of any of these is announced as a state change event, and the
// interface offers the press (buttons) or toggle (check boxes) action, which
// clicks the control as a mouse would.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class AccessibleControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Answers for `control` from now on. Call once the control is complete.
    Q_INVOKABLE void track(QQuickItem* control);

    static bool isTracked(const QObject* object);
};
