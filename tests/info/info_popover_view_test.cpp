/*
 * Renders the popover in a LiveHost and searches the resulting node tree for its texts, and calls
 * the view's static helpers directly for strings that need no rendering. The application version
 * is process-wide state, so the test that sets it also puts it back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QUrl>

#include <vector>

#include <QCoreApplication>

#include "support/LiveHost.h"
#include "info/InfoPopoverView.h"

namespace velvane {
namespace {

using namespace ui;
using test::LiveHost;
using test::click;

TEST(InfoPopoverView, ShowsTheApplicationsVersionOrOnePointZero) {
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(InfoPopoverView::appVersionString(), "1.0");
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
    EXPECT_EQ(InfoPopoverView::appVersionString(), "2.3.1");
    LiveHost live(InfoPopoverView{});
    EXPECT_TRUE(live.shows(QStringLiteral("Version 2.3.1")));
    // Clears the process-wide version again, so a later test in the same process does not see
    // 2.3.1.
    QCoreApplication::setApplicationVersion(QString());
}

TEST(InfoPopoverView, TheCopyrightYearIsPlainDigits) {
    const QString line = InfoPopoverView::copyrightLine();
    // QString::number adds no group separators, so a year such as 2025 has to appear as "2025" and
    // not as "2,025".
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(line.startsWith(QStringLiteral("© ") + year + u' ')) << line.toStdString();
    EXPECT_FALSE(line.contains(u',')) << line.toStdString();
}

TEST(InfoPopoverView, Is380WideAndItsLongTextsWrapInsteadOfBeingCut) {
    LiveHost live(InfoPopoverView{});
    EXPECT_DOUBLE_EQ(live.tree().root().frame.width(), 380);
    for (const char* start : {"Velvane gives you a clear view", "Reads CPU, memory", "No analytics."}) {
        const auto found = live.tree().findAll([&](const RenderNode& node) {
            return node.text() && node.text()->text.startsWith(QString::fromUtf8(start));
        });
        // The prefix must match exactly one node, because the checks below read the first match.
        ASSERT_EQ(found.size(), 1u) << start;
        const RenderNode* text = found.front();
        // 340 leaves 40 of the 380 points free at the sides; the 1e-9 absorbs floating-point
        // rounding.
        EXPECT_LE(text->frame.width(), 340.0 + 1e-9) << start;
        EXPECT_GT(text->text()->lines.size(), 1u) << start << " wraps";
    }
}

TEST(InfoPopoverView, SendFeedbackOpensAMailToTheConfiguredAddress) {
    std::vector<QUrl> opened;
    // Replaces the environment's URL opener with a recorder, so the click starts no mail program
    // and the URL can be inspected.
    LiveHost live(View(InfoPopoverView{}).environment(openURLKey, OpenURL([&](const QUrl& url) { opened.push_back(url); })));
    const RenderNode* link = live.tree().findText(QStringLiteral("Send Feedback"));
    ASSERT_NE(link, nullptr);
    click(live, link);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("mailto:") + QString::fromUtf8(InfoPopoverView::feedbackAddress)));
    EXPECT_TRUE(opened.front().isValid());
}

}  // namespace
}  // namespace velvane
