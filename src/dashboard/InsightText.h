#pragma once
// The insight texts of the dashboard's panels: a headline, a line break and a detail. What the
// panels share: the pieces a text is shown in, the concise cut, and the stable-text rule that
// keeps a new text off the screen until three snapshots in a row have produced it.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "model/Date.h"
#include "ui/View.h"
#include "ui/ViewState.h"

namespace velvane::dashboard {

// The text split at its line breaks, empty pieces dropped: one line view each.
QStringList insightPieces(const QString& text);

// The lines of a shown text, each one text view identified by its own text, set as the panels
// set their insight: 11-point secondary text with line spacing 1.5 that wraps to the height it
// needs. The caller puts them in its stack (they splice among its children).
ui::View insightLineViews(const QString& text);

// The concise form: the headline alone (the first piece), or "" when there is no piece. The
// one-line "unavailable" texts are never cut; their callers do not pass them here.
QString conciseCut(const QString& text);

// A panel's insight text on screen and the differing text that waits for confirmation.
struct StableVerbalText {
    QString stableVerbalText;
    QString candidateVerbalText;
    int candidateTicks = 0;

    // Three snapshots in a row adopt a new text.
    static constexpr int confirmations = 3;

    // What the panel shows: the stable text, or `current` while nothing is stable yet.
    QString shown(const QString& current) const;
    // The step for one new snapshot, given the text computed from it. A text equal to the one on
    // screen drops the waiting candidate.
    void update(const QString& computed);
    // On appearance the current text shows at once; the candidate and its count stay.
    void adopt(const QString& current) { stableVerbalText = current; }

    bool operator==(const StableVerbalText&) const = default;
};

// `view` with the handlers of the stable-text rule: on each appearance the text `current` gives
// then shows at once; on each change of the snapshot's timestamp (to or from none as well) the
// newly computed text takes one step towards the screen.
ui::View followingStableText(ui::View view, const ui::State<StableVerbalText>& verbal, std::optional<Date> timestamp,
                             std::function<QString()> current);

}  // namespace velvane::dashboard
