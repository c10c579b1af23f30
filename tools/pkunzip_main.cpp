// SPDX-License-Identifier: MIT
#include "posix/time_zone.h"
#include "tools/command_line.h"
#include "tools/pkunzip.h"

int main(int argc, char** argv) {
    // Comes first, since extraction turns zoneless DOS times into file times.
    velmor::settle_time_zone();
    return velmor::run_pkunzip(velmor::arguments(argc, argv));
}
