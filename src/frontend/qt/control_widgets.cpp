#include "frontend/qt/control_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/rich_text_box.h"
#include "controls/scroll_bar.h"
#include "controls/text_box.h"
#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/log_view.h"
#include "frontend/qt/model_binding.h"
#include "frontend/qt/text_box_widget.h"

namespace tamix {

namespace {

// Sets only the given roles on the widget; every other role follows the platform palette, so a dark
// desktop theme reaches everything the Parts give no colour.
void SetColors(QWidget* widget, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> roles) {
    QPalette wanted;
    for (const auto& [role, color] : roles) {
        wanted.setColor(role, color);
    }
    const QPalette& now = widget->palette();
    // The mask records which roles a palette sets itself. Comparing it along with the colours lets
    // an empty role list undo earlier colours: wanted then has an empty mask, the old palette does
    // not, and the widget goes back to the theme.
    bool same = now.resolveMask() == wanted.resolveMask();
    for (const auto& [role, color] : roles) {
        same = same && now.color(role) == color;
    }
    if (!same) {
        widget->setPalette(wanted);
    }
}

double Luminance(const QColor& color) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Black or white, whichever reads better on the colour.
QColor TextOn(const QColor& background) {
    const double luminance = Luminance(background);
    // Contrast with black (L + 0.05) / 0.05 against white 1.05 / (L + 0.05).
    return (luminance + 0.05) * (luminance + 0.05) >= 0.05 * 1.05 ? QColor(Qt::black) : QColor(Qt::white);
}

// The colour itself where it already stands out enough from the background, otherwise the colour
// taken toward black or white (away from the background) just far enough: red stays a red.
QColor Readable(const QColor& color, const QColor& background, double wanted) {
    const QColor target = TextOn(background);
    constexpr int kSteps = 20;
    for (int step = 0; step <= kSteps; ++step) {
        const double t = static_cast<double>(step) / kSteps;
        auto mix = [t](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * t)); };
        const QColor mixed(mix(color.red(), target.red()), mix(color.green(), target.green()),
                           mix(color.blue(), target.blue()));
        if (Contrast(mixed, background) >= wanted) {
            return mixed;
        }
    }
    return target;
}

// What the widget sits on: its parent's colours, the application's before it has a parent.
QPalette Surroundings(const QWidget* widget) {
    return widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
}

// Runs again whenever the palette around the widget changes (a desktop theme switched while the
// window is open) or the widget moves into its place.
class PaletteFollower : public QObject {
  public:
    PaletteFollower(QWidget* widget, std::function<void()> follow)
        : QObject(widget), follow_(std::move(follow)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (!inside_ && (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange ||
                         type == QEvent::ParentChange)) {
            inside_ = true;
            follow_();
            inside_ = false;
        }
        return false;
    }

  private:
    std::function<void()> follow_;
    bool inside_ = false;
};

// A graphical option that is down gets a face of its own, far enough from the up one to be told
// apart under any theme (the styles' own sunken look is barely darker on a dark one).
void SyncDownFace(QAbstractButton* button) {
    if (!button->isChecked()) {
        SetColors(button, {});
        return;
    }
    const QPalette around = Surroundings(button);
    const QColor face = Readable(around.color(QPalette::Highlight), around.color(QPalette::Button), 3.0);
    SetColors(button, {{QPalette::Button, face}, {QPalette::ButtonText, TextOn(face)}});
}

