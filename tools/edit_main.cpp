#include "tools/command_line.h"
#include "tools/edit.h"

int main(int argc, char** argv) {
    return velmor::run_edit(velmor::arguments(argc, argv));
}
