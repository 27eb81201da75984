/*
 * Holds the one application object and passes main's arguments to its Run.
 */
#include "app/QuorimapApp.h"

CQuorimapApp theApp;

int main(int argc, char** argv) {
    return theApp.Run(argc, argv);
}