void SetTextIfDifferent(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

// Binds widget to model: refresh now and on every model change.
void Bind(QWidget* widget, QWidget* outer, controls::Control& model, std::function<void()> refresh) {
    // outer is what ApplyCommon gets besides the control's own widget: the label cell when there
    // is one, else the widget again. The closure is not told what changed, so a refresh has to
    // bring over the whole state.
    auto update = [widget, outer, &model, refresh] {
        refresh();
        ApplyCommon(widget, outer, model);
    };
    update();
    ConnectWhileAlive(widget, model.ViewChanged, update);
}

QWidget* MakeCheckBox(controls::CheckBox& model, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    Bind(box, outer ? outer : box, model, [box, &model] {
        const QString caption = ToQString(model.Caption());
        if (box->text() != caption) {
            box->setText(caption);
        }
        const bool checked = model.Value() != 0;
        if (box->isChecked() != checked) {
            QSignalBlocker block(box);
            box->setChecked(checked);
        }
    });
    QObject::connect(box, &QCheckBox::clicked, box, [box, &model, ctx](bool checked) {
        // The action captures locals by reference, so it has to have run when Act returns; the
        // code below already reads the result.
        ctx.Act(model.FullName() + ".Click", [&] { model.Value(checked ? 1 : 0); });
        // A handler may have put the value back.
        QSignalBlocker block(box);
        box->setChecked(model.Value() != 0);
    });
    return box;
}

QWidget* MakeOptionButton(controls::OptionButton& model, const ViewContext& ctx, QWidget* outer,
                          QWidget* parent) {
    // A graphical option is a push button that stays down while selected.
    QAbstractButton* option = nullptr;
    if (model.Style() == controls::ButtonStyle::Graphical) {
        option = new QPushButton(parent);
        option->setCheckable(true);
    } else {
        option = new QRadioButton(parent);
    }
    // The model keeps the group; Qt must not clear or set the others on its own.
    option->setAutoExclusive(false);
    if (model.Style() == controls::ButtonStyle::Graphical) {
        QObject::connect(option, &QAbstractButton::toggled, option, [option] { SyncDownFace(option); });
        new PaletteFollower(option, [option] { SyncDownFace(option); });
    }
    Bind(option, outer ? outer : option, model, [option, &model] {
        const QString caption = ToQString(model.Caption());
        if (option->text() != caption) {
            option->setText(caption);
        }
        SetCheckedQuietly(option, model.Value());
    });
    // Every press selects it and raises its Click, even when it is selected already.
    QObject::connect(option, &QAbstractButton::clicked, option, [option, &model, ctx] {
        ctx.Act(model.FullName() + ".Click", [&] { model.Value(true); });
        SetCheckedQuietly(option, model.Value());
    });
    return option;
}

// A box is as wide as its items. Told to follow them, Qt builds a box's popup list at once, for every
// box of the window; so a box measures its first items at its first show (Qt's default), and is told
// to follow its items only once they change (the list is built then, else when it first opens).
constexpr const char* kFollowsItems = "tamixFollowsItems";

void SyncItems(QComboBox* combo, const controls::ListControl& model) {
    const auto& items = model.Items();
    bool same = combo->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < combo->count(); ++i) {
        same = combo->itemText(i) == ToQString(items[i]);
    }
    if (!same) {
        combo->clear();
        for (const std::string& item : items) {
            combo->addItem(ToQString(item));
        }
        if (combo->property(kFollowsItems).toBool() &&
            combo->sizeAdjustPolicy() != QComboBox::AdjustToContents) {
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        }
    }
    if (combo->currentIndex() != model.ListIndex()) {
        combo->setCurrentIndex(model.ListIndex());
    }
}

QWidget* MakeComboBox(controls::ComboBox& model, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    Bind(combo, outer ? outer : combo, model, [combo, &model] {
        QSignalBlocker block(combo);
        SyncItems(combo, model);
    });
    combo->setProperty(kFollowsItems, true);  // the first items are in
    QObject::connect(combo, &QComboBox::activated, combo, [combo, &model, ctx](int index) {
        ctx.Act(model.FullName() + ".Click", [&] { model.ListIndex(index); });
        QSignalBlocker block(combo);
        SyncItems(combo, model);
    });
    return combo;
}

void SyncItems(QListWidget* list, const controls::ListControl& model) {
    const auto& items = model.Items();
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i) {
        same = list->item(i)->text() == ToQString(items[i]);
    }
    if (!same) {
        list->clear();
        for (const std::string& item : items) {
            list->addItem(ToQString(item));
        }
    }
    if (list->currentRow() != model.ListIndex()) {
        list->setCurrentRow(model.ListIndex());
    }
}

