// The client program Zelvo.
#include "core/runtime/SanitizerOptions.h"
#include "ui/app/StartBlock.h"

int main(int argc, char **argv) { return RunClient(argc, argv); }
