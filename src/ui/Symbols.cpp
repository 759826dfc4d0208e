#include "ui/Symbols.h"

#include "platform/Console.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>
#include <map>
#include <string>

namespace velvane::ui {

namespace {

constexpr const char* symbolFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Symbol names the views use, and the Material icon drawn for each (icon name, codepoint).
const std::map<QString, SymbolGlyph>& symbolTable() {
    static const std::map<QString, SymbolGlyph> table = {
        {"cpu", {0xe322}},                  // memory: a chip with pins
        {"memorychip", {0xe30d}},           // developer_board
        {"internaldrive", {0xe1db}},        // storage
        {"externaldrive.fill", {0xe1c2}},   // sd_storage
        {"bolt.circle", {0xea0b}},          // bolt
        {"bolt.circle.fill", {0xe932}},     // offline_bolt: a bolt in a filled circle
        {"bolt.fill", {0xe3e7}},            // flash_on
        {"leaf.fill", {0xea35}},            // eco
        {"pin", {0xf10d, 45}},              // push_pin, leaning over while not pinned
        {"pin.fill", {0xf10d}},             // push_pin, upright
        {"gearshape", {0xe8b8}},            // settings
        {"info.circle", {0xe88f}},          // info_outline
        {"eject.fill", {0xe8fb}},           // eject
        {"thermometer.medium", {0xf076}},   // thermostat
        {"laptopcomputer", {0xe31e}},       // laptop
        {"desktopcomputer", {0xe30c}},      // desktop_windows: a monitor on its stand
        {"macmini", {0xe3c0}},              // crop_7_5: a low, flat box
        {"macpro.gen3.fill", {0xe32d}},     // speaker: a tower with round openings
        {"applelogo", {0xe1b1}},            // devices: a neutral machine, never a trademark
        {"eye", {0xe8f4}},                  // visibility
        {"lock.shield", {0xe32a}},          // security: a shield
    };
    return table;
}

QString loadSymbolFamily() {
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(symbolFontFile));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        platform::consoleLine(std::string("Velvane: symbol font missing: ") + symbolFontFile +
                              " (install fonts-material-design-icons-iconfont)");
        return {};
    }
    return families.front();
}

const QString& symbolFamily() {
    static const QString family = loadSymbolFamily();
    return family;
}

} // namespace

std::optional<SymbolGlyph> symbolGlyph(const QString& name) {
    const auto& table = symbolTable();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

bool symbolFontAvailable() { return !symbolFamily().isEmpty(); }

QFont symbolFont(double pixelSize) {
    QFont font(symbolFamily());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The icons fill about five sixths of their em square; a square 1.2 times the font size puts a
// glyph about as large as the text's capitals and descenders next to it.
double symbolSide(double fontSize) { return fontSize * 1.2; }

} // namespace velvane::ui
