#include "frontend/qt/window_geometry.h"

#include <gtest/gtest.h>

namespace tamix {
namespace {

TEST(FitInsideTest, ShrinksToTheScreenThenMovesTheTitleBarOnto) {
    const QRect screen(0, 0, 800, 500);
    struct Case {
        const char* what;
        QRect rect;
        QRect fitted;
    } cases[] = {
        {"inside stays", QRect(100, 50, 400, 300), QRect(100, 50, 400, 300)},
        {"filling it exactly", QRect(0, 0, 800, 500), QRect(0, 0, 800, 500)},
        {"too big, at the corner", QRect(0, 0, 1040, 700), QRect(0, 0, 800, 500)},
        {"too big, centred", QRect(-120, -100, 1040, 700), QRect(0, 0, 800, 500)},
        {"too big, off to the right", QRect(500, 300, 1040, 700), QRect(0, 0, 800, 500)},
        {"over the right edge", QRect(600, 100, 400, 300), QRect(400, 100, 400, 300)},
        {"over the bottom edge", QRect(100, 400, 400, 300), QRect(100, 200, 400, 300)},
        {"title bar above the top", QRect(100, -40, 400, 300), QRect(100, 0, 400, 300)},
        {"left of the screen", QRect(-300, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"too wide only", QRect(50, 60, 900, 300), QRect(0, 60, 800, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitInside(c.rect, screen), c.fitted);
    }
}

TEST(FitInsideTest, AScreenNotAtTheOriginOrWithAPanel) {
    // A second monitor to the right, a panel taking its top 30 pixels.
    const QRect screen(1600, 30, 1280, 994);
    EXPECT_EQ(FitInside(QRect(1500, 0, 1040, 700), screen), QRect(1600, 30, 1040, 700));
    EXPECT_EQ(FitInside(QRect(2000, 500, 2080, 1400), screen), QRect(1600, 30, 1280, 994));
}

}  // namespace
}  // namespace tamix
