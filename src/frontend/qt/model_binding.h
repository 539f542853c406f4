#pragma once
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "controls/control.h"
#include "controls/event.h"

namespace tamix {

// Keeps a handler on a model event for as long as `owner` lives.
template <class... Args, class Handler>
void ConnectWhileAlive(QObject* owner, controls::Event<Args...>& event, Handler handler) {
    auto connection = std::make_shared<controls::Connection>(
        event.Connect(std::function<void(Args...)>(std::move(handler))));
    QObject::connect(owner, &QObject::destroyed, [connection] { connection->Disconnect(); });
}

// The properties every control has: enabled state and tool tip on the widget, visibility on the
// outer widget (the widget with its label). Only what differs is set, so nothing redraws needlessly.
inline void ApplyCommon(QWidget* widget, QWidget* outer, const controls::Control& control) {
    if (widget->testAttribute(Qt::WA_Disabled) == control.Enabled()) {
        widget->setEnabled(control.Enabled());
    }
    const QString tip = QString::fromStdString(control.ToolTip());
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
    // isVisibleTo answers for a parent that is not shown yet too.
    QWidget* parent = outer->parentWidget();
    const bool shown = parent ? outer->isVisibleTo(parent) : !outer->isHidden();
    if (shown != control.Visible()) {
        outer->setVisible(control.Visible());
    }
}

}  // namespace tamix
