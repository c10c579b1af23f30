#include "tools/command_line.h"
#include "tools/pkunzip.h"

int main(int argc, char** argv) {
    return velmor::run_pkunzip(velmor::arguments(argc, argv));
}
