// The window at rest: a caption that changes by code redraws that caption, not the tab around it.
#include <gtest/gtest.h>

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "frontend/qt/main_window.h"
#include "launcher/principal.h"
#include "qt_test_app.h"
#include "support/launcher_fixture.h"

namespace tamix {
namespace {

// Every paint event of a window's widgets, as the area it paints in the window.
class PaintRecorder : public QObject {
  public:
    explicit PaintRecorder(QWidget* window) : window_(window) {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            child->installEventFilter(this);
        }
    }
    struct Painted {
        std::string widget;
        QRect area;
    };
    std::vector<Painted> painted;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(object);
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            painted.push_back({(widget->objectName().isEmpty() ? QString(widget->metaObject()->className())
                                                               : widget->objectName())
                                   .toStdString(),
                               QRect(widget->mapTo(window_, rect.topLeft()), rect.size())});
        }
        return false;
    }

  private:
    QWidget* window_;
};

// The window shown on the Status tab, its free-memory caption showing a first figure.
class QuietWindowGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::QtTestApp();
        fx_.Load();
        window_ = std::make_unique<MainWindow>(fx_.principal().Form(), context_);
        window_->Start();
        fx_.Get<controls::TabStrip>("SSTab1").Tab(0);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        label_ = dynamic_cast<QLabel*>(window_->WidgetOf("PMemory"));
        ASSERT_NE(label_, nullptr);
        ASSERT_TRUE(label_->isVisible());
        fx_.Get<controls::Label>("PMemory").Caption("86% (20773.06 MB)");
        QTest::qWait(50);
    }

    testing::LauncherFixture fx_;
    ViewContext context_;
    std::unique_ptr<MainWindow> window_;
    QLabel* label_ = nullptr;
};

TEST_F(QuietWindowGuiTest, ANewFreeMemoryCaptionRepaintsOnlyThatCaption) {
    MainWindow& window = *window_;
    auto& memory = fx_.Get<controls::Label>("PMemory");
    QLabel* const label = label_;

    PaintRecorder recorder(&window);
    // Shorter, longer and the same again, as the gauge's figures move.
    for (const char* caption :
         {"9% (2077.5 MB)", "100% (123456.78 MB)", "86% (20773.1 MB)", "86% (20773.1 MB)"}) {
        memory.Caption(caption);
        QTest::qWait(20);
        EXPECT_EQ(label->text().toStdString(), caption);
    }
    const QRect caption(label->mapTo(&window, QPoint(0, 0)), label->size());
    int labelPaints = 0;
    for (const auto& [widget, area] : recorder.painted) {
        // The widgets under the label paint its background, within its area.
        EXPECT_TRUE(caption.contains(area)) << widget << " painted outside the caption";
        labelPaints += widget == "PMemory" ? 1 : 0;
    }
    EXPECT_EQ(labelPaints, 3);  // once for each new text
}

// The caption that changes every few seconds keeps its size while its text fits: no new layout of the
// tab for each new figure, one only when a caption is wider than any before.
TEST_F(QuietWindowGuiTest, ANewFreeMemoryCaptionThatFitsLaysNothingOutAnew) {
    MainWindow& window = *window_;
    auto& memory = fx_.Get<controls::Label>("PMemory");
    QLabel* const label = label_;

    struct LayoutCounter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            requests += event->type() == QEvent::LayoutRequest ? 1 : 0;
            return false;
        }
    } counter;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        widget->installEventFilter(&counter);
    }
    window.installEventFilter(&counter);
    PaintRecorder recorder(&window);
    for (const char* caption : {"85% (20770.91 MB)", "9% (2077.5 MB)", "86% (20773.1 MB)"}) {
        memory.Caption(caption);
        QTest::qWait(20);
        EXPECT_EQ(label->text().toStdString(), caption);
    }
    EXPECT_EQ(counter.requests, 0);
    // Nothing beneath it paints again: the caption paints what lies there itself.
    ASSERT_FALSE(recorder.painted.empty());
    for (const auto& painted : recorder.painted) {
        EXPECT_EQ(painted.widget, "PMemory") << "painted beneath the caption";
    }
    // And what it paints there is what the window shows around it: its empty right end, past the
    // text, matches the pane just beside it.
    const QImage shot = window.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint inside = label->mapTo(&window, QPoint(label->width() - 1, label->height() / 2));
    const QPoint beside = inside + QPoint(2, 0);
    EXPECT_EQ(QColor(shot.pixel(inside * ratio)).name().toStdString(),
              QColor(shot.pixel(beside * ratio)).name().toStdString());
    memory.Caption("100% (12345678901.78 MB)");
    QTest::qWait(20);
    EXPECT_GT(counter.requests, 0);
    EXPECT_GE(label->width(), label->sizeHint().width()) << "a wider caption is shown whole";
}

}  // namespace
}  // namespace tamix
