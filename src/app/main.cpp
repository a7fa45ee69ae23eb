// orvane: this machine as an extra display for another computer.

#include "app/ConnectAppDelegate.h"

int main(int argc, char** argv) { return ov::app::runDisplayApplication(argc, argv); }
