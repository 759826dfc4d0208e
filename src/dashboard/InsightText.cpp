/*
 * Cuts insight texts into lines for display and holds back changes of a text until they have
 * lasted. The handlers attached to a view feed each newly computed text into the stable-text
 * state, and the panel shows what that state settles on.
 */
#include "dashboard/InsightText.h"

#include "ui/UI.h"

namespace velvane::dashboard {

QStringList insightPieces(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

ui::View insightLineViews(const QString& text) {
    using namespace ui;
    return ForEach(insightPieces(text), [](const QString& line) { return line.toStdString(); }, [](const QString& line) {
        return Text(line)
            .font(Font::system(11))
            .foregroundStyle(ShapeStyle::secondary)
            .lineSpacing(1.5)
            .fixedSize(false, true)
            .lineLimit(std::nullopt)
            .layoutPriority(1);
    });
}

QString conciseCut(const QString& text) {
    // "A\nB" gives "A"; "\nB" gives "B", since the empty first piece is dropped.
    const QStringList pieces = insightPieces(text);
    return pieces.isEmpty() ? QString() : pieces.front();
}

QString StableVerbalText::shown(const QString& current) const {
    return stableVerbalText.isEmpty() ? current : stableVerbalText;
}

void StableVerbalText::update(const QString& computed) {
    if (computed == stableVerbalText) {
        candidateVerbalText.clear();
        candidateTicks = 0;
        return;
    }
    // A different candidate restarts the count at 1. With A on screen, the texts B, B, C leave A
    // there and C waiting with one tick.
    if (computed != candidateVerbalText) {
        candidateVerbalText = computed;
        candidateTicks = 1;
        return;
    }
    // With A on screen, B, B, B counts 1, 2, 3, and the third call puts B on screen.
    if (++candidateTicks >= confirmations) {
        stableVerbalText = candidateVerbalText;
        candidateVerbalText.clear();
        candidateTicks = 0;
    }
}

ui::View followingStableText(ui::View view, const ui::State<StableVerbalText>& verbal, std::optional<Date> timestamp,
                             std::function<QString()> current) {
    return view
        .onAppear([verbal, current] {
            // Works on a copy and sets it back whole, so the state sees one change for the text,
            // candidate and count together.
            StableVerbalText next = verbal.get();
            next.adopt(current());
            verbal.set(next);
        })
        .onChange(timestamp, [verbal, current](const std::optional<Date>&, const std::optional<Date>&) {
            StableVerbalText next = verbal.get();
            next.update(current());
            verbal.set(next);
        });
}

}  // namespace velvane::dashboard
