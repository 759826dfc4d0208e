// The vertical grid: columns share the offered width (fixed columns first, then the flexible
// ones in order, each an equal part of what is left kept between its minimum and maximum);
// cells fill rows from the leading column; a row is as tall as its tallest cell. All cells are
// built: the grids of this program are small, so nothing is gained by building them lazily.
#include "ui/Layout.h"

#include "ui/Hashing.h"

#include <algorithm>
#include <cmath>

namespace velvane::ui {

namespace {

// Both measure and place get their figures from metrics, so they agree whenever the width is the
// same. Cells are numbered row by row: cell i stands in column i % n and row i / n.
class GridLayout : public LayoutNode {
public:
    GridLayout(NodeId id, std::vector<GridItem> columns, GridOptions options, std::vector<std::unique_ptr<LayoutNode>> cells)
        : LayoutNode(id, "LazyVGrid"), columns_(std::move(columns)), options_(options) {
        for (auto& cell : cells) {
            // Empty cells are dropped before numbering, so they leave no gap and later cells move
            // up.
            if (!cell->isEmpty()) cells_.push_back(std::move(cell));
        }
    }

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        // Worked out anew for the width actually granted, which may differ from the one measured;
        // flexible columns can then come out wider or narrower.
        const Metrics m = metrics(frame.width(), context);
        const double contentWidth = m.totalWidth();
        // The columns may fill less than the frame when they reach their maximums, or more when
        // their minimums demand it. In the second case centre and trailing alignment give a
        // negative offset.
        double x0 = frame.x() + alignedOffset(frame.width(), contentWidth, options_.alignment);
        double y = frame.y();
        for (std::size_t row = 0; row < m.rowHeights.size(); ++row) {
            double x = x0;
            for (std::size_t column = 0; column < columns_.size(); ++column) {
                const std::size_t index = row * columns_.size() + column;
                // The last row may be short: with 5 cells in 3 columns, row 1 ends after index 4.
                if (index >= cells_.size()) break;
                const QRectF cell(x, y, m.widths[column], m.rowHeights[row]);
                const QSizeF s = m.cellSizes[index];
                // A cell keeps its measured size and is aligned within its column's width and its
                // row's height, not stretched to them.
                cells_[index]->place(QRectF(alignedOrigin(cell, s, columns_[column].alignment), s), context, node.children);
                x += m.widths[column] + spacingAfter(column);
            }
            y += m.rowHeights[row] + rowSpacing();
        }
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        const Metrics m = metrics(p.width, context);
        double height = 0;
        for (double h : m.rowHeights) height += h;
        // Gaps lie only between rows, so 3 rows have 2. The check matters because the size is
        // unsigned and 0 - 1 would wrap round.
        if (!m.rowHeights.empty()) height += rowSpacing() * double(m.rowHeights.size() - 1);
        return {m.totalWidth(), height};
    }

private:
    // Widths have one entry per column, spacings one fewer, and cellSizes follows the order of
    // cells_.
    struct Metrics {
        std::vector<double> widths;
        std::vector<double> spacings;
        std::vector<double> rowHeights;
        std::vector<QSizeF> cellSizes;
        double totalWidth() const {
            double w = 0;
            for (double c : widths) w += c;
            for (double s : spacings) w += s;
            return w;
        }
    };

    double spacingAfter(std::size_t column) const {
        // The last column has no gap after it, so a spacing set on that column has no effect.
        return column + 1 < columns_.size() ? columns_[column].spacing.value_or(defaultSpacing) : 0;
    }
    double rowSpacing() const { return options_.spacing.value_or(defaultSpacing); }

    Metrics metrics(std::optional<double> offered, LayoutContext& context) {
        Metrics m;
        const std::size_t n = columns_.size();
        m.widths.assign(n, 0);
        for (std::size_t c = 0; c + 1 < n; ++c) m.spacings.push_back(spacingAfter(c));
        // Leaves before n is used as a divisor. With no rows recorded, the grid measures 0 by 0
        // and places nothing.
        if (n == 0) return m;
        // An infinite offer counts as unspecified, since a share of infinity would be infinite
        // too.
        if (!offered || !std::isfinite(*offered)) {
            // Unspecified width: each column as wide as its widest cell, within its bounds.
            for (std::size_t i = 0; i < cells_.size(); ++i) {
                const std::size_t c = i % n;
                m.widths[c] = std::max(m.widths[c], cells_[i]->sizeThatFits({}, context).width());
            }
            for (std::size_t c = 0; c < n; ++c) {
                const GridItem& item = columns_[c];
                // The inner max keeps the bounds in order, as std::clamp requires; a maximum below
                // the minimum yields to the minimum.
                m.widths[c] = item.fixed ? *item.fixed : std::clamp(m.widths[c], item.minimum, std::max(item.minimum, item.maximum));
            }
        } else {
            double remaining = *offered;
            for (double s : m.spacings) remaining -= s;
            std::size_t flexible = 0;
            // Fixed widths are taken off in a pass of their own, because a fixed column may come
            // after a flexible one whose share depends on it.
            for (std::size_t c = 0; c < n; ++c) {
                if (columns_[c].fixed) {
                    m.widths[c] = *columns_[c].fixed;
                    remaining -= m.widths[c];
                } else {
                    ++flexible;
                }
            }
            for (std::size_t c = 0; c < n; ++c) {
                if (columns_[c].fixed) continue;
                const GridItem& item = columns_[c];
                // Dividing by the columns still to come passes on what a limited one leaves. With
                // 300 offered, three flexible columns and gaps of 8, 284 remains: a first column
                // limited to 50 leaves 234, so the others get 117 each. A limit on the last column
                // gives nothing back to the earlier ones. When fixed columns use up the width, the
                // share is 0 and the minimum applies.
                const double share = std::max(0.0, remaining) / double(flexible--);
                m.widths[c] = std::clamp(share, item.minimum, std::max(item.minimum, item.maximum));
                remaining -= m.widths[c];
            }
        }
        // Rounds up, so 7 cells in 3 columns make (7 + 2) / 3 = 3 rows.
        const std::size_t rows = (cells_.size() + n - 1) / n;
        m.rowHeights.assign(rows, 0);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            // The height is left open so that each cell answers with what it needs at its column's
            // width; this must follow the final widths.
            const QSizeF s = cells_[i]->sizeThatFits({m.widths[i % n], std::nullopt}, context);
            m.cellSizes.push_back(s);
            m.rowHeights[i / n] = std::max(m.rowHeights[i / n], s.height());
        }
        return m;
    }

    std::vector<GridItem> columns_;
    GridOptions options_;
    std::vector<std::unique_ptr<LayoutNode>> cells_;
};

class GridNode : public ViewNode {
public:
    GridNode(std::vector<GridItem> columns, GridOptions options, std::vector<View> cells)
        : columns_(std::move(columns)), options_(options), cells_(std::move(cells)) {}
    std::uint64_t identityTag() const override { return hashString("LazyVGrid"); }

    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        // The same id serves the grid's layout node and, as parent, the cells built under it.
        const NodeId content = context.contentId(identityTag());
        return std::make_unique<GridLayout>(content, columns_, options_, buildChildren(cells_, context, content));
    }

private:
    std::vector<GridItem> columns_;
    GridOptions options_;
    std::vector<View> cells_;
};

} // namespace

View LazyVGrid(std::vector<GridItem> columns, GridOptions options, std::vector<View> children) {
    return View(std::make_shared<GridNode>(std::move(columns), options, std::move(children)));
}

} // namespace velvane::ui
