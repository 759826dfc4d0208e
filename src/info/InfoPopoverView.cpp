#include "info/InfoPopoverView.h"

#include <QCoreApplication>
#include <QDate>
#include <QUrl>

namespace velvane {

using namespace ui;

namespace {

// Every text of the panel.
struct Texts {
    const char* title = "Velvane";
    const char* tagline = "Performance. Simplified.";
    const char* description = "Velvane gives you a clear view of your Mac's health, right from the menu bar. Quiet "
                              "when everything is fine. precise when it matters.";
    // A symbol name for Image::system, not wording to be shown; changing it to a name the system
    // does not know would lose the picture. The same goes for the privacy icon.
    const char* howItWorksIcon = "eye";
    const char* howItWorksTitle = "How it works";
    const char* howItWorksText = "Reads CPU, memory, storage and battery in real time. Cuts through momentary spikes "
                                 "to tell you what's actually happening — and what it means for your Mac.";
    const char* privacyIcon = "lock.shield";
    const char* privacyTitle = "Privacy First";
    const char* privacyText = "No analytics. No tracking. All telemetry processing and analysis run locally and "
                              "securely on your Mac.";
    const char* thanks = "Thank you for choosing Velvane.";
    // The trailing space matters, because the version number is appended directly.
    const char* version = "Version ";
    const char* fallbackVersion = "1.0";
    const char* copyright = "©";
    const char* feedback = "Send Feedback";
};
// One constant instance supplies the default member values. It holds only pointers to literals, so
// nothing has to be constructed at startup.
constexpr Texts texts;

QString text(const char* literal) { return QString::fromUtf8(literal); }

}  // namespace

// An application version that is empty gives the fallback, so the footer never ends in a bare
// "Version".
QString InfoPopoverView::appVersionString() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? text(texts.fallbackVersion) : version;
}

// Joins sign, year and holder with single spaces. The year is that of the local date at the time
// of the call, so a panel left open over New Year shows the old one until it is built again.
QString InfoPopoverView::copyrightLine() {
    // QString::number writes plain digits, never grouped.
    return text(texts.copyright) + u' ' + QString::number(QDate::currentDate().year()) + u' ' + text(copyrightHolder);
}

// Lays out an icon and title line above a paragraph. The paragraph is flexible in width but fixed
// in height, so it wraps to the panel and takes as many lines as it needs instead of being cut
// off. The icon argument is a symbol name, while the other two are shown as they are.
View InfoPopoverView::infoRow(const QString& icon, const QString& title, const QString& rowText) {
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 4},
                  {
                      HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                             {
                                 Image::system(icon).font(Font::system(11)).foregroundStyle(ShapeStyle::secondary),
                                 Text(title).font(Font::system(12, Weight::medium)).foregroundStyle(ShapeStyle::primary),
                             }),
                      Text(rowText)
                          .font(Font::system(13))
                          .foregroundStyle(ShapeStyle::secondary)
                          .fixedSize(false, true)
                          .lineSpacing(1.5),
                  });
}

// Puts the parts together from top to bottom, with dividers setting off the header and the footer.
// Header and footer are built first only to keep the final stack readable; their place in it is
// set by the list at the end.
View InfoPopoverView::body() const {
    // The icon must be made resizable before it gets its frame, or it would keep its natural size;
    // scaling to fit then preserves its proportions within 48 by 48.
    const View header = HStack({.alignment = VerticalAlignment::center, .spacing = 16},
                               {
                                   Image("AppIcon").resizable().scaledToFit().frame(48, 48),
                                   VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
                                          {
                                              Text(text(texts.title)).font(Font::system(18, Weight::semibold)),
                                              Text(text(texts.tagline))
                                                  .font(Font::system(13, Weight::regular))
                                                  .foregroundStyle(ShapeStyle::secondary),
                                          }),
                               })
                            .padding(Edge::bottom, 4);
    // The thank-you text has no line limit and may wrap. In the row below it the spacer pushes the
    // link to the right edge, and top alignment puts it level with the version line, not midway
    // between the two lines. The link's address is joined to the mail scheme unescaped, so a
    // question mark in it would start the query part of the URL.
    const View footer =
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 12},
               {
                   Text(text(texts.thanks))
                       .font(Font::system(12, Weight::medium))
                       .foregroundStyle(ShapeStyle::secondary)
                       .multilineTextAlignment(TextAlignment::leading)
                       .fixedSize(false, true)
                       .lineLimit(std::nullopt),
                   HStack({.alignment = VerticalAlignment::top},
                          {
                              VStack({.alignment = HorizontalAlignment::leading, .spacing = 4},
                                     {
                                         Text(text(texts.version) + appVersionString())
                                             .font(Font::caption)
                                             .foregroundStyle(ShapeStyle::secondary),
                                         Text(copyrightLine()).font(Font::caption2).foregroundStyle(ShapeStyle::tertiary),
                                     }),
                              Spacer(),
                              Link(Text(text(texts.feedback)).font(Font::caption.weight(Weight::medium)),
                                   QUrl(QStringLiteral("mailto:") + text(feedbackAddress))),
                          }),
               });
    // The padding is applied before the width, so it counts towards the 380: with 20 on either
    // side, 340 remain for the content, and the longer texts wrap at that width.
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 20},
                  {
                      header,
                      Divider(),
                      Text(text(texts.description))
                          .font(Font::system(13))
                          .foregroundStyle(Color::primary.opacity(0.9))
                          .fixedSize(false, true)
                          .lineSpacing(2),
                      VStack({.alignment = HorizontalAlignment::leading, .spacing = 16},
                             {
                                 infoRow(text(texts.howItWorksIcon), text(texts.howItWorksTitle), text(texts.howItWorksText)),
                                 infoRow(text(texts.privacyIcon), text(texts.privacyTitle), text(texts.privacyText)),
                             }),
                      Divider(),
                      footer,
                  })
        .padding(20)
        .frame({.width = 380});
}

}  // namespace velvane
