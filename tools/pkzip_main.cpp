// SPDX-License-Identifier: MIT
#include "posix/time_zone.h"
#include "tools/command_line.h"
#include "tools/pkzip.h"

int main(int argc, char** argv) {
    velmor::settle_time_zone();
    return velmor::run_pkzip(velmor::arguments(argc, argv));
}
