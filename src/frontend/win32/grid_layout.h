#pragma once
#include <vector>

namespace tamix::win32 {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    friend bool operator==(const Box&, const Box&) = default;
};

// One cell of a grid: where it sits, the least size it needs, and how it takes more room.
struct GridItem {
    int row = 0;
    int column = 0;
    int columnSpan = 1;
    Size least;
    bool fillWidth = true;    // takes the whole width of its cells, else keeps its own, at the left
    bool growHeight = false;  // its row takes the height the grid has to spare
    bool alignTop = false;    // at the top of a taller row, else centred in it
};

struct GridSpacing {
    int horizontal = 0;
    int vertical = 0;
};

// The widths of the columns and the heights of the rows a grid needs at least. A cell spanning
// columns spreads what its columns lack evenly over them. Empty rows and columns take no room and no
// spacing.
struct GridPlan {
    std::vector<int> columns;
    std::vector<int> rows;
    Size least;  // the whole grid, spacing included
};
GridPlan PlanGrid(const std::vector<GridItem>& items, GridSpacing spacing);

// The items' boxes (in the items' order) when the grid fills area: width to spare goes evenly to
// every column in use, height to spare to the rows with an item that grows (none: the grid keeps to
// the top). An item is centred in its row's height unless it grows or keeps to the top.
std::vector<Box> ArrangeGrid(const std::vector<GridItem>& items, GridSpacing spacing, const Box& area);

}  // namespace tamix::win32
