// The program's end-to-end tests run inside namespaces of their own, made before the first test.

#include "discovery/integration/support/Sandbox.h"

int main(int argc, char** argv) { return ov::sandbox::runTests(argc, argv); }
