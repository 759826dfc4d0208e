#include <cstdio>

int main() {
    std::fputs("Velvane: the tray shell is not built yet, so there is nothing to show.\n", stderr);
    return 1;
}
