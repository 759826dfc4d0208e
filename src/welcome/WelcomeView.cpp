/*
 * Builds the first-run greeting as one centred column: logo, name, tagline and the button that
 * moves on. The column holds no state. The button runs the onContinue it was given, so closing the
 * greeting and remembering it are left to the owner that supplied the callback.
 */
#include "welcome/WelcomeView.h"

namespace velvane {

using namespace ui;

namespace {

// Every text of the welcome.
struct Texts {
    const char* title = "Velvane";
    const char* tagline = "System health, demystified.\nClarity for what matters.";
    // The welcome flow test finds the button by this exact text, so the two change together.
    const char* getStarted = "Get Started";
};
constexpr Texts texts;

}  // namespace

View WelcomeLogoView::body() const {
    // The name is the key looked up in the image catalogue.
    return Image("VelvaneLogo").resizable().scaledToFit().frame(132, 132).accessibilityHidden();
}

View WelcomeView::body() const {
    // The width of 300 is set outside the padding of 32 a side, which leaves 300 - 64 = 236 for
    // the column.
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 18},
                  {
                      View(WelcomeLogoView{}).padding(Edge::top, 6).padding(Edge::bottom, 6).accessibilityHidden(),
                      Text(texts.title)
                          .font(Font::system(24, Weight::semibold))
                          .foregroundColor(Color::sRGB(0, 0.75, 0.4))
                          .accessibilityAddTraits(AccessibilityTrait::isHeader),
                      Text(texts.tagline)
                          .font(Font::system(15))
                          .foregroundStyle(ShapeStyle::secondary)
                          .multilineTextAlignment(TextAlignment::center)
                          .lineSpacing(4)
                          .frame({.maxWidth = 240}),
                      Button(Text(texts.getStarted).frame({.minWidth = 110}), onContinue)
                          .buttonStyle(ButtonStyle::borderedProminent)
                          .controlSize(ControlSize::large)
                          .tint(voltGreen)
                          .padding(Edge::top, 8),
                  })
        .padding(Edges::horizontal, 32)
        .padding(Edges::vertical, 30)
        .frame({.width = 300});
}

}  // namespace velvane
