#include "dashboard/InsightText.h"

namespace velvane::dashboard {

QStringList insightPieces(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

QString conciseCut(const QString& text) {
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
    if (computed != candidateVerbalText) {
        candidateVerbalText = computed;
        candidateTicks = 1;
        return;
    }
    if (++candidateTicks >= confirmations) {
        stableVerbalText = candidateVerbalText;
        candidateVerbalText.clear();
        candidateTicks = 0;
    }
}

}  // namespace velvane::dashboard
