/*
 * Breaks a text into lines for a width and a line limit, and reports the lines, their total size
 * and whether text was cut. QtTextMeasurer lays the text out with real fonts and answers repeated
 * requests from its cache, while FixedAdvanceTextMeasurer only counts characters. Both collect the
 * lines first, shorten the last kept one if the limit cuts the text, and then pass them to
 * sizeOfLines.
 */
#include "ui/TextMeasurer.h"

#include "ui/Hashing.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace velvane::ui {

namespace {

constexpr QChar ellipsis(0x2026);

QSizeF sizeOfLines(const std::vector<TextLine>& lines, double lineHeight, double lineSpacing) {
    double width = 0;
    for (const TextLine& line : lines) width = std::max(width, line.width);
    const double n = double(lines.size());
    return {width, n * lineHeight + std::max(0.0, n - 1) * lineSpacing};
}

} // namespace

std::size_t QtTextMeasurer::KeyHash::operator()(const Key& key) const {
    return Hasher()
        .add(key.text)
        .add(key.font.size())
        .add(int(key.font.weight()))
        .add(int(key.font.design()))
        .add(key.font.hasMonospacedDigits())
        .add(key.maxWidth)
        .add(key.maxLines)
        .add(key.lineSpacing)
        .value();
}

const QtTextMeasurer& QtTextMeasurer::shared() {
    static const QtTextMeasurer measurer;
    return measurer;
}

TextMeasurement QtTextMeasurer::measure(const TextRequest& request) const {
    if (request.text.isEmpty()) return {};
    const Key key{request.text, request.font, request.maxWidth, request.maxLines, request.lineSpacing};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    const QFont font = request.font.toQFont();
    const QFontMetricsF metrics(font);
    QString text = request.text;
    // Qt's layout breaks at the line separator character, not at a plain newline. The swap is one
    // character for one, so the ranges below index this text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    const bool wraps = std::isfinite(request.maxWidth);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Range {
        int start, length;
        double natural;
    };
    std::vector<Range> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // An unlimited request still needs a finite line width, so it gets one so large that in
        // practice only separators break the text.
        line.setLineWidth(wraps ? request.maxWidth : 1e7);
        ranges.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();

    TextMeasurement m;
    m.lineHeight = metrics.lineSpacing();
    m.ascent = metrics.ascent();
    auto lineText = [&](int start, int length) {
        QString s = text.mid(start, length);
        while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar::LineSeparator)) s.chop(1);
        return s;
    };
    const bool cut = request.maxLines > 0 && int(ranges.size()) > request.maxLines;
    const std::size_t kept = cut ? std::size_t(request.maxLines) : ranges.size();
    // A line is as wide as its characters' advances or, where the last glyph overhangs, as the
    // layout's natural width, so that offering a text its own width never breaks it again; never
    // wider than the width offered.
    for (std::size_t i = 0; i < kept; ++i) {
        const QString line = lineText(ranges[i].start, ranges[i].length);
        const double width = std::min(std::max(ranges[i].natural, metrics.horizontalAdvance(line)), request.maxWidth);
        m.lines.push_back({line, width});
    }
    if (cut) {
        // The last kept line ends with an ellipsis standing for the rest.
        TextLine& last = m.lines.back();
        // Eliding takes everything from the start of the last kept line, so later text that does
        // not fit brings the ellipsis. With one line allowed, "a\nb" becomes "a b"; if that fits,
        // the branch below makes it "a…".
        QString rest = text.mid(ranges[kept - 1].start);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const double width = wraps ? request.maxWidth : 1e7;
        QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
        if (elided == rest) {
            // The rest fits on the line (the text was cut at a line break): mark the cut anyway.
            elided = metrics.elidedText(last.text + ellipsis, Qt::ElideRight, width);
        }
        last.text = elided;
        last.width = std::min(metrics.horizontalAdvance(last.text), request.maxWidth);
        m.truncated = true;
    }
    m.size = sizeOfLines(m.lines, m.lineHeight, request.lineSpacing);
    // The whole cache is dropped once it exceeds 4096 entries; results are returned by value, so
    // callers keep theirs.
    if (cache_.size() > 4096) cache_.clear();
    cache_.emplace(key, m);
    return m;
}

TextMeasurement FixedAdvanceTextMeasurer::measure(const TextRequest& request) const {
    if (request.text.isEmpty()) return {};
    // With an advance of 6, a width of 20 allows 3 characters. The tiny addend absorbs rounding at
    // exact multiples, and the minimum of 1 guarantees that the loop splitting long words ends.
    const int perLine = std::isfinite(request.maxWidth)
                            ? std::max(1, int(std::floor(request.maxWidth / advance_ + 1e-9)))
                            : std::numeric_limits<int>::max();
    std::vector<QString> lines;
    for (const QString& paragraph : request.text.split(QLatin1Char('\n'))) {
        QString line;
        // At three characters a line, "abcdefg hi" gives "abc", "def", "g" and "hi": the tail of a
        // split word stays open for the next word, but "g hi" would need four.
        for (QString word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() <= perLine) {
                line += QLatin1Char(' ') + word;
                continue;
            }
            if (!line.isEmpty()) lines.push_back(line);
            while (word.size() > perLine) {   // a word wider than the line is broken inside
                lines.push_back(word.left(perLine));
                word = word.mid(perLine);
            }
            line = word;
        }
        // Pushed even when empty, so a blank paragraph keeps its height: "a\n\nb" gives three
        // lines.
        lines.push_back(line);
    }
    TextMeasurement m;
    m.lineHeight = lineHeight_;
    m.ascent = lineHeight_ * 0.8;
    const bool cut = request.maxLines > 0 && int(lines.size()) > request.maxLines;
    if (cut) {
        lines.resize(std::size_t(request.maxLines));
        QString& last = lines.back();
        // The ellipsis needs a place of its own: at three characters a line, "abc" becomes "ab…".
        if (last.size() >= perLine) last = last.left(perLine - 1);
        last += ellipsis;
        m.truncated = true;
    }
    for (const QString& line : lines) m.lines.push_back({line, double(line.size()) * advance_});
    m.size = sizeOfLines(m.lines, m.lineHeight, request.lineSpacing);
    return m;
}

} // namespace velvane::ui