QWidget* MakeListBox(controls::ListBox& model, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    Bind(list, outer ? outer : list, model, [list, &model] {
        QSignalBlocker block(list);
        SyncItems(list, model);
    });
    // Unlike the combo box's activated, currentRowChanged also fires when code moves the row.
    // Without the blockers here and in the refresh, clear() could send row -1 to the model as a
    // Click.
    QObject::connect(list, &QListWidget::currentRowChanged, list, [list, &model, ctx](int row) {
        ctx.Act(model.FullName() + ".Click", [&] { model.ListIndex(row); });
        QSignalBlocker block(list);
        SyncItems(list, model);
    });
    return list;
}

QWidget* MakeLabel(controls::Label& model, QWidget* outer, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    auto refresh = [label, &model] {
        SetTextIfDifferent(label, ToQString(model.Caption()));
        // The face colour is the window's own: such a label shows no patch of its own, and its
        // default black text is the palette's text colour (light on a dark theme).
        const bool patch = model.BackColor() != controls::colors::ButtonFace;
        if (label->autoFillBackground() != patch) {
            label->setAutoFillBackground(patch);
        }
        const bool ownText = model.ForeColor() != controls::colors::Black;
        if (patch) {
            SetColors(label, {{QPalette::Window, ToQColor(model.BackColor())},
                              {QPalette::WindowText,
                               ownText ? ToQColor(model.ForeColor()) : TextOn(ToQColor(model.BackColor()))}});
        } else if (ownText) {
            // Its own colour, made readable on the window it sits on (a red on a dark theme).
            SetColors(label,
                      {{QPalette::WindowText, Readable(ToQColor(model.ForeColor()),
                                                       Surroundings(label).color(QPalette::Window), 4.5)}});
        } else {
            SetColors(label, {});
        }
        // A label without caption is a lamp: a small patch that stays visible.
        const bool lamp = model.Caption().empty();
        const QSizePolicy::Policy policy = lamp ? QSizePolicy::Fixed : QSizePolicy::Preferred;
        if (label->sizePolicy().horizontalPolicy() != policy) {
            label->setSizePolicy(policy, QSizePolicy::Preferred);
            label->setMinimumSize(lamp ? QSize(28, 14) : QSize(0, 0));
            // A rim keeps a grey lamp apart from a grey window.
            label->setFrameShape(lamp ? QFrame::Box : QFrame::NoFrame);
        }
    };
    Bind(label, outer ? outer : label, model, refresh);
    new PaletteFollower(label, refresh);
    return label;
}

QWidget* MakeButton(controls::Button& model, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    auto* button = new QPushButton(parent);
    Bind(button, outer ? outer : button, model, [button, &model] {
        const QString caption = ToQString(model.Caption());
        if (button->text() != caption) {
            button->setText(caption);
        }
        // A button without caption is a picture button; the only one is the unload button.
        if (caption.isEmpty() && button->icon().isNull()) {
            button->setIcon(UnloadIcon());
            button->setIconSize(QSize(24, 24));
            button->setAccessibleName("Unload launcher");
            button->setAccessibleDescription("Ends the launcher and leaves the servers running");
        } else if (!caption.isEmpty() && !button->icon().isNull()) {
            // Back to a caption: with the accessible name empty, assistive tools read the button's
            // text again.
            button->setIcon(QIcon());
            button->setAccessibleName(QString());
            button->setAccessibleDescription(QString());
        }
        // The face colour is the platform's own button; a colour the Parts give gets readable text.
        if (model.BackColor() == controls::colors::ButtonFace) {
            SetColors(button, {});
        } else {
            const QColor back = ToQColor(model.BackColor());
            SetColors(button, {{QPalette::Button, back}, {QPalette::ButtonText, TextOn(back)}});
        }
    });
    QObject::connect(button, &QPushButton::clicked, button,
                     [&model, ctx] { ctx.Act(model.FullName() + ".Click", [&] { model.PerformClick(); }); });
    return button;
}

