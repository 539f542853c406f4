#include "frontend/win32/grid_layout.h"

#include <algorithm>

namespace tamix::win32 {

namespace {

int Span(const GridItem& item) {
    return std::max(1, item.columnSpan);
}

// Spreads amount over n parts as evenly as whole pixels allow, the first ones taking the rest.
int Share(int amount, int n, int k) {
    return amount / n + (k < amount % n ? 1 : 0);
}

// The sizes with the spacing of the lines in use between them, and where each line starts.
std::vector<int> Starts(const std::vector<int>& sizes, const std::vector<bool>& used, int spacing,
                        int origin) {
    std::vector<int> starts(sizes.size() + 1, origin);
    int at = origin;
    bool any = false;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (used[i] && any) {
            at += spacing;
        }
        starts[i] = at;
        if (used[i]) {
            at += sizes[i];
            any = true;
        }
    }
    starts[sizes.size()] = at;
    return starts;
}

struct Lines {
    std::vector<int> sizes;
    std::vector<bool> used;
};

Lines ColumnsOf(const std::vector<GridItem>& items, int spacing) {
    int count = 0;
    for (const GridItem& item : items) {
        count = std::max(count, item.column + Span(item));
    }
    Lines columns{std::vector<int>(static_cast<size_t>(count), 0),
                  std::vector<bool>(static_cast<size_t>(count))};
    for (const GridItem& item : items) {
        for (int c = item.column; c < item.column + Span(item); ++c) {
            columns.used[static_cast<size_t>(c)] = true;
        }
    }
    // Single cells first, then the spanning ones take what they still lack.
    std::vector<const GridItem*> order;
    for (const GridItem& item : items) {
        order.push_back(&item);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const GridItem* a, const GridItem* b) { return Span(*a) < Span(*b); });
    for (const GridItem* item : order) {
        const int span = Span(*item);
        int have = spacing * (span - 1);
        for (int c = item->column; c < item->column + span; ++c) {
            have += columns.sizes[static_cast<size_t>(c)];
        }
        const int lack = item->least.width - have;
        for (int k = 0; lack > 0 && k < span; ++k) {
            columns.sizes[static_cast<size_t>(item->column + k)] += Share(lack, span, k);
        }
    }
    return columns;
}

Lines RowsOf(const std::vector<GridItem>& items) {
    int count = 0;
    for (const GridItem& item : items) {
        count = std::max(count, item.row + 1);
    }
    Lines rows{std::vector<int>(static_cast<size_t>(count), 0),
               std::vector<bool>(static_cast<size_t>(count))};
    for (const GridItem& item : items) {
        const auto r = static_cast<size_t>(item.row);
        rows.used[r] = true;
        rows.sizes[r] = std::max(rows.sizes[r], item.least.height);
    }
    return rows;
}

int Total(const Lines& lines, int spacing) {
    return Starts(lines.sizes, lines.used, spacing, 0).back();
}

}  // namespace

GridPlan PlanGrid(const std::vector<GridItem>& items, GridSpacing spacing) {
    const Lines columns = ColumnsOf(items, spacing.horizontal);
    const Lines rows = RowsOf(items);
    return {columns.sizes, rows.sizes, {Total(columns, spacing.horizontal), Total(rows, spacing.vertical)}};
}

std::vector<Box> ArrangeGrid(const std::vector<GridItem>& items, GridSpacing spacing, const Box& area) {
    Lines columns = ColumnsOf(items, spacing.horizontal);
    Lines rows = RowsOf(items);
    const int spareWidth = area.width - Total(columns, spacing.horizontal);
    const int usedColumns = static_cast<int>(std::count(columns.used.begin(), columns.used.end(), true));
    for (size_t c = 0, k = 0; spareWidth > 0 && c < columns.sizes.size(); ++c) {
        if (columns.used[c]) {
            columns.sizes[c] += Share(spareWidth, usedColumns, static_cast<int>(k++));
        }
    }
    std::vector<bool> growing(rows.sizes.size());
    for (const GridItem& item : items) {
        growing[static_cast<size_t>(item.row)] = growing[static_cast<size_t>(item.row)] || item.growHeight;
    }
    const int spareHeight = area.height - Total(rows, spacing.vertical);
    const int growingRows = static_cast<int>(std::count(growing.begin(), growing.end(), true));
    for (size_t r = 0, k = 0; spareHeight > 0 && r < rows.sizes.size(); ++r) {
        if (growing[r]) {
            rows.sizes[r] += Share(spareHeight, growingRows, static_cast<int>(k++));
        }
    }
    const std::vector<int> left = Starts(columns.sizes, columns.used, spacing.horizontal, area.left);
    const std::vector<int> top = Starts(rows.sizes, rows.used, spacing.vertical, area.top);
    std::vector<Box> boxes;
    boxes.reserve(items.size());
    for (const GridItem& item : items) {
        const auto c = static_cast<size_t>(item.column);
        const auto last = static_cast<size_t>(item.column + Span(item) - 1);
        const auto r = static_cast<size_t>(item.row);
        const int cellWidth = left[last] + columns.sizes[last] - left[c];
        const int rowHeight = rows.sizes[r];
        Box box;
        box.left = left[c];
        box.width = item.fillWidth ? cellWidth : std::min(item.least.width, cellWidth);
        box.height = item.growHeight ? rowHeight : std::min(item.least.height, rowHeight);
        box.top = top[r] + (item.alignTop ? 0 : (rowHeight - box.height) / 2);
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace tamix::win32
