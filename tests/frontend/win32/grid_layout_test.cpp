#include "frontend/win32/grid_layout.h"

#include <gtest/gtest.h>

namespace tamix::win32 {
namespace {

TEST(GridLayout, ColumnsTakeTheWidestCellAndRowsTheTallest) {
    const std::vector<GridItem> items = {
        {0, 0, 1, {50, 20}}, {0, 1, 1, {30, 25}}, {1, 0, 1, {70, 10}}, {1, 1, 1, {10, 10}}};
    const GridPlan plan = PlanGrid(items, {5, 3});
    EXPECT_EQ(plan.columns, (std::vector<int>{70, 30}));
    EXPECT_EQ(plan.rows, (std::vector<int>{25, 10}));
    EXPECT_EQ(plan.least, (Size{70 + 5 + 30, 25 + 3 + 10}));
}

TEST(GridLayout, ASpanningCellSpreadsWhatItsColumnsLackEvenly) {
    struct Case {
        std::vector<GridItem> items;
        std::vector<int> columns;
    };
    const Case cases[] = {
        // Wide enough already: nothing changes.
        {{{0, 0, 1, {40, 10}}, {0, 1, 1, {40, 10}}, {1, 0, 2, {60, 10}}}, {40, 40}},
        // 100 - 10 spacing - 80 = 10 lacking, 5 each.
        {{{0, 0, 1, {40, 10}}, {0, 1, 1, {40, 10}}, {1, 0, 2, {100, 10}}}, {45, 45}},
        // Alone in its columns: an odd lack gives the first column the rest.
        {{{0, 0, 3, {33, 10}}}, {5, 4, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanGrid(c.items, {10, 0}).columns, c.columns);
    }
}

TEST(GridLayout, EmptyRowsAndColumnsTakeNoRoomNorSpacing) {
    const std::vector<GridItem> items = {{0, 0, 1, {10, 10}}, {2, 2, 1, {10, 10}}};
    EXPECT_EQ(PlanGrid(items, {5, 5}).least, (Size{25, 25}));
}

TEST(GridLayout, SpareWidthGoesToEveryColumnAndSpareHeightToGrowingRows) {
    std::vector<GridItem> items = {{0, 0, 1, {40, 20}}, {0, 1, 1, {40, 20}}, {1, 0, 2, {50, 30}}};
    items[2].growHeight = true;
    items[1].fillWidth = false;
    const std::vector<Box> boxes = ArrangeGrid(items, {10, 10}, {5, 7, 200, 160});
    // Columns of 40 + 55 spare each: 95.
    EXPECT_EQ(boxes[0], (Box{5, 7, 95, 20}));
    // Keeps its own width at the left of its cell.
    EXPECT_EQ(boxes[1], (Box{5 + 95 + 10, 7, 40, 20}));
    // The growing row takes the rest of the height: 160 - 20 - 10.
    EXPECT_EQ(boxes[2], (Box{5, 7 + 30, 200, 130}));
}

TEST(GridLayout, ItemsAreCentredInTallerRowsUnlessTheyKeepToTheTop) {
    std::vector<GridItem> items = {{0, 0, 1, {10, 40}}, {0, 1, 1, {10, 20}}, {0, 2, 1, {10, 20}}};
    items[2].alignTop = true;
    const std::vector<Box> boxes = ArrangeGrid(items, {0, 0}, {0, 0, 30, 40});
    EXPECT_EQ(boxes[1].top, 10);
    EXPECT_EQ(boxes[2].top, 0);
}

}  // namespace
}  // namespace tamix::win32
