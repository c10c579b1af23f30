#include "tools/command_line.h"
#include "tools/pkzip.h"

int main(int argc, char** argv) {
    return velmor::run_pkzip(velmor::arguments(argc, argv));
}
