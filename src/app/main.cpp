/*
 * Hands the process arguments to the application's entry and returns its exit code.
 */
#include "app/VelvaneApp.h"

int main(int argc, char** argv) { return velvane::VelvaneApp::main(argc, argv); }
