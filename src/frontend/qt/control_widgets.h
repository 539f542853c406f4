#pragma once
#include <QWidget>

class QAbstractButton;

#include "frontend/qt/view_context.h"

namespace controls {
class Control;
}

namespace tamix {

// A widget for any control model, bound both ways: the model's view channel updates the widget,
// and the operator's input on the widget goes to the model as the operator's action (raising the
// model's events). nullptr for models without a widget of their own (Window, TabStrip).
// The model must outlive the widget.
QWidget* CreateControlWidget(controls::Control& control, const ViewContext& context, QWidget* parent);

// Which kind of widget the model asks for now (a graphical option button is a push button); when it
// changes, the control needs a new widget.
int WidgetKind(const controls::Control& control);

// Checks or unchecks without raising the button's signals (the model already knows); a graphical
// option's down face follows.
void SetCheckedQuietly(QAbstractButton* button, bool checked);

// The Form name the widget shows ("Exes(0)"), kept as the widget's object name.
QString ControlObjectName(const controls::Control& control);

}  // namespace tamix
