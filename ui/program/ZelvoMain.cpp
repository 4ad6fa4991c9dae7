// The client program Zelvo.
#include "ui/app/StartBlock.h"

int main(int argc, char **argv) { return RunClient(argc, argv); }
