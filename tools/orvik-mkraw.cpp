#include <iostream>

#include "tools/lib/mkraw.h"

int main(int argc, char** argv) { return orvik::tools::mkrawmain(argc, argv, std::cout, std::cerr); }