QWidget* MakeScrollBar(controls::ScrollBar& model, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setMinimumWidth(80);
    Bind(bar, outer ? outer : bar, model, [bar, &model] {
        // setRange and setValue can both emit valueChanged, which would come back as the
        // operator's Change.
        QSignalBlocker block(bar);
        // Qt wants min <= max; a bar whose Min is above Max runs the other way.
        const bool inverted = model.Min() > model.Max();
        // Example: Min 10 and Max 0 give the range 0 to 10 with 10 at the left end. The appearance
        // flag turns the drawing round, the controls flag the keys and the wheel.
        bar->setInvertedAppearance(inverted);
        bar->setInvertedControls(inverted);
        bar->setRange(std::min(model.Min(), model.Max()), std::max(model.Min(), model.Max()));
        bar->setSingleStep(model.SmallChange());
        bar->setPageStep(model.LargeChange());
        // Has to follow setRange: Qt cuts a value to the range in force, so a value above the old
        // maximum would be lost.
        bar->setValue(model.Value());
    });
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar, &model, ctx](int value) {
        ctx.Act(model.FullName() + ".Change", [&] { model.Value(value); });
        QSignalBlocker block(bar);
        bar->setValue(model.Value());
    });
    return bar;
}

// The widget itself; outer is the container that shows the placement's label, when there is one.
QWidget* CreateInner(controls::Control& control, const ViewContext& ctx, QWidget* outer, QWidget* parent) {
    // The first match wins, so a class derived from another one listed here must be tested before
    // its base. A type not listed gives nullptr, which CreateControlWidget passes on.
    if (auto* c = dynamic_cast<controls::CheckBox*>(&control))
        return MakeCheckBox(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::OptionButton*>(&control))
        return MakeOptionButton(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::ComboBox*>(&control))
        return MakeComboBox(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::ListBox*>(&control))
        return MakeListBox(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::Label*>(&control))
        return MakeLabel(*c, outer, parent);
    if (auto* c = dynamic_cast<controls::Button*>(&control))
        return MakeButton(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::ScrollBar*>(&control))
        return MakeScrollBar(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::TextBox*>(&control))
        return MakeTextBoxWidget(*c, ctx, outer, parent);
    if (auto* c = dynamic_cast<controls::RichTextBox*>(&control))
        return new LogView(*c, outer, parent);
    return nullptr;
}

// MainWindow handles these two itself: the window model drives its title, icon and state, the tab
// strip its pages.
bool HasWidget(const controls::Control& control) {
    return control.TypeName() != "Window" && control.TypeName() != "TabStrip";
}

}  // namespace

int WidgetKind(const controls::Control& control) {
    auto* option = dynamic_cast<const controls::OptionButton*>(&control);
    return option && option->Style() == controls::ButtonStyle::Graphical ? 1 : 0;
}

QString ControlObjectName(const controls::Control& control) {
    return ToQString(control.FullName());
}

QWidget* CreateControlWidget(controls::Control& control, const ViewContext& context, QWidget* parent) {
    if (!HasWidget(control)) {
        return nullptr;
    }
    const std::string& label = control.Place().label;
    if (label.empty()) {
        QWidget* widget = CreateInner(control, context, nullptr, parent);
        if (widget) {
            widget->setObjectName(ControlObjectName(control));
        }
        return widget;
    }
    auto* cell = new QWidget(parent);
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(ToQString(label), cell);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    QWidget* widget = CreateInner(control, context, cell, cell);
    if (!widget) {
        // Takes the layout and the caption with it, as both are its children.
        delete cell;
        return nullptr;
    }
    widget->setObjectName(ControlObjectName(control));
    // An ampersand in the label then marks a shortcut key that moves the focus to the widget.
    caption->setBuddy(widget);
    layout->addWidget(widget, 1);
    // A lamp does not grow, so the stretch takes the spare width and caption and lamp stay side by
    // side. The policy is known by now, because Bind ran the label's refresh during creation.
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
        layout->addStretch(1);
    }
    // The suffix matters: MainWindow::AddControl compares object names to tell a cell from the
    // control's own widget.
    cell->setObjectName(ControlObjectName(control) + "_cell");
    return cell;
}

void SetCheckedQuietly(QAbstractButton* button, bool checked) {
    if (button->isChecked() == checked) {
        return;
    }
    {
        QSignalBlocker block(button);
        button->setChecked(checked);
    }
    // Its toggled signal was held back: the down face follows here.
    if (qobject_cast<QPushButton*>(button) && button->isCheckable()) {
        SyncDownFace(button);
    }
}

}  // namespace tamix
